#ifndef TEV_TESTS_HUB_WIDGETS_HUBPAGETESTSUPPORT_H
#define TEV_TESTS_HUB_WIDGETS_HUBPAGETESTSUPPORT_H

// What the hub's page tests share: the push requests a page queued.

#include "HUB/Comms/hubconfiguration.h"

#include <QList>

namespace hubtest {

inline QList<HubPushQueueEntry> takePushes(HubConfiguration& configuration)
{
    QList<HubPushQueueEntry> pushes;
    while (configuration.hasPushRequest())
        pushes << configuration.takePushRequest();
    return pushes;
}

} // namespace hubtest

#endif
