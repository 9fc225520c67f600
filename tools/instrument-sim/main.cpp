// Runs a simulated instrument on a pseudo-terminal and prints the port path,
// so the program can be tried without hardware:
//   TEV_EXTRA_SERIAL_PORTS=<path> tevdevice
#include "siminstrument.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTextStream>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};

// Only write() is safe in a signal handler; the event loop does the rest.
void forwardSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[0], &byte, 1);
}

void quitOnTermination(QCoreApplication& app)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    std::signal(SIGINT, forwardSignal);
    std::signal(SIGTERM, forwardSignal);
}

tevsim::SimIdentity identityFrom(const QCommandLineParser& parser)
{
    tevsim::SimIdentity identity;
    if (parser.isSet("model"))
        identity.app.modelCode = parser.value("model").toLatin1().left(4);
    if (parser.isSet("serial"))
        identity.unitSerial = parser.value("serial").toLatin1();
    if (parser.isSet("name"))
        identity.name = parser.value("name").toLatin1();
    if (parser.isSet("com-firmware"))
        identity.com.firmware = parser.value("com-firmware").toLatin1();
    return identity;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription("Simulated TEV instrument on a pseudo-terminal.");
    parser.addHelpOption();
    parser.addOptions({
        {"model", "Model code of the application processor (0005 psychrometer, 0002 sap flow ...).", "code"},
        {"serial", "Unit serial number.", "text"},
        {"name", "Instrument name.", "text"},
        {"com-firmware", "Firmware text of the communication processor.", "text"},
        {"baud", "Line speed.", "rate", QString::number(tevsim::SimInstrument::kDirectBaud)},
        {"no-pacing", "Send replies at once instead of at the line speed."},
        {"quiet", "Do not print the received commands."},
    });
    parser.process(app);

    tevsim::SimInstrument instrument(identityFrom(parser), parser.value("baud").toInt());
    instrument.setPacing(!parser.isSet("no-pacing"));
    QTextStream out(stdout);
    if (!instrument.start()) {
        QTextStream(stderr) << "No pseudo-terminal available\n";
        return 1;
    }
    if (!parser.isSet("quiet")) {
        QObject::connect(&instrument, &tevsim::SimDevice::frameReceived, &app, [&out](const QByteArray& code) {
            out << "received " << code.toHex(' ') << " (" << QString::fromLatin1(code).simplified() << ")\n";
            out.flush();
        });
    }
    out << instrument.portPath() << "\n";
    out.flush();
    quitOnTermination(app);
    const int result = app.exec();
    instrument.stop();
    return result;
}
