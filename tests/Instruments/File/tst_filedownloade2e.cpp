// Downloads of SD-card files through the real communications worker on its
// own thread and the real serial transport: directly from a simulated
// instrument at 57600 baud, and over the radio through a simulated modem at
// 115200 baud that relays to an instrument with a card. The simulators pace
// their bytes at the line's rate in both directions.
#include "../../Communications/workerrig.h"
#include "filetestdata.h"

#include "Communications/communicationshandler.h"
#include "Communications/deviceconnection.h"
#include "Communications/instrument.h"
#include "Communications/requestobject.h"
#include "Helper/timercontrolhandler.h"
#include "Instruments/File/Comms/chfiletransfer.h"
#include "Instruments/File/Comms/filehandlers.h"
#include "siminstrument.h"
#include "simmodem.h"
#include "simsdcard.h"
#include "testsupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <memory>

using namespace tevsim;
using workertest::HandledRequest;
using workertest::WorkerWatcher;
using workertest::scaled;
using filetest::patternData;
using testsupport::readFile;

namespace {

// Block size of the simulated card. The file sizes and the expected block offsets below are built
// from it.
constexpr int kBlock = SimSdCard::kBlockSize;
// Frame code of the program's block request. The line's onFrame hooks match on it to act at a
// chosen block.
const QByteArray kBlockRequest = "YB";
// Passed with every queued download and compared with the signal the worker reports back for the
// request.
constexpr int kFileSignal = 1;
// Given both to the simulated radio device and to the worker's connection, so relayed block
// requests can be picked out by their destination.
const QByteArray RADIO_ADDRESS("\x00\x21\x43\x65", 4);

enum Link { DIRECT, RADIO };

// A card, the device on the program's line (the instrument itself, or a
// modem in front of it), the instrument record and its worker.
class DownloadRig
{
public:
    // Registers the file handlers and creates the data folder before any worker exists. The
    // radio-side instrument and the record's folder are then bound to the same card and data
    // folder that every connect() reuses.
    explicit DownloadRig(Link link) : m_link(link)
    {
        registerFileHandlers();
        QDir().mkpath(dataFolder());
        // card and record are built before this body runs, because they are declared before the
        // private members.
        m_radioInstrument.setSdCard(&card);
        record.folder = QDir(dataFolder());
    }

    // The worker is stopped before its simulated device is destroyed, so it never outlives the
    // line it talks on.
    ~DownloadRig()
    {
        stopWorker();
        m_line.reset();
    }

    QString dataFolder() const { return m_root.filePath("data"); }
    QString local(const QString& name) const { return QDir(dataFolder()).filePath(name); }
    // Owned by the rig; connect() replaces it, so a pointer kept across a reconnect dangles.
    SimDevice* line() const { return m_line.get(); }

    // A new line to a new device in front of the same card, and a worker on
    // it that has loaded the instrument.
    bool connect()
    {
        // Each connect tears down the previous worker and device. The card and data folder stay,
        // which is what lets a partial file from an earlier connection be resumed.
        stopWorker();
        m_line.reset();
        if (m_link == DIRECT) {
            auto instrument = std::make_unique<SimInstrument>();
            instrument->setSdCard(&card);
            m_line = std::move(instrument);
        } else {
            auto modem = std::make_unique<SimRadioModem>();
            // Describes the instrument the modem reports over the radio. radioPeer hands its
            // frames to m_radioInstrument, which reads the same card.
            SimRadioDevice device;
            device.address = RADIO_ADDRESS;
            device.modelCode = "0005";
            device.name = "Radio instrument";
            device.unitSerial = "RI000001";
            device.radioPeer = &m_radioInstrument;
            modem->setRadioDevices({device});
            m_line = std::move(modem);
        }
        // If the device cannot open its line, no worker is started.
        if (!m_line->start())
            return false;
        startWorker();
        // m_watcher is new in startWorker, so this is the count just after the worker started.
        // Success means one more true connection status arrives within a scaled 8 s.
        const int connections = m_watcher->connectionStatus.count(true);
        return QTest::qWaitFor([this, connections] { return m_watcher->connectionStatus.count(true) > connections; },
                               scaled(8000));
    }

    // Ends the worker as closing the window does; its thread and handlers go.
    void stopWorker()
    {
        // Nothing to stop when no worker was started or it was already stopped.
        if (!m_worker)
            return;
        m_worker->stopComms();
        // A worker that never reports its end only draws a warning; teardown continues regardless.
        if (!QTest::qWaitFor([this] { return m_watcher->finished > 0; }, scaled(10000)))
            qWarning("The worker did not report its end");
        // The thread is quit and joined before the worker is deleted, so the worker is destroyed
        // only after its thread has stopped running it.
        m_thread->quit();
        m_thread->wait();
        delete m_worker;
        m_worker = nullptr;
        m_thread.reset();
    }

