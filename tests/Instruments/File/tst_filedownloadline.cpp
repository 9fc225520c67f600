// The file handlers against the simulated instrument (and a device that
// offers the hub's F2 file service) on a pseudo-terminal, through the real
// serial transport and bus framer. A small exchange loop plays the
// communications worker: it sends each prepared command, waits for the reply
// with a short time-out, tries a few times and hands the reply on.
#include "filetestsupport.h"

#include "Communications/instrumentfiletransfer.h"
#include "Communications/tevusbpacketmanager.h"
#include "Instruments/File/Comms/chfile.h"
#include "Instruments/File/Comms/chfiledownloadkwd.h"
#include "Instruments/File/Comms/filecommands.h"
#include "siminstrument.h"
#include "testsupport.h"

#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace commstest;
using namespace filetest;
using namespace tevsim;
using testsupport::readFile;

namespace {

// Caps each wait for a reply, even if the handler asks for longer.
constexpr int WAIT_MS = 250;
// Caps the number of tries per command, even if the handler asks for more.
constexpr int ATTEMPTS = 3;
// Source address put on the hub's replies.
const QByteArray HUB_ADDRESS("\x0D\x0E\x0A\x0D", 4);

// A device that serves only the hub's F2 file requests, at the hub's rate.
class FileServiceHub : public SimDevice
{
public:
    explicit FileServiceHub(SimSdCard* card) : SimDevice(115200), m_service(card) {}
    ~FileServiceHub() override { stop(); }

protected:
    // Requests the file service declines get no reply at all. Accepted ones are answered as if
    // from HUB_ADDRESS.
    QList<SimFrame> respond(const SimFrame& request) override
    {
        QByteArray code;
        QByteArray payload;
        if (!m_service.answer(request.code, request.payload, code, payload))
            return {};
        return {SimFrame::answering(request, HUB_ADDRESS, code, payload)};
    }

private:
    SimHubFileService m_service;
};

// The worker's part: one command at a time over the link.
class ExchangeLoop
{
public:
    using BeforeSend = std::function<void(const Exchange&)>;

    ExchangeLoop(TevUsbPacketManager* link, c_Instrument* instrument) : m_link(link), m_instrument(instrument) {}

    void setBeforeSend(BeforeSend hook) { m_beforeSend = std::move(hook); }

    // Calls the handler with the status of the last exchange. STEP_SEND performs an exchange,
    // STEP_CALL_AGAIN calls again with the same status, and any other step is returned. -100 marks
    // a handler that never stopped within 100000 calls.
    int run(chFileTransfer* handler, int request)
    {
        // The first call sees REPLY_RECEIVED, as if a previous exchange had succeeded.
        int status = REPLY_RECEIVED;
        for (int call = 0; call < 100000; ++call) {
            Exchange e;
            const int result = handler->handleRequest(status, request, &e.code, &e.payload, &e.address,
                                                      &e.expectedReply, &e.packetType, &e.timeoutMs,
                                                      &e.acceptWrongReply, &e.retries);
            if (result == STEP_SEND) {
                status = exchange(e);
                continue;
            }
            if (result != STEP_CALL_AGAIN)
                return result;
        }
        return -100;
    }

private:
    int exchange(const Exchange& e)
    {
        if (m_beforeSend)
            m_beforeSend(e);
        // A negative retries value means ATTEMPTS. Otherwise the smaller value wins: 5 gives 3
        // tries, and 0 gives none, so REPLY_NONE is returned without sending.
        const int attempts = e.retries < 0 ? ATTEMPTS : qMin(e.retries, ATTEMPTS);
        // The packet is set once and resent unchanged on each try.
        m_link->setPacket(e.code, e.payload, e.address, quint8(e.packetType));
        for (int attempt = 0; attempt < attempts; ++attempt) {
            while (m_link->hasPacket())
                m_link->takePacket(); // a late answer to an earlier attempt
            m_link->sendPacket();
            std::unique_ptr<TevBusPacket> reply;
            // A try with no reply within min(timeoutMs, 250) ms moves on to the next try.
            if (!QTest::qWaitFor([&] { return (reply = m_link->takePacket()) != nullptr; },
                                 qMin(e.timeoutMs, WAIT_MS)))
                continue;
            const commsMessage message = reply->toCommsMessage();
            if (message.code == e.expectedReply) {
                // The reply updates the instrument record before the handler is told
                // REPLY_RECEIVED.
                ProcessCommsMessage(&message, m_instrument);
                return REPLY_RECEIVED;
            }
            // Otherwise a wrong reply uses up this try and the command is sent again.
            if (e.acceptWrongReply)
                return REPLY_WRONG_ACCEPTED;
        }
        return REPLY_NONE;
    }

