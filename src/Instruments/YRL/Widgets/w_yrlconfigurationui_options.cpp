// The weather station page's User Options tab: the SDI-12 retain option,
// the evapotranspiration factors, the inputs of the inbuilt functions and
// the alarm settings, shown from the read-back record and sent from the
// edited one.
#include "Instruments/YRL/Widgets/w_yrlconfigurationui.h"

#include "ui_w_yrlconfigurationui.h"

#include "Communications/instrument.h"
#include "Communications/instrumentchannel.h"
#include "Helper/utility.h"
#include "Instruments/YRL/Comms/chyrl.h"
#include "Instruments/YRL/Comms/yrlconfiguration.h"
#include "Instruments/YRL/Comms/yrlentrychecks.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMutexLocker>
#include <QToolBox>

#include <array>

namespace {

// Channel byte for an input that takes its value from the fixed entry: readInbuiltFunctionInput
// stores it for combo index 0, and showInbuiltFunctionInput shows the fixed text only when it is
// found.
constexpr quint8 INPUT_FIXED_VALUE = 254;
// Channel byte for an input with nothing chosen; combo index -1 maps to it and back.
constexpr quint8 INPUT_NO_CHANNEL = 255;
const QString USER_OPTIONS_TITLE = QStringLiteral("User Options");
// %1 is the entry's name and %2 its text as typed.
const QString NOT_A_NUMBER_FORMAT =
    QStringLiteral("The %1 value \"%2\" is not a number. Please correct it and try again.");

using FloatField = float YRLConfiguration::*;
using ByteField = quint8 YRLConfiguration::*;

// Ties one inbuilt-function input's two record fields to its two widgets through pointers to
// members, so a single loop can read, show and store all the inputs.
struct InbuiltInput
{
    ByteField channel;
    FloatField value;
    QComboBox* Ui::w_YRLConfigurationUi::*combo;
    QLineEdit* Ui::w_YRLConfigurationUi::*fixed;
    const char* name;
};

// The order here is the order of UserValueEntries::channels and values, which both hold five. The
// store loops run to the size of those arrays, so a sixth row would be neither read nor stored
// unless both arrays grow with it.
const InbuiltInput INBUILT_INPUTS[] = {
    {&YRLConfiguration::rhChannel, &YRLConfiguration::rhVal, &Ui::w_YRLConfigurationUi::cmb_inFunc_rh,
     &Ui::w_YRLConfigurationUi::txt_inFunc_rh_fixed, "relative humidity"},
    {&YRLConfiguration::tempChannel, &YRLConfiguration::tempVal, &Ui::w_YRLConfigurationUi::cmb_inFunc_temp,
     &Ui::w_YRLConfigurationUi::txt_inFunc_temp_fixed, "temperature"},
    {&YRLConfiguration::windspeedChannel, &YRLConfiguration::windspeedVal,
     &Ui::w_YRLConfigurationUi::cmb_inFunc_windspeed, &Ui::w_YRLConfigurationUi::txt_inFunc_windspeed_fixed,
     "wind speed"},
    {&YRLConfiguration::solarradiationChannel, &YRLConfiguration::solarradiationVal,
     &Ui::w_YRLConfigurationUi::cmb_inFunc_solarradiation,
     &Ui::w_YRLConfigurationUi::txt_inFunc_solarradiation_fixed, "solar radiation"},
    {&YRLConfiguration::bpChannel, &YRLConfiguration::bpVal, &Ui::w_YRLConfigurationUi::cmb_inFunc_barometricPressure,
     &Ui::w_YRLConfigurationUi::txt_inFunc_barometricPressure_fixed, "barometric pressure"}};

// Ties one evapotranspiration factor's record field to its entry, for the same loops.
struct Factor
{
    FloatField field;
    QLineEdit* Ui::w_YRLConfigurationUi::*entry;
    const char* name;
};

// Seven rows, matching the seven of UserValueEntries::factors, indexed in this order.
const Factor FACTORS[] = {{&YRLConfiguration::mw, &Ui::w_YRLConfigurationUi::txt_userValues_Mw, "Mw"},
                          {&YRLConfiguration::cp, &Ui::w_YRLConfigurationUi::txt_userValues_CP, "Cp"},
                          {&YRLConfiguration::rs, &Ui::w_YRLConfigurationUi::txt_userValues_Rs, "Rs"},
                          {&YRLConfiguration::kc, &Ui::w_YRLConfigurationUi::txt_UserValues_Kc, "Kc"},
                          {&YRLConfiguration::z, &Ui::w_YRLConfigurationUi::txt_userValues_Z, "Z"},
                          {&YRLConfiguration::hc, &Ui::w_YRLConfigurationUi::txt_userValues_HC, "Hc"},
                          {&YRLConfiguration::ze, &Ui::w_YRLConfigurationUi::txt_userValues_Ze, "Ze"}};



// A slot is free when all four of its fields equal CHANNEL_TYPE_NONE. Free slots are left out of
// the input combos but still count as list positions.
bool isFreeSlot(const InstrumentChannel& channel)
{
    return channel.type == CHANNEL_TYPE_NONE && channel.subType == CHANNEL_TYPE_NONE
        && channel.phyChan == CHANNEL_TYPE_NONE && channel.deviceChan == CHANNEL_TYPE_NONE;
}

// What the entries of the tab hold, read and checked before anything is
// stored.
struct UserValueEntries
{
    // Parsed factors, in FACTORS order.
    std::array<float, 7> factors{};
    QByteArray alarmReceiver;
    // Keeps an empty refresh-time entry apart from a time that was read.
    bool refreshTimeGiven = false;
    quint32 refreshTime = 0;
    // Channel bytes and fixed values, in INBUILT_INPUTS order; a value stays 0 unless its input is
    // a fixed value.
    std::array<quint8, 5> channels{};
    std::array<float, 5> values{};
};

} // namespace

