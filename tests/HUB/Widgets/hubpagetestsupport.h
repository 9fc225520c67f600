#ifndef TEV_TESTS_HUB_WIDGETS_HUBPAGETESTSUPPORT_H
#define TEV_TESTS_HUB_WIDGETS_HUBPAGETESTSUPPORT_H

// What the hub's page tests share: the push requests a page queued, and
// the times a schedule editor shows or a simulated hub holds.

#include "HUB/Comms/hubconfiguration.h"

#include <QList>
#include <QPushButton>
#include <QTableWidget>
#include <QTime>
#include <QTimeEdit>
#include <QWidget>

#include <algorithm>
#include <array>

namespace hubtest {

inline QList<HubPushQueueEntry> takePushes(HubConfiguration& configuration)
{
    QList<HubPushQueueEntry> pushes;
    while (configuration.hasPushRequest())
        pushes << configuration.takePushRequest();
    return pushes;
}

// Adds a time through one of the page's schedule editors, as the user does.
inline bool addScheduleTime(QWidget* page, const char* editorName, const QTime& time)
{
    auto* editor = page->findChild<QWidget*>(QString::fromLatin1(editorName));
    auto* edit = editor ? editor->findChild<QTimeEdit*>(QStringLiteral("timeEdit")) : nullptr;
    auto* add = editor ? editor->findChild<QPushButton*>(QStringLiteral("btn_Add")) : nullptr;
    if (!edit || !add)
        return false;
    edit->setTime(time);
    add->click();
    return true;
}

// The times one of the page's schedule editors shows, in seconds after
// midnight, earliest first.
inline QList<qint32> scheduleShown(QWidget* page, const char* editorName)
{
    QList<qint32> seconds;
    auto* editor = page->findChild<QWidget*>(QString::fromLatin1(editorName));
    auto* table = editor ? editor->findChild<QTableWidget*>(QStringLiteral("tbl_CustomSchedules")) : nullptr;
    for (int row = 0; table && row < table->rowCount(); ++row) {
        if (const QTableWidgetItem* item = table->item(row, 1))
            seconds << QTime::fromString(item->text(), QStringLiteral("hh:mm")).msecsSinceStartOfDay() / 1000;
    }
    std::sort(seconds.begin(), seconds.end());
    return seconds;
}

// The times a simulated hub's schedule holds, earliest first.
inline QList<qint32> scheduleTimes(const std::array<qint32, 48>& schedule)
{
    QList<qint32> seconds;
    for (qint32 entry : schedule) {
        if (entry >= 0)
            seconds << entry;
    }
    std::sort(seconds.begin(), seconds.end());
    return seconds;
}

} // namespace hubtest

#endif
