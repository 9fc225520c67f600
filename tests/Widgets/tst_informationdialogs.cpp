/*
 * Tests the application and instrument information page and the message viewer dialog. The page is
 * checked before and after LoadInformation, with and without an instrument, by reading its labels
 * by object name. The viewer is built over an ApplicationMessageHandler and driven by clicking its
 * buttons. A ScriptedPrompt collects the message boxes the viewer raises, so tests can count them
 * and read their title and text.
 */
#include "Widgets/w_applicationandinstrumentinformation.h"
#include "Widgets/w_messageviewer.h"

#include "Communications/deviceinformation.h"
#include "Communications/instrument.h"
#include "Helper/applicationmessagehandler.h"

#include "scriptedprompt.h"
#include "testsupport.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTextBrowser>
#include <QtTest>

class tst_InformationDialogs : public QObject
{
    Q_OBJECT

private slots:
    void informationPageShowsPlaceholdersUntilLoaded();
    void informationPageShowsTrimmedTextsAndDates();
    void informationPageWithoutInstrument();

    void viewerListsMessagesOldestFirstAsPlainText();
    void viewerCopiesToClipboard();
    void viewerWithoutTextReportsNothingToCopy_data();
    void viewerWithoutTextReportsNothingToCopy();
    void okClosesAccepted();
};

namespace {
// Returns a fixed marker when no label has that name, so a renamed label fails the comparison with
// readable output instead of dereferencing null.
QString labelText(QWidget& page, const char* name)
{
    auto* label = page.findChild<QLabel*>(QString::fromLatin1(name));
    return label ? label->text() : QStringLiteral("<missing>");
}
} // namespace

void tst_InformationDialogs::informationPageShowsPlaceholdersUntilLoaded()
{
    c_Instrument instrument;
    instrument.information.unitSerial = QStringLiteral("1234");
    // Constructing the page does not read the instrument: the serial set above stays behind its
    // placeholder until LoadInformation runs.
    w_ApplicationAndInstrumentInformation page(nullptr, &instrument);
    QCOMPARE(page.size(), QSize(744, 552));
    QCOMPARE(page.frameShape(), QFrame::NoFrame);
    const QList<QPair<const char*, const char*>> placeholders{
        {"lblApplicationVersion", ":appVer"},
        {"lblApplicationReleaseDate", ":appRelDate"},
        {"lblInstrumentSerialNumber", ":UnitSerial"},
        {"lblCOMSerialNumber", ":COMSerial"},
        {"lblCOMFirmwareVersion", ":COMFW"},
        {"lblCOMFirmwareVersionReleaseDate", ":COMFWRelDate"},
        {"lblAppSerialNumber", ":APPSerial"},
        {"lblAppFimrwareVersion", ":APPFW"},
        {"lblAppFimrwareVersionReleaseDate", ":APPFWRelDate"}};
    for (const auto& placeholder : placeholders)
        QCOMPARE(labelText(page, placeholder.first), QString::fromLatin1(placeholder.second));
    QVERIFY(page.findChild<QFrame*>(QStringLiteral("frame_HorizDiv1")));
    QVERIFY(page.findChild<QFrame*>(QStringLiteral("frame_HorizDiv2")));
}

void tst_InformationDialogs::informationPageShowsTrimmedTextsAndDates()
{
    // The version the page is expected to echo back unchanged.
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0.6.8"));
    c_Instrument instrument;
    DeviceInformation& information = instrument.information;
    // Each value carries leading or trailing blanks or a tab that the page must trim before
    // showing it.
    information.unitSerial = QStringLiteral("  1234 ");
    information.comSerial = QStringLiteral("C-77\t");
    information.comFirmware = QStringLiteral(" 2.5 ");
    // Stored as ddMMyyyy digits; the page inserts slashes, so 31122019 is shown as 31/12/2019.
    information.comFirmwareDate = QStringLiteral(" 31122019 ");
    information.appSerial = QStringLiteral("A-99");
    information.appFirmware = QStringLiteral("3.1 ");
    information.appFirmwareDate.clear();
    w_ApplicationAndInstrumentInformation page(nullptr, &instrument);

    page.LoadInformation();

    // The page let go of the data lock.
    QVERIFY(instrument.dataMutex()->tryLock());
    // Released again so the instrument is destroyed with its lock free.
    instrument.dataMutex()->unlock();
    QCOMPARE(labelText(page, "lblApplicationVersion"), QStringLiteral("1.0.6.8"));
    // The application release date is expected as a fixed value that does not depend on the
    // instrument.
    QCOMPARE(labelText(page, "lblApplicationReleaseDate"), QStringLiteral("28/10/2019"));
    QCOMPARE(labelText(page, "lblInstrumentSerialNumber"), QStringLiteral("1234"));
    QCOMPARE(labelText(page, "lblCOMSerialNumber"), QStringLiteral("C-77"));
    QCOMPARE(labelText(page, "lblCOMFirmwareVersion"), QStringLiteral("2.5"));
    QCOMPARE(labelText(page, "lblCOMFirmwareVersionReleaseDate"), QStringLiteral("31/12/2019"));
    QCOMPARE(labelText(page, "lblAppSerialNumber"), QStringLiteral("A-99"));
    QCOMPARE(labelText(page, "lblAppFimrwareVersion"), QStringLiteral("3.1"));
    // An empty date still gets its two slashes.
    QCOMPARE(labelText(page, "lblAppFimrwareVersionReleaseDate"), QStringLiteral("//"));
    // Plain text format means a serial that contains markup is shown as typed rather than
    // rendered.
    QCOMPARE(testsupport::child<QLabel>(&page, "lblInstrumentSerialNumber")->textFormat(), Qt::PlainText);
}

