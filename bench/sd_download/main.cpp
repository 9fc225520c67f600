// Downloads one SD-card file through the communications worker with the
// program's own waits: once from the simulated instrument on a direct line
// (57600 baud), once over the radio through a simulated modem (115200 baud)
// that relays to an instrument with the card. The simulators model the line
// in both directions (a request costs its bytes' time before the answer
// starts, the answer leaves at the line's pace) and answer at once.
//
// Printed per link: the bytes of the block exchanges in each direction as
// they crossed the line (frame delimiters and stuffing included), the
// wire-time lower bound of those bytes (10 bits a byte), the time from the
// first block request to the command after the last block reply, their ratio,
// the payload throughput, and how far single block exchanges ran beyond
// their bytes' wire time. The goal per link is a ratio of at most 1.10.
// Exit status: 1 when a download did not run, did not complete or did not
// give the card's file, 2 when a goal is missed, 0 otherwise.
//   bench_sd_download [bytes, default 262144] [direct|radio|both, default both]
#include "Communications/communicationshandler.h"
#include "Communications/deviceconnection.h"
#include "Communications/instrument.h"
#include "Communications/requestobject.h"
#include "Helper/timercontrolhandler.h"
#include "Instruments/File/Comms/chfiletransfer.h"
#include "Instruments/File/Comms/filehandlers.h"
#include "simeventloop.h"
#include "siminstrument.h"
#include "simmodem.h"
#include "simsdcard.h"
#include "verdict.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QTemporaryDir>
#include <QThread>
#include <QVector>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

constexpr int kBitsPerByte = 10; // 8N1
constexpr double kRatioGoal = 1.10; // measured time over the wire-time lower bound
constexpr int kDefaultSize = 256 * 1024;
const QByteArray kFileName = "BENCH.CSV";
const QByteArray kRadioAddress("\x00\x21\x43\x65", 4);
const QByteArray kBlockCode = "YB";

// Bytes in which no block equals the one before, so no block is asked twice.
QByteArray cardData(int size)
{
    QByteArray data(size, '\0');
    quint32 state = 12345u;
    for (int i = 0; i < size; ++i) {
        state = state * 1664525u + 1013904223u;
        data[i] = char(state >> 24);
    }
    return data;
}

// The line as the device saw it when a frame had arrived.
struct FrameMark
{
    QByteArray code;
    qint64 atNs = 0;
    qint64 received = 0; // bytes from the program so far, this frame's included
    qint64 sent = 0;     // bytes to the program so far
};

class LineRecorder
{
public:
    explicit LineRecorder(tevsim::SimDevice* device) : m_device(device) { m_clock.start(); }

    // Called in the device's thread for every decoded frame.
    void mark(const QByteArray& code)
    {
        const FrameMark mark{code, m_clock.nsecsElapsed(), m_device->bytesReceived(), m_device->bytesSent()};
        QMutexLocker locker(&m_mutex);
        m_marks.append(mark);
    }

    QVector<FrameMark> marks() const
    {
        QMutexLocker locker(&m_mutex);
        return m_marks;
    }

private:
    tevsim::SimDevice* m_device;
    QElapsedTimer m_clock;
    mutable QMutex m_mutex;
    QVector<FrameMark> m_marks;
};

struct BlockFigures
{
    bool valid = false;
    int blocks = 0;
    qint64 toInstrument = 0;
    qint64 fromInstrument = 0;
    double measuredMs = 0;
    QVector<double> beyondWireUs; // per block exchange, sorted
};

double wireMicroseconds(qint64 bytes, qint32 baud)
{
    return double(bytes) * kBitsPerByte * 1e6 / double(baud);
}

// How much longer than its bytes' wire time each block exchange took, from
// one frame's arrival to the next: where the time beyond the bound goes.
QVector<double> timesBeyondWire(const QVector<FrameMark>& marks, int first, int last, qint32 baud)
{
    QVector<double> beyond;
    for (int i = first + 1; i <= last + 1; ++i) {
        const qint64 reply = marks.at(i).sent - marks.at(i - 1).sent;
        const double takenUs = double(marks.at(i).atNs - marks.at(i - 1).atNs) / 1e3;
        // Between two block requests: the first one's crossing (which the
        // simulator waits out), its reply's and the program's turn.
        const qint64 requestBefore = marks.at(i - 1).received - marks.at(i - 2).received;
        beyond << takenUs - wireMicroseconds(requestBefore + reply, baud);
    }
    std::sort(beyond.begin(), beyond.end());
    return beyond;
}

