// The radio-address, name and comment, clock, and delayed-start and suspend
// dialogs, run modally through the prompt interface as the pages run them.

#include "Communications/deviceconnection.h"
#include "Communications/instrument.h"
#include "Widgets/w_deviceaddressinput.h"
#include "Widgets/w_instrumentdateandtimeupdate.h"
#include "Widgets/w_instrumentinformationupdate.h"
#include "Widgets/w_instrumenttimedelayandsuspenddialog.h"
#include "scriptedprompt.h"
#include "testsupport.h"

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimeEdit>
#include <QtTest>

#include <functional>

using testsupport::hex;

namespace {

using testsupport::child;
using testsupport::click;
// Error text expected from the address dialog whenever the typed address is rejected.
const QString AddressError = "Device address format incorrect. Check address and try again";

// The data lock must be free while a dialog waits for the user.
bool dataLockIsFree(c_Instrument* instrument)
{
    // tryLock fails if the lock is held, for example by a dialog that kept it while waiting for
    // the user; on success the lock is given back before returning.
    if (!instrument->dataMutex()->tryLock())
        return false;
    instrument->unlockData();
    return true;
}

// Runs the dialog through the prompt; the handler plays the user and the
// dialog's own result is what exec returns.
int runDialog(ScriptedPrompt& prompt, QDialog* dialog, std::function<void(QDialog*)> user)
{
    // The result is reset to -1 before the user acts, so a handler that leaves the dialog open
    // returns -1 rather than a stale result. Accepted gives 1 and rejected gives 0.
    prompt.dialogs.enqueue([user](QDialog* shown) {
        shown->setResult(-1);
        user(shown);
        return shown->result();
    });
    return prompt::exec(dialog);
}
} // namespace

class tst_InstrumentDialogs : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void addressIsAccepted_data();
    void addressIsAccepted();
    void badAddressKeepsDialogOpen_data();
    void badAddressKeepsDialogOpen();

    void nameAndCommentArePresetAndWritten();
    void nameAndCommentAreCutToTheFieldWidth();
    void nameDialogCancelWritesNothing();
    void nameDialogWithoutInstrument();

    void clockTakesComputerTimeAtTheClick();
    void clockTakesUserTime();
    void clockCancelWritesNothing();

    void delayedStartLoads_data();
    void delayedStartLoads();
    void suspendLoads_data();
    void suspendLoads();
    void sectionsChooseWhatIsShownAndWritten_data();
    void sectionsChooseWhatIsShownAndWritten();
    void disablingWritesOnlyOnOk();
    void disableBoxesToggleTheEdits();

private:
    // Both are recreated around every test function and data row by init and cleanup, so no
    // instrument or prompt state carries over between tests.
    ScriptedPrompt* m_prompt = nullptr;
    c_Instrument* m_instrument = nullptr;
};

void tst_InstrumentDialogs::init()
{
    m_prompt = new ScriptedPrompt;
    m_instrument = new c_Instrument;
}

void tst_InstrumentDialogs::cleanup()
{
    delete m_instrument;
    delete m_prompt;
}

// ---------------------------------------------------------------------------
// Radio address

void tst_InstrumentDialogs::addressIsAccepted_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    // Typed hex is case-insensitive. The dialog stores four bytes and upper-case text, so 0a1b2c3d
    // becomes bytes 0A 1B 2C 3D and text 0A1B2C3D.
    QTest::newRow("lower case") << "0a1b2c3d" << hex("0A1B2C3D") << "0A1B2C3D";
    QTest::newRow("upper case") << "FFFFFFFF" << hex("FFFFFFFF") << "FFFFFFFF";
    QTest::newRow("zero") << "00000000" << hex("00000000") << "00000000";
}

