// Feeds bytes, in arbitrary chunks, through the bus framer, and checks it
// against the simulated devices' codec (tests/sim), which was written apart
// from the program's:
// - every frame the framer accepts from arbitrary bytes is one that the
//   simulator's decoder reads to the same fields, and the program encodes
//   those fields to the bytes the simulator's encoder gives;
// - a stream of frames that the simulator's encoder builds from the input
//   (some with a wrong sum, with noise between them) gives back exactly the
//   frames with a right sum, field for field.
// The message route's parser and the bit stuffing get the same bytes.
#include "Communications/tevbuspacket.h"
#include "simframe.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

using tevsim::SimFrame;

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

bool sameFields(const TevBusPacket& packet, const SimFrame& frame)
{
    return packet.packetType() == frame.type && packet.flag() == frame.flag
           && packet.destinationAddress() == frame.destination && packet.sourceAddress() == frame.source
           && packet.code() == frame.code && packet.lengthByte() == frame.lengthByte
           && packet.payload() == frame.payload;
}

std::vector<std::unique_ptr<TevBusPacket>> framesOf(const QByteArray& bytes, size_t chunk)
{
    FuzzFramer framer;
    for (int at = 0; at < bytes.size(); at += int(chunk))
        framer.decode(bytes.mid(at, int(chunk)));
    std::vector<std::unique_ptr<TevBusPacket>> packets;
    while (std::unique_ptr<TevBusPacket> packet = framer.takeBusPacket())
        packets.push_back(std::move(packet));
    return packets;
}

// An accepted frame read by the simulator, and the program's encoding of its
// fields beside the simulator's.
void checkAccepted(const TevBusPacket& packet)
{
    require(packet.isValid());
    require(packet.code().size() == 2 && packet.destinationAddress().size() == 4);
    require(packet.payload().size() <= TevBus::kMaxPayload);
    const QByteArray raw = packet.rawFrame();
    require(raw.size() >= 2 && quint8(raw.front()) == TevBus::kFlag && quint8(raw.back()) == TevBus::kFlag);
    const std::optional<SimFrame> read = tevsim::simcodec::decode(raw.mid(1, raw.size() - 2));
    require(read && sameFields(packet, *read));

    const TevBusPacket again(packet.code(), packet.payload(), packet.destinationAddress(), packet.packetType(), 0);
    SimFrame expected = SimFrame::reply(packet.code(), packet.payload());
    expected.type = packet.packetType() & 0x1F;
    expected.destination = packet.destinationAddress();
    expected.source = QByteArray(4, char(0xFA));
    require(again.encode() == tevsim::simcodec::encode(expected));
    require(packet.toCommsMessage().payload == packet.payload());
}

// Reads fields from the input, one byte after another; zeros past its end.
class FieldReader
{
public:
    FieldReader(const uint8_t* data, size_t size)
        : m_data(data)
        , m_size(size)
    {
    }
    bool atEnd() const { return m_at >= m_size; }
    quint8 byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    QByteArray bytes(int count)
    {
        QByteArray out;
        for (int i = 0; i < count; ++i)
            out.append(char(byte()));
        return out;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

struct Built
{
    QByteArray stream;
    std::vector<SimFrame> good;
};

// Frames built by the simulator from the input: the header fields, then a
// payload of up to the longest a frame holds. One in eight gets a wrong sum
// (and must be dropped); noise without flag bytes may follow a frame.
Built buildStream(FieldReader& in)
{
    Built built;
    while (!in.atEnd() && built.good.size() < 16) {
        SimFrame frame;
        frame.type = in.byte() & 0x1F;
        frame.flag = in.byte();
        frame.destination = in.bytes(4);
        frame.source = in.bytes(4);
        frame.code = in.bytes(2);
        frame.lengthByte = in.byte();
        const quint8 shape = in.byte();
        frame.payload = in.bytes(in.byte() % (TevBus::kMaxPayload + 1));
        const bool damaged = (shape & 7) == 7;
        built.stream += tevsim::simcodec::encode(frame, damaged ? 1 + (shape >> 3) : 0);
        if (!damaged)
            built.good.push_back(frame);
        for (int noise = (shape >> 3) & 3; noise > 0; --noise) {
            const char byte = char(in.byte());
            built.stream += quint8(byte) == TevBus::kFlag ? char(0) : byte;
        }
    }
    return built;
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

    for (const std::unique_ptr<TevBusPacket>& packet : framesOf(bytes, chunk))
        checkAccepted(*packet);

    FieldReader fields(data + 1, size - 1);
    const Built built = buildStream(fields);
    const std::vector<std::unique_ptr<TevBusPacket>> packets = framesOf(built.stream, chunk);
    require(packets.size() == built.good.size());
    for (size_t i = 0; i < packets.size(); ++i)
        require(sameFields(*packets[i], built.good[i]));

    if (const std::optional<commsMessage> message = parseCommsMessage(bytes)) {
        require(message->unstuffedFrame.size() >= TevBus::kHeaderAndSum);
        require(message->unstuffedFrame.size() <= TevBus::kMaxBody);
        const std::optional<SimFrame> read = tevsim::simcodec::decode(bytes);
        require(read && read->payload == message->payload && read->code == message->code);
    }
    const QByteArray unstuffed = unstuffFrameBits(bytes);
    if (!unstuffed.isNull()) {
        // Stuffing adds both flags; unstuffing takes the bits between them.
        const QByteArray stuffed = stuffFrameBits(unstuffed);
        require(stuffed == tevsim::simcodec::frameBits(unstuffed));
        require(unstuffFrameBits(stuffed.mid(1, stuffed.size() - 2)) == unstuffed);
    }
    return 0;
}
