// Feeds arbitrary bytes, in arbitrary chunks, through the bus framer, and
// checks that every frame it accepts decodes, converts and re-encodes to the
// same fields. The message route's parser gets the same bytes.
#include "Communications/tevbuspacket.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

class FuzzFramer : public TevBusPacketise
{
public:
    FuzzFramer()
        : TevBusPacketise(nullptr)
    {
    }
    using TevBusPacketise::decode;
};

void require(bool condition)
{
    if (!condition)
        std::abort();
}

void checkRoundTrip(const TevBusPacket& packet)
{
    require(packet.isValid());
    require(packet.code().size() == 2 && packet.destinationAddress().size() == 4);
    require(packet.payload().size() <= TevBus::kMaxPayload);
    const TevBusPacket again(packet.code(), packet.payload(), packet.destinationAddress(), packet.packetType(), 0);
    const TevBusPacket back(again.encode());
    require(back.isValid());
    require(back.payload() == packet.payload() && back.code() == packet.code());
    require(back.packetType() == (packet.packetType() & 0x1F));
    const commsMessage message = packet.toCommsMessage();
    require(message.payload == packet.payload());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte picks the chunk size, so frames split across reads are
    // covered as well as whole buffers.
    const size_t chunk = size_t(data[0] % 32) + 1;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), int(size - 1));

    FuzzFramer framer;
    for (int at = 0; at < bytes.size(); at += int(chunk))
        framer.decode(bytes.mid(at, int(chunk)));
    while (std::unique_ptr<TevBusPacket> packet = framer.takeBusPacket())
        checkRoundTrip(*packet);

    if (const std::optional<commsMessage> message = parseCommsMessage(bytes)) {
        require(message->unstuffedFrame.size() >= TevBus::kHeaderAndSum);
        require(message->unstuffedFrame.size() <= TevBus::kMaxBody);
    }
    const QByteArray unstuffed = unstuffFrameBits(bytes);
    if (!unstuffed.isNull()) {
        // Stuffing adds both flags; unstuffing takes the bits between them.
        const QByteArray stuffed = stuffFrameBits(unstuffed);
        require(unstuffFrameBits(stuffed.mid(1, stuffed.size() - 2)) == unstuffed);
    }
    return 0;
}
