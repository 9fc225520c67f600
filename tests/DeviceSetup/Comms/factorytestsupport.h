#ifndef TEV_TESTS_DEVICESETUP_FACTORYTESTSUPPORT_H
#define TEV_TESTS_DEVICESETUP_FACTORYTESTSUPPORT_H

// The factory mode's instrument record as the device setup window sets it up,
// and the simulated boards of a unit on the bench answering its handler, on
// the fake worker of the handler tests or through the real worker.

#include "../../Communications/simulatedreplies.h"

#include "Communications/instrument.h"
#include "DeviceSetup/Comms/chdeviceconfiguration.h"
#include "DeviceSetup/Comms/deviceconfiguration.h"
#include "DeviceSetup/Comms/factoryreplies.h"
#include "simfactoryboard.h"
#include "testsupport.h"

#include <QMutexLocker>
#include <QPair>
#include <QStringList>
#include <QtTest>

#include <functional>

namespace factorytest {

// The handler's waits without the pause after "XA", for the fake worker.
inline FactoryTiming noPause()
{
    FactoryTiming timing;
    timing.wakePauseMs = 0;
    return timing;
}

// The handler's waits for boards on a line that answer: long, so that a busy
// machine does not lose a reply.
inline FactoryTiming answeredTiming()
{
    FactoryTiming timing;
    timing.replyTimeoutMs = 1000 * testsupport::timeScale();
    timing.retries = 3;
    timing.calibrationStoreTimeoutMs = 1000 * testsupport::timeScale();
    timing.wakePauseMs = 20;
    return timing;
}

// Device type 1 and the board record as the instrument's edited
// configuration, with an application board attached.
struct FactoryRecord
{
    c_Instrument instrument;
    deviceConfiguration* record;

    FactoryRecord() : record(new deviceConfiguration(&instrument))
    {
        instrument.editedConfiguration = record;
        instrument.deviceType = DEVICE_TYPE_FACTORY;
        record->appBoardAttached = true;
    }

    // Changes the record under the data lock, as the window does.
    void edit(const std::function<void(deviceConfiguration&)>& change)
    {
        QMutexLocker locker(instrument.dataMutex());
        change(*record);
    }
};

// Answers a prepared command the way the boards would, from the simulated
// unit without its line: the reply goes back with the board's address and
// packet type. A command of the code silentFor gets no reply; one of the code
// wrongFor gets the reply code "zz".
inline commstest::StepDriver::Responder boardAnswer(tevsim::SimFactoryBoard& board,
                                                     const QByteArray& silentFor = QByteArray(),
                                                     const QByteArray& wrongFor = QByteArray())
{
    return [&board, silentFor, wrongFor](const commstest::Exchange& e) {
        if (e.code == silentFor)
            return commsMessage();
        tevsim::SimFrame frame;
        frame.type = quint8(e.packetType);
        frame.destination = e.address;
        frame.code = e.code;
        frame.payload = e.payload;
        const QList<tevsim::SimFrame> replies = board.answerRelayed(frame);
        if (replies.isEmpty())
            return commsMessage();
        const tevsim::SimFrame& answer = replies.first();
        return commstest::reply(e.code == wrongFor ? QByteArray("zz") : answer.code, answer.payload, answer.type,
                                answer.source);
    };
}

// The factory handler on the fake worker against a simulated unit: every
// progress line it sends, the load's and the requests', in order.
struct HandlerRig : FactoryRecord
{
    tevsim::SimFactoryBoard board;
    chDeviceConfiguration handler;
    QStringList lines;
    QList<int> lineNumbers; // the number argument of each request line
    int passesCompleted = 0;

    explicit HandlerRig(const FactoryTiming& timing = noPause()) : handler(&instrument, timing)
    {
        // The board replies' parsers, which the program enters with the handler.
        registerFactoryReplyParsers();
        QObject::connect(&handler, &InstrumentHandler::sig_LoadConfigurationProgressChanged,
                         [this](const QString& line, double) { lines << line; });
        QObject::connect(&handler, &InstrumentHandler::sig_HandleRequestProgressChanged,
                         [this](int number, const QString& line, double) {
                             lines << line;
                             lineNumbers << number;
                         });
        QObject::connect(&handler, &InstrumentHandler::sig_RunContinuousComplete, [this] { ++passesCompleted; });
    }

    commstest::StepDriver driver(const QByteArray& silentFor = QByteArray(), const QByteArray& wrongFor = QByteArray())
    {
        return commstest::StepDriver(&instrument, boardAnswer(board, silentFor, wrongFor));
    }

    int connect(commstest::StepDriver* used = nullptr)
    {
        commstest::StepDriver own = driver();
        commstest::StepDriver& d = used ? *used : own;
        return d.run(commstest::loadStep(&handler), 2000);
    }

    int livePass(commstest::StepDriver& d) { return d.run(commstest::continuousStep(&handler), 2000); }

    int request(commstest::StepDriver& d, int kind) { return d.run(commstest::requestStep(&handler, kind), 2000); }

    void changeBoard(const std::function<void(tevsim::SimFactoryState&)>& change)
    {
        tevsim::SimFactoryState state = board.state();
        change(state);
        board.setState(state);
    }

    void changeIdentity(const std::function<void(tevsim::SimIdentity&)>& change)
    {
        tevsim::SimIdentity identity = board.identity();
        change(identity);
        board.setIdentity(identity);
    }
};

// The commands a driver sent, as code and packet type ("AB1", "TB2"), with
// the payload after a blank when it has one.
inline QStringList sentWithPayloads(const commstest::StepDriver& driver)
{
    QStringList sent;
    for (const commstest::Exchange& e : driver.sent) {
        QString text = QString::fromLatin1(e.code) + QString::number(e.packetType);
        if (!e.payload.isEmpty())
            text += " " + QString::fromLatin1(e.payload);
        sent << text;
    }
    return sent;
}

// Channel names as the GWN board's commands carry them: "SE00", "DE04".
inline QStringList channelNames(const QString& prefix, int count)
{
    QStringList names;
    for (int i = 0; i < count; ++i)
        names << prefix + QString::number(i).rightJustified(2, '0');
    return names;
}

// Rows of the board's answers to "ob" and the configuration word each gives.
inline void addBoardConfigurationRows()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("word");
    QTest::newRow("1A2F") << QByteArray("1A2F") << 0x1A2F;
    QTest::newRow("zzzz") << QByteArray("zzzz") << 0;
}

// Rows of the board's answers to "ca", the channels whose calibration the
// connection then reads, and the line that ends the reading. A count that
// is not a number costs no round trip at all.
inline void addChannelCountRows()
{
    QTest::addColumn<QByteArray>("count");
    QTest::addColumn<QStringList>("reads");
    QTest::addColumn<QString>("line");
    const QString complete = "COMPLETE: Getting GWN Board Calibration Data";
    QTest::newRow("0005") << QByteArray("0005") << channelNames("DE", 5) << complete;
    QTest::newRow("0010") << QByteArray("0010") << channelNames("SE", 10) << complete;
    QTest::newRow("0011") << QByteArray("0011") << channelNames("SE", 10) << complete;
    QTest::newRow("00AB") << QByteArray("00AB") << QStringList() << "ERROR: Could not get GWN calibration data";
}

} // namespace factorytest

#endif
