// The logger page's Channel Configuration and Conversion Configuration
// pages: channel conversions on the working channel list, and conversion
// objects edited one at a time on a working copy.
#include "Instruments/GWN/Widgets/w_gwnconfigurationui.h"

#include "ui_w_gwnconfigurationui.h"

#include "Communications/conversionobject.h"
#include "Communications/instrument.h"
#include "Communications/instrumentchannel.h"
#include "Helper/plaintext.h"
#include "Helper/prompt.h"
#include "Helper/utility.h"
#include "Instruments/GWN/Comms/gwnconfiguration.h"
#include "Widgets/UserScripting/w_scripteditor.h"
#include "Widgets/w_tableeditor.h"

#include <QDebug>
#include <QKeyEvent>
#include <QMutexLocker>

namespace {
// ShowConversionObjectEditor closes the editors for this value, as for any kind other than table
// or script.
constexpr int CLOSED_EDITOR = -1;
constexpr int SCRIPT_KIND_LOGGER = 0;

// Builds the list label: "Table " or "Script ", the one-based index, then the trimmed name. Index
// 2 named " Tank " shows as "Table 3 (Tank)", followed by " (modified)" once the object is edited
// or deleted. Objects that are neither kind get no prefix.
QString objectListText(const ConversionObject& object)
{
    QString text;
    if (object.isTable())
        text = QStringLiteral("Table ");
    else if (object.isScript())
        text = QStringLiteral("Script ");
    text += QString::number(object.conversionIndex + 1) + " (" + object.name.trimmed() + ")";
    if (object.modified)
        text += QStringLiteral(" (modified)");
    return text;
}
} // namespace

void w_GWNConfigurationUI::CreateConversionObjectEditors()
{
    // Both editors are made once, hidden, and share the OK and Cancel handlers. The working copy's
    // kind decides which one is shown.
    m_scriptEditor = new w_ScriptEditor(this, nullptr, nullptr, nullptr, SCRIPT_KIND_LOGGER);
    m_scriptEditor->hide();
    connect(m_scriptEditor, &w_ScriptEditor::sigOK, this, &w_GWNConfigurationUI::sl_ConversionObjectUpdated_OK);
    connect(m_scriptEditor, &w_ScriptEditor::sigCancel, this, &w_GWNConfigurationUI::sl_ConversionObjectUpdated_Cancel);
    m_tableEditor = new w_TableEditor(this, nullptr, nullptr, nullptr);
    m_tableEditor->hide();
    connect(m_tableEditor, &w_TableEditor::sigOK, this, &w_GWNConfigurationUI::sl_ConversionObjectUpdated_OK);
    connect(m_tableEditor, &w_TableEditor::sigCancel, this, &w_GWNConfigurationUI::sl_ConversionObjectUpdated_Cancel);
    ui->vLayout_ConversionObject->addWidget(m_scriptEditor);
    ui->vLayout_ConversionObject->addWidget(m_tableEditor);
}

// --- channels ---

void w_GWNConfigurationUI::ReloadWorkingChannels()
{
    // The instrument holds the working list. The old clones are deleted and replaced by fresh
    // clones of the live channels, which discards Apply edits that were never sent.
    qDeleteAll(m_instrument->deviceChannels);
    m_instrument->deviceChannels.clear();
    for (const InstrumentChannel* channel : qAsConst(m_instrument->channels))
        m_instrument->deviceChannels.append(channel->clone());
}

