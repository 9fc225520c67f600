/*
 * Qt Test cases for shared helpers: a wake event for timed waits, a handler that counts registered
 * integer counters down once per tick, a capped message log with optional time stamps, and global
 * constants for styles, texts, colours and data folders. Each slot builds its own objects, so no
 * state passes between cases. The timer cases call runTimer by hand to tick at exact counts,
 * except threadWiringCountsDown, which lets the timer thread tick. Log reads that may overlap
 * writers go through lock and unlock. dataFolders calls initialiseDataFolders before it reads the
 * folder globals.
 */
#include "Helper/applicationmessagehandler.h"
#include "Helper/globals.h"
#include "Helper/timercontrolhandler.h"
#include "Helper/wakeevent.h"
#include "testsupport.h"

#include <QColor>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QThread>
#include <QtTest>

#include <atomic>

// QtTest runs each private slot as a separate test case, in the order it is declared.
class tst_CoreServices : public QObject
{
    Q_OBJECT

private slots:
    void wakeEndsWaitEarly();
    void waitTimesOut();
    void wakeBeforeWaitIsLost();
    void waitWithoutDeadlineEndsOnceReady();

    void doubleRegistrationCountsOnce();
    void unregisterRemovesOnlyThatCounter();
    void expiredCounterStaysAtZero();
    void negativeCounterNeverExpires();
    void unregisteredCounterDoesNotCount();
    void threadWiringCountsDown();

    void capDropsExactlyOneOldest();
    void loweringMaximumDoesNotShorten();
    void zeroMaximumIsUnbounded();
    void timeStampPrefix();
    void clearAndRemove();
    void concurrentWritersKeepTheCap();
    void logClassKeepsNothing();

    void frameStyleSheets();
    void pageTexts();
    void statusColoursAreColourNames();
    void dataColours();
    void dataFolders();
};

// ---------------------------------------------------------------------------
// WakeEvent

void tst_CoreServices::wakeEndsWaitEarly()
{
    WakeEvent event;
    // The waker sleeps 50 ms before it wakes, so the main thread is normally inside wait by the
    // time wakeAll fires.
    QThread* waker = QThread::create([&event] {
        QThread::msleep(50);
        event.wakeAll();
    });
    QElapsedTimer elapsed;
    elapsed.start();
    waker->start();
    bool woken = false;
    // A wake can come before the wait starts; keep waiting in short rounds
    // as every real caller does.
    for (int i = 0; i < 20 && !woken; ++i)
        woken = event.wait(250);
    // The thread is joined before it is deleted, because deleting a QThread that is still running
    // is not allowed.
    waker->wait();
    delete waker;
    QVERIFY(woken);
    // Twenty rounds of 250 ms could take about 5 s, so staying under 4000 ms shows that a wake
    // ended the loop, not the rounds running out.
    QVERIFY(elapsed.elapsed() < 4000);
}

void tst_CoreServices::waitTimesOut()
{
    WakeEvent event;
    QElapsedTimer elapsed;
    elapsed.start();
    // wait returns false once the 30 ms pass with no wake; the elapsed check allows 5 ms of timer
    // slack below the requested time.
    QVERIFY(!event.wait(30));
    QVERIFY(elapsed.elapsed() >= 25);
}

void tst_CoreServices::wakeBeforeWaitIsLost()
{
    WakeEvent event;
    // A wakeAll with nobody waiting is not remembered: the wait that follows still runs its full
    // 40 ms and returns false.
    event.wakeAll();
    QElapsedTimer elapsed;
    elapsed.start();
    QVERIFY(!event.wait(40));
    QVERIFY(elapsed.elapsed() >= 35);
}

// Wakes that leave the condition false keep the waiter asleep; the one that
// makes it true ends the wait, however long it has no deadline for.
void tst_CoreServices::waitWithoutDeadlineEndsOnceReady()
{
    WakeEvent event;
    std::atomic<int> rounds{0};
    // Rounds 1 and 2 wake the waiter while the predicate is still false, and only the third store
    // makes it true; rounds is atomic because the predicate reads it on the waiting thread while
    // this thread writes it.
    QThread* waker = QThread::create([&] {
        for (int round = 1; round <= 3; ++round) {
            QThread::msleep(10);
            rounds = round;
            event.wakeAll();
        }
    });
    waker->start();
    // With a Forever deadline, waitUntil can only return by seeing the predicate true after a
    // wake, so a true result shows the third wake was acted on.
    const bool ready = event.waitUntil(QDeadlineTimer(QDeadlineTimer::Forever), [&] { return rounds == 3; });
    waker->wait();
    delete waker;
    QVERIFY(ready);
    QCOMPARE(rounds.load(), 3);
}

