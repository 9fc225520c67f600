#ifndef TEV_DATAVIEW_WIDGETS_W_PLOTCHANNELSELECT_H
#define TEV_DATAVIEW_WIDGETS_W_PLOTCHANNELSELECT_H

#include <QFrame>
#include <QMap>
#include <QString>

class QLabel;
namespace Ui {
class w_PlotChannelSelect;
}

// One channel's row of the plot tab of the channel panel: a click toggles
// whether the channel is plotted, the spin box chooses the plot.
class w_PlotChannelSelect : public QFrame
{
    Q_OBJECT
public:
    w_PlotChannelSelect(QString channelName, QString shownText, QWidget* parent);
    ~w_PlotChannelSelect() override;

    QString channelName() const { return name; }
    // The plot number, or 0 when the channel is not plotted.
    int getAxis() const;
    bool isChecked() const;
    // Moves the row to the plot that the map gives for its number (0 when
    // it gives none).
    void remapAxis(QMap<int, int> map);
    void setDisplayText(QString text);
    QString displayText() const { return shown; }

signals:
    void checkChanged(bool checked);
    void axisChanged(int axis);

public slots:
    void handle_UpdateMaxAxis(int maxAxis);
    void handle_SetPlotChecked(bool checked);
    void handle_SetAxisNumber(int num);

protected:
    void mousePressEvent(QMouseEvent* event) override;

private slots:
    void on_spbox_GraphNumber_valueChanged(int value);
    void on_chbox_Plot_stateChanged(int state);

private:
    void updateStyle();

    QString name;
    int plotNumber = 0;
    Ui::w_PlotChannelSelect* ui;
    QLabel* label = nullptr;
    int highestPlot = 1;
    QString shown;
};

#endif
