// The console actions end to end: the real program started as a process,
// simulated modems, hubs and instruments on pseudo-terminals named in
// TEV_EXTRA_SERIAL_PORTS, standard output compared byte for byte and the
// downloaded files compared with the simulated SD cards.
#include "autoactionhandler.h"
#include "commandline.h"
#include "Communications/deviceconnection.h"
#include "Discovery/discovereddevices.h"
#include "siminstrument.h"
#include "simmodem.h"
#include "simsdcard.h"
#include "testsupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSemaphore>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <csignal>
#include <functional>
#include <memory>
#include <vector>

#include <sys/types.h>

using namespace tevsim;

namespace {

// Multiplies waits by the run's time scale. The timings handed to the program through its
// environment use the same factor, so both sides stretch together on slow runs.
int scaled(int ms)
{
    return ms * testsupport::timeScale();
}

// The console program's binary in the build tree. Every run starts this same executable.
QString program()
{
    return testsupport::binaryDir() + "/src/tevdevice";
}

// Data in which no 36-byte block repeats the one before it (the download
// asks again for a block equal to the previous one).
QByteArray dataFile(int size, quint32 seed)
{
    // A fixed seed gives the same bytes on every run. The downloaded file can then be compared
    // byte for byte with what the simulated card held.
    QRandomGenerator generator(seed);
    QByteArray data(size, '\0');
    for (char& byte : data)
        byte = char(generator.bounded(256));
    return data;
}

QByteArray unitSerial(int number)
{
    // For example, 1 gives "RI000001". rightJustified pads to six digits and does not truncate
    // longer numbers.
    return "RI" + QByteArray::number(number).rightJustified(6, '0');
}

QByteArray radioAddress(int network, int number)
{
    // Four bytes: 0xA0, the network, a zero, the number. Network 0, number 1 is the device listed
    // below as "address A0000001".
    return QByteArray("\xA0", 1) + char(network) + char(0) + char(number);
}

// What every search on the modem prints before the downloads.
QByteArray modemSearchLines(const QString& modemPath, const QList<int>& instruments)
{
    // Every line the program prints here ends in a space before "\r\n". The instrument lines
    // follow the order of the list; for {1, 2} they are RI000001 then RI000002.
    QByteArray text = "KWD, " + modemPath.toLatin1() + ", address 0D0E0A0D \r\n" + "Discovering instruments using "
                      + modemPath.toLatin1() + "... \r\n";
    for (int number : instruments)
        text += "Instrument " + unitSerial(number) + ", type TEV Instrument, address A000000"
                + QByteArray::number(number) + " \r\n";
    return text;
}

// A German C-library locale (decimal comma) for the program, made with
// localedef in the folder; empty when this machine cannot make one.
QString makeGermanLocale(const QString& folder)
{
    // localedef writes the compiled locale into folder/de_DE.UTF-8. The folder itself is returned,
    // to be used as LOCPATH.
    const QString locale = QDir(folder).filePath("de_DE.UTF-8");
    QDir().mkpath(folder);
    QProcess localedef;
    localedef.start("localedef", {"-i", "de_DE", "-f", "UTF-8", locale});
    // Empty when localedef cannot start, does not finish in time, or leaves no locale directory
    // behind. The caller skips the test then.
    if (!localedef.waitForFinished(scaled(30000)) || !QFileInfo(locale).isDir())
        return QString();
    return folder;
}

// The number a pseudo-terminal's path ends in (/dev/pts/12: 12).
int trailingNumber(const QString& path)
{
    // -1 when the path ends in no digits. Ports are ordered by this number, so /dev/pts/9 comes
    // before /dev/pts/10, which plain text order would put the other way round.
    const QRegularExpressionMatch match = QRegularExpression("(\\d+)$").match(path);
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

// What the serial port says when it cannot open the path, in this process
// (as the program, run by the same user, would find it).
QString openError(const QString& path)
{
    QSerialPort port(path);
    // Empty when the port opens; the port closes again when it is destroyed here. The tests
    // require a non-empty reason for each port meant to fail.
    return port.open(QIODevice::ReadWrite) ? QString() : port.errorString();
}

// The program's process id, handed from the test's thread to a simulated
// device's, where the frame it is about sends the program a signal.
class ProgramSignal
{
public:
    // Runs on the test's thread. The id is stored before the release, so a send woken by the
    // semaphore reads it already set.
    void started(qint64 processId)
    {
        m_processId = processId;
        m_started.release();
    }
    // Runs on the simulator's thread and waits up to ten scaled seconds for the id. If the program
    // never started, no signal is sent. tryAcquire takes the one permit, so only one send per
    // started call gets through.
    void send(int signal)
    {
        if (m_started.tryAcquire(1, 10000 * testsupport::timeScale()))
            ::kill(pid_t(m_processId.load()), signal);
    }

private:
    std::atomic<qint64> m_processId{0};
    QSemaphore m_started;
};

// Backspaces that erase the previous progress figure. "0.00%" is five characters and later figures
// such as "12.50%" are six.
const QByteArray BS5(5, '\b');
const QByteArray BS6(6, '\b');

// One program run. output holds standard output only. finished is false when the run was killed at
// its limit, and then exitCode is not the program's own.
struct ConsoleRun
{
    QByteArray output;
    int exitCode = -1;
    bool finished = false;
    qint64 elapsedMs = 0;
};

} // namespace

// Each test starts simulated devices on pseudo-terminals, runs the program against them once or
// twice, and compares its output and files. cleanup tears the devices down in dependency order.
class tst_Console : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void searchTexts_data();
    void searchTexts();
    void endlessRadioListingEndsAtTheSearchLimit();
    void radioSearchSkipsKwdsInUse();
    void radioSearchTakesTheFirstPortWhateverAnswersFirst_data();
    void radioSearchTakesTheFirstPortWhateverAnswersFirst();
    void downloadsEveryRadioInstrument_data();
    void downloadsEveryRadioInstrument();
    void silentInstrumentIsSkippedAndReported();
    void radioHubsAreListedButNotDownloaded();
    void timeLimitStopsTheDownload_data();
    void timeLimitStopsTheDownload();
    void terminationSignalStopsTheSearch_data();
    void terminationSignalStopsTheSearch();
    void terminationSignalStopsTheDownloadForTheNextRunToResume();

private:
    // Keeps the device in m_lines even when start fails, so cleanup still destroys it. Returns
    // null then, which callers check with QVERIFY.
    template <typename Device>
    Device* startOnLine(std::unique_ptr<Device> device);
    SimRadioDevice radioInstrument(int network, int number, const QByteArray& mainFile, const QByteArray& data);
    SimRadioModem* startModemWithDownloads(const QList<QPair<QByteArray, QByteArray>>& files);
    ConsoleRun run(const QStringList& arguments, const QStringList& ports,
                   const QMap<QString, QString>& environment = {},
                   const std::function<void(qint64 processId)>& started = {});
    static QStringList filesIn(const QString& folder);

