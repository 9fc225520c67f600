// The instrument window against a simulated instrument on a pseudo-terminal:
// connecting, the status bar, the common actions, and closing in its stages.
#include "windowrig.h"

#include "Communications/requestobject.h"
#include "Widgets/customstatusbarcontrol.h"

#include <QAction>
#include <QDialog>
#include <QLayout>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QThread>

using windowtest::WindowRig;
using windowtest::fastTiming;
using windowtest::scaled;

Q_DECLARE_METATYPE(QMessageBox::StandardButton)
Q_DECLARE_METATYPE(QList<QMessageBox::StandardButton>)

namespace {
const QString REGIONAL = QStringLiteral("Regional Settings");
const QString POWER_DOWN = QStringLiteral("Power Down");
const QString DISCONNECTED = QStringLiteral("Device Disconnected");

StatusBarItem* item(instrumentWindow* window, const QString& name)
{
    for (StatusBarItem* entry : window->statusBarControl()->items()) {
        if (entry->name == name)
            return entry;
    }
    return nullptr;
}

QString shownText(instrumentWindow* window, const QString& name)
{
    StatusBarItem* entry = item(window, name);
    return entry && entry->added ? entry->textLabel->text() : QString();
}

// Faults tied to the worker's live pass: they begin as the pass's first
// command (the common "AS") reaches the instrument, which then answers
// neither it nor anything after it, or finds its line gone.
void silenceFromTheNextPass(tevsim::SimDevice& sim)
{
    sim.onFrame("AS", [&sim] { sim.setSilent(true); });
}

void closeTheLineAtTheNextPass(tevsim::SimDevice& sim)
{
    sim.onFrame("AS", [&sim] { sim.closeLine(); });
}

// Fills the name dialog and presses its Update button.
std::function<int(QDialog*)> renameTo(const QString& name, const QString& comment)
{
    return [name, comment](QDialog* dialog) {
        dialog->findChild<QLineEdit*>("txtInstrumentName")->setText(name);
        dialog->findChild<QLineEdit*>("txtInstrumentComment")->setText(comment);
        dialog->findChild<QPushButton*>("pushButton")->click();
        return dialog->result();
    };
}
} // namespace

class tst_InstrumentWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void connectsAndFillsTheStatusBar();
    void nameShowsWholeOrCutWithAnEllipsis_data();
    void nameShowsWholeOrCutWithAnEllipsis();
    void radioConnectionShowsTheSignal();
    void renamesThroughTheDialog();
    void setsTheClockThroughTheDialog();
    void fileRequestsEndOnTheFilePageSignal();
    void regionalSettingsMismatch_data();
    void regionalSettingsMismatch();
    void powerDownRules_data();
    void powerDownRules();
    void firstCloseOnlyAsksThePages();
    void closesRightAfterOpening();
    void closesWhileLoading();
    void cancelEndsAConnectionThatDoesNotComeUp();
    void closesWhileTheInstrumentIsSilent();
    void vanishedInstrumentIsReportedOnce();
    void workerOverdueIsLetGo();
    void windowDeletedWithARunningWorker();
    void windowDeletedDuringTheDisconnectionQuestion();
    void windowDeletedDuringTheRegionalSettingsQuestion();
};

void tst_InstrumentWindow::initTestCase()
{
    QLocale::setDefault(QLocale::c());
}

