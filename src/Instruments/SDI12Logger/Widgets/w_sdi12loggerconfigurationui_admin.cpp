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
#include "Instruments/SDI12Logger/Widgets/w_sdi12channelsetup.h"
#include "Widgets/UserScripting/w_scripteditor.h"
#include "Widgets/w_tableeditor.h"

#include <QDebug>
#include <QDir>
#include <QKeyEvent>
#include <QMutexLocker>
#include <QPointer>
#include <QStandardPaths>
#include <QTextCursor>

namespace {

constexpr int SCRIPT_KIND_SDI12_LOGGER = 1;
// A conversion object emptied on the page; the next write removes it from
// the logger.
constexpr quint8 CONVERSION_CLEARED = 255;
constexpr int NONE_SELECTED_INDEX = 2;
const QString FILE_CAPTION = QStringLiteral("Open Document");
const QString FILE_FILTER = QStringLiteral("Configuration files (*.cfg)");

QString conversionObjectText(const ConversionObject& object)
{
    QString text = object.model + QStringLiteral(" - ") + object.name;
    if (object.kind == CONVERSION_SCRIPT)
        text += QStringLiteral(" (SCRIPT, ");
    else if (object.kind == CONVERSION_TABLE)
        text += QStringLiteral(" (TABLE, ");
    else
        text += QStringLiteral(" (NONE, ");
    const int items = object.itemCount();
    return text + (items < 1 ? QStringLiteral("empty)") : QString::number(items) + QStringLiteral(")"));
}

} // namespace

void w_SDI12LoggerConfigurationUi::createConversionEditors()
{
    m_scriptEditor = new w_ScriptEditor(this, nullptr, nullptr, nullptr, SCRIPT_KIND_SDI12_LOGGER);
    m_tableEditor = new w_TableEditor(this, nullptr, nullptr, nullptr);
    for (QWidget* editor : {static_cast<QWidget*>(m_scriptEditor), static_cast<QWidget*>(m_tableEditor)}) {
        editor->hide();
        ui->vLayout_ConversionObject->addWidget(editor);
    }
    connect(m_scriptEditor, &w_ScriptEditor::sigOK, this, &w_SDI12LoggerConfigurationUi::sl_ConversionObjectUpdated_OK);
    connect(m_scriptEditor, &w_ScriptEditor::sigCancel, this,
            &w_SDI12LoggerConfigurationUi::sl_ConversionObjectUpdated_Cancel);
    connect(m_tableEditor, &w_TableEditor::sigOK, this, &w_SDI12LoggerConfigurationUi::sl_ConversionObjectUpdated_OK);
    connect(m_tableEditor, &w_TableEditor::sigCancel, this,
            &w_SDI12LoggerConfigurationUi::sl_ConversionObjectUpdated_Cancel);
    QComboBox* types = ui->cmb_ConversionType;
    const bool blocked = types->blockSignals(true);
    types->addItem(QStringLiteral("Conversion Script"), int(CONVERSION_SCRIPT));
    types->addItem(QStringLiteral("Conversion Table"), int(CONVERSION_TABLE));
    types->addItem(QStringLiteral("None Selected"), -1);
    types->setCurrentIndex(NONE_SELECTED_INDEX);
    types->blockSignals(blocked);
    resetConversionSelection();
}

// The editors forget the copy before it goes, so that none writes into it
// later.
void w_SDI12LoggerConfigurationUi::dropCurrentObject()
{
    if (m_scriptEditor)
        m_scriptEditor->setConversionObject(nullptr, nullptr, nullptr);
    if (m_tableEditor)
        m_tableEditor->setConversionObject(nullptr, nullptr, nullptr);
    m_currentObject.reset();
}

void w_SDI12LoggerConfigurationUi::resetConversionSelection()
{
    QListWidget* list = ui->list_ConversionObjects;
    bool blocked = list->blockSignals(true);
    list->clearSelection();
    list->blockSignals(blocked);
    dropCurrentObject();
    blocked = ui->cmb_ConversionType->blockSignals(true);
    ui->cmb_ConversionType->setCurrentIndex(NONE_SELECTED_INDEX);
    ui->cmb_ConversionType->blockSignals(blocked);
    showConversionEditor(-1);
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
    QListWidget* list = ui->list_ConversionObjects;
    const bool blocked = list->blockSignals(true);
    {
        QMutexLocker locker(m_instrument->dataMutex());
        list->clear();
        for (int index = 0; index < m_edited->conversionObjects.size(); ++index) {
            const ConversionObject* object = m_edited->conversionObjects.at(index);
            if (object->channelType == SDI12_CATEGORY_VIRTUAL)
                continue;
            auto* item = new QListWidgetItem(conversionObjectText(*object), list);
            item->setData(Qt::UserRole, index);
        }
    }
    list->blockSignals(blocked);
}

// Shows the editor of that kind with the copy; any other kind shows none,
// and "Clear Conversion" instead.
void w_SDI12LoggerConfigurationUi::showConversionEditor(int kind)
{
    m_scriptEditor->setVisible(kind == CONVERSION_SCRIPT);
    m_tableEditor->setVisible(kind == CONVERSION_TABLE);
    if (kind == CONVERSION_SCRIPT)
        m_scriptEditor->setConversionObject(m_currentObject.get(), nullptr, nullptr);
    else if (kind == CONVERSION_TABLE)
        m_tableEditor->setConversionObject(m_currentObject.get(), nullptr, nullptr);
    ui->btn_ClearConversionObject->setVisible(kind != CONVERSION_SCRIPT && kind != CONVERSION_TABLE);
}