    // Queues a download of the card file into the data folder.
    void queueDownload(const QByteArray& name)
    {
        {
            // The worker thread reads these fields, hence the data mutex. cancelDownload is
            // cleared so an earlier cancel does not stop this download.
            QMutexLocker locker(record.dataMutex());
            record.fileTransfer.fileName = QString::fromLatin1(name);
            record.fileTransfer.toRepository = true;
            record.fileTransfer.cancelDownload = false;
        }
        // Clearing the log leaves fileLog() showing only this download's messages.
        record.fileLog()->clearMessages();
        // Index the worker's next report will take; waitHandled and lastHandled both key on it.
        m_handledBefore = m_watcher->handled.size();
        record.addRequest(REQUEST_TYPE_FILE, FILE_REQUEST_DOWNLOAD, kFileSignal, false);
    }

    bool waitHandled(int timeoutMs = 20000)
    {
        // Succeeds once a report newer than the one queued with the request has been recorded.
        return QTest::qWaitFor([this] { return m_watcher->handled.size() > m_handledBefore; }, scaled(timeoutMs));
    }

    // QList::value gives a default-constructed HandledRequest when no report has arrived at that
    // index.
    HandledRequest lastHandled() const { return m_watcher->handled.value(m_handledBefore); }

    // The whole download; the request as the worker reported it.
    HandledRequest download(const QByteArray& name)
    {
        queueDownload(name);
        // A timeout yields a default HandledRequest rather than a stale earlier report.
        return waitHandled() ? lastHandled() : HandledRequest();
    }

    QStringList fileLog()
    {
        ApplicationMessageHandler* log = record.fileLog();
        QStringList lines;
        // The log is locked while read, because the worker thread appends to it.
        log->lock();
        for (int i = 0; i < log->messageCount(); ++i) {
            const QString text = log->messageAt(i)->text;
            // Keeps the text after the first ": ", so "X: Download Complete" becomes "Download
            // Complete". With no ": ", indexOf returns -1 and only the first character is dropped.
            lines << text.mid(text.indexOf(": ") + 2);
        }
        log->unlock();
        return lines;
    }

    QTemporaryDir m_root;
    SimSdCard card{m_root.filePath("card")};
    c_Instrument record;

private:
    // Fills the connection to match the device on the line. The direct link takes the instrument's
    // baud and identity address; the radio link takes the modem's baud and RADIO_ADDRESS.
    void startWorker()
    {
        m_connection.deviceClass = DEVICE_CLASS_INSTRUMENT;
        m_connection.portName = m_line->portPath();
        if (m_link == DIRECT) {
            m_connection.connectionKind = CONNECTION_DIRECT_USB;
            m_connection.baudRate = SimInstrument::kDirectBaud;
            m_connection.address = SimIdentity().com.address;
        } else {
            m_connection.connectionKind = CONNECTION_RADIO_MODEM;
            m_connection.baudRate = SimRadioModem::kModemBaud;
            m_connection.address = RADIO_ADDRESS;
        }
        {
            QMutexLocker locker(record.dataMutex());
            // The record points at m_connection, which lives as long as the rig.
            record.connection = &m_connection;
        }
        m_thread = std::make_unique<QThread>();
        m_watcher = std::make_unique<WorkerWatcher>();
        // The worker is built, timed and watched on this thread before it moves, so the watcher
        // sees every report from the start. runComms begins only once the thread starts.
        m_worker = new CommunicationsHandler(m_connection.portName, m_thread.get(), &record, m_timers.handler());
        m_worker->setTiming(workertest::fastTiming());
        m_watcher->watch(m_worker);
        m_worker->moveToThread(m_thread.get());
        QObject::connect(m_thread.get(), &QThread::started, m_worker, &CommunicationsHandler::runComms);
        m_thread->start(QThread::InheritPriority);
    }

    Link m_link;
    SimInstrument m_radioInstrument; // answers over the radio; never on a line of its own
    std::unique_ptr<SimDevice> m_line;
    DeviceConnection m_connection;
    TimerControlThread m_timers{nullptr, 20};
    std::unique_ptr<QThread> m_thread;
    std::unique_ptr<WorkerWatcher> m_watcher;
    CommunicationsHandler* m_worker = nullptr;
    int m_handledBefore = 0;
};

// Runs a test once per link; the link is carried as an int and cast back to Link.
void addLinkRows()
{
    QTest::addColumn<int>("link");
    QTest::newRow("direct") << int(DIRECT);
    QTest::newRow("radio") << int(RADIO);
}

} // namespace