void tst_InstrumentWindow::connectsAndFillsTheStatusBar()
{
    WindowRig rig;
    instrumentWindow* window = rig.open();
    QCOMPARE(rig.page(), 0);
    QVERIFY(rig.waitMainScreen());
    QVERIFY(!rig.child<QLabel>("label_ConnectProgressText")->text().isEmpty());
    QVERIFY(rig.child<QProgressBar>("progressBar_ConnectProgress")->value() > 0);
    QCOMPARE(rig.instrumentLabel(), QString("TZP00042 - Simulated instrument [On a pseudo-terminal]"));
    QCOMPARE(window->windowTitle(), QString("TEV Instrument: Simulated instrument,On a pseudo-terminal"));

    // The second refresh shows what the first one added.
    QTRY_COMPARE_WITH_TIMEOUT(shownText(window, "InternalBattery"), QString("3.95 V (123mA), 21.50 deg.C"),
                              scaled(5000));
    QCOMPARE(item(window, "InternalBattery")->iconPath, QString(":/new/status/Resources/status_Battery_GREEN_Charging.png"));
    QCOMPARE(shownText(window, "ExternalSupply"), QString("13.80 V, 45.60 mA"));
    QCOMPARE(item(window, "ExternalSupply")->iconPath,
             QString(":/new/status/Resources/status_ExternalSupply_Solar_Orange.png"));
    QCOMPARE(shownText(window, "SDCardStatus"), QString("Card OK"));
    QCOMPARE(shownText(window, "DeviceInformation"), QString("SN: TZP00042"));
    QVERIFY(item(window, "DeviceInformation")->textLabel->toolTip().contains("A0005678"));
    QVERIFY(shownText(window, "TimeAndDate").startsWith(QDate::currentDate().toString("dd/MM/yyyy")));
    QVERIFY(!item(window, "RFSignalStrength")); // direct USB
    QVERIFY(rig.prompt.messages.isEmpty());     // regional settings agree

    QTest::mouseClick(item(window, "DeviceInformation")->textLabel, Qt::LeftButton);
    QCOMPARE(rig.child<QTabWidget>("tabWidget")->currentWidget(), rig.child<QWidget>("tabInformation"));

    window->close();
    QVERIFY(rig.waitClosed());
    QCOMPARE(rig.closedReports, 1);
    QCOMPARE(rig.messagesTitled(DISCONNECTED), 0);
}

void tst_InstrumentWindow::nameShowsWholeOrCutWithAnEllipsis_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("cut");
    // As the device chooser opens it on a 1366x768 screen, and wider.
    QTest::newRow("879x600") << QSize(879, 600) << true;
    QTest::newRow("1600x600") << QSize(1600, 600) << false;
}

// The label shows the name whole where it fits, else cut at its end with an
// ellipsis, never cut at both ends; its tool tip shows it whole.
void tst_InstrumentWindow::nameShowsWholeOrCutWithAnEllipsis()
{
    QFETCH(QSize, size);
    QFETCH(bool, cut);
    WindowRig rig;
    instrumentWindow* window = rig.open();
    QVERIFY(rig.waitMainScreen());
    window->showNormal();
    window->resize(size);
    QTRY_COMPARE(window->size(), size);
    window->layout()->activate();
    const QString whole = QStringLiteral("TZP00042 - Simulated instrument [On a pseudo-terminal]");
    auto* label = rig.child<QLabel>("labelConnectedInstrumentName");
    const int width = label->contentsRect().width();
    const QFontMetrics metrics(label->font());
    QCOMPARE(label->text(), metrics.elidedText(whole, Qt::ElideRight, width));
    QVERIFY2(metrics.horizontalAdvance(label->text()) <= width, qPrintable(label->text()));
    QCOMPARE(label->text() != whole, cut);
    QCOMPARE(testsupport::shownToolTip(label->toolTip()).text, whole);
}

void tst_InstrumentWindow::radioConnectionShowsTheSignal()
{
    WindowRig rig(std::make_unique<tevsim::SimRadioLinkedInstrument>());
    rig.connection.connectionKind = CONNECTION_RADIO_MODEM;
    rig.connection.baudRate = tevsim::SimRadioLinkedInstrument::kModemBaud;
    rig.connection.address = QByteArray("\x00\x12\x34\x56", 4);
    instrumentWindow* window = rig.open();
    QVERIFY(rig.waitMainScreen());
    QTRY_COMPARE_WITH_TIMEOUT(shownText(window, "RFSignalStrength"), QString("-57"), scaled(5000));
    QCOMPARE(item(window, "RFSignalStrength")->iconPath, QString(":/new/Images/Resources/RF_5.png"));

    // Readings fill five places; from then on the mean of the last five shows.
    tevsim::SimStatus status = rig.sim.status();
    status.radioLevel = 82;
    rig.sim.setStatus(status);
    QTRY_COMPARE_WITH_TIMEOUT(shownText(window, "RFSignalStrength"), QString("-82"), scaled(8000));
    QCOMPARE(item(window, "RFSignalStrength")->iconPath, QString(":/new/Images/Resources/RF_1.png"));
}