// Copies the read-back record's user options into the edited record, then shows the edited copies,
// so what is on screen is what storeUserVariables would send unchanged.
void w_YRLConfigurationUi::refreshUserVariables()
{
    {
        // The lock's block ends before refreshInbuiltFunctions, which takes the same lock itself.
        QMutexLocker locker(m_instrument->dataMutex());
        for (const Factor& factor : FACTORS) {
            m_edited->*factor.field = m_readBack->*factor.field;
            (ui->*factor.entry)->setText(GetLocaleStringFromFloatExact(m_edited->*factor.field, QString()));
        }
        m_edited->alarmReceiver = m_readBack->alarmReceiver;
        m_edited->refreshTime = m_readBack->refreshTime;
        // On older firmware the alarm page is disabled and its entries are left as they are.
        // storeUserVariables then skips them, because it tests the page's enabled state.
        const bool alarms = firmwareNumber() >= YRL_ALARMS_FIRMWARE;
        ui->page_Alarms->setEnabled(alarms);
        if (alarms)
            showAlarmSettings();
    }
    refreshInbuiltFunctions();
}

void w_YRLConfigurationUi::showAlarmSettings()
{
    // The receiver is padded with zero bytes, or cut, to four bytes. A receiver of all zero bytes
    // shows as an empty entry rather than zero digits.
    const QString digits = GetHexStringFromByteArray(m_edited->alarmReceiver.leftJustified(4, '\0', true));
    ui->txt_AlarmAddress->setText(digits == QLatin1String("00000000") ? QString() : digits);
    const quint32 seconds = m_edited->refreshTime;
    // A time outside the range leaves the entry's previous text in place; it is not cleared.
    if (seconds >= YRL_REFRESH_TIME_MIN && seconds <= YRL_REFRESH_TIME_MAX)
        ui->txt_AlarmRefreshTime->setText(QString::number(seconds));
}

void w_YRLConfigurationUi::refreshInbuiltFunctions()
{
    QMutexLocker locker(m_instrument->dataMutex());
    for (const InbuiltInput& input : INBUILT_INPUTS) {
        m_edited->*input.channel = m_readBack->*input.channel;
        m_edited->*input.value = m_readBack->*input.value;
        // The combo is refilled each time, so its positions follow the current channel list before
        // a selection is looked up.
        fillInbuiltFunctionCombo(ui->*input.combo);
        showInbuiltFunctionInput(ui->*input.combo, ui->*input.fixed, m_edited->*input.channel,
                                 m_edited->*input.value);
    }
}