// ---------------------------------------------------------------------------
// TimerControlHandler

void tst_CoreServices::doubleRegistrationCountsOnce()
{
    TimerControlHandler handler;
    int counter = 0;
    handler.registerTimer(&counter);
    // The same address registered twice keeps a single entry: after setTimer to 5, one tick gives
    // 4, not 3.
    handler.registerTimer(&counter);
    handler.setTimer(&counter, 5);
    handler.runTimer();
    QCOMPARE(counter, 4);
    // One entry only: a single unregister stops the counting.
    handler.unregisterTimer(&counter);
    handler.runTimer();
    QCOMPARE(counter, 4);
}

void tst_CoreServices::unregisterRemovesOnlyThatCounter()
{
    TimerControlHandler handler;
    int first = 3, second = 3, stranger = 3;
    handler.registerTimer(&first);
    handler.registerTimer(&second);
    // Unregistering an address that was never registered changes nothing: both registered counters
    // still tick from 3 to 2, and stranger stays 3.
    handler.unregisterTimer(&stranger);
    handler.runTimer();
    QCOMPARE(first, 2);
    QCOMPARE(second, 2);
    // After this only second keeps ticking, going from 2 to 1 while first stays at 2.
    handler.unregisterTimer(&first);
    handler.runTimer();
    QCOMPARE(first, 2);
    QCOMPARE(second, 1);
    QCOMPARE(stranger, 3);
}

void tst_CoreServices::expiredCounterStaysAtZero()
{
    TimerControlHandler handler;
    int counter = 0;
    handler.registerTimer(&counter);
    handler.setTimer(&counter, 2);
    // From 2, the first tick gives 1 and is not expired, the second gives 0 and is expired; more
    // ticks leave it at 0 instead of going negative.
    handler.runTimer();
    QVERIFY(!handler.isTimerExpired(&counter));
    handler.runTimer();
    QVERIFY(handler.isTimerExpired(&counter));
    handler.runTimer();
    handler.runTimer();
    QCOMPARE(counter, 0);
    QVERIFY(handler.isTimerExpired(&counter));
    // Setting a positive value again clears the expired state.
    handler.setTimer(&counter, 1);
    QVERIFY(!handler.isTimerExpired(&counter));
}

void tst_CoreServices::negativeCounterNeverExpires()
{
    TimerControlHandler handler;
    int counter = 0;
    handler.registerTimer(&counter);
    // From -1, three ticks give -2, -3 and -4: a negative counter keeps falling and never reports
    // expired, so of the values tried only 0 counts as expired.
    handler.setTimer(&counter, -1);
    for (int i = 0; i < 3; ++i) {
        handler.runTimer();
        QVERIFY(!handler.isTimerExpired(&counter));
    }
    QCOMPARE(counter, -4);
}

void tst_CoreServices::unregisteredCounterDoesNotCount()
{
    TimerControlHandler handler;
    int counter = 0;
    // setTimer works on a counter that is not registered, but runTimer leaves it at 1;
    // isTimerExpired reads the value itself and turns true once it is set to 0.
    handler.setTimer(&counter, 1);
    handler.runTimer();
    QCOMPARE(counter, 1);
    QVERIFY(!handler.isTimerExpired(&counter));
    handler.setTimer(&counter, 0);
    QVERIFY(handler.isTimerExpired(&counter));
}

