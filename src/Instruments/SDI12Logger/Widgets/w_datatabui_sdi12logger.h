#ifndef TEV_INSTRUMENTS_SDI12LOGGER_WIDGETS_W_DATATABUI_SDI12LOGGER_H
#define TEV_INSTRUMENTS_SDI12LOGGER_WIDGETS_W_DATATABUI_SDI12LOGGER_H

#include <QFrame>
#include <QList>
#include <QPair>
#include <QString>
#include <QTimer>

class CustomStatusBarControl;
class InstrumentChannel;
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
class w_datatabui_SDI12Logger : public QFrame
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

    // The caller holds the data lock.
    void clearChannelTiles();
    void buildChannelTiles();
    void arrangeChannelTiles();

    const QList<QPair<int, wChannel*>>& tiles() const { return m_tiles; }
    int fullColumns() const { return m_fullColumns; }
    int rows() const { return m_rows; }
    StatusBarItem* busStatusItem() const { return m_busStatusItem; }

signals:
    void sig_updateMeasurementStatus(QString mProgress, QString mProgressColor, QString nMeasurement,
                                     QString nMeasurementColor);
    void sig_updateStatusBar();
    void sig_UpdateInstrumentActionButton(QString Text, bool enabled);
    void sig_connectionClose(bool OK, QString Message);

public slots:
    void sl_InstrumentChannelDataUpdated();
    void sl_InstrumentConnectionStatusChanged(bool connected);
    void sl_configurationUpdated(bool OK, int Request);
    void sl_InstrumentActionButtonPressed();
    void sl_connectionClosing();
    void ResizeChannelDisplay();
    void ResizeTimerExpired();
    void requestHandled(bool OK, int Request);
    void realtimeDataSlot();
    void sl_InstrumentGeneralDataUpdated();
    void sl_RequestProgressChanged(int request, QString message, double progress);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct NextMeasurement
    {
        QString text;
        QString colour;
        bool lowPower = false;
    };

    void rebuildTiles();
    NextMeasurement nextMeasurement() const;
    void showChannelValues(bool initialising, bool lowPower);
    void showBusStatus();

    Ui::w_datatabui_SDI12Logger* ui;
    QList<QPair<int, wChannel*>> m_tiles; // (read-back channel, its tile)
    QTimer m_resizeTimer;
    c_Instrument* m_instrument;
    CustomStatusBarControl* m_statusBar;
    SDI12LoggerConfiguration* m_configuration;
    Sdi12ChannelIntervalTexts* m_page;
    StatusBarItem* m_busStatusItem = nullptr;
    int m_resizeCountdown = 0;
    int m_fullColumns = 5;
    int m_rows = 0;
    int m_minimumWidth = 0;
    int m_minimumHeight = 0;
    int m_requestType;
};

#endif