void tst_InstrumentDialogs::addressIsAccepted()
{
    QFETCH(QString, typed);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    DeviceConnection connection;
    // The stored text has blanks around it; the edit must show it trimmed.
    connection.addressText = "  12345678 ";
    connection.unitSerial = "SN123";
    w_DeviceAddressInput dialog(nullptr, &connection);
    QCOMPARE(dialog.windowTitle(), QString("Device Address"));
    const int result = runDialog(*m_prompt, &dialog, [&](QDialog* shown) {
        QCOMPARE(child<QLineEdit>(shown, "lineEdit")->text(), QString("12345678"));
        child<QLineEdit>(shown, "lineEdit")->setText(typed);
        click(shown, "pButtonOK");
    });
    QCOMPARE(result, 1);
    QCOMPARE(connection.address, bytes);
    QCOMPARE(connection.addressText, text);
    // Accepting a new address clears the unit serial.
    QCOMPARE(connection.unitSerial, QString());
    QVERIFY(m_prompt->messages.isEmpty());
}

void tst_InstrumentDialogs::badAddressKeepsDialogOpen_data()
{
    QTest::addColumn<QString>("typed");
    QTest::newRow("seven digits") << "0a1b2c3";
    QTest::newRow("letter G") << "0a1b2c3g";
    QTest::newRow("signed pair") << "+1a2b3c4";
    // Each row breaks the eight-hex-digit rule: too short, a non-hex letter, a sign, a blank in
    // place of a digit, or nothing at all.
    QTest::newRow("blank in a pair") << " 1a2b3c4";
    QTest::newRow("empty") << "";
}

void tst_InstrumentDialogs::badAddressKeepsDialogOpen()
{
    QFETCH(QString, typed);
    DeviceConnection connection;
    // Only the bytes are set and the address text is left empty, so the edit starts blank: it is
    // filled from the text, not from the bytes.
    connection.address = hex("01020304");
    connection.unitSerial = "SN123";
    w_DeviceAddressInput dialog(nullptr, &connection);
    const int result = runDialog(*m_prompt, &dialog, [&](QDialog* shown) {
        QCOMPARE(child<QLineEdit>(shown, "lineEdit")->text(), QString());
        child<QLineEdit>(shown, "lineEdit")->setText(typed);
        click(shown, "pButtonOK");
        // A rejected address leaves the dialog open: the result is still the -1 set by runDialog,
        // and the typed text stays for correction.
        QCOMPARE(shown->result(), -1);
        QCOMPARE(child<QLineEdit>(shown, "lineEdit")->text(), typed);
        // Cancel is the way out in this case and gives 0.
        click(shown, "pButtonCancel");
    });
    QCOMPARE(result, 0);
    // One error box is shown for the one rejected OK.
    QCOMPARE(m_prompt->messages.size(), 1);
    QCOMPARE(m_prompt->messages.first().title, QString("Error"));
    QCOMPARE(m_prompt->lastMessageText(), AddressError);
    // A rejected address changes nothing on the connection, neither bytes, text nor serial.
    QCOMPARE(connection.address, hex("01020304"));
    QCOMPARE(connection.addressText, QString());
    QCOMPARE(connection.unitSerial, QString("SN123"));
}

// ---------------------------------------------------------------------------
// Name and comment

void tst_InstrumentDialogs::nameAndCommentArePresetAndWritten()
{
    // The stored values carry blanks that the dialog trims when it fills the edits.
    m_instrument->information.instrumentName = "  Tree 4  ";
    m_instrument->information.instrumentComment = "north side ";
    w_InstrumentInformationUpdate dialog(nullptr, m_instrument);
    QCOMPARE(dialog.windowTitle(), QString("Update instrument name and comment"));
    QVERIFY(qobject_cast<QGraphicsDropShadowEffect*>(child<QLabel>(&dialog, "labelInformation")->graphicsEffect()));
    const int result = runDialog(*m_prompt, &dialog, [&](QDialog* shown) {
        // The dialog must release the data lock before it waits for the user.
        QVERIFY(dataLockIsFree(m_instrument));
        QCOMPARE(child<QLineEdit>(shown, "txtInstrumentName")->text(), QString("Tree 4"));
        QCOMPARE(child<QLineEdit>(shown, "txtInstrumentComment")->text(), QString("north side"));
        // Commas and semicolons become spaces, but the typed blanks at both ends are kept, so "
        // Tree,4;b " is written as " Tree 4 b ".
        child<QLineEdit>(shown, "txtInstrumentName")->setText(" Tree,4;b ");
        child<QLineEdit>(shown, "txtInstrumentComment")->setText("");
        click(shown, "pushButton");
    });
    QCOMPARE(result, 1);
    QCOMPARE(m_instrument->information.nameToWrite, QString(" Tree 4 b "));
    QCOMPARE(m_instrument->information.commentToWrite, QString(""));
    // The name read from the instrument is left as it was; only the ...ToWrite fields receive the
    // edit.
    QCOMPARE(m_instrument->information.instrumentName, QString("  Tree 4  "));
}