    // Holds the simulated cards' folders and the program's data folder. It is reset last, after
    // every device using those files.
    std::unique_ptr<QTemporaryDir> m_folder;
    // Destroyed after m_radioInstruments, so each instrument's raw card pointer stays valid while
    // the instrument exists.
    std::vector<std::unique_ptr<SimSdCard>> m_cards;
    std::vector<std::unique_ptr<SimInstrument>> m_radioInstruments;
    // Destroyed first: these modems hold raw pointers to the radio instruments.
    std::vector<std::unique_ptr<SimDevice>> m_lines;
};

void tst_Console::init()
{
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
}

void tst_Console::cleanup()
{
    // The modems answer for the radio instruments, the instruments for their
    // cards: the lines go first.
    m_lines.clear();
    m_radioInstruments.clear();
    m_cards.clear();
    m_folder.reset();
}

template <typename Device>
Device* tst_Console::startOnLine(std::unique_ptr<Device> device)
{
    Device* started = device.get();
    const bool onLine = device->start();
    m_lines.push_back(std::move(device));
    return onLine ? started : nullptr;
}

SimRadioDevice tst_Console::radioInstrument(int network, int number, const QByteArray& mainFile,
                                            const QByteArray& data)
{
    // One card folder per network and number, so two instruments never share files.
    auto card = std::make_unique<SimSdCard>(m_folder->filePath(QString("card-%1-%2").arg(network).arg(number)));
    card->addFile(mainFile, data);
    card->setMainFileName(mainFile);
    SimIdentity identity;
    identity.unitSerial = unitSerial(number);
    auto instrument = std::make_unique<SimInstrument>(identity);
    // The card is passed as a raw pointer; ownership stays in m_cards.
    instrument->setSdCard(card.get());

    SimRadioDevice device;
    device.address = radioAddress(network, number);
    device.modelCode = "0005";
    device.name = "Radio instrument " + QByteArray::number(number);
    device.unitSerial = unitSerial(number);
    // The radio device points at the instrument kept in m_radioInstruments, which outlives any
    // modem that is given this record.
    device.radioPeer = instrument.get();
    m_cards.push_back(std::move(card));
    m_radioInstruments.push_back(std::move(instrument));
    return device;
}

// A modem whose radio instruments 1, 2 ... keep the given main files.
SimRadioModem* tst_Console::startModemWithDownloads(const QList<QPair<QByteArray, QByteArray>>& files)
{
    // Instruments are numbered i + 1 on network 0, so the first file pair belongs to RI000001.
    QList<SimRadioDevice> network;
    for (int i = 0; i < files.size(); ++i)
        network << radioInstrument(0, i + 1, files.at(i).first, files.at(i).second);
    SimRadioModem* modem = startOnLine(std::make_unique<SimRadioModem>());
    // When the modem fails to start, the instruments and cards already made are still owned by the
    // members, and null is returned.
    if (modem)
        modem->setRadioDevices(network);
    return modem;
}

ConsoleRun tst_Console::run(const QStringList& arguments, const QStringList& ports,
                            const QMap<QString, QString>& environment,
                            const std::function<void(qint64 processId)>& started)
{
    QProcessEnvironment processEnvironment = QProcessEnvironment::systemEnvironment();
    // The program is told about the pseudo-terminals as a colon-separated list, in the order the
    // test gives them.
    processEnvironment.insert("TEV_EXTRA_SERIAL_PORTS", ports.join(':'));
    // Keeps the program's data, including the repository folder under data/TEV/Data Files, inside
    // the temporary folder.
    processEnvironment.insert("XDG_DATA_HOME", m_folder->filePath("data"));
    processEnvironment.insert("TEV_CONSOLE_TICK_MS", QString::number(scaled(100)));
    processEnvironment.insert("TEV_CONSOLE_REPLY_MS", QString::number(scaled(100)));
    processEnvironment.insert("TEV_CONSOLE_RETRIES", "3");
    // The caller's entries are inserted after the defaults and replace them. For example,
    // TEV_CONSOLE_REPLY_MS of 1000 overrides the scaled 100.
    for (auto it = environment.begin(); it != environment.end(); ++it)
        processEnvironment.insert(it.key(), it.value());

    QProcess process;
    process.setProcessEnvironment(processEnvironment);
    QElapsedTimer clock;
    clock.start();
    // Every run is started in console mode with "-c" in front of the test's arguments.
    process.start(program(), QStringList{"-c"} + arguments);
    // The callback runs only when the process started within the limit. Otherwise a ProgramSignal
    // is never released and its send times out without a signal.
    if (started && process.waitForStarted(scaled(10000)))
        started(process.processId());
    ConsoleRun result;
    // A run that is still going after 60 scaled seconds is killed and reported as not finished.
    result.finished = process.waitForFinished(scaled(60000));
    if (!result.finished) {
        process.kill();
        process.waitForFinished();
    }
    result.elapsedMs = clock.elapsed();
    // Only standard output is compared; standard error is never read.
    result.output = process.readAllStandardOutput();
    result.exitCode = process.exitCode();
    return result;
}

