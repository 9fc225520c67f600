#ifndef TEV_INSTRUMENTS_SDI12LOGGER_WIDGETS_SDI12LIVETAB_H
#define TEV_INSTRUMENTS_SDI12LOGGER_WIDGETS_SDI12LIVETAB_H

#include <QFrame>
#include <QList>
#include <QPair>
#include <QString>
#include <QTimer>

class InstrumentChannel;
class deviceIDModel;
class wChannel;

// What the live-data tabs of the SDI-12 logger and the weather station do
// alike: their tiles (read-back channel, tile), the value font fitted about
// 100 ms after the last resize, the status texts of the measurement and the
// next measurement, and the window's signals.
class Sdi12LiveTab : public QFrame
{
    Q_OBJECT
public:
    using TileList = QList<QPair<int, wChannel*>>;

    const TileList& tiles() const { return m_tiles; }

signals:
    void sig_updateMeasurementStatus(QString mProgress, QString mProgressColor, QString nMeasurement,
                                     QString nMeasurementColor);
    void sig_updateStatusBar();
    void sig_UpdateInstrumentActionButton(QString Text, bool enabled);
    void sig_connectionClose(bool OK, QString Message);

public slots:
    void sl_connectionClosing();
    void ResizeChannelDisplay();
    void ResizeTimerExpired();
    void requestHandled(bool OK, int Request);
    void realtimeDataSlot();
    void sl_InstrumentGeneralDataUpdated();
    void sl_RequestProgressChanged(int request, QString message, double progress);

protected:
    explicit Sdi12LiveTab(QWidget* parent);

    void resizeEvent(QResizeEvent* event) override;

    // The texts the window shows of the status flags and the next-measurement
    // word; a station that is always on shows it running.
    struct LiveStatus
    {
        QString state;
        QString stateColour;
        QString next;
        QString nextColour;
        bool initialising = false;
        bool lowPower = false;
    };
    static LiveStatus liveStatus(quint32 statusFlags, qint32 nextMeasurementWord, bool alwaysOn);
    // The action button and the measurement status; both paused while the
    // configuration mode runs.
    void announceStatus(const LiveStatus& status, bool configurationMode);

    // A hidden tile of a configured channel in its category's colour and icon.
    static wChannel* newChannelTile(QWidget* parent, const InstrumentChannel& channel, const deviceIDModel& table,
                                    bool showInterval);
    // The channel's latest value, raw value and validity.
    static void showTileReading(wChannel* tile, const InstrumentChannel& channel);
    static void showTileNotMeasured(wChannel* tile);
    // The interval text; a channel not disabled shows its next measurement.
    static void showTileSchedule(wChannel* tile, const InstrumentChannel& channel, const QString& intervalText);

    TileList m_tiles;

private:
    QTimer m_resizeTimer;
    int m_resizeCountdown = 0;
};

#endif
