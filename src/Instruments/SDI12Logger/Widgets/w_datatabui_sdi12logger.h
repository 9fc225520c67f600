#ifndef TEV_INSTRUMENTS_SDI12LOGGER_WIDGETS_W_DATATABUI_SDI12LOGGER_H
#define TEV_INSTRUMENTS_SDI12LOGGER_WIDGETS_W_DATATABUI_SDI12LOGGER_H

#include "Instruments/SDI12Logger/Widgets/sdi12livetab.h"

#include <QList>
#include <QPair>
#include <QString>

class CustomStatusBarControl;
class InstrumentChannel;
class QGridLayout;
class SDI12LoggerConfiguration;
class c_Instrument;
class wChannel;
struct StatusBarItem;

namespace Ui {
class w_datatabui_SDI12Logger;
}

// What a configuration page tells the data tab about a channel: the text of
// its measurement interval ("Disabled" for a channel that is not measured).
class Sdi12ChannelIntervalTexts
{
public:
    virtual ~Sdi12ChannelIntervalTexts() = default;
    virtual QString channelIntervalText(const InstrumentChannel& channel) const = 0;
};

// The live-data tab of an SDI-12 logger (and of a hub's SDI-12 side): one
// tile per configured channel of the read-back list, the measurement status
// and next measurement the window shows, the SDI-12 bus voltage and current
// in the status bar, and the action button that starts a measurement. The
// number of tiles decides how many blocks of live values the live pass
// reads. Everything it reads of the record and the channels, and the tile
// rebuild, is done under the instrument's data lock.
class w_datatabui_SDI12Logger : public Sdi12LiveTab
{
    Q_OBJECT
public:
    // The status bar and the page may be null (a hub has neither).
    w_datatabui_SDI12Logger(c_Instrument* instrument, SDI12LoggerConfiguration* readBack,
                            CustomStatusBarControl* statusBar, Sdi12ChannelIntervalTexts* page, int requestType,
                            QWidget* parent);
    ~w_datatabui_SDI12Logger() override;

    // The text of a next-measurement word and its two flags: "Disabled" for
    // a negative word, "Low Power" with bit 27, else the time of day in its
    // low 21 bits as hh:mm:ss; tomorrow is bit 30.
    static QString formatNextMeasurementTime(qint32 word, bool* tomorrow, bool* lowPower);
    // The grid shape for n tiles: tiles per column, columns, rows.
    struct GridShape
    {
        int perColumn = 0;
        int columns = 0;
        int rows = 0;
    };
    static GridShape gridShapeFor(int tileCount);

    // The tile-grid bodies the weather station's tab shares: the grid lies
    // in the contents widget.
    struct TileGeometry
    {
        int fullColumns = 0;
        int rows = 0;
        int minimumWidth = 0;
        int minimumHeight = 0;
    };
    static void clearTiles(QGridLayout* grid, TileList* tiles);
    // Down the columns, each filled from the top before the next; shows the
    // tiles and gives the contents its minimum size. Nothing for no tiles.
    static TileGeometry arrangeTiles(QGridLayout* grid, QWidget* contents, const TileList& tiles);
    // One value font size for every tile: the first tile's fitted size, at
    // least 10 points.
    static void applyCommonFontSize(const TileList& tiles);

    // The caller holds the data lock.
    void clearChannelTiles();
    void buildChannelTiles();
    void arrangeChannelTiles();

    int fullColumns() const { return m_fullColumns; }
    int rows() const { return m_rows; }
    StatusBarItem* busStatusItem() const { return m_busStatusItem; }

public slots:
    void sl_InstrumentChannelDataUpdated();
    void sl_InstrumentConnectionStatusChanged(bool connected);
    void sl_configurationUpdated(bool OK, int Request);
    void sl_InstrumentActionButtonPressed();

private:
    void rebuildTiles();
    void showChannelValues(bool initialising, bool lowPower);
    void showBusStatus();

    Ui::w_datatabui_SDI12Logger* ui;
    c_Instrument* m_instrument;
    CustomStatusBarControl* m_statusBar;
    SDI12LoggerConfiguration* m_configuration;
    Sdi12ChannelIntervalTexts* m_page;
    StatusBarItem* m_busStatusItem = nullptr;
    int m_fullColumns = 5;
    int m_rows = 0;
    int m_minimumWidth = 0;
    int m_minimumHeight = 0;
    int m_requestType;
};

#endif