    TevUsbPacketManager* m_link;
    c_Instrument* m_instrument;
    BeforeSend m_beforeSend;
};

// A card, a device answering from it on a pty, the link to it and the
// instrument record with its handler.
class LineBench
{
public:
    // A hub bench pairs FileServiceHub with chFileDownloadKwd; an instrument bench pairs
    // SimInstrument with chFILE. Both read one card.
    explicit LineBench(bool hub)
    {
        dataFolder = m_root.filePath("data");
        QDir().mkpath(dataFolder);
        card = std::make_unique<SimSdCard>(m_root.filePath("card"));
        if (hub) {
            device = std::make_unique<FileServiceHub>(card.get());
        } else {
            auto instrumentDevice = std::make_unique<SimInstrument>();
            instrumentDevice->setSdCard(card.get());
            device = std::move(instrumentDevice);
        }
        prepareInstrument(&instrument, dataFolder);
        if (hub)
            handler = std::make_unique<chFileDownloadKwd>(&instrument);
        else
            handler = std::make_unique<chFILE>(&instrument);
    }
    // The loop and link go before the device, so the link closes before its pseudo-terminal does.
    ~LineBench()
    {
        loop.reset();
        link.reset();
        device.reset();
    }

    bool start()
    {
        if (!device->start())
            return false;
        // The link opens the device's pty at the device's own baud.
        link = std::make_unique<TevUsbPacketManager>(device->portPath(), device->baud());
        loop = std::make_unique<ExchangeLoop>(link.get(), &instrument);
        // Waits up to 2 s for the link to report connectionState 2.
        return QTest::qWaitFor([this] { return link->connectionState() == 2; }, 2000);
    }

    int download(const QString& name)
    {
        {
            // Transfer fields are set under the data mutex that the record's other users take.
            QMutexLocker locker(instrument.dataMutex());
            instrument.fileTransfer.fileName = name;
            instrument.fileTransfer.toRepository = true;
            instrument.fileTransfer.cancelDownload = false;
        }
        return loop->run(handler.get(), FILE_REQUEST_DOWNLOAD);
    }

    QString local(const QString& name) const { return QDir(dataFolder).filePath(name); }

    c_Instrument instrument;
    std::unique_ptr<SimSdCard> card;
    std::unique_ptr<SimDevice> device;
    std::unique_ptr<chFileTransfer> handler;
    std::unique_ptr<TevUsbPacketManager> link;
    std::unique_ptr<ExchangeLoop> loop;
    QString dataFolder;

private:
    QTemporaryDir m_root;
};

} // namespace

class tst_FileDownloadLine : public QObject
{
    Q_OBJECT
private slots:
    void downloadOverTheLine_data();
    void downloadOverTheLine();
    void lostLinkLeavesPartialThenResumes();
    void listingCarriesTimesOverTheLine();
};

void tst_FileDownloadLine::downloadOverTheLine_data()
{
    QTest::addColumn<bool>("hub");
    QTest::addColumn<QString>("fault");
    QTest::newRow("instrument") << false << "";
    QTest::newRow("instrument, replies dropped and damaged") << false << "bent";
    QTest::newRow("hub") << true << "";
    QTest::newRow("hub, replies dropped and damaged") << true << "bent";
}