// "Fixed Value", then every channel of the read-back list that is not a
// free slot. The caller holds the data lock.
void w_YRLConfigurationUi::fillInbuiltFunctionCombo(QComboBox* combo)
{
    // blockSignals returns the earlier state, which is restored at the end. This keeps a caller's
    // own blocking in force, and no index-change handlers run while the combo is cleared and
    // refilled.
    const bool blocked = combo->blockSignals(true);
    combo->clear();
    // Item data -1 marks the fixed choice; every channel item carries its position in the full
    // channel list.
    combo->addItem(QStringLiteral("Fixed Value"), -1);
    const QList<InstrumentChannel*>& channels = m_instrument->channels;
    for (int position = 0; position < channels.size(); ++position) {
        const InstrumentChannel* channel = channels.at(position);
        if (isFreeSlot(*channel))
            continue;
        // The data is the list position, not the combo row. For a list [A, free, B] the items are
        // Fixed(-1), A(0), B(2), so B's stored channel byte is 2.
        combo->addItem(channel->model + QStringLiteral(" (") + channel->name + QStringLiteral(")"), position);
    }
    combo->blockSignals(blocked);
}

// A channel no longer in the list shows no choice, as "no channel" does.
void w_YRLConfigurationUi::showInbuiltFunctionInput(QComboBox* combo, QLineEdit* fixed, quint8 channel, float value)
{
    const bool blocked = combo->blockSignals(true);
    if (channel == INPUT_FIXED_VALUE) {
        combo->setCurrentIndex(0);
        fixed->setText(GetLocaleStringFromFloatExact(value, QString()));
    } else {
        // findData gives -1 when no item carries that position, which clears the selection.
        combo->setCurrentIndex(channel == INPUT_NO_CHANNEL ? -1 : combo->findData(int(channel)));
        fixed->clear();
    }
    combo->blockSignals(blocked);
}

// False for a fixed value that is not a number.
bool w_YRLConfigurationUi::readInbuiltFunctionInput(QComboBox* combo, QLineEdit* fixed, quint8* channel,
                                                    float* value) const
{
    // Index -1 means nothing is chosen, 0 is "Fixed Value", and any higher index is a channel
    // whose item data is its list position.
    const int index = combo->currentIndex();
    *value = 0;
    if (index < 0) {
        *channel = INPUT_NO_CHANNEL;
        return true;
    }
    if (index > 0) {
        *channel = quint8(combo->itemData(index).toInt());
        return true;
    }
    *channel = INPUT_FIXED_VALUE;
    // Only a fixed value parses text; value stays 0 for the other two cases.
    return GetFloatFromLocaleStringExact(fixed->text(), value);
}

void w_YRLConfigurationUi::refreshSdi12Options()
{
    QMutexLocker locker(m_instrument->dataMutex());
    QToolBox* pages = ui->tBox_UserVariables;
    // The SDI-12 options page is enabled by firmware, but the checkbox is set from the read-back
    // record either way.
    pages->setItemEnabled(pages->indexOf(ui->page_SDI12Options), firmwareNumber() >= YRL_SDI12_OPTIONS_FIRMWARE);
    // Any nonzero option shows as checked; saving writes back 1 or 0.
    ui->chk_opt_SDI12RetainValue->setChecked(m_readBack->sdi12Option2 != 0);
}