void tst_InstrumentDialogs::nameAndCommentAreCutToTheFieldWidth()
{
    m_instrument->information.instrumentName = QString(40, 'n');
    m_instrument->information.instrumentComment = QString(30, 'c') + ",";
    w_InstrumentInformationUpdate dialog(nullptr, m_instrument);
    QCOMPARE(runDialog(*m_prompt, &dialog, [](QDialog* shown) { click(shown, "pushButton"); }), 1);
    // The 40-character name is cut to 28 characters, the field width.
    QCOMPARE(m_instrument->information.nameToWrite, QString(28, 'n'));
    // The comment's 31st character is the comma, so after the cut to 28 only letters remain and no
    // replacement space shows.
    QCOMPARE(m_instrument->information.commentToWrite, QString(28, 'c'));
}

void tst_InstrumentDialogs::nameDialogCancelWritesNothing()
{
    m_instrument->information.instrumentName = "Tree";
    // A pending value from earlier must survive a cancelled dialog.
    m_instrument->information.nameToWrite = "pending";
    w_InstrumentInformationUpdate dialog(nullptr, m_instrument);
    const int result = runDialog(*m_prompt, &dialog, [](QDialog* shown) {
        child<QLineEdit>(shown, "txtInstrumentName")->setText("changed");
        click(shown, "pushButton_2");
    });
    QCOMPARE(result, 0);
    QCOMPARE(m_instrument->information.nameToWrite, QString("pending"));
    QCOMPARE(m_instrument->information.commentToWrite, QString());
}

void tst_InstrumentDialogs::nameDialogWithoutInstrument()
{
    // With no instrument the edits start empty and OK is still accepted. The comment edit's limit
    // of 28 matches the cut tested above.
    w_InstrumentInformationUpdate dialog(nullptr, nullptr);
    QCOMPARE(child<QLineEdit>(&dialog, "txtInstrumentName")->text(), QString());
    QCOMPARE(child<QLineEdit>(&dialog, "txtInstrumentComment")->maxLength(), 28);
    QCOMPARE(runDialog(*m_prompt, &dialog, [](QDialog* shown) { click(shown, "pushButton"); }), 1);
}

// ---------------------------------------------------------------------------
// Clock

void tst_InstrumentDialogs::clockTakesComputerTimeAtTheClick()
{
    w_InstrumentDateAndTimeUpdate dialog(nullptr, m_instrument);
    QCOMPARE(dialog.windowTitle(), QString("Update instrument date and time"));
    QDateTime before;
    const int result = runDialog(*m_prompt, &dialog, [&](QDialog* shown) {
        // The computer-time option is preselected, so the user-defined frame starts disabled.
        QVERIFY(child<QRadioButton>(shown, "rdbComputerDateAndTime")->isChecked());
        QVERIFY(!child<QFrame>(shown, "frameUserDefinedDateAndTime")->isEnabled());
        // The edit is preloaded with the current time, within a 5 second margin.
        QVERIFY(qAbs(child<QDateTimeEdit>(shown, "dateTimeEdit")->dateTime().secsTo(QDateTime::currentDateTime())) < 5);
        // Set but ignored: in computer mode the time of the click is stored, not the edit.
        child<QDateTimeEdit>(shown, "dateTimeEdit")->setDateTime(QDateTime(QDate(2001, 1, 1), QTime(1, 1)));
        // Taken just before the click, to bound the stored time from below.
        before = QDateTime::currentDateTime();
        click(shown, "pushButton");
    });
    const QDateTime after = QDateTime::currentDateTime();
    QCOMPARE(result, 1);
    // The lower bound drops the milliseconds of before, so a stored time truncated to whole
    // seconds still passes.
    QVERIFY(m_instrument->information.dateTimeToSet >= before.addMSecs(-before.time().msec()));
    QVERIFY(m_instrument->information.dateTimeToSet <= after);
}