void w_SDI12LoggerConfigurationUi::on_list_ConversionObjects_itemSelectionChanged()
{
    const QList<QListWidgetItem*> selected = ui->list_ConversionObjects->selectedItems();
    if (selected.isEmpty()) {
        m_scriptEditor->hide();
        m_tableEditor->hide();
        return;
    }
    const int index = selected.first()->data(Qt::UserRole).toInt();
    int kind = CONVERSION_UNDEFINED;
    dropCurrentObject();
    {
        QMutexLocker locker(m_instrument->dataMutex());
        if (const ConversionObject* object = m_edited->conversionObjectAt(index)) {
            m_currentObject.reset(object->clone());
            kind = m_currentObject->kind;
        }
    }
    int typeIndex = NONE_SELECTED_INDEX;
    if (kind == CONVERSION_SCRIPT || kind == CONVERSION_TABLE)
        typeIndex = ui->cmb_ConversionType->findData(kind);
    const bool blocked = ui->cmb_ConversionType->blockSignals(true);
    ui->cmb_ConversionType->setCurrentIndex(typeIndex);
    ui->cmb_ConversionType->blockSignals(blocked);
    showConversionEditor(kind);
}

void w_SDI12LoggerConfigurationUi::on_cmb_ConversionType_currentIndexChanged(int index)
{
    showConversionEditor(index < 0 ? -1 : ui->cmb_ConversionType->itemData(index).toInt());
}

// The confirmed copy replaces the working object and is marked, so that the
// next write sends it; nothing is sent yet.
void w_SDI12LoggerConfigurationUi::sl_ConversionObjectUpdated_OK()
{
    if (m_currentObject) {
        QMutexLocker locker(m_instrument->dataMutex());
        const int index = m_edited->findConversionObject(m_currentObject->conversionIndex);
        if (index >= 0) {
            delete m_edited->conversionObjects.at(index);
            m_currentObject->modified = 1;
            m_edited->conversionObjects[index] = m_currentObject->clone();
        }
    }
    resetConversionSelection();
    refreshConversionObjectList();
}

void w_SDI12LoggerConfigurationUi::sl_ConversionObjectUpdated_Cancel()
{
    dropCurrentObject();
    resetConversionSelection();
}

// Without a selected object there is nothing to clear.
void w_SDI12LoggerConfigurationUi::on_btn_ClearConversionObject_clicked()
{
    if (!m_currentObject)
        return;
    QPointer<w_SDI12LoggerConfigurationUi> self(this);
    const QMessageBox::StandardButton answer =
        prompt::question(this, QStringLiteral("Delete Conversion Object"),
                         QStringLiteral("Do you wish to delete this conversion object?"),
                         QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel);
    if (!self || answer != QMessageBox::Ok || !m_currentObject)
        return;
    m_currentObject->clearItems();
    m_currentObject->kind = CONVERSION_CLEARED;
    m_currentObject->modified = 1;
    sl_ConversionObjectUpdated_OK();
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

void w_SDI12LoggerConfigurationUi::on_btn_AdminConfigurationSave_clicked()
{
    ui->tBox_AdminOptions->setEnabled(false);
    queueRequest(SDI12_REQUEST_WRITE_POWER_AND_CONVERSIONS);
}

// --- configuration files ---

QString w_SDI12LoggerConfigurationUi::desktopFolder() const
{
    for (const QString& folder : QStandardPaths::standardLocations(QStandardPaths::DesktopLocation)) {
        if (QDir(folder).exists())
            return folder;
    }
    return QString();
}

void w_SDI12LoggerConfigurationUi::appendOutput(const QString& text)
{
    QTextBrowser* output = ui->txt_admin_OutputWindow;
    output->moveCursor(QTextCursor::End);
    output->insertPlainText(text);
    output->moveCursor(QTextCursor::End);
}

void w_SDI12LoggerConfigurationUi::on_btn_admin_SaveCurrentConfiguration_clicked()
{
    const QString path = prompt::saveFileName(this, FILE_CAPTION, desktopFolder(), FILE_FILTER);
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
// conversion objects are shown, cached and sent (options first).
void w_SDI12LoggerConfigurationUi::on_btn_admin_LoadConfigurationFromFile_2_clicked()
{
    const QString path = prompt::openFileName(this, FILE_CAPTION, desktopFolder(), FILE_FILTER);
    if (path.isEmpty())
        return;
    ui->txt_admin_OutputWindow->clear();
    appendOutput(QStringLiteral("Reading config file from: ") + path + QStringLiteral("\r\n"));
    if (!m_readBack->readConfigurationFile(true, path)) {
        appendOutput(QStringLiteral("Error: Could not read file ") + path + QStringLiteral("\r\n"));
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
    takeLoadedLoggerOptions();
    m_edited->writeConfigurationFile(true);
    appendOutput(QStringLiteral("- Logger Options \r\n"));
    queueRequest(SDI12_REQUEST_WRITE_OPTIONS_AND_SCHEDULE);
    appendOutput(QStringLiteral("- Channel Configuration \r\n"));
    m_channelSetup->sendChannelConfiguration();
    appendOutput(QStringLiteral("Please Wait....\r\n"));
}

void w_SDI12LoggerConfigurationUi::takeLoadedLoggerOptions()
{
    QMutexLocker locker(m_instrument->dataMutex());
    m_edited->alwaysOn = m_readBack->alwaysOn;
    m_edited->dataWithCrc = m_readBack->dataWithCrc;
    m_edited->measurementInterval = m_readBack->measurementInterval;
}