QStringList tst_Console::filesIn(const QString& folder)
{
    // Sorted by name and including hidden entries, so a stray partial or hidden file would show up
    // in the comparisons. A missing folder gives an empty list.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// ---------------------------------------------------------------------------

void tst_Console::searchTexts_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("ports");
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<int>("exitCode");

    // {modem} has two radio instruments and a radio hub in range; {hub} one
    // radio instrument; {oldhub}'s firmware cannot list its network;
    // {silent} is a modem that answers nothing; {blocked} is a file;
    // {missing} a line that has gone; {held} a modem's line that another
    // program holds open. Each {...-reason} is what the port says of it.
    const QByteArray modemNetwork = "Discovering instruments using {modem}... \r\n"
                                    "Instrument RI000001, type TEV Instrument, address A0000001 \r\n"
                                    "Instrument RI000002, type TEV Instrument, address A0000002 \r\n"
                                    "Instrument 00010001, type Hub, address B0000000 \r\n";
    // Printed wherever no KWD was found, whether the search ran through every port or was limited
    // with -p.
    const QByteArray noKwd = "No KWDs found. Check that the KWD is plugged in and try again. See /? for help\r\n";
    // A search that ran has done its work, whatever it found; an action that
    // could not start has not.
    const int done = EXIT_STATUS_OK;
    // The rows show that when a port is named with -p, the "Searching for available KWDs..."
    // header is not printed.
    const int notDone = EXIT_STATUS_NOT_DONE;

    QTest::newRow("-l lists the simulated ports")
        << QStringList{"-l"} << QStringList{"{modem}", "{instrument}"}
        << QByteArray("Available ports:\r\n{modem} \r\n{instrument} \r\n") << done;
    QTest::newRow("-m without usable ports") << QStringList{"-m"} << QStringList{}
                                             << QByteArray("No valid ports found.\r\n") << notDone;
    QTest::newRow("-a without usable ports") << QStringList{"-a", "-d", "{folder}"} << QStringList{}
                                             << QByteArray("No valid ports found.\r\n") << notDone;
    // A -p path must be one of the listed ports; anything else is refused before any search.
    QTest::newRow("-m with a port not in the list")
        << QStringList{"-m", "-p", "/dev/tev-no-such-port"} << QStringList{"{modem}"}
        << QByteArray("Port [/dev/tev-no-such-port] cannot be used. See /? for help \r\n") << notDone;
    QTest::newRow("-a with a port not in the list")
        << QStringList{"-a", "-p", "/dev/tev-no-such-port", "-d", "{folder}"} << QStringList{"{modem}"}
        << QByteArray("Port [/dev/tev-no-such-port] cannot be used. See /? for help \r\n") << notDone;
    // blocked is a plain file, so no folder of that name or below it can be created. The test
    // checks afterwards that the file is still a file.
    QTest::newRow("-a into a file") << QStringList{"-a", "-d", "{blocked}"} << QStringList{"{modem}"}
                                    << QByteArray("Destination folder [{blocked}] cannot be created.\r\n")
                                    << notDone;
    QTest::newRow("-a into a folder below a file")
        << QStringList{"-a", "-d", "{blocked}/sub"} << QStringList{"{modem}"}
        << QByteArray("Destination folder [{blocked}/sub] cannot be created.\r\n") << notDone;
    // Of the four ports only the modem is printed as a KWD. The hub, the instrument and the silent
    // modem print nothing under -m.
    QTest::newRow("-m on every port prints the modems only")
        << QStringList{"-m"} << QStringList{"{modem}", "{hub}", "{instrument}", "{silent}"}
        << QByteArray("Searching for available KWDs...\r\n\r\nKWD, {modem}, address 0D0E0A0D \r\n") << done;
    // The port is named without its /dev/ prefix, but the output shows the full path.
    QTest::newRow("-m on a port named without /dev/")
        << QStringList{"-m", "-p", "{modem-short}"} << QStringList{"{instrument}", "{modem}"}
        << QByteArray("KWD, {modem}, address 0D0E0A0D \r\n") << done;
    // A named port that answers nothing prints nothing, and the search still counts as done.
    QTest::newRow("-m on a silent port") << QStringList{"-m", "-p", "{silent}"} << QStringList{"{silent}"}
                                         << QByteArray() << done;
    QTest::newRow("-r through a modem")
        << QStringList{"-r", "-p", "{modem}"} << QStringList{"{modem}", "{instrument}"}
        << QByteArray("KWD, {modem}, address 0D0E0A0D \r\n" + modemNetwork) << done;
    QTest::newRow("-r through a hub")
        << QStringList{"-r"} << QStringList{"{instrument}", "{hub}"}
        << QByteArray("Searching for available KWDs...\r\n\r\n"
                      "Discovering instruments using {hub}... \r\n"
                      "Instrument RI000001, type TEV Instrument, address A0010001 \r\n")
        << done;
    // A hub with this older firmware is not used for the radio search. The run prints the no-KWD
    // line but still ends as done.
    QTest::newRow("-r with an old hub only") << QStringList{"-r"} << QStringList{"{oldhub}"}
                                             << QByteArray("Searching for available KWDs...\r\n\r\n" + noKwd) << done;
    QTest::newRow("-m with a listed port that has gone")
        << QStringList{"-m", "-p", "{missing}"} << QStringList{"{missing}"}
        << QByteArray("Port [{missing}] cannot be opened: {missing-reason}\r\n") << notDone;
    QTest::newRow("-m with listed ports that do not open")
        << QStringList{"-m"} << QStringList{"{blocked}", "{held}"}
        << QByteArray("Searching for available KWDs...\r\n\r\n"
                      "Port [{blocked}] cannot be opened: {blocked-reason}\r\n"
                      "Port [{held}] cannot be opened: {held-reason}\r\n")
        << notDone;
    // The ports are listed with the modem between the two failing ones. Both open failures are
    // printed before the KWD line.
    QTest::newRow("-m with ports that do not open and one that does")
        << QStringList{"-m"} << QStringList{"{missing}", "{modem}", "{held}"}
        << QByteArray("Searching for available KWDs...\r\n\r\n"
                      "Port [{missing}] cannot be opened: {missing-reason}\r\n"
                      "Port [{held}] cannot be opened: {held-reason}\r\n"
                      "KWD, {modem}, address 0D0E0A0D \r\n")
        << done;
    QTest::newRow("-r with a listed port that is held")
        << QStringList{"-r", "-p", "{held}"} << QStringList{"{modem}", "{held}"}
        << QByteArray("Port [{held}] cannot be opened: {held-reason}\r\n" + noKwd) << notDone;
    QTest::newRow("-r with a listed port that has gone and one that opens")
        << QStringList{"-r"} << QStringList{"{missing}", "{modem}"}
        << QByteArray("Searching for available KWDs...\r\n\r\n"
                      "Port [{missing}] cannot be opened: {missing-reason}\r\n"
                      "KWD, {modem}, address 0D0E0A0D \r\n"
                      + modemNetwork)
        << done;
    QTest::newRow("-a with no port that opens")
        << QStringList{"-a", "-d", "{folder}"} << QStringList{"{missing}"}
        << QByteArray("Searching for available KWDs...\r\n\r\n"
                      "Port [{missing}] cannot be opened: {missing-reason}\r\n"
                      + noKwd)
        << notDone;
    QTest::newRow("-r without a KWD") << QStringList{"-r", "-p", "{instrument}"}
                                      << QStringList{"{instrument}", "{silent}"} << noKwd << done;
    // Unlike -r without a KWD, which is done, -a without one is not done: nothing could be
    // downloaded.
    QTest::newRow("-a without a KWD") << QStringList{"-a", "-p", "{instrument}", "-d", "{folder}"}
                                      << QStringList{"{instrument}"} << noKwd << notDone;
}