void tst_InstrumentDialogs::clockTakesUserTime()
{
    const QDateTime chosen(QDate(2021, 3, 4), QTime(5, 6, 7));
    w_InstrumentDateAndTimeUpdate dialog(nullptr, m_instrument);
    const int result = runDialog(*m_prompt, &dialog, [&](QDialog* shown) {
        // Switching to user time unchecks the computer option and enables the date-time frame.
        child<QRadioButton>(shown, "rdbUserDefinedDateAndTime")->click();
        QVERIFY(!child<QRadioButton>(shown, "rdbComputerDateAndTime")->isChecked());
        QVERIFY(child<QFrame>(shown, "frameUserDefinedDateAndTime")->isEnabled());
        child<QDateTimeEdit>(shown, "dateTimeEdit")->setDateTime(chosen);
        QVERIFY(dataLockIsFree(m_instrument));
        click(shown, "pushButton");
    });
    QCOMPARE(result, 1);
    // The chosen value is stored exactly, with no rounding.
    QCOMPARE(m_instrument->information.dateTimeToSet, chosen);
}

void tst_InstrumentDialogs::clockCancelWritesNothing()
{
    w_InstrumentDateAndTimeUpdate dialog(nullptr, m_instrument);
    QCOMPARE(runDialog(*m_prompt, &dialog, [](QDialog* shown) { click(shown, "pushButton_2"); }), 0);
    // Cancelling leaves dateTimeToSet unset, which means invalid.
    QVERIFY(!m_instrument->information.dateTimeToSet.isValid());
}

// ---------------------------------------------------------------------------
// Delayed start and suspend

void tst_InstrumentDialogs::delayedStartLoads_data()
{
    QTest::addColumn<qint32>("stored");
    QTest::addColumn<bool>("disabled");
    QTest::addColumn<QTime>("shown");
    // Values outside 0 to 86399 seconds load as disabled with the edit at 00:00. This covers
    // 99999, one full day of 86400, and -1.
    QTest::newRow("none") << qint32(99999) << true << QTime(0, 0);
    QTest::newRow("one day") << qint32(86400) << true << QTime(0, 0);
    QTest::newRow("negative") << qint32(-1) << true << QTime(0, 0);
    // 30600 s is 8 h 30 min. 86399 s is 23:59:59 and is shown as 23:59 because seconds are
    // dropped. 0 is a valid midnight start, not a disabled one.
    QTest::newRow("08:30") << qint32(30600) << false << QTime(8, 30);
    QTest::newRow("seconds dropped") << qint32(86399) << false << QTime(23, 59);
    QTest::newRow("midnight") << qint32(0) << false << QTime(0, 0);
}

void tst_InstrumentDialogs::delayedStartLoads()
{
    QFETCH(qint32, stored);
    QFETCH(bool, disabled);
    QFETCH(QTime, shown);
    m_instrument->delayedStartTime = stored;
    // Section 0 shows the delayed-start group only, which is enough for loading it.
    w_InstrumentTimeDelayAndSuspendDialog dialog(nullptr, m_instrument, 0);
    QCOMPARE(child<QCheckBox>(&dialog, "chk_DisableDelayedStart")->isChecked(), disabled);
    QCOMPARE(child<QTimeEdit>(&dialog, "tEdit_DelayedStart")->isEnabled(), !disabled);
    QCOMPARE(child<QTimeEdit>(&dialog, "tEdit_DelayedStart")->time(), shown);
}

