#ifndef TEV_INSTRUMENTWINDOWFAMILIES_H
#define TEV_INSTRUMENTWINDOWFAMILIES_H

// What the instrument window builds for an instrument family, entered by the
// families themselves so that the window never names one. Three tables:
// - the family pages, by device type: configuration records, channels, data
//   tab and configuration page, and how they are wired;
// - the hub: its own worker, records and pages;
// - the SD-card file page, shared by every instrument.
// Pages are plain widgets to the window; it connects them by the signatures
// of their signals and slots.

#include <QByteArray>
#include <QString>

#include <functional>

class CustomStatusBarControl;
class QObject;
class QWidget;
class c_Instrument;
class instrumentWindow;

// What a family's page builders see. The status-bar control and the worker
// are null for a remote instrument; the pages are null until created.
struct FamilyPageContext
{
    instrumentWindow* window = nullptr;
    c_Instrument* instrument = nullptr;
    CustomStatusBarControl* statusBar = nullptr;
    QObject* worker = nullptr;
    QWidget* dataTab = nullptr;
    QWidget* configurationPage = nullptr;
};

// The pages of one instrument family. The window builds, in order: the
// channels, the two records (read-back first), the data tab into the
// Channels tab and the configuration page into the Configuration tab (the
// page first when the data tab receives it), then the common connections
// and the family's own.
struct InstrumentWindowFamily
{
    int channelCount = 0;
    // One configuration record, owned by the instrument; called twice.
    std::function<QObject*(c_Instrument*)> createRecord;
    // Fills the read-back record after both exist (e.g. option lists).
    std::function<void(QObject* readBack)> prepareReadBackRecord;
    bool configurationPageFirst = false;
    std::function<QWidget*(const FamilyPageContext&)> createConfigurationPage;
    std::function<QWidget*(const FamilyPageContext&)> createDataTab;
    // Slots of the configuration page for the window's loaded and updated signals.
    QByteArray configurationLoadedSlot = "configurationLoaded()";
    QByteArray configurationUpdatedSlot = "configurationUpdated(bool,int)";
    // The family's connections beyond the common ones.
    std::function<void(const FamilyPageContext&)> connectFurther;

    bool isValid() const { return bool(createDataTab) && bool(createConfigurationPage); }
};

// A later entry for the same device type replaces the earlier one.
void registerInstrumentWindowFamily(int deviceType, const InstrumentWindowFamily& family);
void unregisterInstrumentWindowFamily(int deviceType);
// An invalid entry when the device type has none.
InstrumentWindowFamily instrumentWindowFamily(int deviceType);

// What the hub's builders see.
struct HubPageContext
{
    instrumentWindow* window = nullptr;
    c_Instrument* instrument = nullptr;
    QObject* worker = nullptr;       // the hub's communications worker
    QObject* stateMachine = nullptr; // its main state machine
};

// The hub's worker and pages. The worker has the slot runComms(), run when
// its thread starts and looping until setRunning(false), and the signals
// finished() and sig_ch_connectionStatus(bool), and may have writeEnded(),
// emitted when a write it runs beside its requests ends; its state machine has
// requestHandled(int,int,bool,int,QString),
// sig_ch_LoadConfigurationProgressChanged(QString,double) and
// sig_LoadConfigurationComplete().
struct HubWindowSupport
{
    std::function<QObject*(const QString& portName, c_Instrument*)> createWorker;
    std::function<QObject*(QObject* worker)> stateMachine;
    std::function<void(QObject* worker, bool running)> setRunning;
    // Optional. From the GUI thread while the worker runs: whether a write
    // of the hub's settings runs, the request in hand or one beside it (the
    // window asks before it closes in the middle of one).
    std::function<bool(QObject* worker)> isWriting;
    // Optional. Before the worker starts: the longest a stop spends winding
    // up the request in hand.
    std::function<void(QObject* worker, int ms)> setWindUpLimit;
    // Optional. Queues the write of the clock that the date-and-time dialog
    // chose: the hub takes it in a command of its own, not the instruments'.
    std::function<void(c_Instrument*)> queueClockWrite;
    // One hub configuration record, owned by the instrument; called twice.
    std::function<QObject*(c_Instrument*)> createRecord;
    // Builds and wires the hub's pages (dashboard, configuration with the
    // SD-card page, information page).
    std::function<void(const HubPageContext&)> buildPages;
    // After each completed configuration load: true when the hub carries an
    // SDI-12 module, so the window adds the attached-sensors tab once.
    std::function<bool(const HubPageContext&)> hasAttachedSensors;
    std::function<QWidget*(const HubPageContext&)> createAttachedSensors;

    bool isValid() const { return bool(createWorker) && bool(stateMachine) && bool(setRunning); }
};

void registerHubWindowSupport(const HubWindowSupport& support);
void unregisterHubWindowSupport();
HubWindowSupport hubWindowSupport();

// The SD-card file page: (embed the data view, instrument, window) -> page.
// The page has the slots requestHandled(bool,int), fileProgressChanged(double),
// deviceConnected() and connectionEnding() (the window is stopping its
// worker to close), and the signal sig_downloadInProgress(bool).
using SdCardPageFactory = std::function<QWidget*(bool embedDataView, c_Instrument*, QWidget* window)>;
void setSdCardPageFactory(const SdCardPageFactory& factory);
SdCardPageFactory sdCardPageFactory();

#endif