void tst_Console::searchTexts()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, ports);
    QFETCH(QByteArray, output);
    QFETCH(int, exitCode);

    // Six devices on six pseudo-terminals. Each row uses only some of them, but all exist so that
    // the placeholders resolve in every row.
    SimRadioModem* modem = startOnLine(std::make_unique<SimRadioModem>());
    SimHub* hub = startOnLine(std::make_unique<SimHub>());
    SimModemIdentity oldIdentity = SimHub::hubIdentity();
    oldIdentity.firmware = "R1-2-0";
    SimHub* oldHub = startOnLine(std::make_unique<SimHub>(oldIdentity));
    SimInstrument* instrument = startOnLine(std::make_unique<SimInstrument>());
    SimRadioModem* silent = startOnLine(std::make_unique<SimRadioModem>());
    SimRadioModem* heldModem = startOnLine(std::make_unique<SimRadioModem>());
    QVERIFY(modem && hub && oldHub && instrument && silent && heldModem);
    silent->setSilent(true);
    // This process keeps the modem's line open for the whole test, so the program finds it held
    // and fails to open it.
    QSerialPort held(heldModem->portPath());
    QVERIFY(held.open(QIODevice::ReadWrite));

    SimRadioDevice radioHub;
    radioHub.address = QByteArray("\xB0\x00\x00\x00", 4);
    radioHub.modelCode = "D005";
    radioHub.name = "Radio hub";
    radioHub.unitSerial = QByteArray("\x00\x01\x00\x01", 4);
    radioHub.hubId = 1;
    // The modem's range holds instruments 1 and 2 on network 0 and the radio hub. The hub's range
    // holds one instrument on network 1, listed as A0010001.
    modem->setRadioDevices({radioInstrument(0, 1, "A.CSV", "a"), radioInstrument(0, 2, "B.CSV", "b"), radioHub});
    hub->setRadioDevices({radioInstrument(1, 1, "C.CSV", "c")});
    const QString blocked = m_folder->filePath("blocked");
    QVERIFY(testsupport::writeFile(blocked, "a file, not a folder"));
    // The "gone" folder is never created, so this path does not exist.
    const QString missing = m_folder->filePath("gone/ttyUSB9");

    // The reasons are worked out now, in this process, on the same paths the program will try.
    const QMap<QString, QString> paths = {
        {"{modem}", modem->portPath()},
        {"{modem-short}", modem->portPath().mid(QString("/dev/").size())},
        {"{hub}", hub->portPath()},
        {"{oldhub}", oldHub->portPath()},
        {"{instrument}", instrument->portPath()},
        {"{silent}", silent->portPath()},
        {"{folder}", m_folder->filePath("out")},
        {"{blocked}", blocked},
        {"{blocked-reason}", openError(blocked)},
        {"{missing}", missing},
        {"{missing-reason}", openError(missing)},
        {"{held}", heldModem->portPath()},
        {"{held-reason}", openError(heldModem->portPath())},
    };
    // Each of these paths must really fail to open here. An empty reason would leave the expected
    // text without the error the program prints.
    for (const char* key : {"{blocked-reason}", "{missing-reason}", "{held-reason}"})
        QVERIFY2(!paths.value(key).isEmpty(), qPrintable(key));
    // Plain text replacement of every key. "{blocked}/sub" becomes the blocked path with "/sub"
    // after it. "{modem}" cannot match inside "{modem-short}", since that key has no closing brace
    // after "modem".
    auto substitute = [&paths](QString text) {
        for (auto it = paths.begin(); it != paths.end(); ++it)
            text.replace(it.key(), it.value());
        return text;
    };
    for (QString& argument : arguments)
        argument = substitute(argument);
    for (QString& port : ports)
        port = substitute(port);

    const ConsoleRun result = run(arguments, ports);
    QVERIFY(result.finished);
    // Output is compared byte for byte after the same substitution, including spaces and line
    // ends.
    QCOMPARE(result.output, substitute(QString::fromLatin1(output)).toLatin1());
    QCOMPARE(result.exitCode, exitCode);
    QVERIFY(QFileInfo(blocked).isFile());
}

