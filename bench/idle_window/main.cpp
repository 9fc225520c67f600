// One instrument window left open on a simulated instrument in its live pass,
// nobody touching it: what the program spends for each exchange on the line.
// Each family runs in a process of its own, so that one window's threads are
// all that is counted; the simulated instrument runs in that process too, on
// its own thread, which is left out of the sums. Printed per family:
// exchanges per second on the line, context switches per exchange summed over
// the program's threads, processor time per exchange beside the time the
// exchange's bytes (both ways, 10 bits each at the line's rate) take on the
// line, and resident memory at the start and the end of the measured time.
// Each family is judged on its switches, on its processor time as a share
// of that line time, both from the same run, and on its resident memory
// staying flat; a missed goal ends the run with status 2. A family whose
// window did not run or connect, or made no exchange in the measured time,
// measured no work: that check fails, naming the family, and the run ends
// with status 1 and no verdict.
//   bench_idle_window [seconds per family, default 10] [family ...]
#include "benchsupport.h"
#include "verdict.h"
#include "Communications/deviceconnection.h"
#include "Communications/instrument.h"
#include "dataviewregistration.h"
#include "Helper/globals.h"
#include "Instruments/File/Comms/filehandlers.h"
#include "Instruments/File/Widgets/sdcardpage.h"
#include "instrumentfamilies.h"
#include "instrumentwindow.h"
#include "scriptedprompt.h"
#include "simfamilies.h"
#include "simfamilypart.h"
#include "siminstrument.h"
#include "simsdcard.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QMutexLocker>
#include <QPointer>
#include <QProcess>
#include <QSet>
#include <QTextStream>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>