void tst_CoreServices::threadWiringCountsDown()
{
    // A short tick stands in for the one-second one.
    TimerControlThread wiring(nullptr, 10);
    // The handler lives on the thread that the wiring object starts, not on the test thread, and
    // its ticks fire without the test calling runTimer.
    TimerControlHandler* handler = wiring.handler();
    QVERIFY(handler->thread() != QThread::currentThread());
    int counter = 0;
    handler->registerTimer(&counter);
    handler->setTimer(&counter, 3);
    // QTRY polls while processing events for up to 5 s; three 10 ms ticks should expire the
    // counter well within that.
    QTRY_VERIFY_WITH_TIMEOUT(handler->isTimerExpired(&counter), 5000);
    handler->unregisterTimer(&counter);

    // A negative counter keeps counting down on the timer thread and never
    // expires. The probe proves that at least five ticks have passed; the
    // counter is read only after it is unregistered, when no tick touches it.
    int negative = 0, probe = 0;
    handler->registerTimer(&negative);
    handler->registerTimer(&probe);
    handler->setTimer(&negative, -2);
    handler->setTimer(&probe, 5);
    QTRY_VERIFY_WITH_TIMEOUT(handler->isTimerExpired(&probe), 5000);
    QVERIFY(!handler->isTimerExpired(&negative));
    handler->unregisterTimer(&negative);
    handler->unregisterTimer(&probe);
    // Starting from -2, at least five ticks bring it to -7 or lower.
    QVERIFY(negative <= -7);
}

// ---------------------------------------------------------------------------
// ApplicationMessageHandler and LogClass

void tst_CoreServices::capDropsExactlyOneOldest()
{
    // The second constructor argument turns the time-stamp prefix off, as timeStampPrefix shows.
    ApplicationMessageHandler log(nullptr, false, 0);
    log.setMaxMessages(1000);
    for (int i = 1; i <= 1000; ++i)
        log.addMessage(QString::number(i), i % 3);
    QCOMPARE(log.messageCount(), 1000);
    QCOMPARE(log.firstMessage()->text, QString("1"));
    // At the cap, each add drops the single oldest entry: 1 goes, 2 becomes first, and index 999
    // holds the new message.
    log.addMessage("1001", 7);
    QCOMPARE(log.messageCount(), 1000);
    QCOMPARE(log.firstMessage()->text, QString("2"));
    QCOMPARE(log.messageAt(999)->text, QString("1001"));
    QCOMPARE(log.messageAt(999)->type, 7);
}

void tst_CoreServices::loweringMaximumDoesNotShorten()
{
    ApplicationMessageHandler log(nullptr, false, 0);
    for (int i = 1; i <= 20; ++i)
        log.addMessage(QString::number(i));
    // Lowering the cap below the current count removes nothing; each later add drops one oldest
    // entry, so the count stays 20 while 1 and 2 go.
    log.setMaxMessages(5);
    QCOMPARE(log.messageCount(), 20);
    log.addMessage("21");
    log.addMessage("22");
    QCOMPARE(log.messageCount(), 20);
    QCOMPARE(log.firstMessage()->text, QString("3"));
}

void tst_CoreServices::zeroMaximumIsUnbounded()
{
    ApplicationMessageHandler log(nullptr, false, 0);
    // With no maximum set, all 2500 messages are kept.
    for (int i = 0; i < 2500; ++i)
        log.addMessage("m");
    QCOMPARE(log.messageCount(), 2500);
}

void tst_CoreServices::timeStampPrefix()
{
    ApplicationMessageHandler stamped(nullptr, true, 0);
    ApplicationMessageHandler plain(nullptr, false, 0);
    // The window is widened by a second on each side, because the stamp has whole-second
    // resolution.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    stamped.addMessage("Port opened");
    plain.addMessage("Port opened");
    const QDateTime after = QDateTime::currentDateTime().addSecs(1);

    QCOMPARE(plain.firstMessage()->text, QString("Port opened"));
    const QString text = stamped.firstMessage()->text;
    QVERIFY(text.endsWith(": Port opened"));
    const QString prefix = text.left(text.size() - QString(": Port opened").size());
    // The framework's default text form: "Wed May 20 03:40:13 1998".
    QVERIFY2(QRegularExpression("^\\w{3} \\w{3} {1,2}\\d{1,2} \\d\\d:\\d\\d:\\d\\d \\d{4}$").match(prefix).hasMatch(),
             qPrintable(prefix));
    // fromString with no format parses the same default text form that the prefix is written in.
    const QDateTime stamp = QDateTime::fromString(prefix);
    QVERIFY(stamp.isValid());
    // The stamp carries no milliseconds, so the lower bound is cut back to its whole second before
    // comparing.
    QVERIFY(stamp >= before.addMSecs(-before.time().msec()) && stamp <= after);
}

