// The pages of the instrument window: the SD-card file page, the
// information page, and the family's (or the hub's) pages from their tables.
#include "instrumentwindow.h"

#include "ui_instrumentwindow.h"

#include "Communications/instrument.h"
#include "Communications/instrumentchannel.h"
#include "Helper/utility.h"
#include "Helper/windowgeometry.h"
#include "Widgets/w_applicationandinstrumentinformation.h"

#include <QLabel>
#include <QMutexLocker>

namespace {
const QString CONFIGURATION_PAGES_UNAVAILABLE =
    QStringLiteral("The configuration pages of this instrument are not available in this version.");
const QString SD_CARD_PAGE_UNAVAILABLE =
    QStringLiteral("The SD-card file page is not available in this version.");
const QString DASHBOARD_TITLE = QStringLiteral("Dashboard");
const QString ATTACHED_SENSORS_TITLE = QStringLiteral("Attached Sensors");
constexpr int ATTACHED_SENSORS_TAB = 3;

// Prefixes "1", the code Qt's SLOT() macro puts before a slot signature, so a slot named as plain
// text in a family table, such as "loaded()", becomes "1loaded()" and can go to the string-based
// connect.
QByteArray slotSignature(const QByteArray& slot)
{
    return "1" + slot;
}
} // namespace

void instrumentWindow::buildPages()
{
    // A hub gets the hub pages only when its hub support is valid. A hub type without it falls
    // through to the plain pages even if the family table has an entry for it.
    const int type = deviceType();
    const bool hub = type == DEVICE_TYPE_HUB && m_hubSupport.isValid();
    // Only a local, non-hub window builds the SD-card page here, with the worker as its progress
    // source. A hub family can place one itself through makeSdCardPage.
    if (!isRemote() && !hub)
        createSdCardPage(true, m_commsWorker);
    if (!hub)
        createInformationPage();
    {
        // Channels from an earlier build are deleted and the list emptied under the instrument's
        // data mutex. createFamilyRecordsAndChannels only appends, so without this the list would
        // grow on every build.
        QMutexLocker locker(m_instrument->dataMutex());
        qDeleteAll(m_instrument->channels);
        m_instrument->channels.clear();
    }
    const InstrumentWindowFamily family = instrumentWindowFamily(type);
    if (hub)
        buildHubPages();
    else if (type != DEVICE_TYPE_HUB && family.isValid())
        buildFamilyPages(family);
    else
        buildPlainPages();
}

void instrumentWindow::createSdCardPage(bool embedDataView, QObject* progressSource)
{
    QWidget* page = makeSdCardPage(embedDataView, progressSource);
    // With no factory in this build, or a factory that returns nothing, the data tab shows a
    // notice instead of the page.
    if (!page) {
        showUnavailable(ui->tabData, SD_CARD_PAGE_UNAVAILABLE);
        return;
    }
    ui->verticalLayout_DataTab->addWidget(page);
}

QWidget* instrumentWindow::makeSdCardPage(bool embedDataView, QObject* progressSource)
{
    const SdCardPageFactory factory = sdCardPageFactory();
    QWidget* page = factory ? factory(embedDataView, m_instrument, this) : nullptr;
    if (!page)
        return nullptr;
    // Completions the window routes to the file page (signal number 1) reach the page's
    // requestHandled.
    connect(this, SIGNAL(sig_filerequestCompleted(bool,int)), page, SLOT(requestHandled(bool,int)));
    // With a null source the page gets no download progress.
    if (progressSource) {
        connect(progressSource, SIGNAL(sig_ch_fileDownloadProgressChanged(double)), page,
                SLOT(fileProgressChanged(double)));
    }
    // The page hears of each configuration load and of the worker stopping. It tells the window
    // when a download starts or ends.
    connect(this, SIGNAL(sig_configurationLoaded()), page, SLOT(deviceConnected()));
    connect(this, SIGNAL(sig_workerStopping()), page, SLOT(connectionEnding()));
    connect(page, SIGNAL(sig_downloadInProgress(bool)), this, SLOT(sl_downloadInProgress(bool)));
    return page;
}

void instrumentWindow::createInformationPage()
{
    auto* page = new w_ApplicationAndInstrumentInformation(this, m_instrument);
    // The information page reloads its contents each time a configuration load is announced.
    connect(this, &instrumentWindow::sig_configurationLoaded, page,
            &w_ApplicationAndInstrumentInformation::LoadInformation);
    ui->verticalLayout_InformationTab->addWidget(page);
}

void instrumentWindow::showUnavailable(QWidget* tab, const QString& text)
{
    // The label is a child of the tab, so it goes when the tab goes.
    auto* label = new QLabel(text, tab);
    label->setObjectName("labelPagesUnavailable");
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    tab->layout()->addWidget(label);
}

