#ifndef TEV_TESTS_WINDOWRIG_H
#define TEV_TESTS_WINDOWRIG_H

// An instrument window connected to a simulated instrument on a
// pseudo-terminal, through the real serial transport, the way the device
// chooser opens one. The rig deletes the window when it reports that it has
// closed, as the chooser does.

#include "instrumentwindow.h"
#include "scriptedprompt.h"
#include "siminstrument.h"
#include "testsupport.h"

#include "Communications/deviceconnection.h"
#include "Communications/instrument.h"
#include "Instruments/File/Comms/filehandlers.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QtTest>

#include <functional>
#include <memory>

namespace windowtest {

inline int scaled(int ms)
{
    return ms * testsupport::timeScale();
}

// Waits short enough for a fast suite.
inline InstrumentWindowTiming fastTiming()
{
    InstrumentWindowTiming timing;
    timing.timerTickMs = 20;
    timing.comms.defaultTimeoutMs = scaled(150);
    timing.comms.defaultRetries = 3;
    timing.comms.portOpenLimitMs = scaled(3000);
    timing.workerStopLimitMs = scaled(5000);
    timing.threadWaitMs = scaled(5000);
    return timing;
}

class WindowRig
{
public:
    std::unique_ptr<tevsim::SimInstrument> simulator;
    tevsim::SimInstrument& sim;
    ScriptedPrompt prompt;
    DeviceConnection connection;
    QPointer<instrumentWindow> window;
    int closedReports = 0;
    QObject chooser; // receives the window's report, as the device chooser does
    // Deletes the reported window later, as the device chooser does, instead
    // of at once.
    bool deleteLater = false;

    explicit WindowRig(std::unique_ptr<tevsim::SimInstrument> device = std::make_unique<tevsim::SimInstrument>())
        : simulator(std::move(device)), sim(*simulator)
    {
        registerFileHandlers();
        sim.start();
        connection.connectionKind = CONNECTION_DIRECT_USB;
        connection.deviceClass = DEVICE_CLASS_INSTRUMENT;
        connection.baudRate = tevsim::SimInstrument::kDirectBaud;
        connection.portName = sim.portPath();
        connection.address = sim.identity().com.address;
        connection.modelCode = QString::fromLatin1(sim.identity().app.modelCode);
    }

    ~WindowRig()
    {
        delete window.data();
        sim.stop();
    }

    instrumentWindow* open(const InstrumentWindowTiming& timing = fastTiming())
    {
        window = new instrumentWindow(nullptr, &connection, testsupport::testHome() + "/repository", nullptr, timing);
        QObject::connect(window.data(), &instrumentWindow::sig_dialogClosed, &chooser,
                         [this](QMainWindow* sender, DeviceConnection*) {
                             ++closedReports;
                             if (deleteLater)
                                 sender->deleteLater();
                             else
                                 delete sender;
                         });
        return window;
    }

    bool waitMainScreen(int timeoutMs = 8000)
    {
        return QTest::qWaitFor([this] { return window && page() == 1; }, scaled(timeoutMs));
    }

    bool waitClosed(int timeoutMs = 10000)
    {
        return QTest::qWaitFor([this] { return window.isNull(); }, scaled(timeoutMs));
    }

    // Closes the window and opens another on the same device, as the user
    // would connect again.
    bool reopen()
    {
        window->close();
        if (!waitClosed())
            return false;
        open();
        return true;
    }

    // The main screen, with that many rows in the named table.
    bool waitTableRows(const char* table, int rows, int timeoutMs = 8000)
    {
        return waitMainScreen() && QTest::qWaitFor([&] {
                   auto* widget = child<QTableWidget>(table);
                   return widget && widget->rowCount() == rows;
               }, scaled(timeoutMs));
    }

    // True once the window's edited configuration record (a Record) has
    // compared the device with the cached configuration after the load;
    // the spy goes on counting the comparisons.
    template <class Record>
    bool waitCacheCompared(std::unique_ptr<QSignalSpy>* compared, int timeoutMs = 10000)
    {
        compared->reset();
        return QTest::qWaitFor([&] {
                   auto* edited = window ? window->instrument()->template editedConfigurationAs<Record>() : nullptr;
                   if (edited && !*compared)
                       compared->reset(new QSignalSpy(edited, &Record::configurationMatchComplete));
                   return *compared && !(*compared)->isEmpty();
               }, scaled(timeoutMs));
    }

    // The device falls silent at the first frame of the code (one that only
    // a write sends), so the write waits there, still open, until the test
    // lets the device answer again (answerAgain) and the worker's next
    // attempt goes through.
    void missFirst(const QByteArray& code)
    {
        sim.onFrame(code, [&device = sim] { device.setSilent(true); });
    }

    std::function<void()> answerAgain()
    {
        return [&device = sim] { device.setSilent(false); };
    }

    template <typename T>
    T* child(const char* name) const
    {
        return window ? window->findChild<T*>(name) : nullptr;
    }

    int page() const { return child<QStackedWidget>("stackedWidget")->currentIndex(); }
    // The name the window gives the instrument: its label may show it cut
    // short, its tool tip shows it whole.
    QString instrumentLabel() const
    {
        return testsupport::shownToolTip(child<QLabel>("labelConnectedInstrumentName")->toolTip()).text;
    }

    // The first message with the title; an empty one when there is none.
    ScriptedPrompt::Message firstTitled(const QString& title) const
    {
        for (const ScriptedPrompt::Message& message : prompt.messages) {
            if (message.title == title)
                return message;
        }
        return {};
    }

    int messagesTitled(const QString& title) const
    {
        int count = 0;
        for (const ScriptedPrompt::Message& message : prompt.messages)
            count += message.title == title ? 1 : 0;
        return count;
    }
};

} // namespace windowtest

#endif
