#ifndef TEV_DISCOVERY_SERIALPORTFRAMER_H
#define TEV_DISCOVERY_SERIALPORTFRAMER_H

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>

// Cuts the bytes of a serial line into the stuffed bodies between two flags.
// A frame must close within its window after its opening flag; one that
// does not is abandoned, and the byte that found it late is taken as the
// first byte after the abandoned frame.
class SerialPortFramer
{
public:
    static constexpr int kDefaultWindowMs = 1000;
    // Fewer bytes between two flags cannot be a frame.
    static constexpr int kShortestBody = 16;

    explicit SerialPortFramer(int windowMs = kDefaultWindowMs);

    struct Result
    {
        QList<QByteArray> bodies; // flags not included
        bool windowExpired = false;
    };
    Result feed(const QByteArray& bytes);

    // Leaves the frame being collected, as when a new command is sent.
    void abandonFrame();

    void setWindowMs(int windowMs) { m_windowMs = windowMs; }

private:
    void openFrame();
    void takeFlag(Result& result);

    int m_windowMs;
    bool m_inFrame = false;
    QByteArray m_body;
    QElapsedTimer m_opened;
};

#endif