// Everything is read and checked first; an entry that cannot be sent as it
// is (a factor or fixed value that is not a number in the user's number
// format, an alarm receiver that is not eight hexadecimal digits, a refresh
// time that is not a whole number of seconds from 60 to 3600) is named in a
// message and nothing is stored. An empty refresh time keeps the one the
// station has.
bool w_YRLConfigurationUi::storeUserVariables()
{
    UserValueEntries entries;
    QString problem;
    // Each loop and check runs only while problem is empty, so the message names just the first
    // bad entry, in this order: factors, inputs, alarm address, refresh time.
    for (size_t i = 0; i < entries.factors.size() && problem.isEmpty(); ++i) {
        const QLineEdit* entry = ui->*FACTORS[i].entry;
        if (!GetFloatFromLocaleStringExact(entry->text(), &entries.factors[i]))
            problem = NOT_A_NUMBER_FORMAT.arg(QLatin1String(FACTORS[i].name), entry->text());
    }
    for (size_t i = 0; i < entries.channels.size() && problem.isEmpty(); ++i) {
        const InbuiltInput& input = INBUILT_INPUTS[i];
        if (!readInbuiltFunctionInput(ui->*input.combo, ui->*input.fixed, &entries.channels[i], &entries.values[i]))
            problem = NOT_A_NUMBER_FORMAT.arg(QStringLiteral("fixed ") + input.name, (ui->*input.fixed)->text());
    }
    // Alarm entries are checked and stored only when the page is enabled, that is, when the
    // firmware has alarms.
    const bool alarms = ui->page_Alarms->isEnabled();
    if (problem.isEmpty() && alarms && !readAlarmReceiverText(ui->txt_AlarmAddress->text(), &entries.alarmReceiver)) {
        problem = QStringLiteral("The alarm address \"%1\" is not the eight hexadecimal digits of a serial number. "
                                 "Please correct it and try again.")
                      .arg(ui->txt_AlarmAddress->text());
    }
    entries.refreshTimeGiven = !ui->txt_AlarmRefreshTime->text().trimmed().isEmpty();
    if (problem.isEmpty() && alarms && entries.refreshTimeGiven
        && !readRefreshTimeText(ui->txt_AlarmRefreshTime->text(), &entries.refreshTime)) {
        problem = QStringLiteral("The alarm refresh time \"%1\" is not a whole number of seconds from %2 to %3. "
                                 "Please correct it and try again.")
                      .arg(ui->txt_AlarmRefreshTime->text())
                      .arg(YRL_REFRESH_TIME_MIN)
                      .arg(YRL_REFRESH_TIME_MAX);
    }
    // The edited record is untouched on this path, so the caller can stop without undoing
    // anything.
    if (!problem.isEmpty()) {
        emit sig_ConfigurationUpdateBox(USER_OPTIONS_TITLE, problem);
        return false;
    }
    // The lock is taken only after every check has passed, so the edited record is never left
    // partly updated.
    QMutexLocker locker(m_instrument->dataMutex());
    for (size_t i = 0; i < entries.factors.size(); ++i)
        m_edited->*FACTORS[i].field = entries.factors[i];
    for (size_t i = 0; i < entries.channels.size(); ++i) {
        m_edited->*INBUILT_INPUTS[i].channel = entries.channels[i];
        m_edited->*INBUILT_INPUTS[i].value = entries.values[i];
    }
    if (alarms) {
        m_edited->alarmReceiver = entries.alarmReceiver;
        // With no time given, the edited record keeps the refresh time copied from the read-back
        // record.
        if (entries.refreshTimeGiven)
            m_edited->refreshTime = entries.refreshTime;
    }
    return true;
}

void w_YRLConfigurationUi::on_btn_UserVariablesSave_clicked()
{
    int request = YRL_REQUEST_WRITE_USER_OPTIONS;
    // The SDI-12 page sends only the retain option, in its own request; every other page goes
    // through storeUserVariables and sends the user options.
    if (ui->tBox_UserVariables->currentWidget() == ui->page_SDI12Options) {
        QMutexLocker locker(m_instrument->dataMutex());
        m_edited->sdi12Option2 = ui->chk_opt_SDI12RetainValue->isChecked() ? 1 : 0;
        request = YRL_REQUEST_WRITE_SDI12_OPTIONS;
    } else if (!storeUserVariables()) {
        return;
    }
    // The options toolbox stays disabled after the request is queued; nothing here enables it
    // again.
    ui->tBox_UserVariables->setEnabled(false);
    queueRequest(request);
}

void w_YRLConfigurationUi::on_btn_UserVariablesUndo_clicked()
{
    // Undo copies the read-back record into the edited one again, inbuilt inputs included. The
    // SDI-12 checkbox is not reset here.
    refreshUserVariables();
}