void tst_CoreServices::clearAndRemove()
{
    ApplicationMessageHandler log(nullptr, false, 0);
    log.clearMessages();
    QCOMPARE(log.messageCount(), 0);
    log.addMessage("a");
    log.addMessage("b");
    log.addMessage("c");

    // Draining as a reader does: under the log's lock, oldest first.
    QString drained;
    // Holding the lock keeps the count, the first entry and the removal consistent with each other
    // if a writer adds meanwhile.
    log.lock();
    while (log.messageCount() > 0) {
        drained += log.firstMessage()->text + "\r\n";
        log.removeFirstMessage();
    }
    log.unlock();
    QCOMPARE(drained, QString("a\r\nb\r\nc\r\n"));

    log.addMessage("d");
    // clearMessages empties a log that has entries as well as one that is already empty.
    log.clearMessages();
    QCOMPARE(log.messageCount(), 0);
}

void tst_CoreServices::concurrentWritersKeepTheCap()
{
    // Four writers add 600 lines each, 2400 in all, against a cap of 1000, so they hit the cap at
    // the same time.
    ApplicationMessageHandler log(nullptr, true, 0);
    log.setMaxMessages(1000);
    QList<QThread*> writers;
    for (int w = 0; w < 4; ++w) {
        writers << QThread::create([&log, w] {
            for (int i = 0; i < 600; ++i)
                log.addMessage(QString("writer %1 line %2").arg(w).arg(i), w);
        });
        writers.last()->start();
    }
    int observed = 0;
    // While any writer runs, the main thread samples under the lock: the count must never pass
    // 1000, and the newest entry must be readable and not empty.
    while (std::any_of(writers.cbegin(), writers.cend(), [](QThread* t) { return t->isRunning(); })) {
        log.lock();
        observed = qMax(observed, log.messageCount());
        if (log.messageCount() > 0)
            QVERIFY(!log.messageAt(log.messageCount() - 1)->text.isEmpty());
        log.unlock();
    }
    for (QThread* writer : qAsConst(writers)) {
        writer->wait();
        delete writer;
    }
    // Once all writers have finished, 2400 adds against the cap leave exactly 1000 entries.
    QCOMPARE(log.messageCount(), 1000);
    QVERIFY(observed <= 1000);
}

void tst_CoreServices::logClassKeepsNothing()
{
    LogClass log("debug");
    // invokeMethod returns true only if writeToLog can be called with a QString; the checks that
    // follow show the call left no child objects or dynamic properties on the log.
    QVERIFY(QMetaObject::invokeMethod(&log, "writeToLog", Q_ARG(QString, "username: x")));
    QCOMPARE(log.children().size(), 0);
    QCOMPARE(log.dynamicPropertyNames().size(), 0);
}

// ---------------------------------------------------------------------------
// Global constants

void tst_CoreServices::frameStyleSheets()
{
    // The exact sizes pin each whole style sheet, so a change anywhere in either string shows up
    // here, even outside the fragments checked below.
    QCOMPARE(FRAME_STYLE_SELECTED.size(), 252);
    QCOMPARE(FRAME_STYLE_UNSELECTED.size(), 255);
    QVERIFY(FRAME_STYLE_SELECTED.contains("QSpinBox {    padding: 3px; font-size:  11pt; border-width: 1;}"));
    QVERIFY(FRAME_STYLE_UNSELECTED.contains("font-weight: normal ; background-color"));
    QVERIFY(FRAME_STYLE_SELECTED.contains("stop:0 rgba(200, 237, 255, 255), stop:1 rgba(220, 237, 255, 255)"));
    QVERIFY(FRAME_STYLE_UNSELECTED.contains("stop:0 rgba(220, 220, 220, 255), stop:1 rgba(240, 240, 240, 255)"));
}

