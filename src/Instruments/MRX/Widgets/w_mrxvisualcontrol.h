#ifndef TEV_INSTRUMENTS_MRX_WIDGETS_W_MRXVISUALCONTROL_H
#define TEV_INSTRUMENTS_MRX_WIDGETS_W_MRXVISUALCONTROL_H

#include <QColor>
#include <QFont>
#include <QFrame>
#include <QImage>
#include <QList>
#include <QString>

#include <array>
#include <memory>

class QLayout;
class w_AutoSizeLabel;

namespace Ui {
class w_MrxVisualControl;
}

// The six cells of one row of the probe view: the point's depth, its upper,
// lower and side temperature, and the symmetric and asymmetric differences.
// Deleting a row deletes its cells.
class MrxPointRow
{
public:
    enum Cell_t { HEADER = 0, UPPER, LOWER, SIDE, DT_SYM, DT_ASYM, CELL_COUNT };

    explicit MrxPointRow(QWidget* parent);
    ~MrxPointRow();
    MrxPointRow(const MrxPointRow&) = delete;
    MrxPointRow& operator=(const MrxPointRow&) = delete;

    w_AutoSizeLabel* cell(int index) const { return m_cells.at(size_t(index)); }

private:
    std::array<w_AutoSizeLabel*, CELL_COUNT> m_cells{};
};

// The probe as a table of its measurement points: one row per point, cells
// coloured by temperature on a colour strip. It has no rows until the
// spacing of the points is known (setProbeSpacing); without its two strip
// images it says so and shows nothing.
class w_MrxVisualControl : public QFrame
{
    Q_OBJECT
public:
    w_MrxVisualControl(int rowCount, QString temperatureStripPath, QString pointStripPath, float lowest,
                       float highest, QWidget* parent = nullptr);
    ~w_MrxVisualControl() override;

    bool isBuilt() const { return m_built; }
    bool stripsLoaded() const { return m_stripsLoaded; }
    int probeSpacing() const { return m_probeSpacing; }
    // The rows of the points (the header row is not one of them).
    const QList<MrxPointRow*>& rows() const { return m_rows; }
    MrxPointRow* headerRow() const { return m_headerRow.get(); }
    // The colour of a temperature on the temperature strip, alpha included.
    QColor temperatureColour(float temperature) const;
    const QImage& temperatureStrip() const { return m_temperatureStrip; }
    const QImage& pointStrip() const { return m_pointStrip; }

    // The first row of a strip image; a strip that is higher than wide has
    // its first column turned into a row.
    static QImage loadColourStrip(const QString& path);

signals:
    void setFontSize(QFont Font);
    void setHeaderFontSize(QFont Font);

public slots:
    void SetData(int rowIdx, float upper, float lower, float side, bool Available);
    void setProbeSpacing(int probeLength_mm);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildHeaderRow();
    void buildRows();
    void addRowToLayout(MrxPointRow* row, const char* fontSignal);
    void labelRowHeaders();
    void showValue(w_AutoSizeLabel* cell, float value, bool coloured);
    void fitFonts();
    static QFont fitFont(const QString& sample, const w_AutoSizeLabel* label, int lines);

    Ui::w_MrxVisualControl* ui;
    int m_rowCount;
    int m_probeSpacing = -1;
    bool m_built = false;
    bool m_stripsLoaded = false;
    QImage m_temperatureStrip;
    QImage m_pointStrip;
    float m_lowest;
    float m_highest;
    std::unique_ptr<MrxPointRow> m_headerRow;
    QList<MrxPointRow*> m_rows;
    w_AutoSizeLabel* m_errorLabel = nullptr;
};

#endif
