// SIGTERM in this process: the handler notes it for the event loop without
// disturbing the code it interrupted. The handler is entered once per
// process and takes one signal, so this program raises one.
#include "Helper/terminationsignal.h"
#include "testsupport.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <QtTest>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

class tst_TerminationSignal : public QObject
{
    Q_OBJECT

private slots:
    void signalKeepsErrnoAndQuits();
};

namespace {

constexpr int kHighestDescriptor = 1024;

bool isNonBlockingPipeWriteEnd(int descriptor)
{
    struct stat status = {};
    if (::fstat(descriptor, &status) != 0 || !S_ISFIFO(status.st_mode))
        return false;
    const int flags = ::fcntl(descriptor, F_GETFL);
    return flags >= 0 && (flags & O_ACCMODE) == O_WRONLY && (flags & O_NONBLOCK);
}

QList<int> nonBlockingPipeWriteEnds()
{
    QList<int> ends;
    for (int descriptor = 0; descriptor < kHighestDescriptor; ++descriptor) {
        if (isNonBlockingPipeWriteEnd(descriptor))
            ends.append(descriptor);
    }
    return ends;
}

// Fills the pipe, so that the handler's own write fails and sets errno.
bool fill(int descriptor)
{
    const QByteArray block(4096, '\1');
    while (::write(descriptor, block.constData(), size_t(block.size())) > 0) {
    }
    return errno == EAGAIN;
}

} // namespace

// The pipe is full (a note already waits): the handler's write fails, and
// still the code the signal interrupted finds its errno as it left it; the
// event loop ends as asked.
void tst_TerminationSignal::signalKeepsErrnoAndQuits()
{
    const QList<int> before = nonBlockingPipeWriteEnds();
    quitOnTerminationSignal(QCoreApplication::instance());
    QList<int> added = nonBlockingPipeWriteEnds();
    for (int descriptor : before)
        added.removeAll(descriptor);
    QCOMPARE(added.size(), 1);
    QVERIFY(fill(added.first()));

    QEventLoop loop;
    bool timedOut = false;
    QTimer::singleShot(10000 * testsupport::timeScale(), &loop, [&loop, &timedOut] {
        timedOut = true;
        loop.quit();
    });
    errno = EDOM;
    const int raised = ::raise(SIGTERM);
    const int after = errno;
    QCOMPARE(raised, 0);
    QCOMPARE(after, EDOM);
    loop.exec();
    QVERIFY(!timedOut);
}

QTEST_GUILESS_MAIN(tst_TerminationSignal)
#include "tst_terminationsignal.moc"
