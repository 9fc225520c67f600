// Decodes 10 MB of the largest TCP/IP frames handed over in chunks of
// different sizes and prints the time and rate of each.
#include "DDComms/tcpippacket.h"
#include "Helper/utility.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

namespace {

// Opens the decoder's decode to the bench; the base is built with a null argument.
class Decoder : public TcpIpPacketise
{
public:
    Decoder()
        : TcpIpPacketise(nullptr)
    {
    }
    using TcpIpPacketise::decode;
};

QByteArray largestFrame()
{
    // Start marker, payload length kMaxPayload as a short, two zero shorts, kMaxPayload bytes of
    // 'b', then end marker.
    QByteArray frame = TcpIpFrame::startMarker() + GetByteArrayFromShort(TcpIpFrame::kMaxPayload)
        + GetByteArrayFromShort(0) + GetByteArrayFromShort(0) + QByteArray(TcpIpFrame::kMaxPayload, 'b')
        + TcpIpFrame::endMarker();
    // The byteSum of every byte before it, markers included, is appended as a 32-bit int.
    return frame + GetByteArrayFromInt(qint32(TcpIpFrame::byteSum(frame, frame.size())));
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    const int frames = 1000;
    const QByteArray one = largestFrame();
    QByteArray stream;
    stream.reserve(one.size() * frames);
    for (int i = 0; i < frames; ++i)
        stream += one;

    // From one byte per call up to the whole 1000-frame stream in one call.
    for (const int chunk : {1, 64, 4096, int(stream.size())}) {
        // A fresh decoder per chunk size, so no frames carry over between rows.
        Decoder decoder;
        QElapsedTimer timer;
        timer.start();
        for (int at = 0; at < stream.size(); at += chunk)
            decoder.decode(stream.mid(at, chunk));
        // At least 1 ms, so the rate never divides by zero.
        const qint64 ms = qMax<qint64>(1, timer.elapsed());
        int decoded = 0;
        // Frames are counted after the timer is read, so draining them is not timed.
        while (decoder.takePacket(0))
            ++decoded;
        std::printf("%9d-byte chunks: %d frames, %lld ms, %.1f MB/s\n", chunk, decoded, ms,
                    stream.size() / 1e6 / (ms / 1e3));
    }
    return 0;
}