// From the first block request to the frame that follows the last block
// reply: the program sends it as soon as it has dealt with that reply. The
// frame before the first block request and the frame after the last are
// left out of the byte counts.
BlockFigures blockFigures(const QVector<FrameMark>& marks, qint32 baud)
{
    BlockFigures figures;
    int first = -1;
    int last = -1;
    for (int i = 0; i < marks.size(); ++i) {
        if (marks.at(i).code != kBlockCode)
            continue;
        if (first < 0)
            first = i;
        last = i;
        ++figures.blocks;
    }
    if (first < 1 || last + 1 >= marks.size())
        return figures;
    const FrameMark& before = marks.at(first - 1);
    const FrameMark& start = marks.at(first);
    const FrameMark& lastBlock = marks.at(last);
    const FrameMark& after = marks.at(last + 1);
    figures.toInstrument = lastBlock.received - before.received;
    figures.fromInstrument = after.sent - start.sent;
    figures.measuredMs = double(after.atNs - start.atNs) / 1e6;
    figures.valid = true;
    figures.beyondWireUs = timesBeyondWire(marks, first, last, baud);
    return figures;
}

struct Outcome
{
    bool connected = false;
    bool completed = false;
    bool identical = false;
    double requestMs = 0;
};

// One download through a worker on its own thread, as an instrument window
// runs it.
Outcome download(DeviceConnection* connection, const QString& folder, const QByteArray& data)
{
    c_Instrument instrument;
    instrument.connection = connection;
    instrument.folder = QDir(folder);
    TimerControlThread timers;
    QThread thread;
    auto* worker = new CommunicationsHandler(connection->portName, &thread, &instrument, timers.handler());
    Outcome outcome;
    bool handled = false;
    bool finished = false;
    QObject::connect(worker, &CommunicationsHandler::sig_ch_connectionStatus, qApp,
                     [&](bool up) { outcome.connected = outcome.connected || up; }, Qt::QueuedConnection);
    QObject::connect(worker, &CommunicationsHandler::requestHandled, qApp,
                     [&](int, int, bool ok, int, QString) {
                         handled = true;
                         outcome.completed = ok;
                     },
                     Qt::QueuedConnection);
    QObject::connect(worker, &CommunicationsHandler::finished, qApp, [&] { finished = true; }, Qt::QueuedConnection);
    worker->moveToThread(&thread);
    QObject::connect(&thread, &QThread::started, worker, &CommunicationsHandler::runComms);
    thread.start();

    if (tevsim::runEventsUntil([&] { return outcome.connected; }, 20000)) {
        {
            QMutexLocker locker(instrument.dataMutex());
            instrument.fileTransfer.fileName = QString::fromLatin1(kFileName);
            instrument.fileTransfer.toRepository = true;
        }
        QElapsedTimer clock;
        clock.start();
        instrument.addRequest(REQUEST_TYPE_FILE, FILE_REQUEST_DOWNLOAD, 1, false);
        tevsim::runEventsUntil([&] { return handled; }, 30 * 60 * 1000);
        outcome.requestMs = double(clock.nsecsElapsed()) / 1e6;
        QFile file(QDir(folder).filePath(QString::fromLatin1(kFileName)));
        outcome.identical = file.open(QIODevice::ReadOnly) && file.readAll() == data;
    }
    worker->stopComms();
    tevsim::runEventsUntil([&] { return finished; }, 20000);
    thread.quit();
    thread.wait();
    delete worker;
    return outcome;
}