void tst_InstrumentDialogs::suspendLoads_data()
{
    QTest::addColumn<qint32>("start");
    QTest::addColumn<qint32>("stop");
    QTest::addColumn<bool>("disabled");
    QTest::addColumn<QTime>("shownStart");
    QTest::addColumn<QTime>("shownStop");
    // Equal start and stop, including both zero, mean suspend is off.
    QTest::newRow("equal") << qint32(3600) << qint32(3600) << true << QTime(0, 0) << QTime(0, 0);
    QTest::newRow("off") << qint32(0) << qint32(0) << true << QTime(0, 0) << QTime(0, 0);
    // 7200 s and 18000 s are 02:00 and 05:00. A stop earlier than the start, 79200 s (22:00) to
    // 3660 s (01:01), is a valid overnight window.
    QTest::newRow("02:00 to 05:00") << qint32(7200) << qint32(18000) << false << QTime(2, 0) << QTime(5, 0);
    QTest::newRow("across midnight") << qint32(79200) << qint32(3660) << false << QTime(22, 0) << QTime(1, 1);
}

void tst_InstrumentDialogs::suspendLoads()
{
    QFETCH(qint32, start);
    QFETCH(qint32, stop);
    QFETCH(bool, disabled);
    QFETCH(QTime, shownStart);
    QFETCH(QTime, shownStop);
    m_instrument->suspendStartTime = start;
    m_instrument->suspendStopTime = stop;
    w_InstrumentTimeDelayAndSuspendDialog dialog(nullptr, m_instrument, 1);
    QCOMPARE(child<QCheckBox>(&dialog, "chk_DisableSuspendMode")->isChecked(), disabled);
    QCOMPARE(child<QTimeEdit>(&dialog, "tEdit_SuspendStart")->isEnabled(), !disabled);
    QCOMPARE(child<QTimeEdit>(&dialog, "tEdit_SuspendStart")->time(), shownStart);
    QCOMPARE(child<QTimeEdit>(&dialog, "tEdit_SuspendStop")->time(), shownStop);
}

void tst_InstrumentDialogs::sectionsChooseWhatIsShownAndWritten_data()
{
    QTest::addColumn<int>("sections");
    QTest::addColumn<bool>("delayShown");
    QTest::addColumn<bool>("suspendShown");
    // 0 and 1 each pick one group; 2 and any other value show both.
    QTest::newRow("delayed start only") << 0 << true << false;
    QTest::newRow("suspend only") << 1 << false << true;
    QTest::newRow("both") << 2 << true << true;
    QTest::newRow("any other value") << 7 << true << true;
}

void tst_InstrumentDialogs::sectionsChooseWhatIsShownAndWritten()
{
    QFETCH(int, sections);
    QFETCH(bool, delayShown);
    QFETCH(bool, suspendShown);
    // Distinct stored values in every field show which fields the dialog wrote.
    m_instrument->delayedStartTime = 99999;
    m_instrument->suspendStartTime = 100;
    m_instrument->suspendStopTime = 200;
    w_InstrumentTimeDelayAndSuspendDialog dialog(nullptr, m_instrument, sections);
    QCOMPARE(dialog.windowTitle(), QString("Dialog"));
    QCOMPARE(child<QGroupBox>(&dialog, "grp_DelayedStart")->isVisibleTo(&dialog), delayShown);
    QCOMPARE(child<QGroupBox>(&dialog, "grp_MeasurementSuspend")->isVisibleTo(&dialog), suspendShown);

    const int result = runDialog(*m_prompt, &dialog, [&](QDialog* shown) {
        QVERIFY(dataLockIsFree(m_instrument));
        child<QCheckBox>(shown, "chk_DisableDelayedStart")->setChecked(false);
        // 08:30:45 is written as 30600 s because seconds are dropped: 8 × 3600 + 30 × 60.
        child<QTimeEdit>(shown, "tEdit_DelayedStart")->setTime(QTime(8, 30, 45));
        child<QCheckBox>(shown, "chk_DisableSuspendMode")->setChecked(false);
        child<QTimeEdit>(shown, "tEdit_SuspendStart")->setTime(QTime(2, 0));
        child<QTimeEdit>(shown, "tEdit_SuspendStop")->setTime(QTime(5, 0));
        click(shown, "btn_OK");
    });
    QCOMPARE(result, 1);
    // Hidden groups are not written, even though their edits were changed.
    QCOMPARE(m_instrument->delayedStartTime, delayShown ? 30600 : 99999);
    QCOMPARE(m_instrument->suspendStartTime, suspendShown ? 7200 : 100);
    QCOMPARE(m_instrument->suspendStopTime, suspendShown ? 18000 : 200);
}