namespace {

constexpr int kDefaultSeconds = 10;
constexpr int kConnectLimitMs = 30000;
// The window loads its configuration first; the live pass is measured once
// it has run for a while.
constexpr int kWarmUpMs = 3000;

// The goals: context switches per exchange, and processor time per exchange
// as a share of the time the exchange takes on the line.
constexpr double kSwitchGoal = 5.0;
constexpr double kCpuShareGoal = 0.03;
// Resident memory flat: from the start to the end of the measured time it
// grows by no more than the allocator's own ups and downs (a few of its
// 128 kB steps); a leak of a kilobyte an exchange shows within 10 s.
constexpr qint64 kResidentGrowthGoalKb = 256;

QString workDir()
{
    return QStringLiteral(TEV_BENCH_WORK_DIR);
}

QByteArray readProcFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QSet<QString> threadIds()
{
    const QStringList ids = QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    return QSet<QString>(ids.begin(), ids.end());
}

// A "Name:  value" line of a /proc status file.
qint64 statusValue(const QByteArray& status, const QByteArray& name)
{
    for (const QByteArray& line : status.split('\n')) {
        if (line.startsWith(name + ':'))
            return line.mid(name.size() + 1).trimmed().split(' ').first().toLongLong();
    }
    return 0;
}

struct Usage
{
    qint64 switches = 0;
    qint64 cpuNs = 0;
    int threads = 0;
};

// Summed over the process's threads, those of the simulated device left out.
Usage usageWithout(const QSet<QString>& excluded)
{
    Usage usage;
    for (const QString& id : threadIds()) {
        if (excluded.contains(id))
            continue;
        const QString task = "/proc/self/task/" + id;
        const QByteArray status = readProcFile(task + "/status");
        usage.switches += statusValue(status, "voluntary_ctxt_switches")
                        + statusValue(status, "nonvoluntary_ctxt_switches");
        usage.cpuNs += readProcFile(task + "/schedstat").split(' ').first().toLongLong();
        ++usage.threads;
    }
    return usage;
}

qint64 residentKb()
{
    return statusValue(readProcFile("/proc/self/status"), "VmRSS");
}

QString loadAverage()
{
    return QString::fromLatin1(readProcFile("/proc/loadavg")).section(' ', 0, 2);
}

// Turns a real event loop (one that sleeps between events) until done()
// holds, looking every tenth of a second; false when the time ran out.
bool idleUntil(const std::function<bool()>& done, int limitMs)
{
    QEventLoop loop;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    look.start(100);
    QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
    if (!done())
        loop.exec();
    return done();
}

// The event loop alone, with nothing looked at, for the given time.
void idleFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The frames the instrument received while the event loop ran for the given
// time. The simulator keeps a record of every frame; it is emptied every
// second, so that the program's memory is not hidden behind the record's.
qint64 countExchanges(tevsim::SimInstrument& sim, int seconds)
{
    qint64 exchanges = 0;
    for (int second = 0; second < seconds; ++second) {
        idleFor(1000);
        exchanges += sim.receivedCount();
        sim.clearReceived();
    }
    return exchanges;
}

bool isConnected(instrumentWindow* window)
{
    c_Instrument* instrument = window->instrument();
    QMutexLocker locker(instrument->dataMutex());
    return instrument->connection && instrument->connection->connected;
}

void registerWindowParts()
{
    initialiseDataFolders();
    QDir().mkpath(gRepositoryFolder);
    registerFileHandlers();
    registerSdCardPage();
    registerDataViewContainer();
    registerInstrumentFamilies();
}

// The live pass of a connected window for the given time; prints one line
// of figures for the parent.
void measure(tevsim::SimInstrument& sim, const QSet<QString>& simThreads, int seconds)
{
    sim.clearReceived();
    const Usage start = usageWithout(simThreads);
    const qint64 rssStart = residentKb();
    const qint64 lineBytesStart = sim.bytesReceived() + sim.bytesSent();
    QElapsedTimer clock;
    clock.start();
    const qint64 exchanges = countExchanges(sim, seconds);
    const double elapsedS = clock.nsecsElapsed() / 1e9;
    const Usage end = usageWithout(simThreads);
    const qint64 rssEnd = residentKb();
    const qint64 lineBytes = sim.bytesReceived() + sim.bytesSent() - lineBytesStart;
    const double perExchange = exchanges > 0 ? 1.0 / double(exchanges) : 0.0;
    // Every byte takes 10 bits (8N1) on the line.
    const double lineUs = double(lineBytes) * 10.0 * 1e6 / double(sim.baud()) * perExchange;
    std::printf("figures %.1f %.2f %.1f %lld %lld %d %.1f %s\n", double(exchanges) / elapsedS,
                double(end.switches - start.switches) * perExchange,
                double(end.cpuNs - start.cpuNs) / 1000.0 * perExchange, static_cast<long long>(rssStart),
                static_cast<long long>(rssEnd), end.threads, lineUs, qPrintable(loadAverage()));
}

// What the window asked while nobody was there, for the parent's error
// output: a question means something went wrong with the window's line.
void sayWhatWasAsked(const QString& familyName, const ScriptedPrompt& prompt)
{
    for (const ScriptedPrompt::Message& message : prompt.messages)
        std::fprintf(stderr, "idle_window: %s's window asked \"%s: %s\"\n", qPrintable(familyName),
                     qPrintable(message.title), qPrintable(message.text));
}

// One family's window, measured for the given time; prints one line of
// figures for the parent.
int runFamily(const QString& familyName, int seconds)
{
    const tevsim::SimFamilyEntry family = tevsim::simFamilyNamed(familyName);
    if (!family.create) {
        std::fprintf(stderr, "idle_window: no simulated family %s\n", qPrintable(familyName));
        return 2;
    }
    registerWindowParts();
    ScriptedPrompt prompt;
    tevsim::SimIdentity identity;
    identity.app.modelCode = family.modelCode;
    // A card with the instrument's main data file, as in the field, so that
    // the file page's questions are answered.
    tevsim::SimSdCard card(workDir() + "/card/" + familyName);
    const QByteArray mainFile = identity.unitSerial + ".CSV";
    card.setMainFileName(mainFile);
    if (!card.hasFile(mainFile))
        card.addFile(mainFile,
                     tevsim::sampleMainDataFile(identity.unitSerial, identity.name, QDateTime::currentDateTime()));
    tevsim::SimFamilyOptions options;
    options.card = &card;
    options.live = true;
    options.lively = true;
    const std::unique_ptr<tevsim::SimFamilyPart> part = family.create(options);
    tevsim::SimInstrument sim(identity);
    sim.setSdCard(&card);
    sim.setFamilyPart(part.get());
    const QSet<QString> before = threadIds();
    if (!sim.start()) {
        std::fprintf(stderr, "idle_window: no pseudo-terminal\n");
        return 2;
    }
    const QSet<QString> simThreads = threadIds() - before;

    DeviceConnection connection;
    connection.connectionKind = CONNECTION_DIRECT_USB;
    connection.deviceClass = DEVICE_CLASS_INSTRUMENT;
    connection.baudRate = tevsim::SimInstrument::kDirectBaud;
    connection.portName = sim.portPath();
    connection.address = sim.identity().com.address;
    connection.modelCode = QString::fromLatin1(family.modelCode);
    auto* window = new instrumentWindow(nullptr, &connection, gRepositoryFolder, nullptr);
    bool closed = false;
    QObject::connect(window, &instrumentWindow::sig_dialogClosed, window, [&closed](QMainWindow* sender, DeviceConnection*) {
        closed = true;
        sender->deleteLater();
    });

    // A window that loses its line asks the user what to do; nobody is
    // there, so it is answered at once and the window closes.
    const QPointer<instrumentWindow> shown(window);
    int status = 0;
    if (!idleUntil([&] { return closed || isConnected(window); }, kConnectLimitMs) || closed) {
        std::fprintf(stderr, "idle_window: %s did not connect%s\n", qPrintable(familyName),
                     closed ? ", its window closed" : "");
        status = 1;
    } else {
        idleFor(kWarmUpMs);
        measure(sim, simThreads, seconds);
    }
    if (shown)
        shown->close();
    idleUntil([&closed] { return closed; }, 20000);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    sim.stop();
    sayWhatWasAsked(familyName, prompt);
    return status;
}

// A family's figures from its own process, or why there are none.
struct FamilyRun
{
    QStringList figures;
    QByteArray failure;
};

FamilyRun figuresOf(const QString& family, int seconds)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {"--family", family, QString::number(seconds)});
    if (!child.waitForFinished(seconds * 1000 + 120000)) {
        child.kill();
        child.waitForFinished();
        return {{}, "its process did not end in time"};
    }
    for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
        if (line.startsWith("figures "))
            return {QString::fromLatin1(line).split(' ').mid(1), QByteArray()};
    }
    if (child.exitStatus() == QProcess::CrashExit)
        return {{}, "its process crashed"};
    return {{}, "its window did not run or connect (process status " + QByteArray::number(child.exitCode()) + ")"};
}

