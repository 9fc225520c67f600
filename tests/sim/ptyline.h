#ifndef TEV_TESTS_SIM_PTYLINE_H
#define TEV_TESTS_SIM_PTYLINE_H

#include <QString>

namespace tevsim {

// A pseudo-terminal pair standing in for a USB serial line. The device end
// is the master; the program opens the slave by its path like any serial
// port. The line keeps a slave descriptor of its own, so the line stays up
// while the program closes and reopens its end, and so the speed the
// program has set can be read back.
class PtyLine
{
public:
    PtyLine() = default;
    ~PtyLine();
    PtyLine(const PtyLine&) = delete;
    PtyLine& operator=(const PtyLine&) = delete;

    // Opens the pair in raw mode at the given speed; false when no pty is
    // to be had.
    bool open(qint32 baud);
    void close();
    bool isOpen() const { return m_master >= 0; }

    int masterDescriptor() const { return m_master; }
    QString slavePath() const { return m_slavePath; }
    // The speed the program's end is set to; 0 when unknown.
    qint32 lineBaud() const;

private:
    int m_master = -1;
    int m_slave = -1;
    QString m_slavePath;
};

} // namespace tevsim

#endif