// A modem that lists its range again and again would keep the search going;
// the search's own limit ends it with what was found.
void tst_Console::endlessRadioListingEndsAtTheSearchLimit()
{
    SimRadioModem* modem = startOnLine(std::make_unique<SimRadioModem>());
    QVERIFY(modem);
    modem->setRadioDevices({radioInstrument(0, 1, "A.CSV", "a")});
    // The modem keeps sending its listing, so only the program's own search limit can end the
    // search.
    modem->setEndlessListing(true);

    const int searchLimitMs = scaled(1500);
    // The search limit is scaled like the other timings, and the elapsed time checked below is
    // compared with that scaled value.
    const ConsoleRun result = run({"-r"}, {modem->portPath()},
                                  {{"TEV_CONSOLE_RADIO_SEARCH_MS", QString::number(searchLimitMs)}});
    QVERIFY(result.finished);
    QCOMPARE(result.output, "Searching for available KWDs...\r\n\r\n" + modemSearchLines(modem->portPath(), {1}));
    QCOMPARE(result.exitCode, 0);
    // A run shorter than the limit would mean the search ended on its own rather than at the
    // limit.
    QVERIFY2(result.elapsedMs >= searchLimitMs, qPrintable(QString::number(result.elapsedMs)));
}

// Nothing in the console marks a KWD in use, so the choice is checked on the
// list itself.
void tst_Console::radioSearchSkipsKwdsInUse()
{
    discoveredDevices list;
    auto add = [&list](const QString& port, int deviceClass, const QString& appFirmware, bool inUse) {
        auto* device = new DeviceConnection;
        device->portName = port;
        device->deviceClass = deviceClass;
        device->connectionKind = CONNECTION_DIRECT_USB;
        device->appFirmware = appFirmware;
        device->inUse = inUse;
        list.append(device);
    };
    // An empty list gives no port.
    QCOMPARE(chooseRadioSearchPort(&list), QString());
    add("/dev/ttyUSB0", DEVICE_CLASS_RADIO_MODEM, "R2-2-6", true);
    add("/dev/ttyUSB1", DEVICE_CLASS_HUB, "R1-2-1", true);
    add("/dev/ttyUSB2", DEVICE_CLASS_NONE, QString(), false);
    // Devices in use, and one with no device class, are never chosen.
    QCOMPARE(chooseRadioSearchPort(&list), QString());

    add("/dev/ttyUSB5", DEVICE_CLASS_HUB, "R1-2-1", false);
    add("/dev/ttyUSB4", DEVICE_CLASS_HUB, "R1-2-0", false);
    // ttyUSB4's hub has firmware R1-2-0 and is passed over, although its port sorts first. The
    // R1-2-1 hub on ttyUSB5 is taken.
    QCOMPARE(chooseRadioSearchPort(&list), QString("/dev/ttyUSB5"));
    // The first in the list's order (by port), whenever it was found.
    add("/dev/ttyUSB3", DEVICE_CLASS_RADIO_MODEM, "R2-2-6", false);
    // ttyUSB3, added after ttyUSB5, replaces it, so the choice does not follow the order devices
    // were added.
    QCOMPARE(chooseRadioSearchPort(&list), QString("/dev/ttyUSB3"));
    add("/dev/ttyUSB10", DEVICE_CLASS_RADIO_MODEM, "R2-2-6", false);
    // ttyUSB10, added later and sorting before ttyUSB3 as plain text, does not displace it.
    QCOMPARE(chooseRadioSearchPort(&list), QString("/dev/ttyUSB3"));
}

// A modem and a hub on two ports, one of them slow to answer so that the
// probes end in either order: the radio search goes through the device on
// the port that comes first (the device chooser's choice too).
void tst_Console::radioSearchTakesTheFirstPortWhateverAnswersFirst_data()
{
    QTest::addColumn<bool>("firstPortSlow");
    QTest::newRow("the first port answers last") << true;
    QTest::newRow("the first port answers first") << false;
}

void tst_Console::radioSearchTakesTheFirstPortWhateverAnswersFirst()
{
    QFETCH(bool, firstPortSlow);
    SimRadioModem* modem = startOnLine(std::make_unique<SimRadioModem>());
    SimHub* hub = startOnLine(std::make_unique<SimHub>());
    QVERIFY(modem && hub);
    modem->setRadioDevices({radioInstrument(0, 1, "A.CSV", "a")});
    hub->setRadioDevices({radioInstrument(1, 1, "C.CSV", "c")});
    // The port with the lower trailing number counts as first, as trailingNumber orders them.
    const bool modemFirst = trailingNumber(modem->portPath()) < trailingNumber(hub->portPath());
    // Both pointers are cast to the common base so the two branches of the conditional have one
    // type.
    SimDevice* first = modemFirst ? static_cast<SimDevice*>(modem) : hub;
    SimDevice* second = modemFirst ? static_cast<SimDevice*>(hub) : modem;
    // Both probe replies of the slow one come late, within the reply wait.
    (firstPortSlow ? first : second)->delayReplies(scaled(300), 2);

    // The ports are handed over in reverse, second first. The choice must come from the port
    // order, not from the order of the list.
    const ConsoleRun result = run({"-r"}, {second->portPath(), first->portPath()},
                                  {{"TEV_CONSOLE_REPLY_MS", QString::number(scaled(1000))}});
    QVERIFY(result.finished);
    const QByteArray expected = "Discovering instruments using " + first->portPath().toLatin1() + "... \r\n";
    QVERIFY2(result.output.contains(expected), result.output.constData());
    // Only one radio search runs; the other device is never used for discovery.
    QVERIFY(!result.output.contains("using " + second->portPath().toLatin1()));
    QCOMPARE(result.exitCode, 0);
}