void printFigures(const char* link, qint32 baud, int size, const Outcome& outcome, const BlockFigures& figures,
                  benchsupport::Verdict& verdict)
{
    const double lowerBoundMs =
        double(figures.toInstrument + figures.fromInstrument) * kBitsPerByte * 1000.0 / double(baud);
    std::printf("sd_download %s: %d bytes at %d baud, %d block requests, %s, file %s\n", link, size, baud,
                figures.blocks, outcome.completed ? "completed" : "FAILED",
                outcome.identical ? "identical" : "NOT IDENTICAL");
    std::printf("  bytes to the instrument:   %lld\n", static_cast<long long>(figures.toInstrument));
    std::printf("  bytes from the instrument: %lld\n", static_cast<long long>(figures.fromInstrument));
    std::printf("  wire-time lower bound:     %.1f ms\n", lowerBoundMs);
    std::printf("  measured:                  %.1f ms\n", figures.measuredMs);
    const double ratio = figures.measuredMs / lowerBoundMs;
    std::printf("  measured / lower bound:    %.3f (goal <= %.2f: %s)\n", ratio, kRatioGoal,
                verdict.judge(QByteArray(link) + " download within 1.10 x the wire-time lower bound",
                              ratio <= kRatioGoal));
    std::printf("  payload throughput:        %.0f bytes/s (whole request %.1f ms: %.0f bytes/s)\n",
                double(size) * 1000.0 / figures.measuredMs, outcome.requestMs,
                double(size) * 1000.0 / outcome.requestMs);
    const QVector<double>& beyond = figures.beyondWireUs;
    if (!beyond.isEmpty()) {
        std::printf("  per block beyond the wire: median %.0f us, 90th percentile %.0f us, most %.0f us\n",
                    beyond.at(beyond.size() / 2), beyond.at(beyond.size() * 9 / 10), beyond.last());
    }
}

void runLink(bool radio, int size, benchsupport::Verdict& verdict)
{
    QTemporaryDir root;
    const QString folder = root.filePath("data");
    QDir().mkpath(folder);
    const QByteArray data = cardData(size);
    tevsim::SimSdCard card(root.filePath("card"));
    card.addFile(kFileName, data);

    tevsim::SimInstrument radioInstrument; // behind the modem, never on a line
    std::unique_ptr<tevsim::SimDevice> line;
    DeviceConnection connection;
    connection.deviceClass = DEVICE_CLASS_INSTRUMENT;
    if (radio) {
        radioInstrument.setSdCard(&card);
        auto modem = std::make_unique<tevsim::SimRadioModem>();
        tevsim::SimRadioDevice device;
        device.address = kRadioAddress;
        device.modelCode = "0005";
        device.unitSerial = "RI000001";
        device.radioPeer = &radioInstrument;
        modem->setRadioDevices({device});
        line = std::move(modem);
        connection.connectionKind = CONNECTION_RADIO_MODEM;
        connection.baudRate = tevsim::SimRadioModem::kModemBaud;
        connection.address = kRadioAddress;
    } else {
        auto instrument = std::make_unique<tevsim::SimInstrument>();
        instrument->setSdCard(&card);
        connection.address = instrument->identity().com.address;
        line = std::move(instrument);
        connection.connectionKind = CONNECTION_DIRECT_USB;
        connection.baudRate = tevsim::SimInstrument::kDirectBaud;
    }
    if (!line->start())
        benchsupport::endForDifferentWork("sd_download: no pseudo-terminal");
    connection.portName = line->portPath();
    LineRecorder recorder(line.get());
    QObject::connect(line.get(), &tevsim::SimDevice::frameReceived,
                     [&recorder](const QByteArray& code) { recorder.mark(code); });

    const Outcome outcome = download(&connection, folder, data);
    line->stop();
    const BlockFigures figures = blockFigures(recorder.marks(), connection.baudRate);
    const QByteArray link = radio ? "radio" : "direct";
    if (!verdict.check(outcome.connected && figures.valid, link + ": the download did not run"))
        return;
    verdict.check(outcome.completed, link + ": the download did not complete");
    verdict.check(outcome.identical, link + ": the downloaded file differs from the card's");
    printFigures(link, connection.baudRate, size, outcome, figures, verdict);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int size = argc > 1 ? qMax(1, QByteArray(argv[1]).toInt()) : kDefaultSize;
    const QByteArray links = argc > 2 ? QByteArray(argv[2]) : QByteArray("both");
    registerFileHandlers();
    benchsupport::Verdict verdict;
    if (links == "direct" || links == "both")
        runLink(false, size, verdict);
    if (links == "radio" || links == "both")
        runLink(true, size, verdict);
    return verdict.finish();
}
