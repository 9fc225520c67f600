#include "serialportframer.h"

#include "Communications/tevbuspacket.h"

SerialPortFramer::SerialPortFramer(int windowMs)
    : m_windowMs(windowMs)
{
}

SerialPortFramer::Result SerialPortFramer::feed(const QByteArray& bytes)
{
    Result result;
    for (const char byte : bytes) {
        if (m_inFrame && m_opened.hasExpired(m_windowMs)) {
            abandonFrame();
            result.windowExpired = true;
        }
        if (quint8(byte) == TevBus::kFlag) {
            takeFlag(result);
        } else if (m_inFrame) {
            // No frame is longer; a line that never sends the closing flag
            // must not grow the buffer without end.
            if (m_body.size() >= TevBus::kMaxStuffedBody)
                abandonFrame();
            else
                m_body.append(byte);
        }
    }
    return result;
}

void SerialPortFramer::takeFlag(Result& result)
{
    if (!m_inFrame) {
        openFrame();
        return;
    }
    if (m_body.size() < kShortestBody) {
        // Too short for a frame: most likely the closing flag of a frame
        // whose start was lost, so this flag opens the next one. Taking it
        // as a closing flag would lose every following frame.
        openFrame();
        return;
    }
    // A closing flag does not open the next frame, which brings its own.
    result.bodies.append(m_body);
    abandonFrame();
}

void SerialPortFramer::openFrame()
{
    m_inFrame = true;
    m_body.clear();
    m_opened.start();
}

void SerialPortFramer::abandonFrame()
{
    m_inFrame = false;
    m_body.clear();
}