// ---------------------------------------------------------------------------

void tst_Console::downloadsEveryRadioInstrument_data()
{
    QTest::addColumn<bool>("toRepository");
    QTest::addColumn<bool>("germanLocale");
    QTest::newRow("into the named folder, a limit that is not a number") << false << false;
    QTest::newRow("into the repository folder, figures under a decimal-comma locale") << true << true;
}

void tst_Console::downloadsEveryRadioInstrument()
{
    QFETCH(bool, toRepository);
    QFETCH(bool, germanLocale);

    QMap<QString, QString> environment;
    if (germanLocale) {
        const QString locales = makeGermanLocale(m_folder->filePath("locales"));
        // Without a German locale on this machine the row is skipped rather than failed.
        if (locales.isEmpty())
            QSKIP("localedef cannot make a German locale here");
        // LOCPATH points the program's C library at the locale just made. LC_ALL selects it, and
        // with it a decimal comma.
        environment = {{"LOCPATH", locales}, {"LC_ALL", "de_DE.UTF-8"}};
    }

    // 288 bytes are 8 blocks, so 12.5 % is one of the figures. The second
    // card names its main file with a way out of any folder.
    const QByteArray first = dataFile(288, 1);
    // 72 bytes are two 36-byte blocks, so the second download shows 0.00% and then 50.00%.
    const QByteArray second = dataFile(72, 2);
    // The second main file is named "../RI2.CSV". It is expected as RI2.CSV inside the destination
    // folder, with nothing written beside it.
    SimRadioModem* modem = startModemWithDownloads({{"RI000001.CSV", first}, {"../RI2.CSV", second}});
    QVERIFY(modem);

    const QString root = m_folder->filePath("downloads");
    const QString folder =
        toRepository ? m_folder->filePath("data/TEV/Data Files") : QDir(root).filePath("out/sub");
    QStringList arguments{"-a", "-p", modem->portPath()};
    // Without -d the files go to the repository folder under XDG_DATA_HOME. With -d the nested
    // out/sub folder does not exist yet, and "-t unlimited" is a limit that is not a number.
    if (!toRepository)
        arguments << "-d" << folder << "-t" << "unlimited";
    const ConsoleRun result = run(arguments, {modem->portPath()}, environment);
    QVERIFY(result.finished);

    // No search header, since -p names the port. The progress figures stay with a decimal point
    // under the German locale too, and the last figure shown is 87.50%, for seven of the eight
    // blocks.
    const QByteArray expected = modemSearchLines(modem->portPath(), {1, 2})
                                + "Connecting to RI000001\r\n"
                                  "RI000001: 0.00%"
                                + BS5 + "12.50%" + BS6 + "25.00%" + BS6 + "37.50%" + BS6 + "50.00%" + BS6 + "62.50%"
                                + BS6 + "75.00%" + BS6 + "87.50%"
                                + "\r\nDownload stopped, closing connection...\r\n"
                                  "Connecting to RI000002\r\n"
                                  "RI000002: 0.00%"
                                + BS5 + "50.00%"
                                + "\r\nDownload stopped, closing connection...\r\n"
                                  "File download complete...\r\n";
    QCOMPARE(result.output, expected);
    QCOMPARE(result.exitCode, 0);

    // Only the two finished files are there; no partial file is left behind.
    QCOMPARE(filesIn(folder), QStringList({"RI000001.CSV", "RI2.CSV"}));
    QCOMPARE(testsupport::readFile(QDir(folder).filePath("RI000001.CSV")), first);
    QCOMPARE(testsupport::readFile(QDir(folder).filePath("RI2.CSV")), second);
    if (!toRepository) {
        // The download root holds only "out", so the "../" in the second name wrote nothing
        // outside the destination.
        QCOMPARE(filesIn(root), QStringList{"out"});
        QCOMPARE(filesIn(QDir(root).filePath("out")), QStringList{"sub"});
    }
}

void tst_Console::silentInstrumentIsSkippedAndReported()
{
    const QByteArray second = dataFile(72, 3);
    SimRadioModem* modem = startModemWithDownloads({{"RI000001.CSV", dataFile(72, 4)}, {"RI000002.CSV", second}});
    QVERIFY(modem);
    // front() is instrument 1, the first one made, so RI000001 answers nothing.
    m_radioInstruments.front()->setSilent(true);

    const QString folder = m_folder->filePath("out");
    const ConsoleRun result = run({"-a", "-d", folder}, {modem->portPath()});
    QVERIFY(result.finished);
    // The silent instrument gets its "Connecting" line and no progress. The second one downloads
    // in full.
    const QByteArray expected = "Searching for available KWDs...\r\n\r\n" + modemSearchLines(modem->portPath(), {1, 2})
                                + "Connecting to RI000001\r\n"
                                  "Connecting to RI000002\r\n"
                                  "RI000002: 0.00%"
                                + BS5 + "50.00%"
                                + "\r\nDownload stopped, closing connection...\r\n"
                                  "File download failed for 1 of 2 instruments...\r\n";
    QCOMPARE(result.output, expected);
    // Exit status 1 for one failed instrument out of two, and only the second instrument's file is
    // written.
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(filesIn(folder), QStringList{"RI000002.CSV"});
    QCOMPARE(testsupport::readFile(QDir(folder).filePath("RI000002.CSV")), second);
}

