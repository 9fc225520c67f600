// A remote instrument in the instrument window: no worker; its last replies
// arrive from the hub-configuration web service as an extract, and the
// requests the pages queue go to that service. What firmware an instrument
// has is kept from its loads and extracts, for the extracts that do not tell.
#include "instrumentwindow.h"

#include "ui_instrumentwindow.h"

#include "Communications/commsmessage.h"
#include "Communications/instrument.h"
#include "Communications/knownfirmware.h"
#include "Communications/processcommsmessage.h"
#include "Helper/prompt.h"
#include "Helper/utility.h"
#include "remoteextract.h"

#include <QDebug>
#include <QLabel>
#include <QMutexLocker>

#include <limits>

namespace {
const QString REMOTE_STATUS_TEXT = QStringLiteral("Instrument configuration via Ruvor Odo Link");
const QString PENDING_TITLE = QStringLiteral("Pending configuration");
const QString PENDING_TEXT = QStringLiteral(
    "This instrument currently has a configuration pending. The configuration currently displayed is the current "
    "configuration, and not the pending configuration. Doing another update will overwrite the currently pending "
    "configuration.");
} // namespace

void instrumentWindow::setUpRemoteWindow()
{
    for (QWidget* tab : {ui->tabChannels, ui->tabData, ui->tabInformation}) {
        const int index = ui->tabWidget->indexOf(tab);
        if (index >= 0)
            ui->tabWidget->setTabEnabled(index, false);
    }
    ui->pushButton->setEnabled(false);
    ui->btn_InstrumentPowerDown->setEnabled(false);
    auto* label = new QLabel(REMOTE_STATUS_TEXT, this);
    label->setObjectName("labelRemoteConfiguration");
    statusBar()->addWidget(label);
    if (ui->tabWidget->indexOf(ui->tabConfiguration) >= 0)
        ui->tabWidget->setCurrentWidget(ui->tabConfiguration);
}

void instrumentWindow::connectRemote()
{
    connect(m_remote, SIGNAL(instrumentReady(QJsonObject)), this, SLOT(handle_instrumentReady(QJsonObject)),
            Qt::QueuedConnection);
    connect(m_remote, SIGNAL(downloadProgress(qlonglong,qlonglong)), this,
            SLOT(handle_downloadProgress(qlonglong,qlonglong)));
    connect(m_remote, SIGNAL(configurationUpdated(bool,int)), this, SIGNAL(sig_configurationUpdated(bool,int)));
    connect(m_instrument, SIGNAL(requestAdded()), m_remote, SLOT(addInstrumentRequest()));
}

void instrumentWindow::handle_instrumentReady(QJsonObject instrumentAsJson)
{
    if (instrumentAsJson.isEmpty() || !isThisInstrument(instrumentAsJson))
        return;
    const QByteArray bytes = instrumentAsJson.value("extract_data").toString().toLatin1();
    const QString serial = instrumentAsJson.value("instrument_serial").toString();
    const QString name = instrumentAsJson.value("instrument_name").toString();
    const bool pending = instrumentAsJson.value("posted_pending").toBool(false);
    {
        QMutexLocker locker(m_instrument->dataMutex());
        m_instrument->parentHubSerial = instrumentAsJson.value("parenthub_serial").toString();
    }
    const RemoteExtract extract = splitRemoteExtract(bytes);
    if (!extract.ok) {
        qDebug() << __FILE__ << __LINE__ << Q_FUNC_INFO << "extract refused:" << extract.error;
        return;
    }
    for (const RemoteExtractReply& reply : extract.replies) {
        const commsMessage message = reply.toMessage();
        ProcessCommsMessage(&message, m_instrument);
    }
    {
        QMutexLocker locker(m_instrument->dataMutex());
        m_instrument->information.unitSerial = serial;
        m_instrument->information.instrumentName = name;
    }
    carryKnownFirmware();
    emit sig_configurationLoaded();
    showMainScreen();
    if (pending)
        prompt::warning(this, PENDING_TITLE, PENDING_TEXT);
}

void instrumentWindow::rememberLoadedFirmware()
{
    QMutexLocker locker(m_instrument->dataMutex());
    const DeviceInformation& information = m_instrument->information;
    if (information.appFirmwareNumber > 0)
        rememberInstrumentFirmware(information.unitSerial, information.appFirmware);
}

// Without a firmware the family handlers leave out every command that
// depends on it.
void instrumentWindow::carryKnownFirmware()
{
    QMutexLocker locker(m_instrument->dataMutex());
    DeviceInformation& information = m_instrument->information;
    if (information.appFirmwareNumber > 0) {
        rememberInstrumentFirmware(information.unitSerial, information.appFirmware);
        return;
    }
    const QString known = rememberedInstrumentFirmware(information.unitSerial);
    if (known.isEmpty())
        return;
    information.appFirmware = known;
    information.appFirmwareNumber = GetVersionNumber(known);
}

// The web service is shared by every remote window the chooser opened; an
// answer still on its way for an instrument whose window has gone must not
// fill this one (its serials would direct this window's uploads).
bool instrumentWindow::isThisInstrument(const QJsonObject& instrumentAsJson) const
{
    const QString serial = instrumentAsJson.value("instrument_serial").toString();
    const QString expected = m_connection ? m_connection->unitSerial : QString();
    if (serial.isEmpty() || expected.isEmpty() || serial.compare(expected, Qt::CaseInsensitive) == 0)
        return true;
    qDebug() << __FILE__ << __LINE__ << Q_FUNC_INFO << "instrument" << serial << "ignored in the window of" << expected;
    return false;
}

void instrumentWindow::handle_downloadProgress(qlonglong received, qlonglong total)
{
    QProgressBar* bar = ui->progressBar_ConnectProgress;
    bar->show();
    if (total == -1) {
        bar->setRange(0, 0); // size not known yet: a busy indicator
        return;
    }
    // The bar counts in int: large sizes are scaled down to fit.
    const qlonglong limit = std::numeric_limits<int>::max();
    const qlonglong scale = total > limit ? total / limit + 1 : 1;
    bar->setRange(0, int(qMax(0LL, total) / scale));
    bar->setValue(int(qBound(0LL, received, qMax(0LL, total)) / scale));
}
