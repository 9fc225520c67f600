#include "terminationsignal.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};

void noteTermination(int)
{
    // The signal may interrupt code between a failed call and its look at
    // errno: the write must leave it as it was.
    const int interruptedErrno = errno;
    const char byte = 1;
    // Nothing else is safe in a signal handler; a full pipe already holds
    // a note.
    const ssize_t written = ::write(signalPipe[1], &byte, 1);
    Q_UNUSED(written)
    errno = interruptedErrno;
}

} // namespace

void quitOnTerminationSignal(QCoreApplication* app)
{
    if (signalPipe[0] >= 0 || ::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, app);
    QObject::connect(notifier, &QSocketNotifier::activated, app, [notifier] {
        notifier->setEnabled(false);
        QCoreApplication::quit();
    });
    struct sigaction action = {};
    action.sa_handler = noteTermination;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    sigaction(SIGTERM, &action, nullptr);
}
