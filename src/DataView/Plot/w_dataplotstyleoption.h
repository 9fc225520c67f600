#ifndef TEV_DATAVIEW_PLOT_W_DATAPLOTSTYLEOPTION_H
#define TEV_DATAVIEW_PLOT_W_DATAPLOTSTYLEOPTION_H

#include "stylesettings.h"

#include <QFrame>
#include <QString>

class QComboBox;
class QPushButton;

namespace Ui {
class w_DataPlotStyleOption;
}

// The "Display" panel: plot style, colours, line style, point style and
// thickness of one style record. The channel panel shows in it the style of
// several channels at once, where fields in which they differ hold the mixed
// values below and show as empty entries or hatched swatches; the marker
// panel uses it in marker mode. The panel owns the record it shows.
class w_DataPlotStyleOption : public QFrame
{
    Q_OBJECT
public:
    // Mixed values: the selected channels differ in that field. "None" (no
    // symbol, -1) is a choice of its own, so mixed point styles have a value
    // apart from it.
    static constexpr int MixedPlotStyle = 5;
    static constexpr int MixedLineStyle = 0;
    static constexpr int MixedPointStyle = -2;
    static constexpr int MixedThickness = -1;

    explicit w_DataPlotStyleOption(QWidget* parent);
    ~w_DataPlotStyleOption() override;

    // Shows the record and takes it over (the one held before is destroyed);
    // none empties and disables the panel.
    void showStyle(StyleSettings* style);
    StyleSettings* style() const { return record; }
    void setMarkerMode(bool on);
    bool isMarkerMode() const { return markerMode; }
    void setPlotStyleVisible(bool visible);
    void setLineStyleVisible(bool visible);
    void setPointStyleVisible(bool visible);
    void setThicknessVisible(bool visible);
    void setShadingLabel(QString text);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void on_btn_ChannelLineColour_clicked();
    void on_btn_ChannelShadingColour_clicked();
    void on_cb_ChannelPlotStyle_currentIndexChanged(int index);
    void on_cb_ChannelLineStyle_currentIndexChanged(int index);
    void on_cb_ChannelPointStyle_currentIndexChanged(int index);
    void on_cb_ChannelThickness_currentIndexChanged(int index);

private:
    Ui::w_DataPlotStyleOption* ui;
    StyleSettings* record = nullptr;
    bool noneEntryShown = false;
    bool markerMode = false;
    // Set while the panel fills its controls, so that filling stores nothing.
    bool filling = false;

    void setItemValues();
    void showNoStyle();
    void showRows();
    void showNoneEntry(bool shown);
    void updateColourButtons();
    void showSwatch(QPushButton* button, const QColor& colour, bool frameTransparent);
    bool editable() const { return record && !filling; }
    int valueAt(const QComboBox* list, int index) const;
    // A colour the user picks in a colour dialog; invalid when cancelled.
    QColor chooseColour(const QString& title, const QColor& start, bool withAlpha);
};

#endif