void w_GWNConfigurationUI::UpdateChannelDisplay()
{
    QListWidget* list = ui->list_Channels;
    list->blockSignals(true);
    list->clear();
    // Item data is the channel's position in deviceChannels, counting skipped NONE channels, so
    // handlers can look the channel up directly.
    for (int position = 0; position < m_instrument->deviceChannels.size(); ++position) {
        const InstrumentChannel* channel = m_instrument->deviceChannels.at(position);
        if (channel->type == CHANNEL_TYPE_NONE)
            continue;
        auto* item = new QListWidgetItem(channel->name, list);
        item->setData(Qt::UserRole, position);
    }
    list->clearSelection();
    ui->frame_ChannelConfiguration->hide();
    list->blockSignals(false);
    // The edited channel count is reset to the read-back one each time the list is redisplayed.
    m_edited->channelCount = m_readBack->channelCount;

    QComboBox* box = ui->cmb_SelectedChannelConfiguration;
    box->clear();
    // A channel's conversionIndex selects the entry with equal data: either an object's position
    // or one of the four fixed GWN_CONVERSION_ values.
    for (int position = 0; position < m_readBack->conversionObjects.size(); ++position)
        box->addItem(m_readBack->conversionObjects.at(position)->name, position);
    box->addItem(QStringLiteral("Internal Temperature"), int(GWN_CONVERSION_INTERNAL_TEMPERATURE));
    box->addItem(QStringLiteral("10K3MCD13.3"), int(GWN_CONVERSION_THERMISTOR));
    box->addItem(QStringLiteral("No Conversion"), int(GWN_CONVERSION_MILLIVOLTS));
    box->addItem(QStringLiteral("Disabled"), int(GWN_CONVERSION_DISABLED));
}

void w_GWNConfigurationUI::on_list_Channels_itemSelectionChanged()
{
    const QList<QListWidgetItem*> selected = ui->list_Channels->selectedItems();
    if (selected.isEmpty()) {
        ui->frame_ChannelConfiguration->hide();
        return;
    }
    ui->frame_ChannelConfiguration->show();
    // With several channels selected, the label says so and the box is set to data 0, whatever the
    // channels hold.
    if (selected.size() > 1) {
        ui->lbl_SelectedChannelName->setText(tr("Multiple channels selected"));
        setComboBoxSelectionData(ui->cmb_SelectedChannelConfiguration, 0, QString());
        return;
    }
    QMutexLocker locker(m_instrument->dataMutex());
    // value() gives null for a position outside the list. The slot then returns with the frame
    // shown but not filled in.
    const InstrumentChannel* channel =
        m_instrument->deviceChannels.value(selected.first()->data(Qt::UserRole).toInt(), nullptr);
    if (!channel)
        return;
    setPlainLabelText(ui->lbl_SelectedChannelName, channel->name); // the logger's own name for it
    setComboBoxSelectionData(ui->cmb_SelectedChannelConfiguration, channel->conversionIndex, QString());
}

// Nothing is sent: Update on this page writes the working list.
void w_GWNConfigurationUI::on_btn_ChannelConfigurationApply_clicked()
{
    // Read before locking. The one chosen conversion is applied to every selected channel.
    const int conversion = getComboBoxSelectionData(ui->cmb_SelectedChannelConfiguration, 0);
    {
        QMutexLocker locker(m_instrument->dataMutex());
        for (const QListWidgetItem* item : ui->list_Channels->selectedItems()) {
            const int position = item->data(Qt::UserRole).toInt();
            InstrumentChannel* channel = m_instrument->deviceChannels.value(position, nullptr);
            if (!channel)
                continue;
            channel->conversionIndex = quint16(conversion);
            // The edited record is given each changed channel along with its list position.
            m_edited->setChannelDescription(channel, position);
        }
        QListWidget* list = ui->list_Channels;
        // Blocked so clearSelection does not run the selection handler. UpdateChannelDisplay
        // blocks and unblocks the list itself.
        list->blockSignals(true);
        list->clearSelection();
        ui->frame_ChannelConfiguration->hide();
        UpdateChannelDisplay();
        list->blockSignals(false);
    }
}

// --- conversion objects ---

void w_GWNConfigurationUI::ReloadWorkingConversionObjects()
{
    // Each read-back object is cloned with modified cleared. The clone replaces and deletes the
    // edited object at the same position, or is appended when the edited set is shorter.
    for (int position = 0; position < m_readBack->conversionObjects.size(); ++position) {
        ConversionObject* copy = m_readBack->conversionObjects.at(position)->clone();
        copy->modified = 0;
        if (position < m_edited->conversionObjects.size()) {
            delete m_edited->conversionObjects.at(position);
            m_edited->conversionObjects[position] = copy;
        } else {
            m_edited->conversionObjects.append(copy);
        }
    }
}

