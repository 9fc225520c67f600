#ifndef TEV_DDCOMMS_SERIALPORTINTERFACE_H
#define TEV_DDCOMMS_SERIALPORTINTERFACE_H

#include "ddabstractinterface.h"

#include <QMutex>
#include <QSerialPort>
#include <QString>

class QAbstractEventDispatcher;

struct SerialPortSettings
{
    qint32 baudRate = 57600;
    QSerialPort::DataBits dataBits = QSerialPort::Data8;
    QSerialPort::Parity parity = QSerialPort::NoParity;
    QSerialPort::StopBits stopBits = QSerialPort::OneStop;
    QSerialPort::FlowControl flowControl = QSerialPort::NoFlowControl;
};

// The byte pipe of a serial port. QSerialPort is not thread-safe, so the port
// is created, used and closed by the loop's own thread only. The loop sleeps
// in that thread's event dispatcher, where the port's notifications arrive;
// a write or a stop from another thread wakes the dispatcher. While the
// reader awaits the rest of a packet, the loop first sleeps for as long as
// the line needs to carry it, instead of waking for every byte; a write or a
// stop cuts that sleep short too. A writer in another thread whose bytes
// have nothing waiting before them writes them to the port's descriptor
// itself, so the loop is not woken just to pass them on; the port's own
// buffer is used only for what the line cannot take at once.
class SerialPortInterface : public DDAbstractInterface
{
    Q_OBJECT
public:
    // A receive time-out below 100 ms makes a pass without received bytes end
    // the connection; longer ones let the line stay silent.
    SerialPortInterface(const QString& portName, const SerialPortSettings& settings, int rxTimeoutMs,
                        QObject* parent = nullptr);
    ~SerialPortInterface() override;

    // Longest sleep of the loop between two passes.
    static constexpr int kPassMs = 300;
    // How long the last handed-over bytes may take to leave when the loop ends.
    static constexpr int kDrainMs = 1000;

protected:
    int open() override;
    void run() override;
    void wakeLoop() override;
    int writeAtOnce(const QByteArray& bytes) override;

private slots:
    void handlePortError(QSerialPort::SerialPortError error);

private:
    bool sendPending();
    // Writes what the line takes now, without blocking, in whichever thread
    // asks; under m_lineMutex. 0 when it takes nothing, also on a failure,
    // which the port then meets and reports when it writes the bytes.
    int writeToLine(const QByteArray& bytes);
    void notePortBuffer();
    bool receiveAvailable();
    void waitForRestOfPacket();
    void setDispatcher(QAbstractEventDispatcher* dispatcher);
    void closePort();

    QString m_portName;
    SerialPortSettings m_settings;
    int m_rxTimeoutTicks;

    QSerialPort* m_port = nullptr;
    bool m_portLost = false;
    bool m_writeFailed = false;

    // Guards the descriptor writers in other threads use (-1 while the port
    // is not open) and whether the port still holds bytes of its own, which
    // those writers must not overtake.
    QMutex m_lineMutex;
    int m_lineDescriptor = -1;
    bool m_portHoldsBytes = false;

    QMutex m_dispatcherMutex;
    QAbstractEventDispatcher* m_dispatcher = nullptr;
};

#endif