class tst_FileDownloadE2e : public QObject
{
    Q_OBJECT
private slots:
    void filesArriveByteIdentical_data();
    void filesArriveByteIdentical();
    void interruptedDownloadResumes_data();
    void interruptedDownloadResumes();
    void failuresLeaveNoFile_data();
    void failuresLeaveNoFile();
};

void tst_FileDownloadE2e::filesArriveByteIdentical_data()
{
    addLinkRows();
}

void tst_FileDownloadE2e::filesArriveByteIdentical()
{
    QFETCH(int, link);
    DownloadRig rig{Link(link)};
    // Covers an empty file, one byte, one block minus one, exactly one block, one block plus one,
    // and many blocks.
    const QList<int> sizes{0, 1, kBlock - 1, kBlock, kBlock + 1, 25 * kBlock};
    // Each file's pattern is seeded by its size, so no two files have the same content.
    for (int size : sizes)
        rig.card.addFile("F" + QByteArray::number(size) + ".CSV", patternData(size, quint32(size)));
    QVERIFY(rig.connect());

    for (int size : sizes) {
        const QByteArray name = "F" + QByteArray::number(size) + ".CSV";
        // Counters are reset so blockOffsets() holds only this download's requests.
        rig.card.clearCounters();
        const HandledRequest handled = rig.download(name);

        QVERIFY2(handled.completed, qPrintable(name + "\n" + rig.fileLog().join('\n')));
        QCOMPARE(handled.type, int(REQUEST_TYPE_FILE));
        QCOMPARE(handled.signal, kFileSignal);
        QCOMPARE(readFile(rig.local(QString::fromLatin1(name))), patternData(size, quint32(size)));
        QVERIFY(QFileInfo(rig.local(QString::fromLatin1(name))).isFile());
        QVERIFY(!QFile::exists(partialPathFor(rig.local(QString::fromLatin1(name)))));
        // One request a block, in order, the last one short.
        QList<qint64> expected;
        // For size kBlock + 1 this gives offsets 0 and kBlock. For size 0 it gives no offsets, so
        // an empty file must be fetched without any block request.
        for (qint64 offset = 0; offset < size; offset += kBlock)
            expected << offset;
        QCOMPARE(rig.card.blockOffsets(), expected);
        QCOMPARE(rig.card.lock(), SimSdCard::Lock::Unlocked);
    }
    if (link == RADIO) {
        // The blocks crossed the modem's line, addressed to the instrument.
        int relayedBlocks = 0;
        // The modem line is connected once, so its received frames accumulate over all six
        // downloads.
        for (const SimReceived& received : rig.line()->received())
            relayedBlocks += received.frame.code == "YB" && received.frame.destination == RADIO_ADDRESS ? 1 : 0;
        // Blocks per size are 0, 1, 1, 1, 2 and 25, totalling 30 relayed block requests.
        QCOMPARE(relayedBlocks, 1 + 1 + 1 + 2 + 25);
    }
}

void tst_FileDownloadE2e::interruptedDownloadResumes_data()
{
    QTest::addColumn<int>("link");
    QTest::addColumn<bool>("closeLine");
    QTest::newRow("direct, worker stopped") << int(DIRECT) << false;
    QTest::newRow("direct, line closed") << int(DIRECT) << true;
    QTest::newRow("radio, worker stopped") << int(RADIO) << false;
    QTest::newRow("radio, line closed") << int(RADIO) << true;
}

