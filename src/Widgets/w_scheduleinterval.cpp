/*
 * Widget that edits a measurement-interval word through two combo boxes, one for the mode and one
 * for the value, whose entries are written as value;;text. Choosing a mode refills the value list
 * and selects that mode's default. setMeasurementInterval decodes a word and selects its mode and
 * value, and measurementInterval reads the selection back and encodes it. A word the lists cannot
 * show is kept in m_keptWord and returned unchanged until a combo changes. The widget also owns a
 * resizable set of custom schedules that mode 3 values index, and it opens an editor on the
 * selected one.
 */
#include "w_scheduleinterval.h"

#include "ui_w_scheduleinterval.h"
#include "w_customscheduleeditor.h"

#include "Helper/prompt.h"
#include "Helper/utility.h"

namespace {
const int InitialCustomEntries = 3;
// Keeps the low 24 bits, where the value lives.
const quint32 ValueMask = 0xFFFFFFu;

QStringList customScheduleEntries(int count)
{
    QStringList entries;
    for (int i = 0; i < count; ++i)
        entries << QString::number(i) + ";;Custom Schedule " + QString::number(i + 1);
    return entries;
}
} // namespace

w_scheduleInterval::w_scheduleInterval(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::w_scheduleInterval)
{
    ui->setupUi(this);
    buildLists();
    fillComboBox(ui->cmb_MeasurementIntervalType, &m_modes);
}

w_scheduleInterval::~w_scheduleInterval()
{
    delete ui;
}

void w_scheduleInterval::buildLists()
{
    m_modes = QStringList{"0;;Disabled", "1;;Sub 1 Minute", "2;;Normal", "3;;Custom"};
    m_subMinuteValues = QStringList{"1;;1 second",    "2;;2 seconds",   "3;;3 seconds",   "4;;4 seconds",
                                    "5;;5 seconds",   "10;;10 seconds", "15;;15 seconds", "20;;20 seconds",
                                    "25;;25 seconds", "30;;30 seconds", "35;;35 seconds", "40;;40 seconds",
                                    "45;;45 seconds", "50;;50 seconds", "55;;55 seconds", "60;;60 seconds"};
    m_subMinuteDefault = "30 seconds";
    m_normalValues = QStringList{"60;;1 minute",     "120;;2 minutes",  "180;;3 minutes",  "240;;4 minutes",
                                 "300;;5 minutes",   "600;;10 minutes", "900;;15 minutes", "1200;;20 minutes",
                                 "1500;;25 minutes", "1800;;30 minutes", "2100;;35 minutes", "2400;;40 minutes",
                                 "2700;;45 minutes", "3000;;50 minutes", "3300;;55 minutes", "3600;;60 minutes"};
    m_normalDefault = "30 minutes";
    // Three entries are offered before setCustomScheduleCount is called, while no schedules exist;
    // picking one then finds no schedule, and the edit button does nothing.
    m_customValues = customScheduleEntries(InitialCustomEntries);
    m_customDefault = "Custom Schedule 1";
}

quint32 w_scheduleInterval::encodeInterval(int mode, int value)
{
    // For example, mode 2 with value 1800 gives 0x02000708; a value wider than 24 bits loses its
    // upper bits rather than spilling into the mode.
    return (quint32(mode) << 24) + (quint32(value) & ValueMask);
}

const QStringList* w_scheduleInterval::valueList(int mode) const
{
    switch (mode) {
    case ModeSubMinute:
        return &m_subMinuteValues;
    case ModeNormal:
        return &m_normalValues;
    case ModeCustom:
        return &m_customValues;
    default:
        // Disabled, and any unknown mode, has no value list; callers treat null as nothing to fill
        // or match.
        return nullptr;
    }
}

QString w_scheduleInterval::defaultValueText(int mode) const
{
    switch (mode) {
    case ModeSubMinute:
        return m_subMinuteDefault;
    case ModeNormal:
        return m_normalDefault;
    case ModeCustom:
        return m_customDefault;
    default:
        return QString();
    }
}

bool w_scheduleInterval::canShow(int mode, int value) const
{
    // A disabled word can be shown only with value 0; something like 0x00000005 is kept as it is
    // instead.
    if (mode == ModeDisabled)
        return value == 0;
    const QStringList* values = valueList(mode);
    // A value missing from its list, such as mode 2 with 90 seconds, cannot be shown.
    return values && !getComboBoxEntryText(values, value, QString()).isEmpty();
}

void w_scheduleInterval::showValue(int mode, int value)
{
    ui->btn_ViewEditCustomSchedule->setVisible(mode == ModeCustom);
    // The "UNKNOWN" fallback is reached only when the caller has not checked canShow first.
    ui->cmb_MeasurementIntervalValue->setCurrentText(getComboBoxEntryText(valueList(mode), value, "UNKNOWN"));
}