void tst_FileDownloadLine::downloadOverTheLine()
{
    QFETCH(bool, hub);
    QFETCH(QString, fault);
    LineBench bench(hub);
    const QByteArray data = patternData(hub ? 1111 : 555);
    bench.card->addFile("LOG.CSV", data);
    QVERIFY(bench.start());
    if (!fault.isEmpty()) {
        // Block replies use code(0xF2, 0x93) on the hub and "YB" on the instrument. Dropping and
        // damaging some of them forces the loop's retries to recover.
        const QByteArray block = hub ? code(0xF2, 0x93) : QByteArray("YB");
        bench.device->dropReplies(1, block);
        bench.device->corruptReplies(2, block);
    }

    const int result = bench.download("LOG.CSV");

    QVERIFY2(result == STEP_FINISHED, qPrintable(logLines(&bench.instrument).join('\n')));
    QCOMPARE(readFile(bench.local("LOG.CSV")), data);
    QCOMPARE(bench.card->lock(), SimSdCard::Lock::Unlocked);
    // A finished transfer leaves the record no longer busy.
    QVERIFY(!bench.instrument.fileTransfer.busy);
}

void tst_FileDownloadLine::lostLinkLeavesPartialThenResumes()
{
    LineBench bench(false);
    const QByteArray data = patternData(10 * FILE_BLOCK_SIZE + 7);
    bench.card->addFile("LOG.CSV", data);
    QVERIFY(bench.start());
    int blocksSent = 0;
    // The 4th block request silences the device, so only three blocks arrive and the download
    // fails.
    bench.loop->setBeforeSend([&bench, &blocksSent](const Exchange& e) {
        if (e.code == "YB" && ++blocksSent == 4)
            bench.device->setSilent(true);
    });

    QCOMPARE(bench.download("LOG.CSV"), int(STEP_FAILED));

    QVERIFY(logContains(&bench.instrument, "No reply from instrument, aborting"));
    QVERIFY(!QFile::exists(bench.local("LOG.CSV")));
    // The kept file is the final name with ".partial" appended, holding exactly the three blocks
    // received.
    QCOMPARE(readFile(bench.local("LOG.CSV.partial")), data.left(3 * FILE_BLOCK_SIZE));
    // The unlock could not get through: the card still holds our lock.
    QCOMPARE(bench.card->lock(), SimSdCard::Lock::Ours);

    // The device answers again and the hook is removed, so the same handler reruns the download.
    bench.device->setSilent(false);
    bench.loop->setBeforeSend(nullptr);
    QCOMPARE(bench.download("LOG.CSV"), int(STEP_FINISHED));

    // The lock left held from the failed run does not stop the rerun from locking.
    QVERIFY(logContains(&bench.instrument, "SD card lock OK"));
    QCOMPARE(readFile(bench.local("LOG.CSV")), data);
    QVERIFY(!QFile::exists(bench.local("LOG.CSV.partial")));
    QCOMPARE(bench.card->lock(), SimSdCard::Lock::Unlocked);
}

void tst_FileDownloadLine::listingCarriesTimesOverTheLine()
{
    LineBench bench(false);
    const QDateTime stamp(QDate(2024, 2, 29), QTime(13, 14, 16));
    bench.card->addFile("A.CSV", "abc", stamp);
    // Makes the card's listing replies carry each file's time.
    bench.card->setListTimes(true);
    QVERIFY(bench.start());

    QCOMPARE(bench.loop->run(bench.handler.get(), FILE_REQUEST_LIST), int(STEP_FINISHED));

    // The list is read under the data mutex that guards the transfer state.
    QMutexLocker locker(bench.instrument.dataMutex());
    const QList<SDFileListEntry*>& list = bench.instrument.fileTransfer.fileList;
    QCOMPARE(list.size(), 1);
    QCOMPARE(list.first()->name, QString("A.CSV"));
    QVERIFY(list.first()->hasTime);
    QCOMPARE(list.first()->time, stamp);
}

QTEST_GUILESS_MAIN(tst_FileDownloadLine)
#include "tst_filedownloadline.moc"
