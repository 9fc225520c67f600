// The SDI-12 logger page's Administrator tab: the conversion objects other
// than the virtual channels' scripts, edited one at a time on a copy, and
// whole configurations saved to and loaded from a file of the user's choice.
#include "Instruments/SDI12Logger/Widgets/w_sdi12loggerconfigurationui.h"

#include "ui_w_sdi12loggerconfigurationui.h"

#include "Communications/conversionobject.h"
#include "Communications/instrument.h"
#include "Helper/prompt.h"
#include "Instruments/SDI12Logger/Comms/chsdi12.h"
#include "Instruments/SDI12Logger/Comms/sdi12loggerconfiguration.h"
#include "Instruments/SDI12Logger/Comms/sdi12loggerdeviceiddefinitions.h"
#include "Instruments/SDI12Logger/Widgets/sdi12adminparts.h"
#include "Instruments/SDI12Logger/Widgets/w_sdi12channelsetup.h"

#include <QDebug>
#include <QKeyEvent>
#include <QMutexLocker>

namespace {
constexpr int SCRIPT_KIND_SDI12_LOGGER = 1;
} // namespace

void w_SDI12LoggerConfigurationUi::createConversionEditors()
{
    m_conversions = newConversionObjectEditing(this, ui, m_instrument, &m_edited->conversionObjects,
                                               SDI12_CATEGORY_VIRTUAL, SCRIPT_KIND_SDI12_LOGGER,
                                               &w_SDI12LoggerConfigurationUi::sl_ConversionObjectUpdated_OK,
                                               &w_SDI12LoggerConfigurationUi::sl_ConversionObjectUpdated_Cancel);
}

void w_SDI12LoggerConfigurationUi::reloadWorkingConversionObjects()
{
    QMutexLocker locker(m_instrument->dataMutex());
    reloadSdi12WorkingConversionObjects(*m_readBack, *m_edited);
}

void w_SDI12LoggerConfigurationUi::reloadLoadedConversionObjects()
{
    QMutexLocker locker(m_instrument->dataMutex());
    reloadSdi12WorkingConversionObjects(*m_readBack, *m_edited);
    for (ConversionObject* object : qAsConst(m_edited->conversionObjects))
        object->modified = 1;
}

void w_SDI12LoggerConfigurationUi::refreshConversionObjectList()
{
    m_conversions->refreshList();
}

void w_SDI12LoggerConfigurationUi::on_list_ConversionObjects_itemSelectionChanged()
{
    m_conversions->selectionChanged();
}

void w_SDI12LoggerConfigurationUi::on_cmb_ConversionType_currentIndexChanged(int index)
{
    m_conversions->kindChanged(index);
}

void w_SDI12LoggerConfigurationUi::sl_ConversionObjectUpdated_OK()
{
    m_conversions->accept();
}

void w_SDI12LoggerConfigurationUi::sl_ConversionObjectUpdated_Cancel()
{
    m_conversions->cancel();
}

void w_SDI12LoggerConfigurationUi::on_btn_ClearConversionObject_clicked()
{
    m_conversions->clearCurrent();
}

void w_SDI12LoggerConfigurationUi::keyPressEvent(QKeyEvent* event)
{
    QListWidget* list = ui->list_ConversionObjects;
    if (!list->hasFocus())
        return;
    qDebug() << __FILE__ << __LINE__ << Q_FUNC_INFO << "key pres" << event->key();
    if (event->key() == Qt::Key_Delete && !list->selectedItems().isEmpty())
        on_btn_ClearConversionObject_clicked();
}

void w_SDI12LoggerConfigurationUi::on_btn_AdminConfigurationUndo_clicked()
{
    reloadWorkingConversionObjects();
    refreshConversionObjectList();
}

// The tab edits no power setting: the logger's go back as they are, with the
// always-on mode of the last load or the last options write.
void w_SDI12LoggerConfigurationUi::on_btn_AdminConfigurationSave_clicked()
{
    {
        QMutexLocker locker(m_instrument->dataMutex());
        takeLoggerPowerSettings(m_edited->alwaysOn);
    }
    ui->tBox_AdminOptions->setEnabled(false);
    queueRequest(SDI12_REQUEST_WRITE_POWER_AND_CONVERSIONS);
}

// --- configuration files ---

void w_SDI12LoggerConfigurationUi::appendOutput(const QString& text)
{
    appendOutputText(ui->txt_admin_OutputWindow, text);
}

void w_SDI12LoggerConfigurationUi::on_btn_admin_SaveCurrentConfiguration_clicked()
{
    const QString path = askConfigurationFileSavePath(this);
    if (path.isEmpty())
        return;
    ui->txt_admin_OutputWindow->clear();
    appendOutput(QStringLiteral("Writing config file to: ") + path + QStringLiteral("\r\n"));
    if (m_edited->writeConfigurationFile(true, path))
        appendOutput(QStringLiteral("Configuration file written"));
    else
        appendOutput(QStringLiteral("Error: Could not write file ") + path + QStringLiteral("\r\n"));
}

// The file's configuration becomes the logger's: its options, channels and
// conversion objects are shown, cached and sent (options first). Nothing
// is sent of a file that is not whole, nor of one that cannot be shown
// whole unless the user agrees.
void w_SDI12LoggerConfigurationUi::on_btn_admin_LoadConfigurationFromFile_2_clicked()
{
    const QString path = prompt::openFileName(this, CONFIGURATION_FILE_OPEN_CAPTION, configurationFileFolder(),
                                                CONFIGURATION_FILE_FILTER);
    if (path.isEmpty())
        return;
    ui->txt_admin_OutputWindow->clear();
    appendOutput(QStringLiteral("Reading config file from: ") + path + QStringLiteral("\r\n"));
    QPointer<w_SDI12LoggerConfigurationUi> self(this);
    QString reason;
    const ConfigurationFileOutcome outcome = takeConfigurationFileToSend(
        this, m_readBack, path, QStringLiteral("The file ") + path, SDI12_DEVICE_NAME, &reason);
    if (!self)
        return;
    if (outcome != ConfigurationFileOutcome::Taken) {
        appendOutput(configurationFileLoadRefusal(outcome, path, SDI12_DEVICE_NAME, reason));
        return;
    }
    m_fileLoad = true;
    ui->tBox_AdminOptions->setEnabled(false);
    appendOutput(QStringLiteral("Configuration file read\r\n"));
    appendOutput(QStringLiteral("Sending following\r\n"));
    showLoggerOptions();
    m_channelSetup->reloadWorkingChannels();
    m_channelSetup->refreshConfiguredChannels();
    reloadLoadedConversionObjects();
    refreshConversionObjectList();
    m_edited->writeConfigurationFile(true);
    appendOutput(QStringLiteral("- Logger Options \r\n"));
    // Both parts go at once, as one write: whole only when both are.
    queueRequest(SDI12_REQUEST_WRITE_OPTIONS_AND_SCHEDULE, WritePart::First);
    appendOutput(QStringLiteral("- Channel Configuration \r\n"));
    m_channelSetup->sendChannelConfiguration(WritePart::Last);
    appendOutput(QStringLiteral("Please Wait....\r\n"));
}