void tst_InformationDialogs::informationPageWithoutInstrument()
{
    // With no instrument, LoadInformation still fills the application labels and leaves every
    // instrument label on its placeholder.
    w_ApplicationAndInstrumentInformation page(nullptr, nullptr);
    page.LoadInformation();
    QCOMPARE(labelText(page, "lblApplicationReleaseDate"), QStringLiteral("28/10/2019"));
    QCOMPARE(labelText(page, "lblInstrumentSerialNumber"), QStringLiteral(":UnitSerial"));
}

void tst_InformationDialogs::viewerListsMessagesOldestFirstAsPlainText()
{
    ApplicationMessageHandler log(nullptr, false, 1000);
    log.addMessage(QStringLiteral("first"));
    log.addMessage(QStringLiteral("<b>second</b> & more"));
    log.addMessage(QStringLiteral("third"));
    w_MessageViewer viewer(nullptr, &log, 0);

    QCOMPARE(viewer.windowTitle(), QStringLiteral("Message Viewer"));
    auto* view = testsupport::child<QTextBrowser>(&viewer, "textBrowser");
    QVERIFY(view->isReadOnly());
    // Messages are joined oldest first, one per line. The tags and the ampersand show literally,
    // and three blocks confirm one block per message.
    QCOMPARE(view->toPlainText(), QStringLiteral("first\n<b>second</b> & more\nthird"));
    QCOMPARE(view->document()->blockCount(), 3);

    // Later messages are not shown by an open viewer.
    log.addMessage(QStringLiteral("fourth"));
    QVERIFY(!view->toPlainText().contains(QStringLiteral("fourth")));
}

void tst_InformationDialogs::viewerCopiesToClipboard()
{
    ScriptedPrompt prompt;
    ApplicationMessageHandler log(nullptr, false, 1000);
    // The leading and trailing blanks are part of the message and must reach the clipboard
    // untouched.
    log.addMessage(QStringLiteral("  port closed  "));
    w_MessageViewer viewer(nullptr, &log, 0);
    QSignalSpy finished(&viewer, &QDialog::finished);

    testsupport::child<QPushButton>(&viewer, "btn_CopyToClipboard")->click();

    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("  port closed  "));
    // Exactly one confirmation box is expected, captured by the scripted prompt.
    QCOMPARE(prompt.messages.size(), 1);
    QCOMPARE(prompt.messages.first().title, QStringLiteral("Clipboard"));
    QCOMPARE(prompt.messages.first().text, QStringLiteral("Your text has been copied to clipboard"));
    // Copying does not close the dialog.
    QCOMPARE(finished.count(), 0);
}

void tst_InformationDialogs::viewerWithoutTextReportsNothingToCopy_data()
{
    QTest::addColumn<QStringList>("messages");
    // With no messages the viewer is built with a null handler, which must behave like empty text.
    QTest::newRow("no log") << QStringList();
    // Text made only of blanks, tabs and line breaks also counts as nothing to copy.
    QTest::newRow("blanks and line breaks") << QStringList{QStringLiteral("   "), QStringLiteral("\r\n\t")};
}

void tst_InformationDialogs::viewerWithoutTextReportsNothingToCopy()
{
    QFETCH(QStringList, messages);
    ScriptedPrompt prompt;
    // A known clipboard value shows afterwards that the failed copy left the clipboard alone.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    ApplicationMessageHandler log(nullptr, false, 1000);
    for (const QString& message : qAsConst(messages))
        log.addMessage(message);
    w_MessageViewer viewer(nullptr, messages.isEmpty() ? nullptr : &log, 0);

    testsupport::child<QPushButton>(&viewer, "btn_CopyToClipboard")->click();

    QCOMPARE(prompt.messages.size(), 1);
    QCOMPARE(prompt.messages.first().text, QStringLiteral("There is no text to place on the clipboard"));
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
}

void tst_InformationDialogs::okClosesAccepted()
{
    // Built with no log at all; OK must still close it as accepted.
    w_MessageViewer viewer(nullptr, nullptr, 0);
    testsupport::child<QPushButton>(&viewer, "btn_OK")->click();
    QCOMPARE(viewer.result(), int(QDialog::Accepted));
}

QTEST_MAIN(tst_InformationDialogs)
#include "tst_informationdialogs.moc"
