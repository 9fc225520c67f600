#ifndef TEV_INSTRUMENTS_GWN_WIDGETS_LOGGERDATATAB_H
#define TEV_INSTRUMENTS_GWN_WIDGETS_LOGGERDATATAB_H

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

class LoggerFamilyConfiguration;
class QGridLayout;
class QWidget;
class c_Instrument;
class wChannel;

// The texts, colours and action state the window shows for the status word.
struct LoggerMeasurementStatus
{
    QString progress;
    QString progressColour;
    QString measurement;
    QString measurementColour;
    bool actionEnabled = true;
};

// What the logger's and the gauge's data tabs do alike: turn the status word
// into the window's status texts while keeping the record's three flags,
// queue the results read when a measurement has ended, start a measurement,
// answer the window's closing, and keep the live tiles (each with the
// channel it shows) with their values and a common font size.
class LoggerDataTabState
{
public:
    // The font size below which tiles are not made.
    static constexpr float MIN_FONT_SIZE = 10;

    explicit LoggerDataTabState(c_Instrument* instrument);

    // Under the data lock: the status of the read-back record's status
    // word. The refresh that first sees a measurement ended queues the
    // results read (after releasing the lock).
    LoggerMeasurementStatus refreshStatus();
    // Rules of the status; the caller holds the data lock.
    static LoggerMeasurementStatus statusOf(LoggerFamilyConfiguration& record);
    // Starts a measurement, unless requests are waiting.
    void startMeasurement();
    // Empty when the window may close at once; otherwise the warning to ask with.
    QString closingWarning() const;

    // Tiles: the caller holds the data lock while it rebuilds them.
    void clearTiles(QGridLayout* grid);
    void addTile(int channel, wChannel* tile);
    const QList<QPair<int, wChannel*>>& tiles() const { return m_tiles; }
    // Copies each shown channel's values into its tile, under the data lock.
    void showValues();
    // Every tile takes the first tile's fitting size, at least MIN_FONT_SIZE.
    void fitFonts();

private:
    c_Instrument* m_instrument;
    LoggerFamilyConfiguration* m_readBack;
    bool m_measurementRunning = false;
    bool m_manualMode = false;
    QList<QPair<int, wChannel*>> m_tiles;
};

// Emits a data tab's status signals from a status refresh.
template <typename Tab>
void publishLoggerStatus(Tab* tab, LoggerDataTabState& state)
{
    const LoggerMeasurementStatus status = state.refreshStatus();
    emit tab->sig_UpdateInstrumentActionButton(QStringLiteral("Start Measurement"), status.actionEnabled);
    emit tab->sig_updateMeasurementStatus(status.progress, status.progressColour, status.measurement,
                                          status.measurementColour);
}

// Lets the window close at once, or ask first while the instrument is in
// manual mode (it would take no measurements).
template <typename Tab>
void answerLoggerClosing(Tab* tab, const LoggerDataTabState& state)
{
    const QString warning = state.closingWarning();
    emit tab->sig_connectionClose(warning.isEmpty(), warning);
}

// A new tile of a channel with the fields the data tabs set alike; hidden
// until it is placed.
wChannel* makeLoggerTile(QWidget* parent, const QString& name, const QString& unit);

#endif
