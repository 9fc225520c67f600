// Writes seeds for the reply dispatcher's fuzz target (fuzz/dispatcher):
// for every reply code a family of the program parses, the longest reply
// each simulated device gives to any request (a code two families share
// gets a seed from each), in the target's input layout
// (an even selector byte, the two code bytes, packet type 2, flag 0, a
// source address of four zero bytes, then the payload). Each simulated
// family, the common command set, the radio modem and the hub with its
// SDI-12 module and the factory board are asked every two-character command
// and every binary one (first byte F0 to FF) with a few short payloads that
// name a first or second channel, block, object, node or link. Codes that no simulated reply carries
// are listed at the end.
//   dispatcher-seeds FOLDER
#include "Communications/processcommsmessage.h"
#include "Communications/tevcommon.h"
#include "instrumentfamilies.h"
#include "simfactoryboard.h"
#include "simfamilies.h"
#include "siminstrument.h"
#include "simmodem.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QSet>

#include <cstdio>
#include <memory>

namespace {

constexpr int kDeviceTypes = 14;

QByteArray code(int first, int second)
{
    return QByteArray(1, char(first)) + char(second);
}

QList<QByteArray> requestCodes()
{
    QList<QByteArray> codes;
    const QByteArray seconds = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (char first = 'A'; first <= 'Z'; ++first) {
        for (char second : seconds) {
            // "XZ" powers the simulated instrument down.
            if (first != 'X' || second != 'Z')
                codes << code(first, second);
        }
    }
    for (int first = 0xF0; first <= 0xFF; ++first) {
        for (int second = 0; second < 256; ++second)
            codes << code(first, second);
    }
    return codes;
}

QList<QByteArray> requestPayloads()
{
    return {QByteArray(),
            QByteArray(1, '\0'),
            QByteArray(1, '\1'),
            QByteArray::fromHex("0000"),
            QByteArray::fromHex("0001"),
            QByteArray::fromHex("0100"),
            QByteArray::fromHex("0032"),
            QByteArray::fromHex("003200"),
            QByteArray::fromHex("00000000"),
            // The hub's own node, and its first link (to the second node),
            // first and second in a request.
            QByteArray::fromHex("0B0A0B0E"),
            QByteArray::fromHex("10000001"),
            QByteArray::fromHex("000000000B0A0B0E"),
            QByteArray::fromHex("0000000010000001"),
            // The first page of the hub's links.
            QByteArray::fromHex("010000000000000000000000000B0A0B0E")};
}

// The longest reply payload seen for each reply code.
using Longest = QMap<QByteArray, QByteArray>;

void keepLongest(const QList<tevsim::SimFrame>& replies, Longest* longest)
{
    for (const tevsim::SimFrame& reply : replies) {
        if (reply.payload.size() > longest->value(reply.code).size() || !longest->contains(reply.code))
            longest->insert(reply.code, reply.payload);
    }
}

// Asks every request of every payload, addressed to each destination (a
// device in a modem's range answers only what is addressed to it).
void ask(tevsim::SimDevice& device, Longest* longest, const QList<QByteArray>& destinations = {QByteArray(4, '\0')})
{
    static const QList<QByteArray> codes = requestCodes();
    static const QList<QByteArray> payloads = requestPayloads();
    for (const QByteArray& code : codes) {
        for (const QByteArray& payload : payloads) {
            for (const QByteArray& destination : destinations) {
                // Packet type 1 asks the communication processor, 2 the
                // application processor.
                for (quint8 type : {quint8(1), quint8(2)}) {
                    tevsim::SimFrame request = tevsim::SimFrame::reply(code, payload);
                    request.type = type;
                    request.source = QByteArray(4, '\xFA');
                    request.destination = destination;
                    keepLongest(device.answerRelayed(request), longest);
                }
            }
        }
        device.clearReceived();
    }
}

// Every code a parser of the program takes, for any device type.
QList<QByteArray> parsedCodes()
{
    QList<QByteArray> codes;
    for (const CommonReplyParser& entry : mTevCommon_ReplyParsers())
        codes << code(entry.code0, entry.code1);
    for (int code0 = 0; code0 < 256; ++code0) {
        for (int code1 = 0; code1 < 256; ++code1) {
            for (int type = 0; type < kDeviceTypes && !codes.contains(code(code0, code1)); ++type) {
                if (hasReplyParser(quint8(code0), quint8(code1), type))
                    codes << code(code0, code1);
            }
        }
    }
    return codes;
}

QByteArray seed(const QByteArray& code, const QByteArray& payload)
{
    return QByteArray(1, '\0') + code + char(2) + char(0) + QByteArray(4, '\0') + payload;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "Usage: dispatcher-seeds FOLDER\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    registerInstrumentFamilies();
    // The longest replies by the simulated device that gave them.
    QMap<QString, Longest> longest;
    for (const tevsim::SimFamilyEntry& family : tevsim::simFamilies()) {
        tevsim::SimIdentity identity;
        identity.app.modelCode = family.modelCode;
        if (!family.appFirmware.isEmpty())
            identity.app.firmware = family.appFirmware;
        tevsim::SimInstrument instrument(identity);
        const std::unique_ptr<tevsim::SimFamilyPart> part = family.create(tevsim::SimFamilyOptions());
        instrument.setFamilyPart(part.get());
        ask(instrument, &longest[family.name.toLower()]);
    }
    tevsim::SimRadioModem modem;
    const QByteArray inRange = QByteArray::fromHex("A0000001");
    modem.setRadioDevices({tevsim::radioDevice(inRange, "0005", "Psychrometer", "TZP00042")});
    ask(modem, &longest["modem"], {QByteArray(4, '\0'), inRange});
    tevsim::SimHub hub;
    ask(hub, &longest["hub"]);
    tevsim::SimFactoryBoard board;
    ask(board, &longest["factory"]);

    int written = 0;
    QList<QByteArray> unseen;
    QSet<QByteArray> seeds;
    for (const QByteArray& code : parsedCodes()) {
        bool seen = false;
        for (auto device = longest.cbegin(); device != longest.cend(); ++device) {
            if (!device->contains(code))
                continue;
            seen = true;
            const QByteArray payload = device->value(code);
            if (seeds.contains(seed(code, payload)))
                continue;
            seeds.insert(seed(code, payload));
            const QString name = QString("reply-%1-%2-%3").arg(device.key(), QString::fromLatin1(code.toHex())).arg(payload.size());
            QFile file(folder.filePath(name));
            if (!file.open(QIODevice::WriteOnly) || file.write(seed(code, payload)) < 0) {
                std::fprintf(stderr, "%s could not be written\n", qPrintable(file.fileName()));
                return 1;
            }
            ++written;
        }
        if (!seen)
            unseen << code;
    }
    std::printf("%d seeds written to %s\n", written, qPrintable(folder.path()));
    for (const QByteArray& code : unseen)
        std::printf("no simulated reply carries %s\n", code.toHex(' ').constData());
    return 0;
}