void tst_CoreServices::pageTexts()
{
    QCOMPARE(INSTRUMENT_INFO_HTML.size(), 386);
    // The five arguments fill the placeholders in order: the heading, the APP and COM serials,
    // then the APP and COM firmware.
    const QString filled = INSTRUMENT_INFO_HTML.arg("Heading", "A1", "C2", "AF3", "CF4");
    QVERIFY(filled.contains("<body bgcolor='#ffffe0'> <p style='text-align: center;'> Heading</p>"));
    QVERIFY(filled.contains("<td> APP Serial</td> <td> A1</td>"));
    QVERIFY(filled.contains("<td> COM Serial</td> <td> C2</td>"));
    QVERIFY(filled.contains("<td> APP FW</td> <td> AF3</td>"));
    QVERIFY(filled.contains("<td> COM FW</td> <td> CF4</td>"));
    // Four table rows, one for each value after the heading.
    QCOMPARE(filled.count("<tr>"), 4);

    QCOMPARE(CONFIG_ERROR_PREAMBLE.size(), 107);
    QVERIFY(CONFIG_ERROR_PREAMBLE.startsWith("Error(s) were detected in the configuration. Please check your "
                                             "values and try again.\r\n"));
    QVERIFY(CONFIG_ERROR_PREAMBLE.endsWith("Detected Errors: \r\n\r\n"));
    // Three line breaks: one after the first sentence and two at the end.
    QCOMPARE(CONFIG_ERROR_PREAMBLE.count("\r\n"), 3);

    QCOMPARE(FONT_FIT_SAMPLE_TEXT, QString(25, 'X'));
    QCOMPARE(MANUAL_MODE_WARNING,
             QString("Unit is in manual mode. If unit is left in manual mode, it will not be taking any "
                     "measurements."));
    QCOMPARE(ORGANISATION_SHORT_NAME, QString("TEV"));
}

void tst_CoreServices::statusColoursAreColourNames()
{
    const QStringList colours{STATUS_COLOUR_STOPPED,  STATUS_COLOUR_INITIALISING, STATUS_COLOUR_PULSING,
                              STATUS_COLOUR_RUNNING,  STATUS_COLOUR_LOW_POWER_MODE, STATUS_COLOUR_MANUAL_MODE,
                              STATUS_COLOUR_LOW_POWER, STATUS_COLOUR_MEASURING, STATUS_COLOUR_SUSPENDED,
                              STATUS_COLOUR_PAUSED};
    const QStringList expected{"antiquewhite", "#6ECFF6", "#F6989D", "#C4DF9B", "gainsboro",
                               "antiquewhite", "gainsboro", "#C4DF9B", "beige",   "#edc38b"};
    QCOMPARE(colours, expected);
    // isValidColor accepts both the named colours and the #RRGGBB forms listed above.
    for (const QString& colour : colours)
        QVERIFY2(QColor::isValidColor(colour), qPrintable(colour));
}

void tst_CoreServices::dataColours()
{
    QCOMPARE(DATA_COLOUR_ONLINE, QColor(107, 218, 255, 255));
    QCOMPARE(DATA_COLOUR_LOCAL, QColor(111, 219, 99, 255));
    QCOMPARE(DATA_COLOUR_MANUAL, QColor(195, 144, 83, 255));
    QCOMPARE(DATA_COLOUR_NO_DATA, QColor(80, 80, 80, 255));
}

void tst_CoreServices::dataFolders()
{
    // This must run before the folder globals below are read.
    initialiseDataFolders();
    const QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    QVERIFY(gDataFolder.endsWith("/TEV/"));
    // XDG_DATA_HOME is compared only when it is set; otherwise only the folder suffix is checked.
    if (!dataHome.isEmpty())
        QCOMPARE(gDataFolder, dataHome + "/TEV/");
    QCOMPARE(gRepositoryFolder, gDataFolder + "Data Files/");
    QVERIFY(gRepositoryFolder.endsWith("TEV/Data Files/"));

    const QString combined = dataSubFolder("Combined Data");
    QCOMPARE(combined, gDataFolder + "Combined Data/");
    // The folder exists on disk once dataSubFolder returns.
    QVERIFY(QFileInfo(combined).isDir());
}

// Runs the tests without a GUI application object; the moc include supplies the meta-object code
// for the Q_OBJECT class in this file.
QTEST_GUILESS_MAIN(tst_CoreServices)
#include "tst_coreservices.moc"