void tst_InstrumentDialogs::disablingWritesOnlyOnOk()
{
    m_instrument->delayedStartTime = 30600;
    m_instrument->suspendStartTime = 7200;
    m_instrument->suspendStopTime = 18000;
    const auto disableBoth = [](QDialog* shown) {
        child<QCheckBox>(shown, "chk_DisableDelayedStart")->click();
        child<QCheckBox>(shown, "chk_DisableSuspendMode")->click();
    };
    {
        // Scoped so the cancelled dialog is destroyed before a second one is built on the same
        // instrument.
        w_InstrumentTimeDelayAndSuspendDialog dialog(nullptr, m_instrument, 2);
        const int result = runDialog(*m_prompt, &dialog, [&](QDialog* shown) {
            disableBoth(shown);
            click(shown, "btn_Cancel");
        });
        QCOMPARE(result, 0);
        // Cancel keeps the stored times, even though both disable boxes were ticked.
        QCOMPARE(m_instrument->delayedStartTime, 30600);
        QCOMPARE(m_instrument->suspendStartTime, 7200);
    }
    w_InstrumentTimeDelayAndSuspendDialog dialog(nullptr, m_instrument, 2);
    const int result = runDialog(*m_prompt, &dialog, [&](QDialog* shown) {
        disableBoth(shown);
        click(shown, "btn_OK");
    });
    QCOMPARE(result, 1);
    // On OK a disabled delayed start is stored as 99999, and a disabled suspend as 0 for both
    // start and stop. These are values that load back as disabled.
    QCOMPARE(m_instrument->delayedStartTime, 99999);
    QCOMPARE(m_instrument->suspendStartTime, 0);
    QCOMPARE(m_instrument->suspendStopTime, 0);
}

void tst_InstrumentDialogs::disableBoxesToggleTheEdits()
{
    m_instrument->delayedStartTime = 30600;
    m_instrument->suspendStartTime = 7200;
    m_instrument->suspendStopTime = 18000;
    w_InstrumentTimeDelayAndSuspendDialog dialog(nullptr, m_instrument, 2);
    auto* delayBox = child<QCheckBox>(&dialog, "chk_DisableDelayedStart");
    auto* delayEdit = child<QTimeEdit>(&dialog, "tEdit_DelayedStart");
    auto* suspendBox = child<QCheckBox>(&dialog, "chk_DisableSuspendMode");
    // Ticking a disable box disables its edits and resets them to 00:00; unticking it enables them
    // again.
    delayBox->click();
    QVERIFY(!delayEdit->isEnabled());
    QCOMPARE(delayEdit->time(), QTime(0, 0));
    delayBox->click();
    QVERIFY(delayEdit->isEnabled());
    suspendBox->click();
    QVERIFY(!child<QTimeEdit>(&dialog, "tEdit_SuspendStop")->isEnabled());
    QCOMPARE(child<QTimeEdit>(&dialog, "tEdit_SuspendStop")->time(), QTime(0, 0));
    suspendBox->click();
    QVERIFY(child<QTimeEdit>(&dialog, "tEdit_SuspendStart")->isEnabled());
    // Toggling the boxes only changes the dialog; the instrument is left untouched without OK.
    QCOMPARE(m_instrument->delayedStartTime, 30600);
}

QTEST_MAIN(tst_InstrumentDialogs)
#include "tst_instrumentdialogs.moc"