// A hub in radio range is listed with the instruments, but it keeps no main
// data file to fetch: the downloads and their count are the instruments'.
void tst_Console::radioHubsAreListedButNotDownloaded()
{
    const QByteArray first = dataFile(72, 6);
    const QByteArray second = dataFile(72, 7);
    // The hub sits between the two instruments at A0000002, so it is listed in that place.
    QList<SimRadioDevice> network{radioInstrument(0, 1, "RI000001.CSV", first)};
    SimRadioDevice radioHub;
    radioHub.address = QByteArray("\xA0\x00\x00\x02", 4);
    radioHub.modelCode = "D005";
    radioHub.name = "Radio hub";
    radioHub.unitSerial = QByteArray("\x00\x01\x00\x01", 4);
    radioHub.hubId = 1;
    network << radioHub << radioInstrument(0, 3, "RI000003.CSV", second);
    SimRadioModem* modem = startOnLine(std::make_unique<SimRadioModem>());
    QVERIFY(modem);
    modem->setRadioDevices(network);

    const QString folder = m_folder->filePath("out");
    const ConsoleRun result = run({"-a", "-d", folder}, {modem->portPath()});
    QVERIFY(result.finished);
    // The hub gets no "Connecting" line. The closing line says complete, with exit 0, since both
    // instruments downloaded.
    const QByteArray expected = "Searching for available KWDs...\r\n\r\nKWD, " + modem->portPath().toLatin1()
                                + ", address 0D0E0A0D \r\nDiscovering instruments using " + modem->portPath().toLatin1()
                                + "... \r\n"
                                  "Instrument RI000001, type TEV Instrument, address A0000001 \r\n"
                                  "Instrument 00010001, type Hub, address A0000002 \r\n"
                                  "Instrument RI000003, type TEV Instrument, address A0000003 \r\n"
                                  "Connecting to RI000001\r\n"
                                  "RI000001: 0.00%"
                                + BS5 + "50.00%"
                                + "\r\nDownload stopped, closing connection...\r\n"
                                  "Connecting to RI000003\r\n"
                                  "RI000003: 0.00%"
                                + BS5 + "50.00%"
                                + "\r\nDownload stopped, closing connection...\r\n"
                                  "File download complete...\r\n";
    QCOMPARE(result.output, expected);
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(filesIn(folder), QStringList({"RI000001.CSV", "RI000003.CSV"}));
    QCOMPARE(testsupport::readFile(QDir(folder).filePath("RI000001.CSV")), first);
    QCOMPARE(testsupport::readFile(QDir(folder).filePath("RI000003.CSV")), second);
}

void tst_Console::timeLimitStopsTheDownload_data()
{
    QTest::addColumn<QString>("limit");
    // "0" stops the download at the first tick. "3" lets three ticks run before the download
    // stops.
    QTest::newRow("0 stops at the first tick") << "0";
    QTest::newRow("3 ticks run out") << "3";
}

void tst_Console::timeLimitStopsTheDownload()
{
    QFETCH(QString, limit);

    // A thousand blocks take far longer than the few ticks allowed.
    SimRadioModem* modem = startModemWithDownloads({{"RI000001.CSV", dataFile(36000, 5)}});
    QVERIFY(modem);

    const QString folder = m_folder->filePath("out");
    const ConsoleRun result = run({"-a", "-d", folder, "-t", limit}, {modem->portPath()});
    QVERIFY(result.finished);
    // How many progress figures appear depends on the machine's speed, so the middle is matched as
    // any number of backspace-prefixed figures. The whole output must match, anchored at both
    // ends.
    const QString expected = QRegularExpression::escape(QString::fromLatin1(
                                 "Searching for available KWDs...\r\n\r\n" + modemSearchLines(modem->portPath(), {1})
                                 + "Connecting to RI000001\r\nRI000001: "))
                             + "(\\x08*\\d{1,3}\\.\\d\\d%)*"
                             + QRegularExpression::escape("\r\nDownload failed, closing connection...\r\n"
                                                          "File download failed for 1 of 1 instruments...\r\n");
    const QRegularExpression pattern(QRegularExpression::anchoredPattern(expected));
    QVERIFY2(pattern.match(QString::fromLatin1(result.output)).hasMatch(), result.output.constData());
    // A time limit ends the download as failed, with exit status 1.
    QCOMPARE(result.exitCode, 1);
    // Whatever arrived stays as a partial file; nothing has the file's name.
    QVERIFY(!QFileInfo::exists(QDir(folder).filePath("RI000001.CSV")));
}

// A search cut short by SIGTERM says so and ends with the status of a process
// the signal ends. The signal comes with the first frame of the search it is
// about; the modem then falls silent, so the search cannot end by itself
// before the signal is seen.
void tst_Console::terminationSignalStopsTheSearch_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("frameCode");
    QTest::addColumn<bool>("radioSearchBegan");
    QTest::addColumn<QByteArray>("stoppedLine");

    const QByteArray searchStopped = "Search stopped by a termination signal...\r\n";
    // -m stops while probing the port, before any KWD line. -r and -a stop on the radio search's
    // frame, after the KWD and "Discovering" lines have been printed.
    QTest::newRow("-m while it asks a port") << QStringList{"-m"} << simfield::code(0xF1, 0x80) << false << searchStopped;
    QTest::newRow("-r in the radio search") << QStringList{"-r"} << simfield::code(0xFF, 0x80) << true << searchStopped;
    QTest::newRow("-a in the radio search")
        << QStringList{"-a", "-d", "{folder}"} << simfield::code(0xFF, 0x80) << true
        << QByteArray("File download stopped by a termination signal...\r\n");
}