void tst_InstrumentWindow::renamesThroughTheDialog()
{
    WindowRig rig;
    instrumentWindow* window = rig.open();
    QVERIFY(rig.waitMainScreen());
    rig.prompt.dialogs.enqueue(renameTo("Renamed, unit", "Bench;top"));
    rig.child<QPushButton>("pushButton")->click();
    QCOMPARE(rig.prompt.dialogCount, 1);

    // The label changes once the request has completed: after the writes and
    // the reads that confirm them.
    QTRY_COMPARE_WITH_TIMEOUT(rig.instrumentLabel(), QString("TZP00042 - Renamed  unit [Bench top]"), scaled(5000));
    QCOMPARE(QString::fromLatin1(rig.sim.writtenName()).trimmed(), QString("Renamed  unit"));
    QCOMPARE(QString::fromLatin1(rig.sim.writtenComment()).trimmed(), QString("Bench top"));
    QCOMPARE(window->windowTitle(), QString("TEV Instrument: Renamed  unit,Bench top"));
    // The device chooser's row takes the new name from the connection.
    QCOMPARE(rig.connection.instrumentName.trimmed(), QString("Renamed  unit"));
    QCOMPARE(rig.connection.instrumentComment.trimmed(), QString("Bench top"));
    const QList<QByteArray> codes = rig.sim.receivedCodes();
    QVERIFY(codes.contains("SE") && codes.contains("SC"));

    window->close();
    QVERIFY(rig.waitClosed());
    QCOMPARE(rig.messagesTitled(DISCONNECTED), 0);
}

void tst_InstrumentWindow::setsTheClockThroughTheDialog()
{
    WindowRig rig;
    rig.sim.setClock(QDateTime(QDate(2001, 1, 1), QTime(0, 0)));
    instrumentWindow* window = rig.open();
    QVERIFY(rig.waitMainScreen());
    QTRY_VERIFY_WITH_TIMEOUT(shownText(window, "TimeAndDate").startsWith("01/01/2001"), scaled(5000));

    rig.prompt.dialogs.enqueue([](QDialog* dialog) {
        dialog->findChild<QPushButton*>("pushButton")->click(); // the computer's time
        return dialog->result();
    });
    QTest::mouseClick(item(window, "TimeAndDate")->textLabel, Qt::LeftButton);
    QCOMPARE(rig.prompt.dialogCount, 1);
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(rig.sim.clock().secsTo(QDateTime::currentDateTime())) < 5, scaled(5000));
    QTRY_VERIFY_WITH_TIMEOUT(shownText(window, "TimeAndDate").startsWith(QDate::currentDate().toString("dd/MM/yyyy")),
                             scaled(5000));
}

// A request issued with signal 1 ends on the file page's signal, whether or
// not it succeeded (the simulated instrument has no card here).
void tst_InstrumentWindow::fileRequestsEndOnTheFilePageSignal()
{
    WindowRig rig;
    instrumentWindow* window = rig.open();
    QVERIFY(rig.waitMainScreen());
    QSignalSpy files(window, &instrumentWindow::sig_filerequestCompleted);
    QSignalSpy data(window, &instrumentWindow::sig_datarequestCompleted);
    QSignalSpy configuration(window, &instrumentWindow::sig_configurationUpdated);
    window->findChild<QAction*>("actionGet_List_Of_Files")->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(files.count(), 1, scaled(8000));
    QCOMPARE(files.first().at(1).toInt(), 3);
    QCOMPARE(data.count() + configuration.count(), 0);
}

void tst_InstrumentWindow::regionalSettingsMismatch_data()
{
    QTest::addColumn<QMessageBox::StandardButton>("answer");
    QTest::newRow("changed") << QMessageBox::Yes;
    QTest::newRow("left") << QMessageBox::No;
    QTest::newRow("left by Return") << QMessageBox::NoButton;
}

