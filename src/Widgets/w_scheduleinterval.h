#ifndef TEV_WIDGETS_W_SCHEDULEINTERVAL_H
#define TEV_WIDGETS_W_SCHEDULEINTERVAL_H

#include "customschedule.h"

#include <QStringList>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

namespace Ui {
class w_scheduleInterval;
}

// Shows and edits a measurement-interval word: the mode in the top 8 bits
// (0 disabled, 1 below one minute, 2 normal, 3 custom schedule) and the value
// in the low 24 bits (seconds for modes 1 and 2, the custom schedule's index
// for mode 3). Owns the custom schedules that mode 3 refers to.
class w_scheduleInterval : public QWidget
{
    Q_OBJECT

public:
    enum Mode { ModeDisabled = 0, ModeSubMinute = 1, ModeNormal = 2, ModeCustom = 3 };

    explicit w_scheduleInterval(QWidget* parent = nullptr);
    ~w_scheduleInterval() override;

    static quint32 encodeInterval(int mode, int value);
    static int intervalMode(quint32 word) { return int(word >> 24); }
    static int intervalValue(quint32 word) { return int(word & 0xFFFFFFu); }

    // A word the lists cannot show is kept as it is and read back unchanged
    // until the user picks another selection.
    void setMeasurementInterval(quint32 word);
    quint32 measurementInterval() const;

    void setCustomScheduleCount(int count);
    int customScheduleCount() const { return int(m_customSchedules.size()); }
    CustomSchedule* customSchedule(int index) const;
    void setCustomSchedule(int index, const CustomSchedule* schedule);

private slots:
    void on_cmb_MeasurementIntervalType_currentIndexChanged(int index);
    void on_btn_ViewEditCustomSchedule_clicked();
    void on_cmb_MeasurementIntervalValue_currentIndexChanged(int index);

private:
    void buildLists();
    const QStringList* valueList(int mode) const;
    QString defaultValueText(int mode) const;
    bool canShow(int mode, int value) const;
    void showValue(int mode, int value);
    void applyMode(int mode);
    void showUnknownWord(int mode);

    Ui::w_scheduleInterval* ui;
    QStringList m_modes;
    QStringList m_subMinuteValues;
    QString m_subMinuteDefault;
    QStringList m_normalValues;
    QString m_normalDefault;
    QStringList m_customValues;
    QString m_customDefault;
    std::vector<std::unique_ptr<CustomSchedule>> m_customSchedules;
    // The word last set when the lists could not show it.
    std::optional<quint32> m_keptWord;
};

#endif