void tst_Console::terminationSignalStopsTheSearch()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, frameCode);
    QFETCH(bool, radioSearchBegan);
    QFETCH(QByteArray, stoppedLine);

    SimRadioModem* modem = startOnLine(std::make_unique<SimRadioModem>());
    QVERIFY(modem);
    modem->setRadioDevices({radioInstrument(0, 1, "A.CSV", "a")});
    // Shared so that the ProgramSignal outlives this test body for as long as the modem keeps the
    // callback. The modem is destroyed only in cleanup.
    auto programSignal = std::make_shared<ProgramSignal>();
    modem->onFrame(frameCode, [modem, programSignal] {
        // The modem falls silent before the signal is sent, so no reply can end the search first.
        // send then blocks until the program's id is known.
        modem->setSilent(true);
        programSignal->send(SIGTERM);
    });
    const QString folder = m_folder->filePath("out");
    // Fills the destination folder into the arguments. It is used only by the -a row.
    arguments.replaceInStrings("{folder}", folder);

    // Waits and attempts as long as the devices' own: only the signal ends
    // the search.
    const ConsoleRun result = run(arguments, {modem->portPath()},
                                  {{"TEV_CONSOLE_REPLY_MS", "1000"}, {"TEV_CONSOLE_RETRIES", "20"}},
                                  [programSignal](qint64 processId) { programSignal->started(processId); });
    QVERIFY(result.finished);
    QByteArray expected = "Searching for available KWDs...\r\n\r\n";
    if (radioSearchBegan)
        expected += "KWD, " + modem->portPath().toLatin1() + ", address 0D0E0A0D \r\nDiscovering instruments using "
                    + modem->portPath().toLatin1() + "... \r\n";
    QCOMPARE(result.output, expected + stoppedLine);
    QCOMPARE(result.exitCode, int(EXIT_STATUS_STOPPED));
    // Holds whether or not the program created the folder, since a missing folder lists as empty.
    QVERIFY(filesIn(folder).isEmpty());
}

// SIGTERM in the middle of a download: the collection says it stopped, ends
// with the status of a process the signal ends, and keeps what arrived as the
// partial file, which the next run resumes. The signal comes with the 20th
// block request; the modem falls silent then, so the 19 blocks before it are
// all the partial file can hold, and the download cannot end meanwhile.
void tst_Console::terminationSignalStopsTheDownloadForTheNextRunToResume()
{
    const int blockSize = 36;
    const int blocks = 100;
    const int blocksBeforeTheSignal = 19;
    // 100 blocks of 36 bytes, 3600 bytes in all.
    const QByteArray data = dataFile(blocks * blockSize, 8);
    SimRadioModem* modem = startModemWithDownloads({{"RI000001.CSV", data}});
    QVERIFY(modem);
    auto programSignal = std::make_shared<ProgramSignal>();
    modem->onFrame("YB", [modem, programSignal] {
        modem->setSilent(true);
        programSignal->send(SIGTERM);
    }, blocksBeforeTheSignal + 1);

    const QString folder = m_folder->filePath("out");
    const QStringList arguments{"-a", "-d", folder};
    const QString head = QRegularExpression::escape(QString::fromLatin1(
        "Searching for available KWDs...\r\n\r\n" + modemSearchLines(modem->portPath(), {1})
        + "Connecting to RI000001\r\nRI000001: "));
    const QString figures = "(\\x08*\\d{1,3}\\.\\d\\d%)*";
    // Twenty retries keep the download from giving up on the silent modem before the signal stops
    // it.
    const ConsoleRun stopped = run(arguments, {modem->portPath()}, {{"TEV_CONSOLE_RETRIES", "20"}},
                                   [programSignal](qint64 processId) { programSignal->started(processId); });
    QVERIFY(stopped.finished);
    const QRegularExpression stoppedPattern(QRegularExpression::anchoredPattern(
        head + figures
        + QRegularExpression::escape("\r\nFile download stopped by a termination signal...\r\n")));
    QVERIFY2(stoppedPattern.match(QString::fromLatin1(stopped.output)).hasMatch(), stopped.output.constData());
    QCOMPARE(stopped.exitCode, int(EXIT_STATUS_STOPPED));
    // Only the partial file exists. It holds 19 × 36 = 684 bytes, equal to the start of the data.
    QCOMPARE(filesIn(folder), QStringList{"RI000001.CSV.partial"});
    QCOMPARE(testsupport::readFile(QDir(folder).filePath("RI000001.CSV.partial")),
             data.left(blocksBeforeTheSignal * blockSize));

    // The next run checks the last block it kept and goes on from there.
    modem->setSilent(false);
    // The second run is given the same arguments and the default timings.
    const ConsoleRun resumed = run(arguments, {modem->portPath()});
    QVERIFY(resumed.finished);
    // With 19 blocks kept, the resumed run re-checks the last one, so its first figure is 18 of
    // 100 blocks, 18.00%, not 0.00%.
    const QRegularExpression resumedPattern(QRegularExpression::anchoredPattern(
        head + QRegularExpression::escape("18.00%") + figures
        + QRegularExpression::escape("\r\nDownload stopped, closing connection...\r\nFile download complete...\r\n")));
    QVERIFY2(resumedPattern.match(QString::fromLatin1(resumed.output)).hasMatch(), resumed.output.constData());
    QCOMPARE(resumed.exitCode, 0);
    // The partial file is replaced by the finished file under its own name, holding all 3600
    // bytes.
    QCOMPARE(filesIn(folder), QStringList{"RI000001.CSV"});
    QCOMPARE(testsupport::readFile(QDir(folder).filePath("RI000001.CSV")), data);
}

// A QCoreApplication main, since the tests need no GUI.
QTEST_GUILESS_MAIN(tst_Console)
#include "tst_console.moc"