void w_scheduleInterval::applyMode(int mode)
{
    ui->btn_ViewEditCustomSchedule->setVisible(mode == ModeCustom);
    ui->cmb_MeasurementIntervalValue->clear();
    fillComboBox(ui->cmb_MeasurementIntervalValue, valueList(mode));
    // -1 means the default text is not in the list; otherwise, for example, Normal's "30 minutes"
    // gives 1800.
    const int defaultValue = getComboBoxEntryValue(valueList(mode), defaultValueText(mode), -1);
    if (defaultValue >= 0)
        showValue(mode, defaultValue);
}

void w_scheduleInterval::setMeasurementInterval(quint32 word)
{
    const int mode = intervalMode(word);
    const int value = intervalValue(word);
    if (!canShow(mode, value)) {
        showUnknownWord(mode);
        // The word is kept only after showUnknownWord, because the combo changes made there fire
        // the slots that clear m_keptWord.
        m_keptWord = word;
        return;
    }
    // If this changes the mode, the slot refills the value list with that mode's default, and
    // showValue then replaces it with the word's value; m_keptWord is also cleared below for when
    // the mode did not change.
    ui->cmb_MeasurementIntervalType->setCurrentText(getComboBoxEntryText(&m_modes, mode, "UNKNOWN"));
    showValue(mode, value);
    m_keptWord.reset();
}

// Shows what is known of a word the lists cannot hold: the mode when it is
// one, and no value, so that no other interval appears chosen.
void w_scheduleInterval::showUnknownWord(int mode)
{
    const QString modeText = getComboBoxEntryText(&m_modes, mode, QString());
    if (modeText.isEmpty()) {
        // With an index of -1 the type slot finds no mode and does not refill the value list, so
        // it is cleared here.
        ui->cmb_MeasurementIntervalType->setCurrentIndex(-1);
        ui->cmb_MeasurementIntervalValue->clear();
    } else {
        ui->cmb_MeasurementIntervalType->setCurrentText(modeText);
        // Setting the mode may refill the value list through the slot; index -1 then leaves no
        // value selected.
        ui->cmb_MeasurementIntervalValue->setCurrentIndex(-1);
    }
    ui->btn_ViewEditCustomSchedule->setVisible(false);
}

quint32 w_scheduleInterval::measurementInterval() const
{
    // A kept word is returned bit for bit, even one with an unknown mode.
    if (m_keptWord)
        return *m_keptWord;
    const int mode = getComboBoxEntryValue(&m_modes, ui->cmb_MeasurementIntervalType->currentText(), -1);
    // No mode selected reads back as disabled with value 0.
    if (mode < 0)
        return encodeInterval(ModeDisabled, 0);
    const QStringList* values = valueList(mode);
    // Value text not found in the list gives 0, and a mode with no list always gives value 0.
    const int value = values ? getComboBoxEntryValue(values, ui->cmb_MeasurementIntervalValue->currentText(), 0) : 0;
    return encodeInterval(mode, value);
}

void w_scheduleInterval::setCustomScheduleCount(int count)
{
    // A negative count is treated as 0.
    count = qMax(0, count);
    m_customSchedules.clear();
    for (int i = 0; i < count; ++i)
        m_customSchedules.push_back(std::make_unique<CustomSchedule>(CustomSchedule::DefaultCapacity));
    // Only the list behind the value combo is rebuilt; the combo shows the new entries when a mode
    // is next applied.
    m_customValues = customScheduleEntries(count);
}

CustomSchedule* w_scheduleInterval::customSchedule(int index) const
{
    if (index < 0 || index >= customScheduleCount())
        return nullptr;
    return m_customSchedules[size_t(index)].get();
}

void w_scheduleInterval::setCustomSchedule(int index, const CustomSchedule* schedule)
{
    CustomSchedule* stored = customSchedule(index);
    if (!stored || !schedule)
        return;
    // The capacity is matched before the values are copied.
    stored->setCapacity(schedule->capacity());
    stored->copyValuesFrom(*schedule);
}

void w_scheduleInterval::on_cmb_MeasurementIntervalType_currentIndexChanged(int)
{
    m_keptWord.reset();
    const int mode = getComboBoxEntryValue(&m_modes, ui->cmb_MeasurementIntervalType->currentText(), -1);
    if (mode >= 0)
        applyMode(mode);
}

void w_scheduleInterval::on_cmb_MeasurementIntervalValue_currentIndexChanged(int)
{
    m_keptWord.reset();
}

void w_scheduleInterval::on_btn_ViewEditCustomSchedule_clicked()
{
    // The selected entry's value is the schedule index; text not found gives -1, which
    // customSchedule turns into null.
    const int index = getComboBoxEntryValue(&m_customValues, ui->cmb_MeasurementIntervalValue->currentText(), -1);
    CustomSchedule* schedule = customSchedule(index);
    if (!schedule)
        return;
    // The editor works on a copy of its own and writes it back only on OK.
    // On the heap, so that it goes with this page if its window closes.
    prompt::execAndDelete(new w_CustomScheduleEditor(this, schedule, false));
}