void tst_InstrumentWindow::regionalSettingsMismatch()
{
    QFETCH(QMessageBox::StandardButton, answer);
    tevsim::SimIdentity identity;
    identity.aoBytes = ",;";
    WindowRig rig(std::make_unique<tevsim::SimInstrument>(identity));
    // No button given: Return's answer.
    if (answer != QMessageBox::NoButton)
        rig.prompt.buttons << answer;
    instrumentWindow* window = rig.open();
    QSignalSpy loaded(window, &instrumentWindow::sig_configurationLoaded);
    QVERIFY(rig.waitMainScreen());
    QCOMPARE(rig.messagesTitled(REGIONAL), 1);
    QVERIFY(rig.prompt.messages.first().text.contains(
        "Decimal Point Character: ,\r\nCSV File Delimiter Character: ; \r\n"));
    if (answer != QMessageBox::Yes) {
        // A request queued at the answer would go out before the live pass
        // after next begins.
        const int passes = rig.sim.receivedCodes().count("AS");
        QTRY_VERIFY_WITH_TIMEOUT(rig.sim.receivedCodes().count("AS") >= passes + 2, scaled(10000));
        QVERIFY(!rig.sim.receivedCodes().contains("AN"));
        return;
    }
    // Written, announced, and the connection comes up again with settings
    // that now agree.
    QTRY_COMPARE_WITH_TIMEOUT(rig.sim.regionalSettings(), QByteArray("00000000.,"), scaled(5000));
    QTRY_COMPARE_WITH_TIMEOUT(rig.messagesTitled(REGIONAL), 2, scaled(5000));
    QVERIFY(rig.prompt.messages.last().text.startsWith("Regional settings have been updated."));
    QTRY_VERIFY_WITH_TIMEOUT(loaded.count() >= 2, scaled(8000));
    QCOMPARE(rig.messagesTitled(REGIONAL), 2);
    QCOMPARE(window->instrument()->information.localeIdText, QString("0"));
}

void tst_InstrumentWindow::powerDownRules_data()
{
    QTest::addColumn<QString>("comModel");
    QTest::addColumn<int>("supplyCurrentTenths");
    QTest::addColumn<QList<QMessageBox::StandardButton>>("answers");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<bool>("poweredDown");

    using B = QList<QMessageBox::StandardButton>;
    const QString sure = "Are you sure you wish to continue with power down?";
    const QString lowPower = "This device cannot be powered down completely";
    const QString refused = "This device cannot be powered down while it is connected to an external power supply.";
    QTest::newRow("not confirmed") << "C001" << 0 << B{QMessageBox::Cancel} << QStringList{sure} << false;
    QTest::newRow("low-power mode accepted")
        << "C001" << 456 << B{QMessageBox::Ok, QMessageBox::Ok} << QStringList{sure, lowPower} << true;
    QTest::newRow("low-power mode declined")
        << "C001" << 0 << B{QMessageBox::Ok, QMessageBox::Cancel} << QStringList{sure, lowPower} << false;
    QTest::newRow("0007 on external supply")
        << "0007" << 456 << B{QMessageBox::Ok, QMessageBox::Ok} << QStringList{sure, refused} << false;
    QTest::newRow("0007 without external supply") << "0007" << 0 << B{QMessageBox::Ok} << QStringList{sure} << true;
}