void w_GWNConfigurationUI::UpdateConversionObjectsDisplay()
{
    QListWidget* list = ui->list_ConversionObjects;
    list->blockSignals(true);
    list->clear();
    // Lists the edited set rather than the read-back one, so local edits and deletions show before
    // any upload.
    for (int position = 0; position < m_edited->conversionObjects.size(); ++position) {
        auto* item = new QListWidgetItem(objectListText(*m_edited->conversionObjects.at(position)), list);
        item->setData(Qt::UserRole, position);
    }
    list->blockSignals(false);
}

void w_GWNConfigurationUI::on_list_ConversionObjects_itemSelectionChanged()
{
    const QList<QListWidgetItem*> selected = ui->list_ConversionObjects->selectedItems();
    if (selected.isEmpty()) {
        m_scriptEditor->hide();
        return;
    }
    // Only the first selected item is opened.
    const int position = selected.first()->data(Qt::UserRole).toInt();
    int kind = CLOSED_EDITOR;
    {
        QMutexLocker locker(m_instrument->dataMutex());
        // Any earlier copy is dropped before the new clone is made, so unsaved edits of the
        // previous object are discarded.
        dropWorkingCopy();
        if (const ConversionObject* object = m_edited->conversionObjectAt(position)) {
            m_workingCopy.reset(object->clone());
            // kind stays CLOSED_EDITOR when no object exists at the position, and the editors then
            // close.
            kind = m_workingCopy->kind;
        }
    }
    ShowConversionObjectEditor(kind);
}

void w_GWNConfigurationUI::ShowConversionObjectEditor(int kind)
{
    if (!m_workingCopy || (kind != CONVERSION_TABLE && kind != CONVERSION_SCRIPT)) {
        closeConversionEditors();
        return;
    }
    ui->frame_ConversionObjectInformation->show();
    ui->frame_ConversionObject->show();
    // Name and unit are taken before the editor is attached and written to the fields afterwards,
    // so the fields end up holding the copy's values.
    const QString name = m_workingCopy->name;
    const QString unit = m_workingCopy->unit;
    if (kind == CONVERSION_SCRIPT) {
        m_tableEditor->hide();
        m_scriptEditor->show();
        m_scriptEditor->setConversionObject(m_workingCopy.get(), ui->txt_ConversionObjectName,
                                            ui->txt_ConversionObjectUnit);
    } else {
        m_scriptEditor->hide();
        m_tableEditor->show();
        m_tableEditor->setConversionObject(m_workingCopy.get(), ui->txt_ConversionObjectName,
                                           ui->txt_ConversionObjectUnit);
    }
    ui->txt_ConversionObjectName->setText(name);
    ui->txt_ConversionObjectUnit->setText(unit);
}

void w_GWNConfigurationUI::closeConversionEditors()
{
    ui->frame_ConversionObjectInformation->hide();
    ui->frame_ConversionObject->hide();
    m_scriptEditor->hide();
    m_tableEditor->hide();
    ui->txt_ConversionObjectName->clear();
    ui->txt_ConversionObjectUnit->clear();
}

// The editors forget the copy before it goes, so none writes into it later.
void w_GWNConfigurationUI::dropWorkingCopy()
{
    m_scriptEditor->setConversionObject(nullptr, nullptr, nullptr);
    m_tableEditor->setConversionObject(nullptr, ui->txt_ConversionObjectName, ui->txt_ConversionObjectUnit);
    m_workingCopy.reset();
}

