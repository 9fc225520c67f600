// Runs simulated devices on pseudo-terminals and prints each port path with
// the kind of device on it, so the program can be tried without hardware:
//   TEV_EXTRA_SERIAL_PORTS=<path>:<path> tevdevice
// Without a count option one instrument is started.
#include "simfactoryboard.h"
#include "simfamilies.h"
#include "siminstrument.h"
#include "simmodem.h"
#include "simsdi12logger.h"
#include "simsdcard.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTextStream>

#include <csignal>
#include <memory>
#include <vector>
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

// The family chosen by name, or the one of the model code.
tevsim::SimFamilyEntry familyFrom(const QCommandLineParser& parser, const QByteArray& modelCode)
{
    return parser.isSet("family") ? tevsim::simFamilyNamed(parser.value("family"))
                                  : tevsim::simFamilyForModel(modelCode);
}

tevsim::SimIdentity identityFrom(const QCommandLineParser& parser)
{
    tevsim::SimIdentity identity;
    const tevsim::SimFamilyEntry family = tevsim::simFamilyNamed(parser.value("family"));
    if (family.create)
        identity.app.modelCode = family.modelCode;
    if (!family.appFirmware.isEmpty())
        identity.app.firmware = family.appFirmware;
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

int count(const QCommandLineParser& parser, const char* option)
{
    return qMax(0, parser.value(option).toInt());
}

// The instruments in radio range answer through their modem; they and their
// cards live as long as the modems.
struct RadioPeers
{
    std::vector<std::unique_ptr<tevsim::SimInstrument>> instruments;
    std::vector<std::unique_ptr<tevsim::SimSdCard>> cards;
    // The family commands of the USB instruments, and the cards they keep
    // their files on.
    std::vector<std::unique_ptr<tevsim::SimFamilyPart>> familyParts;
    std::vector<std::unique_ptr<QTemporaryDir>> cardFolders;
};

// The card of one instrument: its main data file is <serial>.CSV, made up
// (the last two days of half-hourly readings, in the instruments' own
// format) when it is missing. Every instrument's file has a name of its
// own, as the console downloads them all into one folder.
void giveMainFile(tevsim::SimSdCard* card, const tevsim::SimIdentity& identity)
{
    const QByteArray mainFile = identity.unitSerial + ".CSV";
    card->setMainFileName(mainFile);
    if (!card->hasFile(mainFile))
        card->addFile(mainFile,
                      tevsim::sampleMainDataFile(identity.unitSerial, identity.name, QDateTime::currentDateTime()));
}

// The card of an instrument: under --cards the folder <cards>/<serial>,
// otherwise a temporary folder.
tevsim::SimSdCard* cardOf(const tevsim::SimIdentity& identity, const QCommandLineParser& parser, RadioPeers& peers)
{
    QString folder;
    if (parser.isSet("cards")) {
        folder = QDir(parser.value("cards")).filePath(QString::fromLatin1(identity.unitSerial));
    } else {
        peers.cardFolders.push_back(std::make_unique<QTemporaryDir>());
        folder = peers.cardFolders.back()->path();
    }
    peers.cards.push_back(std::make_unique<tevsim::SimSdCard>(folder));
    giveMainFile(peers.cards.back().get(), identity);
    return peers.cards.back().get();
}

// An instrument of a family answers its commands, keeping its files on the
// card it is given.
void giveFamily(tevsim::SimInstrument& instrument, const tevsim::SimFamilyEntry& family,
                const QCommandLineParser& parser, tevsim::SimSdCard* card, RadioPeers& peers)
{
    if (!family.create)
        return;
    tevsim::SimFamilyOptions options;
    options.card = card;
    options.live = parser.isSet("live");
    options.lively = true;
    peers.familyParts.push_back(family.create(options));
    instrument.setFamilyPart(peers.familyParts.back().get());
}

// A radio instrument answers over the radio as an instrument of its own
// family, with an SD card when a cards folder is given.
tevsim::SimDevice* radioPeer(const tevsim::SimRadioDevice& device, const QCommandLineParser& parser,
                             RadioPeers& peers)
{
    tevsim::SimIdentity identity;
    identity.unitSerial = device.unitSerial;
    identity.name = device.name;
    identity.app.modelCode = device.modelCode;
    auto instrument = std::make_unique<tevsim::SimInstrument>(identity);
    tevsim::SimSdCard* card = parser.isSet("cards") ? cardOf(identity, parser, peers) : nullptr;
    if (card)
        instrument->setSdCard(card);
    giveFamily(*instrument, familyFrom(parser, device.modelCode), parser, card, peers);
    peers.instruments.push_back(std::move(instrument));
    return peers.instruments.back().get();
}

// The radio instruments' model: --model, else the family's, else a
// psychrometer's.
QByteArray radioModel(const QCommandLineParser& parser)
{
    if (parser.isSet("model"))
        return parser.value("model").toLatin1().left(4);
    const tevsim::SimFamilyEntry family = tevsim::simFamilyNamed(parser.value("family"));
    return family.create ? family.modelCode : QByteArray("0005");
}

// The devices in radio range of the modem or hub with the given number:
// instruments first, then hubs, each with an address of its own.
QList<tevsim::SimRadioDevice> radioNetwork(const QCommandLineParser& parser, int owner, RadioPeers& peers)
{
    QList<tevsim::SimRadioDevice> devices;
    const QByteArray model = radioModel(parser);
    for (int i = 0; i < count(parser, "radio-instruments"); ++i) {
        tevsim::SimRadioDevice device;
        device.address = QByteArray("\xA0", 1) + char(owner) + char(0) + char(i);
        device.modelCode = model;
        device.name = QByteArray("Radio instrument ") + QByteArray::number(i + 1);
        device.unitSerial = QByteArray("RI") + QByteArray::number(owner * 1000 + i + 1).rightJustified(6, '0');
        device.radioPeer = radioPeer(device, parser, peers);
        devices.append(device);
    }
    for (int i = 0; i < count(parser, "radio-hubs"); ++i) {
        tevsim::SimRadioDevice device;
        device.address = QByteArray("\xB0", 1) + char(owner) + char(0) + char(i);
        device.modelCode = "D005";
        device.name = QByteArray("Radio hub ") + QByteArray::number(i + 1);
        device.unitSerial = QByteArray("\x00\x01", 2) + char(owner) + char(i + 1);
        device.hubId = quint8(i + 1);
        devices.append(device);
    }
    return devices;
}

// A USB instrument of a family keeps its files on a card of its own.
void giveUsbFamily(tevsim::SimInstrument& instrument, const tevsim::SimFamilyEntry& family,
                   const QCommandLineParser& parser, RadioPeers& peers)
{
    if (!family.create)
        return;
    tevsim::SimSdCard* card = cardOf(instrument.identity(), parser, peers);
    instrument.setSdCard(card);
    giveFamily(instrument, family, parser, card, peers);
}

struct Started
{
    std::unique_ptr<tevsim::SimDevice> device;
    QString kind;
};

// The boards of a unit on the factory bench: a communication board and,
// unless told otherwise, a GWN logger board.
std::unique_ptr<tevsim::SimFactoryBoard> factoryBoard(const QCommandLineParser& parser)
{
    tevsim::SimIdentity identity = tevsim::SimFactoryBoard::defaultIdentity();
    if (parser.isSet("com-firmware"))
        identity.com.firmware = parser.value("com-firmware").toLatin1();
    if (parser.isSet("serial"))
        identity.unitSerial = identity.adText = parser.value("serial").toLatin1();
    auto board = std::make_unique<tevsim::SimFactoryBoard>(identity);
    tevsim::SimFactoryState state;
    state.appFitted = !parser.isSet("no-app-board");
    board->setState(state);
    return board;
}

bool hubFamily(const QCommandLineParser& parser)
{
    return parser.value("family").compare("HUB", Qt::CaseInsensitive) == 0;
}

// A hub on its USB line with its own message set, network map, push
// answers and SDI-12 module.
// A hub's identity: the simulator's own, with the firmware of --hub-firmware.
tevsim::SimModemIdentity hubIdentity(const QCommandLineParser& parser)
{
    tevsim::SimModemIdentity identity = tevsim::SimHub::hubIdentity();
    if (parser.isSet("hub-firmware"))
        identity.firmware = parser.value("hub-firmware").toLatin1();
    return identity;
}

std::unique_ptr<tevsim::SimHub> usbHub(const QCommandLineParser& parser)
{
    tevsim::SimModemIdentity identity = hubIdentity(parser);
    if (parser.isSet("model"))
        identity.modelCode = parser.value("model").toLatin1();
    const int nodes = parser.value("hub-nodes").toInt();
    const int links = parser.value("hub-links").toInt();
    auto hub = std::make_unique<tevsim::SimHub>(identity, tevsim::SimHubRecord::sampleNetwork(nodes, links));
    if (parser.isSet("live"))
        hub->sdi12Module().update([](tevsim::SimSdi12LoggerRecord& module) { module.lively = true; });
    return hub;
}

std::vector<Started> makeDevices(const QCommandLineParser& parser, RadioPeers& peers)
{
    std::vector<Started> devices;
    const bool anyCount = parser.isSet("instruments") || parser.isSet("modems") || parser.isSet("hubs")
                          || parser.isSet("factory-boards");
    if (!anyCount && hubFamily(parser)) {
        devices.push_back({usbHub(parser), "hub"});
        return devices;
    }
    const int instruments = anyCount ? count(parser, "instruments") : 1;
    for (int i = 0; i < instruments; ++i) {
        const tevsim::SimIdentity identity = identityFrom(parser);
        auto instrument = std::make_unique<tevsim::SimInstrument>(identity, parser.value("baud").toInt());
        giveUsbFamily(*instrument, familyFrom(parser, identity.app.modelCode), parser, peers);
        devices.push_back({std::move(instrument), "instrument"});
    }
    for (int i = 0; i < count(parser, "factory-boards"); ++i)
        devices.push_back({factoryBoard(parser), "factory board"});
    int owner = 0;
    for (int i = 0; i < count(parser, "modems"); ++i) {
        auto modem = std::make_unique<tevsim::SimRadioModem>();
        modem->setRadioDevices(radioNetwork(parser, owner++, peers));
        devices.push_back({std::move(modem), "modem"});
    }
    for (int i = 0; i < count(parser, "hubs"); ++i) {
        auto hub = std::make_unique<tevsim::SimHub>(hubIdentity(parser));
        hub->setRadioDevices(radioNetwork(parser, owner++, peers));
        devices.push_back({std::move(hub), "hub"});
    }
    return devices;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription("Simulated TEV instruments, radio modems and hubs on pseudo-terminals.");
    parser.addHelpOption();
    parser.addOptions({
        {"instruments", "Number of instruments on direct USB lines (57600 baud).", "count"},
        {"modems", "Number of radio modems (115200 baud).", "count"},
        {"hubs", "Number of hubs on USB lines (115200 baud).", "count"},
        {"factory-boards", "Number of units on the factory bench (57600 baud): a communication board with a GWN "
                           "logger board, for the factory device setup.",
         "count"},
        {"no-app-board", "The factory units have no application board."},
        {"radio-instruments", "Instruments in radio range of each modem and hub.", "count", "0"},
        {"radio-hubs", "Hubs in radio range of each modem and hub.", "count", "0"},
        {"model", "Model code of the instruments' application processor (0005 psychrometer, 0002 sap flow ...).",
         "code"},
        {"family", "Instrument family of the USB and radio instruments (TZP, KLV, GWN, ZOLT, MRX, SDI12, YRL), with its "
                   "model code and commands; without it the model code decides. HUB alone: one hub on a USB line "
                   "with its settings, paged network map, push answers and SDI-12 module.",
         "name"},
        {"hub-firmware", "Firmware text of the hubs on USB lines, R1-2-5 without it (R2-1-1 and later also answer "
                         "the extra information request; the program refuses to open a hub older than R1-2-5, "
                         "such as R1-2-1).",
         "text"},
        {"hub-nodes", "Nodes in the network map of the HUB family's hub.", "count", "5"},
        {"hub-links", "Radio links of each node of the HUB family's hub.", "count", "3"},
        {"live", "Instruments of a family that can measure live start in live mode (a KLV starts a measurement)."},
        {"serial", "Unit serial number of the USB instruments and factory units.", "text"},
        {"name", "Name of the USB instruments.", "text"},
        {"com-firmware", "Firmware text of the communication processor of the USB instruments and factory units.",
         "text"},
        {"cards", "Folder of the instruments' SD cards: one sub-folder per unit serial number, whose main "
                  "data file <serial>.CSV is made up when it is missing.",
         "folder"},
        {"baud", "Line speed of the USB instruments.", "rate", QString::number(tevsim::SimInstrument::kDirectBaud)},
        {"no-pacing", "Send replies at once instead of at the line speed."},
        {"quiet", "Do not print the received commands."},
    });
    parser.process(app);

    RadioPeers peers;
    std::vector<Started> devices = makeDevices(parser, peers);
    QTextStream out(stdout);
    for (Started& started : devices) {
        tevsim::SimDevice* device = started.device.get();
        device->setPacing(!parser.isSet("no-pacing"));
        if (!device->start()) {
            QTextStream(stderr) << "No pseudo-terminal available\n";
            return 1;
        }
        const QString path = device->portPath();
        if (!parser.isSet("quiet")) {
            QObject::connect(device, &tevsim::SimDevice::frameReceived, &app, [&out, path](const QByteArray& code) {
                out << path << " received " << code.toHex(' ') << " (" << QString::fromLatin1(code).simplified()
                    << ")\n";
                out.flush();
            });
        }
        out << path << "\t" << started.kind << "\n";
    }
    out.flush();
    quitOnTermination(app);
    const int result = app.exec();
    for (Started& started : devices)
        started.device->stop();
    return result;
}