void tst_InstrumentWindow::powerDownRules()
{
    QFETCH(QString, comModel);
    QFETCH(int, supplyCurrentTenths);
    QFETCH(QList<QMessageBox::StandardButton>, answers);
    QFETCH(QStringList, texts);
    QFETCH(bool, poweredDown);
    tevsim::SimIdentity identity;
    identity.com.modelCode = comModel.toLatin1();
    tevsim::SimStatus status;
    status.supplyCurrentTenths = supplyCurrentTenths;
    WindowRig rig(std::make_unique<tevsim::SimInstrument>(identity));
    rig.sim.setStatus(status);
    instrumentWindow* window = rig.open();
    QVERIFY(rig.waitMainScreen());
    // The supply's icon shows once the instrument's general values have come.
    QTRY_VERIFY_WITH_TIMEOUT(!item(window, "ExternalSupply")->iconLabel->isHidden(), scaled(5000));

    for (QMessageBox::StandardButton answer : answers)
        rig.prompt.buttons << answer;
    rig.prompt.buttons << QMessageBox::Cancel; // "Device Disconnected" after a power-down
    rig.child<QPushButton>("btn_InstrumentPowerDown")->click();
    QCOMPARE(rig.prompt.messages.size(), texts.size());
    for (int i = 0; i < texts.size(); ++i) {
        QCOMPARE(rig.prompt.messages.at(i).title, POWER_DOWN);
        QVERIFY2(rig.prompt.messages.at(i).text.startsWith(texts.at(i)), qPrintable(rig.prompt.messages.at(i).text));
    }
    if (!poweredDown) {
        QTest::qWait(scaled(300));
        QVERIFY(!rig.sim.isPoweredDown());
        return;
    }
    QTRY_VERIFY_WITH_TIMEOUT(rig.sim.isPoweredDown(), scaled(5000));
    // The worker ends once the instrument is down; the window says so and closes.
    QVERIFY(rig.waitClosed());
    QCOMPARE(rig.messagesTitled(DISCONNECTED), 1);
    // The question keeps its own wording, without a question mark.
    QCOMPARE(rig.prompt.lastMessageText(),
             QString("Your instrument has disconnected. Would you like to see more information"));
    QCOMPARE(rig.prompt.dialogCount, 0);
}

void tst_InstrumentWindow::firstCloseOnlyAsksThePages()
{
    WindowRig rig;
    instrumentWindow* window = rig.open();
    QVERIFY(rig.waitMainScreen());
    QSignalSpy closing(window, &instrumentWindow::sig_connectionClosing);
    QVERIFY(!window->close());
    QCOMPARE(closing.count(), 1);
    QVERIFY(rig.window);
    QVERIFY(rig.waitClosed());
    QCOMPARE(rig.closedReports, 1);
    const int received = rig.sim.receivedCount();
    QTest::qWait(scaled(200));
    QCOMPARE(rig.sim.receivedCount(), received);
}

void tst_InstrumentWindow::closesRightAfterOpening()
{
    WindowRig rig;
    rig.open()->close();
    QVERIFY(rig.waitClosed(3000));
    QCOMPARE(rig.messagesTitled(DISCONNECTED), 0);
}

void tst_InstrumentWindow::closesWhileLoading()
{
    WindowRig rig;
    rig.sim.delayReplies(scaled(100));
    instrumentWindow* window = rig.open();
    QTRY_VERIFY_WITH_TIMEOUT(rig.sim.receivedCount() > 0, scaled(3000));
    window->close();
    QVERIFY(rig.waitClosed(3000));
    QCOMPARE(rig.messagesTitled(DISCONNECTED), 0);
}

