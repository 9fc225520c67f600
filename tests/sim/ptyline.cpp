/*
 * Opens a raw pseudo-terminal pair at a chosen baud rate and later reads back the speed set on the
 * slave end, translating between numeric rates and termios constants through one table. open
 * closes any pair held before it, so it may be called again. close resets both descriptors to -1,
 * which isOpen and lineBaud test for.
 */
#include "ptyline.h"

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace tevsim {

namespace {

struct SpeedEntry
{
    qint32 baud;
    speed_t speed;
};

// Only these six rates are known. Any other rate opens at B57600, and an unknown speed reads back
// as 0.
const SpeedEntry kSpeeds[] = {{9600, B9600},     {19200, B19200},   {38400, B38400},
                              {57600, B57600},   {115200, B115200}, {230400, B230400}};

speed_t speedFor(qint32 baud)
{
    for (const SpeedEntry& entry : kSpeeds) {
        if (entry.baud == baud)
            return entry.speed;
    }
    return B57600;
}

} // namespace

PtyLine::~PtyLine()
{
    close();
}

bool PtyLine::open(qint32 baud)
{
    close();
    char name[256] = {};
    termios settings {};
    cfmakeraw(&settings);
    cfsetspeed(&settings, speedFor(baud));
    if (::openpty(&m_master, &m_slave, name, &settings, nullptr) != 0) {
        // Both descriptors are reset on failure, so close and isOpen treat the line as having no
        // pair.
        m_master = m_slave = -1;
        return false;
    }
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    ::fcntl(m_master, F_SETFD, FD_CLOEXEC);
    ::fcntl(m_slave, F_SETFD, FD_CLOEXEC);
    m_slavePath = QString::fromLocal8Bit(name);
    return true;
}

void PtyLine::close()
{
    if (m_master >= 0)
        ::close(m_master);
    if (m_slave >= 0)
        ::close(m_slave);
    m_master = m_slave = -1;
}

qint32 PtyLine::lineBaud() const
{
    // Reads the slave descriptor held here, which shares its terminal settings with the program's
    // own end, so the speed the program last set shows up. Returns 0 for no slave, a failed
    // tcgetattr, or a speed outside the table.
    termios settings {};
    if (m_slave < 0 || ::tcgetattr(m_slave, &settings) != 0)
        return 0;
    const speed_t speed = cfgetospeed(&settings);
    for (const SpeedEntry& entry : kSpeeds) {
        if (entry.speed == speed)
            return entry.baud;
    }
    return 0;
}

} // namespace tevsim