// The failed check of a family's work: it ran no window, or its window
// exchanged nothing on the line in the measured time, so its figures would
// judge no work at all. Empty when the work was there.
QByteArray familyRunFailure(const FamilyRun& run)
{
    if (run.figures.size() < 10)
        return run.failure.isEmpty() ? QByteArray("its line of figures was incomplete") : run.failure;
    if (run.figures[0].toDouble() <= 0 || run.figures[6].toDouble() <= 0)
        return "its window made no exchange on the line in the measured time";
    return QByteArray();
}

int runAll(const QStringList& families, int seconds)
{
    std::printf("idle_window: one instrument window per family in its live pass, %d s each after a %d ms warm-up\n",
                seconds, kWarmUpMs);
    std::printf("goals: at most %.0f context switches per exchange; processor time per exchange at most %.0f%% of the"
                " exchange's time on the line; resident memory flat (growth at most %lld kB)\n\n",
                kSwitchGoal, kCpuShareGoal * 100, static_cast<long long>(kResidentGrowthGoalKb));
    std::printf("%-5s %12s %12s %10s %10s %9s %10s %8s %7s  %s\n", "", "exchanges/s", "switches/ex", "cpu us/ex",
                "line us/ex", "cpu/line", "rss start", "rss end", "threads", "load (1, 5, 15 min)");
    benchsupport::Verdict verdict;
    for (const QString& family : families) {
        const FamilyRun run = figuresOf(family, seconds);
        const QByteArray failure = familyRunFailure(run);
        if (!verdict.check(failure.isEmpty(), family.toLatin1() + ": " + failure))
            continue;
        const QStringList& f = run.figures;
        const double switches = f[1].toDouble();
        const double cpuUs = f[2].toDouble();
        const double lineUs = f[6].toDouble();
        const double share = lineUs > 0 ? cpuUs / lineUs : 1.0;
        const char* switchVerdict = verdict.judge(family.toLatin1() + " switches per exchange", switches <= kSwitchGoal);
        const char* cpuVerdict = verdict.judge(family.toLatin1() + " processor time per exchange",
                                               lineUs > 0 && share <= kCpuShareGoal);
        const char* memoryVerdict = verdict.judge(family.toLatin1() + " resident memory flat",
                                                  f[4].toLongLong() - f[3].toLongLong() <= kResidentGrowthGoalKb);
        std::printf("%-5s %12s %12s %10s %10s %8.1f%% %7s kB %5s kB %7s  %s %s %s   switches %s, cpu %s, memory %s\n",
                    qPrintable(family), qPrintable(f[0]), qPrintable(f[1]), qPrintable(f[2]), qPrintable(f[6]),
                    share * 100, qPrintable(f[3]), qPrintable(f[4]), qPrintable(f[5]), qPrintable(f[7]),
                    qPrintable(f[8]), qPrintable(f[9]), switchVerdict, cpuVerdict, memoryVerdict);
        std::fflush(stdout);
    }
    return verdict.finish();
}

} // namespace

int main(int argc, char** argv)
{
    // The window's settings and data folders stay in the work folder.
    qputenv("XDG_DATA_HOME", QFile::encodeName(workDir() + "/home/data"));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(workDir() + "/home/config"));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(workDir() + "/home/cache"));
    benchsupport::preferOffscreenPlatform();
    QApplication app(argc, argv);
    QApplication::setApplicationName("TEV Instrument");
    app.setQuitOnLastWindowClosed(false);
    QStringList arguments = app.arguments().mid(1);
    if (arguments.size() >= 3 && arguments[0] == "--family") {
        // The window's developer lines would only bury the figures.
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
            if (type != QtDebugMsg && type != QtInfoMsg)
                std::fprintf(stderr, "%s\n", qPrintable(message));
        });
        return runFamily(arguments[1], qMax(1, arguments[2].toInt()));
    }
    int seconds = kDefaultSeconds;
    if (!arguments.isEmpty() && arguments[0].toInt() > 0)
        seconds = arguments.takeFirst().toInt();
    QStringList families;
    for (const QString& name : arguments)
        families << name.toUpper();
    if (families.isEmpty()) {
        for (const tevsim::SimFamilyEntry& entry : tevsim::simFamilies())
            families << entry.name;
    }
    return runAll(families, seconds);
}
