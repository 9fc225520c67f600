/*
 * Runs one non-blocking connect of the client library on a detached thread. run() alternates the
 * library's connect steps with awaitSocket(), which polls the library's socket together with the
 * "leave" eventfd. When the connect ends, finish() records the outcome under the mutex and signals
 * the "ended" eventfd. The session waits on "ended" through awaitEnd() and then collects the
 * handle with take(). giveUp() may run on any thread and at any time: it shuts the copied socket
 * down and signals "leave", so the next wait reports a timeout.
 */
#include "tevsqlattempt.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <mysql.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace {

// The poll() events for what the library waits for, and back.
short pollEvents(int wanted)
{
    return short(((wanted & MYSQL_WAIT_READ) ? POLLIN : 0) | ((wanted & MYSQL_WAIT_WRITE) ? POLLOUT : 0)
                 | ((wanted & MYSQL_WAIT_EXCEPT) ? POLLPRI : 0));
}

// On an error or hang-up every awaited bit is reported, so the library makes its next step and
// reads the failure itself.
int readyStatus(short events, int wanted)
{
    // An error or a hang-up is the library's to read on its next step.
    if (events & (POLLERR | POLLHUP | POLLNVAL))
        return wanted & (MYSQL_WAIT_READ | MYSQL_WAIT_WRITE | MYSQL_WAIT_EXCEPT);
    return ((events & POLLIN) ? MYSQL_WAIT_READ : 0) | ((events & POLLOUT) ? MYSQL_WAIT_WRITE : 0)
        | ((events & POLLPRI) ? MYSQL_WAIT_EXCEPT : 0);
}

// The library may close a socket and open the next (one per address of the
// name) under the same descriptor number.
bool sameSocket(int first, int second)
{
    // Equal device and inode mean the same open socket, even when the library reused the
    // descriptor number for a new one.
    struct stat a = {};
    struct stat b = {};
    return fstat(first, &a) == 0 && fstat(second, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

int pollMs(const QDeadlineTimer& deadline)
{
    // A deadline that never expires gives -1, so poll() waits without limit; longer waits are
    // capped at INT_MAX milliseconds.
    const qint64 left = deadline.remainingTime();
    return left < 0 ? -1 : int(qMin<qint64>(left, INT_MAX));
}

} // namespace

TevSqlConnectAttempt::TevSqlConnectAttempt(st_mysql* opening, const Target& target)
    : target(target)
    , opening(opening)
    , leave(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
    , ended(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
}

TevSqlConnectAttempt::~TevSqlConnectAttempt()
{
    if (opening)
        mysql_close(opening);
    for (int descriptor : {leave, ended, socketCopy}) {
        if (descriptor >= 0)
            ::close(descriptor);
    }
}

std::shared_ptr<TevSqlConnectAttempt> TevSqlConnectAttempt::start(st_mysql* opening, const Target& target)
{
    // The thread holds its own reference, so the attempt outlives a session that drops it. If the
    // thread cannot start, this reference is the last one, and the destructor closes the handle.
    std::shared_ptr<TevSqlConnectAttempt> attempt(new TevSqlConnectAttempt(opening, target));
    try {
        std::thread([attempt] { attempt->run(); }).detach();
    } catch (const std::system_error&) {
        return nullptr;
    }
    return attempt;
}

void TevSqlConnectAttempt::run()
{
    MYSQL* result = nullptr;
    int wanted = mysql_real_connect_start(&result, opening, target.host.constData(), target.user.constData(),
                                          target.password.constData(), target.database.constData(), target.port,
                                          nullptr, 0);
    while (wanted != 0) {
        // This runs on each round, because each address the library tries may bring a new socket.
        noteSocket();
        wanted = mysql_real_connect_cont(&result, opening, awaitSocket(wanted));
    }
    finish(result);
}

int TevSqlConnectAttempt::awaitSocket(int wanted)
{
    pollfd watched[2] = {{int(mysql_get_socket(opening)), pollEvents(wanted), 0}, {leave, POLLIN, 0}};
    const int limit = (wanted & MYSQL_WAIT_TIMEOUT) ? int(mysql_get_timeout_value_ms(opening)) : -1;
    for (;;) {
        const int ready = poll(watched, 2, limit);
        if (ready < 0 && errno == EINTR)
            continue;
        // Reporting a timeout, when time ran out or leave was signalled, makes the library fail
        // the connect and return.
        if (ready <= 0 || watched[1].revents)
            return MYSQL_WAIT_TIMEOUT;
        return readyStatus(watched[0].revents, wanted);
    }
}

void TevSqlConnectAttempt::noteSocket()
{
    const int socket = int(mysql_get_socket(opening));
    std::lock_guard<std::mutex> lock(mutex);
    lookedUp = true;
    if (socket < 0 || (socketCopy >= 0 && sameSocket(socket, socketCopy)))
        return;
    if (socketCopy >= 0)
        ::close(socketCopy);
    // The duplicate lets giveUp() shut the connection down without touching a descriptor number
    // the library may close and reuse.
    socketCopy = fcntl(socket, F_DUPFD_CLOEXEC, 0);
    // The attempt was given up before this socket appeared, so the socket is cut at once.
    if (givenUp && socketCopy >= 0)
        ::shutdown(socketCopy, SHUT_RDWR);
}

void TevSqlConnectAttempt::finish(st_mysql* result)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        finished = true;
        lookedUp = true;
        connected = result;
        errorCode = mysql_errno(opening);
        errorText = mysql_error(opening);
        if (socketCopy >= 0)
            ::close(socketCopy);
        socketCopy = -1;
    }
    // ended is signalled only after the lock is released and the outcome is recorded, so take()
    // sees that outcome.
    eventfd_write(ended, 1);
}

bool TevSqlConnectAttempt::awaitEnd(int wakeUp, const QDeadlineTimer& deadline) const
{
    pollfd watched[2] = {{ended, POLLIN, 0}, {wakeUp, POLLIN, 0}};
    for (;;) {
        const int ready = poll(watched, 2, pollMs(deadline));
        if (ready < 0 && errno == EINTR)
            continue;
        // Returns false on a deadline, on wakeUp becoming readable, or on a poll error.
        return ready > 0 && watched[0].revents != 0;
    }
}

st_mysql* TevSqlConnectAttempt::take(unsigned int* code, QString* text)
{
    std::lock_guard<std::mutex> lock(mutex);
    *code = errorCode;
    *text = QString::fromStdString(errorText);
    // While this returns null, the handle stays with the attempt, and the destructor closes it.
    if (!finished || !connected)
        return nullptr;
    st_mysql* taken = opening;
    opening = nullptr;
    connected = nullptr;
    return taken;
}

void TevSqlConnectAttempt::giveUp()
{
    std::lock_guard<std::mutex> lock(mutex);
    givenUp = true;
    if (socketCopy >= 0)
        ::shutdown(socketCopy, SHUT_RDWR);
    eventfd_write(leave, 1);
}

bool TevSqlConnectAttempt::pastLookup() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return lookedUp;
}
