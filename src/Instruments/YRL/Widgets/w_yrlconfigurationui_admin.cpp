// The weather station page's administrator tab: the conversion objects
// (but the virtual channels' scripts, which have an editor of their own),
// the device whitelist and the power supplies of the distribution board,
// all sent together.
#include "Instruments/YRL/Widgets/w_yrlconfigurationui.h"

#include "ui_w_yrlconfigurationui.h"

#include "Communications/conversionobject.h"
#include "Communications/instrument.h"
#include "Communications/instrumentchannel.h"
#include "Instruments/SDI12Logger/Widgets/sdi12adminparts.h"
#include "Instruments/YRL/Comms/chyrl.h"
#include "Instruments/YRL/Comms/yrlconfiguration.h"
#include "Instruments/YRL/Comms/yrldeviceiddefinitions.h"

#include <QListWidget>
#include <QMutexLocker>

namespace {

// Passed, together with CHANNEL_TYPE_VIRTUAL, to the conversion editing helper that
// setupConversionEditors builds.
constexpr int SCRIPT_KIND_WEATHER_STATION = 1;
// refreshPowerSettings shows the distribution board's supply group only when the station's
// firmware number is at least this.
constexpr int DISTRIBUTION_BOARD_FIRMWARE = 229;
// The lowest switch-mode voltage the spin box accepts once its disable box is unchecked; while it
// is checked the minimum is 0, which means off.
constexpr double SWITCH_MODE_MINIMUM = 4.5;
constexpr double REGULATED_MINIMUM = 1.8;
// The regulated supply stays this far below the switch-mode supply it is
// made from.
constexpr double REGULATED_HEADROOM = 0.5;

// Reads the device id that whitelistItem stored under Qt::UserRole, one per selected row, in the
// order selectedItems returns them.
QList<quint16> selectedIds(const QListWidget* list)
{
    QList<quint16> ids;
    for (const QListWidgetItem* item : list->selectedItems())
        ids << quint16(item->data(Qt::UserRole).toUInt());
    return ids;
}

// The item is created with the list as its parent, so the list owns it and list->clear() deletes
// it.
QListWidgetItem* whitelistItem(const QString& name, quint16 id, QListWidget* list)
{
    auto* item = new QListWidgetItem(name, list);
    item->setData(Qt::UserRole, id);
    return item;
}

} // namespace

// --- conversion objects ---

void w_YRLConfigurationUi::setupConversionEditors()
{
    // Every conversion member below forwards to m_conversions, which stays nullptr until this
    // runs. The helper gets a pointer to the edited record's conversion list, not a copy of it.
    m_conversions = newConversionObjectEditing(this, ui, m_instrument, &m_edited->conversionObjects,
                                               CHANNEL_TYPE_VIRTUAL, SCRIPT_KIND_WEATHER_STATION,
                                               &w_YRLConfigurationUi::sl_ConversionObjectUpdated_OK,
                                               &w_YRLConfigurationUi::sl_ConversionObjectUpdated_Cancel);
}

void w_YRLConfigurationUi::resetConversionEditing()
{
    m_conversions->reset();
}

void w_YRLConfigurationUi::showConversionEditor(int kind)
{
    const int index = ui->cmb_ConversionType->findData(kind);
    // findData gives -1 when no entry carries that kind, and the -1 is passed on unchanged.
    m_conversions->kindChanged(index);
}

void w_YRLConfigurationUi::fillConversionObjectList()
{
    m_conversions->refreshList();
}

void w_YRLConfigurationUi::reloadConversionObjects()
{
    QMutexLocker locker(m_instrument->dataMutex());
    // Taken under the data lock because both records are shared with the station's handler.
    reloadConversionObjectCopies(m_readBack->conversionObjects, m_edited->conversionObjects);
}

void w_YRLConfigurationUi::markConversionObjectsModified()
{
    QMutexLocker locker(m_instrument->dataMutex());
    // Only defined objects are flagged; an undefined one keeps whatever modified value it had.
    for (ConversionObject* object : qAsConst(m_edited->conversionObjects)) {
        if (object->isDefined())
            object->modified = 1;
    }
}

void w_YRLConfigurationUi::on_list_ConversionObjects_itemSelectionChanged()
{
    m_conversions->selectionChanged();
}

void w_YRLConfigurationUi::on_cmb_ConversionType_currentIndexChanged(int index)
{
    m_conversions->kindChanged(index);
}

void w_YRLConfigurationUi::sl_ConversionObjectUpdated_OK()
{
    m_conversions->accept();
}

