// The weather station page's cache check and configuration files: a
// station whose configuration differs from the one cached on this computer
// is offered the cached one back; whole configurations are saved to a file
// and loaded from one and sent to the station.
#include "Instruments/YRL/Widgets/w_yrlconfigurationui.h"

#include "ui_w_yrlconfigurationui.h"

#include "Communications/instrument.h"
#include "Helper/prompt.h"
#include "Instruments/SDI12Logger/Widgets/sdi12adminparts.h"
#include "Instruments/YRL/Comms/chyrl.h"
#include "Instruments/YRL/Comms/yrlconfiguration.h"
#include "Instruments/YRL/Comms/yrlentrychecks.h"

#include <QMutexLocker>
#include <QPointer>

namespace {

constexpr int CONFIGURATION_TAB = 2;
const QString LINE_END = QStringLiteral("\r\n");

} // namespace

// --- cache check ---

void w_YRLConfigurationUi::sl_CheckConfiguredChannelConfigurationComplete(bool compareResult, QString message)
{
    if (!compareResult)
        emit sig_ConfigurationMismatchBox(QStringLiteral("Error"), message);
}

void w_YRLConfigurationUi::sl_ConfigurationMismatchBox(QString Title, QString Message)
{
    answerCacheMismatch(
        this, Title, Message, [this] { restoreCachedConfiguration(); },
        [this] { m_readBack->writeConfigurationFile(true); });
}

// The cached configuration becomes the station's again. A cache that cannot
// be read or is not whole sends nothing: the station keeps what it has and
// the user is told.
void w_YRLConfigurationUi::restoreCachedConfiguration()
{
    const auto tell = [this](const QString& refusal) {
        emit sig_ConfigurationUpdateBox(QStringLiteral("Error"), refusal);
    };
    if (!takeCachedConfigurationToSend(this, m_readBack, YRL_DEVICE_NAME, tell))
        return;
    refreshSdi12Mode();
    reloadWorkingChannels();
    fillConfiguredChannels();
    fillAvailableChannels();
    reloadConversionObjects();
    markConversionObjectsModified();
    fillConversionObjectList();
    emit sig_ChangeMainWindowTab(CONFIGURATION_TAB);
    sl_Action(1, QString());
}

// --- configuration files ---

void w_YRLConfigurationUi::on_btn_admin_SaveCurrentConfiguration_clicked()
{
    const QString path = askConfigurationFileSavePath(this);
    if (path.isEmpty())
        return;
    ui->txt_admin_OutputWindow->clear();
    appendOutput(QStringLiteral("Writing config file to: ") + path + LINE_END);
    if (m_edited->writeConfigurationFile(true, path))
        appendOutput(QStringLiteral("Configuration file written"));
    else
        appendOutput(QStringLiteral("Error: Could not write file ") + path + LINE_END);
}

// The file is checked before anything of it is taken: it must be a
// configuration saved for this model, fit the station's record and hold all
// that it declares.
void w_YRLConfigurationUi::on_btn_admin_LoadConfigurationFromFile_clicked()
{
    const QString path = prompt::openFileName(this, CONFIGURATION_FILE_OPEN_CAPTION, configurationFileFolder(),
                                              CONFIGURATION_FILE_FILTER);
    if (path.isEmpty())
        return;
    ui->txt_admin_OutputWindow->clear();
    appendOutput(QStringLiteral("Reading config file from: ") + path + LINE_END);
    QString modelCode;
    {
        QMutexLocker locker(m_instrument->dataMutex());
        modelCode = m_instrument->information.appModelCode;
    }
    const auto savedForThisModel = [&modelCode](cConfigWriter& file, QString* why) {
        return checkYrlConfigurationFileToLoad(file, modelCode, why);
    };
    QString reason;
    QPointer<w_YRLConfigurationUi> self(this);
    const ConfigurationFileOutcome outcome = takeConfigurationFileToSend(
        this, m_readBack, path, QStringLiteral("The file ") + path, YRL_DEVICE_NAME, &reason, savedForThisModel);
    if (!self)
        return;
    if (outcome != ConfigurationFileOutcome::Taken) {
        appendOutput(configurationFileLoadRefusal(outcome, path, YRL_DEVICE_NAME, reason));
        return;
    }
    fileUploadInProgress = true;
    m_fileLoadRunning = true;
    ui->tBox_AdminOptions->setEnabled(false);
    appendOutput(QStringLiteral("Configuration file read") + LINE_END);
    appendOutput(QStringLiteral("Sending following") + LINE_END);
    sendLoadedConfiguration();
}

void w_YRLConfigurationUi::sendLoadedConfiguration()
{
    refreshSdi12Mode();
    reloadWorkingChannels();
    fillConfiguredChannels();
    fillAvailableChannels();
    refreshUserVariables();
    refreshSdi12Options();
    // What was just shown reads back as it is; should it not, nothing is sent.
    if (!storeUserVariables()) {
        endFileLoad(QStringLiteral("ERROR: The user options of the file could not be taken; nothing was sent.")
                    + LINE_END);
        return;
    }
    reloadConversionObjects();
    markConversionObjectsModified();
    fillConversionObjectList();
    reloadWhitelist();
    fillAvailableWhitelist();
    fillConfiguredWhitelist();
    refreshPowerSettings();
    m_edited->writeConfigurationFile(true);
    appendOutput(QStringLiteral("- Channel Configuration ") + LINE_END);
    appendOutput(QStringLiteral("- User Options ") + LINE_END);
    appendOutput(QStringLiteral("- Admin Options ") + LINE_END);
    appendOutput(QStringLiteral("Please Wait....") + LINE_END);
    queueRequest(YRL_REQUEST_WRITE_CHANNELS, WritePart::First);
}

// Each part is sent once the one before it succeeded; a failure ends the
// load there, with the failure in the output window and the page usable.
// The worker takes the parts for one write, whole only once the last is.
void w_YRLConfigurationUi::continueFileLoad(bool OK, int Request)
{
    if (!m_fileLoadRunning)
        return;
    switch (Request) {
    case YRL_REQUEST_WRITE_CHANNELS:
    case YRL_REQUEST_WRITE_USER_OPTIONS:
        if (!OK) {
            endFileLoad(QStringLiteral("\r\nConfiguration file upload FAILED: the rest of the file was not sent.\r\n"));
            return;
        }
        if (Request == YRL_REQUEST_WRITE_CHANNELS)
            queueRequest(YRL_REQUEST_WRITE_USER_OPTIONS, WritePart::Middle);
        else
            queueRequest(YRL_REQUEST_WRITE_ADMINISTRATOR_SETTINGS, WritePart::Last);
        return;
    case YRL_REQUEST_WRITE_ADMINISTRATOR_SETTINGS:
        endFileLoad(OK ? QString() : QStringLiteral("\r\nConfiguration file upload FAILED: the admin options were "
                                                     "not updated.\r\n"));
        return;
    default: return;
    }
}

void w_YRLConfigurationUi::endFileLoad(const QString& output)
{
    if (!output.isEmpty())
        appendOutput(output);
    fileUploadInProgress = false;
    m_fileLoadRunning = false;
    ui->tBox_AdminOptions->setEnabled(true);
}