void instrumentWindow::connectClosingToPlaceholder()
{
    // Plain and hub windows have no data tab to answer sig_connectionClosing, so the placeholder
    // answers it. The queued connection runs it from the event loop after the emitter returns, not
    // inside the emit.
    connect(this, &instrumentWindow::sig_connectionClosing, this, &instrumentWindow::sl_connectionClosingPlaceHolder,
            Qt::QueuedConnection);
}

// A device type without family pages: the SD-card page, the information
// page and the status bar still work.
void instrumentWindow::buildPlainPages()
{
    // With no family pages, the channels tab is removed and the configuration tab carries only the
    // notice.
    removeTabWidget(ui->tabWidget, ui->tabChannels);
    showUnavailable(ui->tabConfiguration, CONFIGURATION_PAGES_UNAVAILABLE);
    connectClosingToPlaceholder();
}

// ---------------------------------------------------------------------------
// Instrument families

void instrumentWindow::buildFamilyPages(const InstrumentWindowFamily& family)
{
    // The records and channels are on the instrument before either page is created.
    createFamilyRecordsAndChannels(family);
    FamilyPageContext context;
    context.window = this;
    context.instrument = m_instrument;
    context.statusBar = m_statusBarControl;
    context.worker = m_commsWorker;
    // The second page is built after the first one's pointer is in the context. With
    // configurationPageFirst set, createDataTab sees context.configurationPage filled in, while
    // createConfigurationPage saw dataTab still null.
    if (family.configurationPageFirst) {
        context.configurationPage = family.createConfigurationPage(context);
        context.dataTab = family.createDataTab(context);
    } else {
        context.dataTab = family.createDataTab(context);
        context.configurationPage = family.createConfigurationPage(context);
    }
    ui->channelGridLayout->addWidget(windowgeometry::scrollingPage(context.dataTab));
    ui->vLayout_tabConfiguration->addWidget(windowgeometry::scrollingPage(context.configurationPage));
    connectFamilyPages(family, context);
}

void instrumentWindow::createFamilyRecordsAndChannels(const InstrumentWindowFamily& family)
{
    QList<InstrumentChannel*> channels;
    // The channels have no parent; the instrument's channel list holds them, and the next
    // buildPages deletes them.
    for (int i = 0; i < family.channelCount; ++i)
        channels.append(new InstrumentChannel(nullptr));
    // The same factory gives the read-back record and the edited copy. Both stay null when the
    // family has no factory. They are made outside the lock and installed together under it.
    QObject* readBack = family.createRecord ? family.createRecord(m_instrument) : nullptr;
    QObject* edited = family.createRecord ? family.createRecord(m_instrument) : nullptr;
    {
        QMutexLocker locker(m_instrument->dataMutex());
        m_instrument->channels.append(channels);
        m_instrument->configuration = readBack;
        m_instrument->editedConfiguration = edited;
    }
    // Only the read-back record is prepared; the edited copy is left as created.
    if (readBack && family.prepareReadBackRecord)
        family.prepareReadBackRecord(readBack);
}

// The connections every family's pages share.
void instrumentWindow::connectFamilyPages(const InstrumentWindowFamily& family, const FamilyPageContext& context)
{
    QWidget* data = context.dataTab;
    QWidget* configuration = context.configurationPage;
    // Without a worker, as for a remote instrument, the data tab gets no device updates from this
    // side.
    if (QObject* worker = context.worker) {
        connect(worker, SIGNAL(deviceContinuousValuesUpdated()), data, SLOT(sl_InstrumentChannelDataUpdated()));
        connect(worker, SIGNAL(tevInstrumentGeneralValuesUpdated()), data, SLOT(sl_InstrumentGeneralDataUpdated()));
        connect(worker, SIGNAL(sig_ch_connectionStatus(bool)), data,
                SLOT(sl_InstrumentConnectionStatusChanged(bool)));
    }
    // The data tab drives the measurement status, the status bar refresh and the action button's
    // text and state.
    connect(data, SIGNAL(sig_updateMeasurementStatus(QString,QString,QString,QString)), this,
            SLOT(sl_measurementProgressUpdated(QString,QString,QString,QString)));
    connect(data, SIGNAL(sig_updateStatusBar()), this, SLOT(sl_updateStatusBar()));
    connect(data, SIGNAL(sig_UpdateInstrumentActionButton(QString,bool)), this,
            SLOT(sl_UpdateActionButton(QString,bool)));
    // The family table names the configuration page's slots for loads and updates. slotSignature
    // turns each name into the form connect expects.
    connect(this, SIGNAL(sig_configurationLoaded()), configuration,
            slotSignature(family.configurationLoadedSlot).constData());
    // Completions numbered 2 go to the data tab.
    connect(this, SIGNAL(sig_datarequestCompleted(bool,int)), data, SLOT(requestHandled(bool,int)));
    connect(this, SIGNAL(sig_configurationUpdated(bool,int)), configuration,
            slotSignature(family.configurationUpdatedSlot).constData());
    connect(ui->buttonInstrumentAction, SIGNAL(clicked()), data, SLOT(sl_InstrumentActionButtonPressed()));
    // Both directions are queued. The data tab hears of closing from the event loop, and its close
    // request comes back to sl_closeConnection the same way.
    connect(this, SIGNAL(sig_connectionClosing()), data, SLOT(sl_connectionClosing()), Qt::QueuedConnection);
    connect(data, SIGNAL(sig_connectionClose(bool,QString)), this, SLOT(sl_closeConnection(bool,QString)),
            Qt::QueuedConnection);
    if (family.connectFurther)
        family.connectFurther(context);
}