// The editor has put its points or script into the working copy; the name
// and unit come from the fields. The box about removed delimiters opens
// only after the data lock is released, so replies go on being stored.
void w_GWNConfigurationUI::sl_ConversionObjectUpdated_OK()
{
    if (!m_workingCopy)
        return;
    const bool delimitersRemoved = storeWorkingCopy();
    // Only the editors close here. m_workingCopy is kept until the next selection or Cancel drops
    // it.
    closeConversionEditors();
    if (delimitersRemoved) {
        prompt::information(this, tr("Conversion"),
                            tr("Conversion object name and/or unit cannot contain delimiter characters such as ',' "
                               "or ';'. They have been automatically removed."));
    }
}

// True when the name or the unit held a delimiter.
bool w_GWNConfigurationUI::storeWorkingCopy()
{
    QString name = ui->txt_ConversionObjectName->text();
    QString unit = ui->txt_ConversionObjectUnit->text();
    // Both calls always run, so the name and the unit are each cleaned even when the first one
    // held a delimiter.
    const bool nameChanged = ReplaceDelimitersWithSpaces(name);
    const bool unitChanged = ReplaceDelimitersWithSpaces(unit);
    // The cleaned text goes back into the fields so the user sees what was stored.
    ui->txt_ConversionObjectName->setText(name);
    ui->txt_ConversionObjectUnit->setText(unit);
    QMutexLocker locker(m_instrument->dataMutex());
    m_workingCopy->name = name;
    m_workingCopy->unit = unit;
    m_workingCopy->modified = 1;
    QList<ConversionObject*>& objects = m_edited->conversionObjects;
    for (int position = 0; position < objects.size(); ++position) {
        ConversionObject* object = objects.at(position);
        // The edited object is matched by kind and conversion index, not by list position. A clone
        // replaces it, so the working copy stays with this page, and with no match the set is
        // unchanged.
        if (object->kind == m_workingCopy->kind && object->conversionIndex == m_workingCopy->conversionIndex) {
            delete object;
            objects[position] = m_workingCopy->clone();
            break;
        }
    }
    UpdateConversionObjectsDisplay();
    return nameChanged || unitChanged;
}

void w_GWNConfigurationUI::sl_ConversionObjectUpdated_Cancel()
{
    dropWorkingCopy();
    // With the copy gone, CLOSED_EDITOR hides both editors and clears the name and unit fields.
    ShowConversionObjectEditor(CLOSED_EDITOR);
}

void w_GWNConfigurationUI::keyPressEvent(QKeyEvent* event)
{
    // Keys are acted on only while the conversion list has focus. Other key presses are not passed
    // on.
    if (!ui->list_ConversionObjects->hasFocus())
        return;
    qDebug() << "key pres" << event->key();
    DeleteSelectedConversionObject(event->key());
}

// The object stays in the set, emptied and marked: the next upload erases
// it on the logger.
void w_GWNConfigurationUI::DeleteSelectedConversionObject(int key)
{
    const QList<QListWidgetItem*> selected = ui->list_ConversionObjects->selectedItems();
    // Only the Delete key with a selection acts, and the question box defaults to Cancel.
    if (key != Qt::Key_Delete || selected.isEmpty())
        return;
    if (prompt::question(this, tr("Delete Conversion Object"), tr("Do you wish to delete this conversion object?"),
                         QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel)
        != QMessageBox::Ok)
        return;
    // The position is read once the user has confirmed, and the lock is held only for the reset
    // and the redisplay.
    const int position = selected.first()->data(Qt::UserRole).toInt();
    {
        QMutexLocker locker(m_instrument->dataMutex());
        if (ConversionObject* object = m_edited->conversionObjectAt(position)) {
            object->reset();
            object->modified = 1;
        }
        UpdateConversionObjectsDisplay();
    }
    ShowConversionObjectEditor(CLOSED_EDITOR);
}

void w_GWNConfigurationUI::SaveConversionConfiguration() const
{
    qDebug() << "Number of conversion objects:" << m_readBack->conversionObjects.size();
    for (const ConversionObject* object : qAsConst(m_readBack->conversionObjects))
        qDebug() << object->name << object->unit << object->modified;
}
