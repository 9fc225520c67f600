// Feeds arbitrary bytes, in arbitrary chunks, through the TCP/IP frame
// decoder. However the stream is split, the decoder must queue the same
// frames as when it gets the stream whole, keep within the frame and queue
// limits, and every frame it queues must re-encode to itself.
#include "DDComms/tcpippacket.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

class FuzzDecoder : public TcpIpPacketise
{
public:
    FuzzDecoder()
        : TcpIpPacketise(nullptr)
    {
    }
    using TcpIpPacketise::decode;
};

struct Frame
{
    int id;
    quint16 secondField;
    QByteArray payload;
    QByteArray encoded;
};

void require(bool condition)
{
    if (!condition)
        std::abort();
}

std::vector<Frame> drain(FuzzDecoder& decoder)
{
    require(decoder.queueCount() <= DDAbstractPacketise::kMaxQueues);
    std::vector<Frame> frames;
    for (int id = 0; id < decoder.queueCount(); ++id) {
        while (std::unique_ptr<DDAbstractPacket> taken = decoder.takePacket(id)) {
            const auto* packet = static_cast<const TcpIpPacket*>(taken.get());
            require(packet->isValid() && packet->id() == id);
            require(packet->payload().size() <= TcpIpFrame::kMaxPayload);
            const QByteArray encoded = packet->encode();
            require(encoded.size() == packet->payload().size() + TcpIpFrame::kOverhead);
            const TcpIpPacket again(encoded);
            require(again.isValid() && again.id() == packet->id() && again.payload() == packet->payload());
            frames.push_back({id, packet->secondField(), packet->payload(), encoded});
        }
    }
    return frames;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte picks the chunk size: 1 to 255 bytes, or 0 for 4 KB.
    const int chunk = data[0] == 0 ? 4096 : data[0];
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), int(size - 1));

    FuzzDecoder split;
    for (int at = 0; at < bytes.size(); at += chunk)
        split.decode(bytes.mid(at, chunk));
    FuzzDecoder whole;
    whole.decode(bytes);

    const std::vector<Frame> splitFrames = drain(split);
    const std::vector<Frame> wholeFrames = drain(whole);
    require(splitFrames.size() == wholeFrames.size());
    for (size_t i = 0; i < splitFrames.size(); ++i) {
        require(splitFrames[i].id == wholeFrames[i].id);
        require(splitFrames[i].secondField == wholeFrames[i].secondField);
        require(splitFrames[i].encoded == wholeFrames[i].encoded);
        require(bytes.contains(splitFrames[i].encoded));
    }
    return 0;
}
