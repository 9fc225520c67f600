#ifndef TEV_INSTRUMENTS_TZP_WIDGETS_W_TZPCALIBRATION_H
#define TEV_INSTRUMENTS_TZP_WIDGETS_W_TZPCALIBRATION_H

#include "Instruments/TZP/Widgets/tzpcalibrationset.h"

#include <QFrame>
#include <QList>
#include <QString>
#include <QStringList>

class Plot;
class QSignalMapper;
class TZPConfiguration;
class c_Instrument;
class w_VerticalToolbar;

namespace Ui {
class w_TZPCalibration;
}

// Calibrates a psychrometer head against the eleven reference solutions: the
// user measures each solution into its row, fits corrected wet bulb against
// water potential, compares with the head's earlier calibrations and writes
// the new intercept, slope, comment and history rows to the instrument.
// The data tab embeds it, starts it and hands it live values, results and
// the ends of its requests. sig_Action: 2 plot page shown, 3 calibration
// page shown again, 4 calibration stopped or applied.
class w_TZPCalibration : public QFrame
{
    Q_OBJECT
public:
    w_TZPCalibration(QWidget* parent, c_Instrument* instrument);
    ~w_TZPCalibration() override;

    const TZPCalibrationSet& currentSet() const { return m_current; }
    const QList<TZPCalibrationSet>& history() const { return m_history; }
    int selectedRow() const { return m_selectedRow; }
    bool isEditMode() const { return m_editMode; }
    Plot* plot() const { return m_plot; }

    void writeCalibrationFile(const QString& path);
    void readCalibrationFile(const QString& path);

signals:
    void sig_Action(int Action, QString Message);

public slots:
    void StartCalibration();
    void ImportFile();
    void RefreshLiveData(QString dT, QString CT, QString Tc, QString CJ, QString CF, QString EDBO);
    void ResultAvailable(double WB, double CT, double CWB);
    void CalibrationApplyComplete(bool OK);
    void sl_ToolbarButtonPushed(int Button);

private slots:
    void useButtonPushed(int row);
    void clearButtonPushed(int row);
    void tableSelectionChanged();
    void tableCellChanged(int row, int column);
    void on_cmb_CalibrationSelection_currentIndexChanged(int index);
    void on_btn_ToggleEditEnable_toggled(bool checked);
    void on_btn_Calibrate_clicked();
    void on_btn_CalibrationPlot_GoBack_clicked();
    void on_btn_StopCalibration_clicked();
    void on_btn_CalibrationPlot_ApplyCalibration_clicked();
    void on_btn_SaveCalibrationFile_clicked();
    void on_btn_OpenCalibrationFile_clicked();
    void on_btn_ToggleLiveMode_toggled(bool checked);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void showPage(QWidget* page);
    void setUpTable();
    void setColumnWidths();
    void newCalibration();
    void rebuildSelectors();
    void showRows(const TZPCalibrationSet& set);
    void showCurrentSet();
    void updateEditMode();
    void colourRows(int yellowRow, bool allYellow);
    // Plots the shown calibration (and the comparison); the fit of the shown
    // calibration, refused when it has no finite line.
    TzpCalibrationFit plotCalibration();
    void drawSet(const TZPCalibrationSet& set, const QString& title, const QColor& colour, int firstCurve);
    void showFit(const TzpCalibrationFit& fit, const QString& title, bool second);
    void applyCalibration();
    void restorePreviousCalibration();
    QString takeHandlerMessages();
    void resetCalibration();
    void setLiveLabels(const QString& text);

    Ui::w_TZPCalibration* ui;
    c_Instrument* m_instrument;
    TZPConfiguration* m_readBack;
    TZPConfiguration* m_edited;
    TZPCalibrationSet m_current;
    QList<TZPCalibrationSet> m_history;
    float m_intercept = 0;
    float m_slope = 0;
    bool m_fitOk = false;
    int m_selectedRow = -1;
    bool m_editMode = false;
    bool m_showingRows = false;
    Plot* m_plot = nullptr;
    w_VerticalToolbar* m_toolbar = nullptr;
    QSignalMapper* m_clearMapper = nullptr;
    QSignalMapper* m_useMapper = nullptr;
    // What the instrument held before an apply, written back when it fails.
    bool m_havePrevious = false;
    float m_previousIntercept = 0;
    float m_previousSlope = 0;
    QString m_previousComment;
};

#endif
