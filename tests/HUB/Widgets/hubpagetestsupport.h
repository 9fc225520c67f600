#ifndef TEV_TESTS_HUB_WIDGETS_HUBPAGETESTSUPPORT_H
#define TEV_TESTS_HUB_WIDGETS_HUBPAGETESTSUPPORT_H

// What the hub's page tests share: the push requests a page queued.

#include "HUB/Comms/hubconfiguration.h"

#include <QList>
#include <QPushButton>
#include <QTime>
#include <QTimeEdit>
#include <QWidget>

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

} // namespace hubtest

#endif
