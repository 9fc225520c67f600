#ifndef TEV_INSTRUMENTS_RFTEST_RFSIGNALTESTING_H
#define TEV_INSTRUMENTS_RFTEST_RFSIGNALTESTING_H

#include "Instruments/RfTest/Comms/chrfsignaltesting.h"

#include <QMainWindow>

class DeviceConnection;
class QCloseEvent;
class QThread;
class SerialPortHandler;
class c_Instrument;

namespace Ui {
class rfSignalTesting;
}

// The radio signal test window for one instrument reached through the radio
// modem on its connection's port. It runs the test on a worker thread beside
// a serial-port worker on a third thread, shows "Please wait" until the radio
// link is up and then the signal strength at both ends, their difference and
// the packet counts after every reading.
//
// Closing the window during the test stops the worker first; the window
// closes when the worker has finished and both threads have ended. A test
// that ends by itself (no reply, modem gone, link never up, port not opened)
// says why and closes the window. sig_dialogClosed() is the last thing the
// window does: the receiver may delete it there.
class rfSignalTesting : public QMainWindow
{
    Q_OBJECT
public:
    // How long the window waits for each of its threads to end.
    static constexpr int THREAD_STOP_MS = 5000;

    // The connection (not owned) must outlive the window.
    rfSignalTesting(QWidget* parent, DeviceConnection* connection, const RfTestTimings& timings = RfTestTimings());
    ~rfSignalTesting() override;

signals:
    void sig_dialogClosed(QMainWindow* sender, DeviceConnection* connection);

public slots:
    void commsThreadFinished();
    void closeEvent(QCloseEvent* event) override;
    void connectionStatusChanged(bool connected);
    void newInformationAvailable();

private:
    void prepareInstrument();
    void fillLabels();
    void startTest(const RfTestTimings& timings);
    void shutDownThreads();
    void releaseThreadsWhenFinished();
    void updateMessageCounter();
    QString endMessage(RfTestEnd_t reason) const;

    Ui::rfSignalTesting* ui;
    DeviceConnection* m_connection;
    c_Instrument* m_instrument;
    chRfSignalTesting* m_worker = nullptr;
    QThread* m_thread = nullptr;
    SerialPortHandler* m_portHandler = nullptr;
    QThread* m_portThread = nullptr;
    int m_messagesSentBefore = 0;
    bool m_closeReported = false;
};

#endif