void w_YRLConfigurationUi::sl_ConversionObjectUpdated_Cancel()
{
    m_conversions->cancel();
}

void w_YRLConfigurationUi::on_btn_ClearConversionObject_clicked()
{
    m_conversions->clearCurrent();
}

// --- whitelist ---

void w_YRLConfigurationUi::fillAvailableWhitelist()
{
    QListWidget* list = ui->list_DeviceWhiteList_Available;
    QMutexLocker locker(m_instrument->dataMutex());
    list->clear();
    // The available list is every device the read-back definitions know, whitelisted or not.
    const YRLDeviceIDDefinitions* table = m_readBack->deviceDefinitions;
    for (int i = 0; i < table->deviceCount(); ++i) {
        const deviceIDDefinition* entry = table->deviceAt(i);
        whitelistItem(entry->name(), entry->deviceId(), list);
    }
}

void w_YRLConfigurationUi::fillConfiguredWhitelist()
{
    QListWidget* list = ui->list_DeviceWhiteList_Configured;
    QMutexLocker locker(m_instrument->dataMutex());
    list->clear();
    const YRLDeviceIDDefinitions* table = m_edited->deviceDefinitions;
    // Shown in whitelist order. An id the edited definitions do not know is left off the list but
    // stays in m_edited->whitelist.
    for (const quint16 id : qAsConst(m_edited->whitelist)) {
        const int index = table->indexOfDevice(id);
        if (index >= 0)
            whitelistItem(table->deviceAt(index)->name(), id, list);
    }
}

void w_YRLConfigurationUi::reloadWhitelist()
{
    QMutexLocker locker(m_instrument->dataMutex());
    m_edited->whitelist = m_readBack->whitelist;
}

// The station takes a whitelist of a limited length: a device beyond it is
// refused with a message rather than silently left out of the write.
void w_YRLConfigurationUi::on_btn_DeviceWhiteListAdd_clicked()
{
    // Ids already on the list are skipped. The limit is tested before each append, so the list
    // never grows past it. Example: one free place and three new ids selected gives the first one
    // added, the second sets full, and the third is never looked at.
    bool full = false;
    {
        QMutexLocker locker(m_instrument->dataMutex());
        for (const quint16 id : selectedIds(ui->list_DeviceWhiteList_Available)) {
            if (m_edited->whitelistIndexOf(id) >= 0)
                continue;
            if (m_edited->whitelist.size() >= YRL_WHITELIST_LIMIT) {
                full = true;
                break;
            }
            m_edited->whitelist.append(id);
        }
    }
    // Done after the lock is released, since clearing the selection and refilling the list fire
    // widget signals.
    ui->list_DeviceWhiteList_Available->clearSelection();
    fillConfiguredWhitelist();
    if (full) {
        emit sig_ConfigurationUpdateBox(QStringLiteral("Device Whitelist"),
                                        QStringLiteral("The HUX accepts at most %1 devices on its whitelist. "
                                                       "Please remove a device before adding another.")
                                            .arg(YRL_WHITELIST_LIMIT));
    }
}

void w_YRLConfigurationUi::on_btn_DeviceWhiteListRemove_clicked()
{
    {
        QMutexLocker locker(m_instrument->dataMutex());
        // removeAll also drops any repeated copies of the id.
        for (const quint16 id : selectedIds(ui->list_DeviceWhiteList_Configured))
            m_edited->whitelist.removeAll(id);
    }
    ui->list_DeviceWhiteList_Configured->clearSelection();
    fillConfiguredWhitelist();
}

// --- power ---

void w_YRLConfigurationUi::refreshPowerSettings()
{
    // The values are copied out under the lock and the widgets are set only after it is released,
    // so the slots those changes fire run without the lock held.
    float main = 0;
    float secondary = 0;
    bool alwaysOn = false;
    {
        QMutexLocker locker(m_instrument->dataMutex());
        // All five supply values and alwaysOn are taken back from the read-back record, which
        // drops unsaved power edits. Only main and secondary are shown.
        m_edited->psMain = m_readBack->psMain;
        m_edited->psSecondary = m_readBack->psSecondary;
        m_edited->psExtra1 = m_readBack->psExtra1;
        m_edited->psExtra2 = m_readBack->psExtra2;
        m_edited->psExtra3 = m_readBack->psExtra3;
        m_edited->alwaysOn = m_readBack->alwaysOn;
        main = m_edited->psMain;
        secondary = m_edited->psSecondary;
        alwaysOn = m_edited->alwaysOn != 0;
    }
    ui->chk_AlwaysOn->setChecked(alwaysOn);
    ui->grp_DistributionBoardPowerSupplySettings->setVisible(firmwareNumber() >= DISTRIBUTION_BOARD_FIRMWARE);
    ui->spin_SwitchModeSupplyVoltage->setValue(double(main));
    // The spin box is set first. Checking the disable box then goes through its toggled slot,
    // which lowers the minimum to 0 and sets the value to 0. The same happens for a stored 0 or a
    // negative value.
    ui->chk_SwitchModeSupplyVoltageDisable->setChecked(!(main > 0));
    // setValue on the switch-mode box has already lowered this box's maximum through
    // on_spin_SwitchModeSupplyVoltage_valueChanged. For example, a main of 12.0 caps the regulated
    // box at 11.5, and a stored secondary above that is shown clamped.
    ui->spin_RegulatedSupplyVoltage->setValue(double(secondary));
    ui->chk_RegulatedSupplyVoltageDisable->setChecked(!(secondary > 0));
}