// ---------------------------------------------------------------------------
// Hub

HubPageContext instrumentWindow::hubContext()
{
    HubPageContext context;
    context.window = this;
    context.instrument = m_instrument;
    // The worker and the state machine may each be null; the hub's page building and sl_HubLoaded
    // check before using them.
    context.worker = m_hubWorker;
    context.stateMachine = m_hubStateMachine;
    return context;
}

void instrumentWindow::buildHubPages()
{
    if (m_hubSupport.buildPages)
        m_hubSupport.buildPages(hubContext());
    // Each completed hub configuration load calls sl_HubLoaded, which may add the attached-sensors
    // tab.
    if (m_hubStateMachine)
        connect(m_hubStateMachine, SIGNAL(sig_LoadConfigurationComplete()), this, SLOT(sl_HubLoaded()));
    // The hub's channels tab becomes the dashboard, its data tab is removed and frame_3 is hidden.
    ui->tabWidget->setTabText(ui->tabWidget->indexOf(ui->tabChannels), DASHBOARD_TITLE);
    removeTabWidget(ui->tabWidget, ui->tabData);
    ui->frame_3->hide();
    connectClosingToPlaceholder();
}

void instrumentWindow::setAttachedSensorsSupport(
    const std::function<bool(const HubPageContext&)>& hasAttachedSensors,
    const std::function<QWidget*(const HubPageContext&)>& createAttachedSensors)
{
    // Stored for sl_HubLoaded, which uses them at the next completed load.
    m_hubSupport.hasAttachedSensors = hasAttachedSensors;
    m_hubSupport.createAttachedSensors = createAttachedSensors;
}

void instrumentWindow::sl_HubLoaded()
{
    // Once the tab widget holds more than ATTACHED_SENSORS_TAB (3) tabs, the attached-sensors tab
    // is taken as present, so repeated loads insert it only once.
    if (deviceType() != DEVICE_TYPE_HUB || ui->tabWidget->count() > ATTACHED_SENSORS_TAB)
        return;
    if (!m_hubSupport.hasAttachedSensors || !m_hubSupport.createAttachedSensors)
        return;
    const HubPageContext context = hubContext();
    // Either callback may decline: no attached sensors, or no page made, leaves the tabs as they
    // are.
    if (!m_hubSupport.hasAttachedSensors(context))
        return;
    QWidget* page = m_hubSupport.createAttachedSensors(context);
    if (!page)
        return;
    page->setAutoFillBackground(true);
    // Insertion at index 3 takes the count above 3, so later calls return at the first check.
    ui->tabWidget->insertTab(ATTACHED_SENSORS_TAB, page, ATTACHED_SENSORS_TITLE);
    connect(this, SIGNAL(sig_configurationLoaded()), page, SLOT(configurationLoaded()));
    connect(this, SIGNAL(sig_configurationUpdated(bool,int)), page, SLOT(configurationUpdated(bool,int)));
    if (m_hubWorker) {
        // Continuous updates from the hub worker are queued, so the page handles them in its own
        // event loop turn.
        connect(m_hubWorker, SIGNAL(deviceContinuousValuesUpdated()), page, SLOT(sl_ContinuousUpdated()),
                Qt::QueuedConnection);
        connect(m_hubWorker, SIGNAL(sig_ch_connectionStatus(bool)), page,
                SLOT(sl_InstrumentConnectionStatusChanged(bool)));
    }
    if (m_hubStateMachine) {
        connect(m_hubStateMachine, SIGNAL(sig_requestProgressChanged(int,QString,double)), page,
                SLOT(sl_RequestProgressChanged(int,QString,double)));
    }
}