void tst_FileDownloadE2e::interruptedDownloadResumes()
{
    QFETCH(int, link);
    QFETCH(bool, closeLine);
    // 80 full blocks plus 7 bytes, so the last block is short.
    constexpr int blocks = 80;
    DownloadRig rig{Link(link)};
    const QByteArray data = patternData(blocks * kBlock + 7, 5);
    rig.card.addFile("LOG.CSV", data);
    QVERIFY(rig.connect());
    const QString final = rig.local("LOG.CSV");
    const QString partial = partialPathFor(final);

    // The line goes as the 31st block is asked for; the user stops once 30
    // have come.
    SimDevice* line = rig.line();
    if (closeLine)
        line->onFrame(kBlockRequest, [line] { line->closeLine(); }, 31);
    rig.queueDownload("LOG.CSV");
    if (closeLine) {
        QVERIFY(rig.waitHandled());
    } else {
        // Waits until the card has served 30 block requests, then ends the worker as a user would.
        QVERIFY(QTest::qWaitFor([&rig] { return rig.card.blockOffsets().size() >= 30; }, scaled(20000)));
        rig.stopWorker();
        QVERIFY(rig.waitHandled(1000)); // a stopped worker reports what it was serving
    }
    QVERIFY(!rig.lastHandled().completed);
    rig.stopWorker();
    QVERIFY(!QFile::exists(final));
    const qint64 kept = QFileInfo(partial).size();
    // The partial file must hold at least 20 blocks but less than the whole file, and its bytes
    // must be an exact prefix of the card's file.
    QVERIFY2(kept >= 20 * kBlock && kept < data.size(), qPrintable(QString::number(kept)));
    QCOMPARE(readFile(partial), data.left(int(kept)));

    // Fresh device and worker; the partial file from before is still in the data folder.
    QVERIFY(rig.connect());
    // Counters are reset so only the resumed download's block requests are compared below.
    rig.card.clearCounters();
    const HandledRequest handled = rig.download("LOG.CSV");

    QVERIFY2(handled.completed, qPrintable(rig.fileLog().join('\n')));
    QCOMPARE(readFile(final), data);
    QVERIFY(!QFile::exists(partial));
    const QStringList log = rig.fileLog();
    QVERIFY(log.contains("Resuming partial download"));
    QVERIFY(log.contains("File resume enabled"));
    QVERIFY(!log.contains("Creating new local file"));
    // Resumed, not restarted: the first block asked is the kept file's last
    // one (compared with what the card holds), and the kept bytes are not
    // fetched again.
    const QList<qint64> offsets = rig.card.blockOffsets();
    QVERIFY(!offsets.isEmpty());
    // If kept is 30 * kBlock, the first request is at offset 29 * kBlock.
    QCOMPARE(offsets.first(), kept - kBlock);
    for (qint64 offset : offsets)
        QVERIFY(offset >= kept - kBlock);
    QCOMPARE(rig.card.lock(), SimSdCard::Lock::Unlocked);
}

void tst_FileDownloadE2e::failuresLeaveNoFile_data()
{
    QTest::addColumn<int>("link");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("reason");
    // Each fault runs on both links. reason is the log line that fault must produce.
    for (int link : {int(DIRECT), int(RADIO)}) {
        const char* side = link == DIRECT ? "direct" : "radio";
        QTest::addRow("%s, file not on the card", side) << link << "NOFL" << "Requested file not found, aborting";
        QTest::addRow("%s, no card", side) << link << "NOCD" << "SD Card not inserted, aborting";
        QTest::addRow("%s, short block", side) << link << "short" << "Incomplete block received, aborting";
        QTest::addRow("%s, link lost", side) << link << "lost" << "No reply from instrument, aborting";
    }
}

void tst_FileDownloadE2e::failuresLeaveNoFile()
{
    QFETCH(int, link);
    QFETCH(QString, fault);
    QFETCH(QString, reason);
    DownloadRig rig{Link(link)};
    // 30 blocks, so every fault strikes well before the end of the file.
    rig.card.addFile("LOG.CSV", patternData(30 * kBlock, 9));
    QVERIFY(rig.connect());
    QByteArray asked = "LOG.CSV";
    // NOFL asks for a name the card lacks, NOCD removes the card, and short has the card shorten
    // its block replies.
    if (fault == "NOFL")
        asked = "NONE.CSV";
    else if (fault == "NOCD")
        rig.card.setInserted(false);
    else if (fault == "short")
        rig.card.shortenBlocks(1, 10 * kBlock);

    // Lost: the instrument falls silent as the 11th block is asked for.
    SimDevice* line = rig.line();
    if (fault == "lost")
        line->onFrame(kBlockRequest, [line] { line->setSilent(true); }, 11);
    rig.queueDownload(asked);
    QVERIFY(rig.waitHandled());
    // Confirms the hook fired only in the lost case, so the other faults were not caused by
    // silence.
    QCOMPARE(line->isSilent(), fault == "lost");

    const HandledRequest handled = rig.lastHandled();
    QVERIFY(!handled.completed);
    QCOMPARE(handled.request, int(FILE_REQUEST_DOWNLOAD));
    const QStringList log = rig.fileLog();
    QVERIFY2(log.contains(reason), qPrintable(log.join('\n')));
    QVERIFY(!log.contains("Download Complete"));
    // No finished file may appear under the asked name.
    QVERIFY(!QFile::exists(rig.local(QString::fromLatin1(asked))));
    // When the file is refused before any block is sent, the data folder must stay empty, with no
    // partial file either.
    if (fault == "NOFL" || fault == "NOCD")
        QCOMPARE(QDir(rig.dataFolder()).entryList(QDir::Files), QStringList());
}

QTEST_GUILESS_MAIN(tst_FileDownloadE2e)
#include "tst_filedownloade2e.moc"