void w_YRLConfigurationUi::storePowerSettings()
{
    QMutexLocker locker(m_instrument->dataMutex());
    // Only alwaysOn, main and secondary are taken from the widgets; the three extra supplies keep
    // the values refreshPowerSettings copied.
    m_edited->alwaysOn = ui->chk_AlwaysOn->isChecked() ? 1 : 0;
    m_edited->psMain = float(ui->spin_SwitchModeSupplyVoltage->value());
    m_edited->psSecondary = float(ui->spin_RegulatedSupplyVoltage->value());
}

void w_YRLConfigurationUi::on_spin_SwitchModeSupplyVoltage_valueChanged(double arg1)
{
    // For example, 12.0 V here limits the regulated supply to 11.5 V.
    ui->spin_RegulatedSupplyVoltage->setMaximum(arg1 - REGULATED_HEADROOM);
}

void w_YRLConfigurationUi::on_chk_SwitchModeSupplyVoltageDisable_clicked()
{
}

void w_YRLConfigurationUi::on_chk_RegulatedSupplyVoltageDisable_clicked()
{
}

// A supply voltage of 0 switches that supply off.
void w_YRLConfigurationUi::on_chk_RegulatedSupplyVoltageDisable_toggled(bool checked)
{
    // Unchecking raises the minimum to 1.8, so a value of 0 is clamped up to 1.8. The maximum is
    // derived again from the switch-mode value.
    QDoubleSpinBox* regulated = ui->spin_RegulatedSupplyVoltage;
    if (checked) {
        regulated->setMinimum(0);
        regulated->setValue(0);
    } else {
        regulated->setMinimum(REGULATED_MINIMUM);
        regulated->setMaximum(ui->spin_SwitchModeSupplyVoltage->value() - REGULATED_HEADROOM);
    }
}

// Without the switch-mode supply there is nothing to regulate.
void w_YRLConfigurationUi::on_chk_SwitchModeSupplyVoltageDisable_toggled(bool checked)
{
    QDoubleSpinBox* switchMode = ui->spin_SwitchModeSupplyVoltage;
    if (checked) {
        // Signals are blocked while the value goes to 0, so the regulated maximum is not derived
        // from 0. The earlier blocking state is restored rather than simply unblocked.
        const bool blocked = switchMode->blockSignals(true);
        switchMode->setMinimum(0);
        switchMode->setValue(0);
        // Its toggled slot sets the regulated supply to 0 as well.
        ui->chk_RegulatedSupplyVoltageDisable->setChecked(true);
        switchMode->blockSignals(blocked);
    } else {
        switchMode->setMinimum(SWITCH_MODE_MINIMUM);
    }
    ui->spin_RegulatedSupplyVoltage->setEnabled(!checked);
    ui->chk_RegulatedSupplyVoltageDisable->setEnabled(!checked);
}

// --- save and undo ---

void w_YRLConfigurationUi::on_btn_AdminConfigurationSave_clicked()
{
    // The edits are stored in the edited record before the request is queued. The tool box is
    // disabled here and is not enabled again in this method.
    storePowerSettings();
    m_edited->writeConfigurationFile(true);
    ui->tBox_AdminOptions->setEnabled(false);
    queueRequest(YRL_REQUEST_WRITE_ADMINISTRATOR_SETTINGS);
}

void w_YRLConfigurationUi::on_btn_AdminConfigurationUndo_clicked()
{
    // Undo covers the conversion objects and the whitelist only. The power widgets keep their
    // edits until refreshPowerSettings runs.
    reloadConversionObjects();
    fillConversionObjectList();
    reloadWhitelist();
    fillAvailableWhitelist();
    fillConfiguredWhitelist();
}