// An instrument that does not answer its load keeps the window on its
// connect screen; Cancel there stops the worker and closes the window, with
// no question about a lost connection.
void tst_InstrumentWindow::cancelEndsAConnectionThatDoesNotComeUp()
{
    WindowRig rig;
    rig.sim.setSilent(true);
    rig.open();
    auto* cancel = rig.child<QPushButton>("btnCancelConnect");
    QVERIFY(cancel);
    QVERIFY(cancel->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(rig.sim.receivedCount() > 2, scaled(3000));
    QCOMPARE(rig.page(), 0);
    cancel->click();
    QVERIFY(rig.waitClosed(3000));
    QCOMPARE(rig.closedReports, 1);
    QCOMPARE(rig.messagesTitled(DISCONNECTED), 0);
    // The line was let go: a new window connects through it.
    rig.sim.setSilent(false);
    rig.open();
    QVERIFY(rig.waitMainScreen());
}

void tst_InstrumentWindow::closesWhileTheInstrumentIsSilent()
{
    WindowRig rig;
    instrumentWindow* window = rig.open();
    QVERIFY(rig.waitMainScreen());
    silenceFromTheNextPass(rig.sim);
    QTRY_VERIFY_WITH_TIMEOUT(rig.sim.isSilent(), scaled(5000));
    window->close();
    QVERIFY(rig.waitClosed(3000));
    QCOMPARE(rig.messagesTitled(DISCONNECTED), 0);
}

void tst_InstrumentWindow::vanishedInstrumentIsReportedOnce()
{
    WindowRig rig;
    rig.open();
    QVERIFY(rig.waitMainScreen());
    rig.prompt.buttons << QMessageBox::Ok;
    rig.prompt.dialogs.enqueue([](QDialog* viewer) {
        return viewer->objectName() == "w_MessageViewer" ? QDialog::Accepted : QDialog::Rejected;
    });
    closeTheLineAtTheNextPass(rig.sim);
    QVERIFY(rig.waitClosed());
    QCOMPARE(rig.messagesTitled(DISCONNECTED), 1);
    QCOMPARE(rig.prompt.dialogCount, 1); // the message viewer
}

// A worker stuck in a long wait does not hold the window: after the stop
// limit the window lets it go, and the worker's thread is ended and freed
// later, never destroyed while it runs.
void tst_InstrumentWindow::workerOverdueIsLetGo()
{
    WindowRig rig;
    InstrumentWindowTiming timing = fastTiming();
    timing.comms.defaultTimeoutMs = scaled(2000);
    timing.workerStopLimitMs = 100;
    timing.threadWaitMs = 50;
    instrumentWindow* window = rig.open(timing);
    QVERIFY(rig.waitMainScreen());
    QPointer<c_Instrument> instrument = window->instrument();
    silenceFromTheNextPass(rig.sim);
    // The pass now waits for the reply to its first command.
    QTRY_VERIFY_WITH_TIMEOUT(rig.sim.isSilent(), scaled(5000));
    window->close();
    QVERIFY(rig.waitClosed(2000));
    QVERIFY(instrument); // still in the worker's hands
    QTRY_VERIFY_WITH_TIMEOUT(instrument.isNull(), scaled(10000));
}

void tst_InstrumentWindow::windowDeletedWithARunningWorker()
{
    WindowRig rig;
    InstrumentWindowTiming timing = fastTiming();
    timing.comms.defaultTimeoutMs = scaled(2000);
    timing.threadWaitMs = 50;
    instrumentWindow* window = rig.open(timing);
    QVERIFY(rig.waitMainScreen());
    QPointer<c_Instrument> instrument = window->instrument();
    silenceFromTheNextPass(rig.sim);
    QTRY_VERIFY_WITH_TIMEOUT(rig.sim.isSilent(), scaled(5000));
    delete window;
    QVERIFY(instrument);
    QTRY_VERIFY_WITH_TIMEOUT(instrument.isNull(), scaled(10000));
}

// The window goes (the application ends, say) while it asks whether to show
// the log of the vanished instrument: the answer finds no one to act on it.
void tst_InstrumentWindow::windowDeletedDuringTheDisconnectionQuestion()
{
    WindowRig rig;
    rig.open();
    QVERIFY(rig.waitMainScreen());
    rig.prompt.buttons << QMessageBox::Ok;
    rig.prompt.whileShown.enqueue([&rig] { delete rig.window.data(); });
    closeTheLineAtTheNextPass(rig.sim);
    QVERIFY(rig.waitClosed());
    QTest::qWait(scaled(200));
    QCOMPARE(rig.messagesTitled(DISCONNECTED), 1);
    QCOMPARE(rig.prompt.dialogCount, 0); // no message viewer
    QCOMPARE(rig.closedReports, 0);
}

void tst_InstrumentWindow::windowDeletedDuringTheRegionalSettingsQuestion()
{
    tevsim::SimIdentity identity;
    identity.aoBytes = ",;";
    WindowRig rig(std::make_unique<tevsim::SimInstrument>(identity));
    rig.prompt.buttons << QMessageBox::Yes;
    rig.prompt.whileShown.enqueue([&rig] { delete rig.window.data(); });
    rig.open();
    QVERIFY(rig.waitClosed());
    QTest::qWait(scaled(300));
    QCOMPARE(rig.messagesTitled(REGIONAL), 1);
    QVERIFY(!rig.sim.receivedCodes().contains("AN"));
}

QTEST_MAIN(tst_InstrumentWindow)
#include "tst_instrumentwindow.moc"
