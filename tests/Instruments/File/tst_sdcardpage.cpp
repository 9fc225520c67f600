// The SD-card file page in a real instrument window, connected through the
// real communications worker and serial transport to a simulated instrument
// whose card is a host folder. The user's answers come from a scripted prompt.
#include "../../InstrumentWindow/windowrig.h"
#include "filetestdata.h"

#include "Communications/instrument.h"
#include "Instruments/File/Comms/chfiletransfer.h"
#include "Instruments/File/Widgets/sdcardpage.h"
#include "Instruments/File/Widgets/w_sdcardfilerename.h"
#include "Instruments/File/Widgets/w_sdcardmanagement.h"
#include "simsdcard.h"
#include "testsupport.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <memory>

using namespace windowtest;
using filetest::patternData;
using testsupport::readFile;
using tevsim::SimSdCard;

namespace {

// Runs a real instrument window, its communications and its SD-card page against a simulated
// instrument whose card is a folder, and checks listing, downloading, renaming, deleting and
// closing mid-operation. PageRig owns the temporary folder, the simulated card and the WindowRig,
// and open() prepares a fresh repository, opens the window, records each file request end the
// window reports into handled, and waits for the first listing. Tests queue the prompt's answers
// (file names, buttons, dialog scripts, whileShown actions) before the click that asks, then wait
// on handled in order with waitHandled. The closing cases install no prompt, so real dialogs
// appear, and CloseWhenShown closes the window from inside them.
const QString DOWNLOAD_ERROR = QStringLiteral("File Download Error");
const QString FILE_DELETE = QStringLiteral("File Delete");

// Builds the path of name in the writable desktop folder, e.g. "LOG.CSV" becomes
// <desktop>/LOG.CSV; the save dialog's proposed path is compared against it.
QString desktopPath(const QString& name)
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation)).filePath(name);
}

// A shown window of this kind: a message box or dialog is a window of its own.
template <typename T>
T* shownWindow()
{
    // Walks every top-level widget and returns the first visible one of kind T; a closed window
    // that still exists is hidden and so is not counted.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* window = qobject_cast<T*>(widget);
        if (window && window->isVisible())
            return window;
    }
    // Null when no such window is visible; tests use this to check that nothing is left open after
    // the window has gone.
    return nullptr;
}

// Closes the window, as its user would, once a window of kind T shows over
// it: the closing then runs inside that window's nested event loop.
template <typename T>
class CloseWhenShown
{
public:
    // Polls every 10 ms on a timer, which keeps firing inside a modal window's nested event loop,
    // so the close happens while that window is still open; the target is held as a QPointer so a
    // window already deleted is not touched.
    explicit CloseWhenShown(QWidget* window)
    {
        QObject::connect(&m_poll, &QTimer::timeout, [this, target = QPointer<QWidget>(window)] {
            if (!shownWindow<T>())
                return;
            // The timer is stopped before closing so a tick arriving while close() processes
            // events cannot close a second time.
            m_poll.stop();
            seen = true;
            if (target)
                target->close();
        });
        // Polling starts at once, so the closer must be built before the click that shows the
        // window.
        m_poll.start(10);
    }
    // Set once a window of kind T was seen; tests check it so a pass in which the expected window
    // never appeared is caught.
    bool seen = false;

private:
    // The timer is the connection's context, so destroying the closer disconnects the lambda and
    // its captured this is not used afterwards.
    QTimer m_poll;
};

// Stands in for the data view container and keeps the file it is told to
// show.
class ShownFileRecorder : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;
    // The last path the page handed over through handle_setConnectedDevice; empty until then.
    QString file;

signals:
    // Declared but not emitted by these tests.
    void manageSd();
    void downloadConnectedDevice();

public slots:
    // Keeps the path so the test can compare it with the file expected in the data folder.
    void handle_setConnectedDevice(QString connected) { file = connected; }
    // The argument is ignored.
    void handle_reImportConnectedDevice(bool) {}
};

// The window on a simulated instrument with a card, its SD-card page shown.
class PageRig
{
public:
    // Declared before card on purpose: members are built in declaration order, and card's
    // initialiser needs folder to exist.
    QTemporaryDir folder;
    // The card's files live in the "card" subfolder of the temporary folder, which is removed with
    // the rig.
    SimSdCard card{folder.filePath("card")};
    WindowRig rig;
    // Set by open(); null before, or when the window has no such page.
    w_SDCardManagement* page = nullptr;

    // Registers the page factory and attaches the card to the simulated instrument before any
    // window opens, so the window built by open() sees both.
    PageRig()
    {
        registerSdCardPage();
        rig.sim.setSdCard(&card);
    }

    // Resets the page factory to a default-constructed one so the registration does not outlive
    // this rig.
    ~PageRig() { setSdCardPageFactory(SdCardPageFactory()); }

    // Returns false if the page is missing, the main screen does not come up, no listing request
    // ends, or the table does not reach expectedRows.
    bool open(int expectedRows)
    {
        // Each case starts without the files of earlier ones.
        QDir(repository()).removeRecursively();
        // Recreated empty after removal so downloads into the repository have a folder to write
        // to.
        QDir().mkpath(repository());
        rig.open();
        // Looked up after the window opens; rig.window may be null when opening failed.
        page = rig.window ? rig.window->findChild<w_SDCardManagement*>() : nullptr;
        if (!page || !rig.waitMainScreen())
            return false;
        // The chooser is the connection's context, so the recording ends when the chooser is
        // destroyed; each end is stored as (ok, request) in the order it arrived.
        QObject::connect(rig.window.data(), &instrumentWindow::sig_filerequestCompleted, &rig.chooser,
                         [this](bool ok, int request) { handled << qMakePair(ok, request); });
        // After switching to the data tab, open waits for a listing request to end and then for
        // the rows it produced.
        auto* tabs = rig.child<QTabWidget>("tabWidget");
        tabs->setCurrentWidget(rig.child<QWidget>("tabData"));
        return waitHandled(FILE_REQUEST_LIST) && waitRows(expectedRows);
    }

    // The repository under the test home; open() empties it so each case starts without earlier
    // downloads.
    QString repository() const { return testsupport::testHome() + "/repository"; }

    template <typename T>
    T* child(const char* name) const
    {
        // Searches under page, so open() must have succeeded first.
        return testsupport::child<T>(page, name);
    }

    // Opens on a card whose main file, the one the data view's download asks
    // for, takes long enough to download for the test to act meanwhile.
    bool openWithALargeMainFile(QByteArray* data)
    {
        *data = filetest::patternData(400 * SimSdCard::kBlockSize);
        card.addFile("MAIN.CSV", *data);
        // The name the data view's download asks the card for.
        card.setMainFileName("MAIN.CSV");
        return open(1);
    }

    // Opens on a card whose main file the data view's download asks for and
    // then takes the card out, so that the download fails.
    bool openForAFailingMainFileDownload()
    {
        // Ten blocks, added before open so the listing shows one row.
        card.addFile("MAIN.CSV", filetest::patternData(10 * SimSdCard::kBlockSize));
        card.setMainFileName("MAIN.CSV");
        if (!open(1))
            return false;
        // The card is taken out only after open, so the listing succeeded but the later download
        // fails.
        card.setInserted(false);
        return true;
    }

    QTableWidget* table() const { return child<QTableWidget>("tableWidget"); }
    // Index 0 is the data view face and 1 the file manager face, as showFileManager and the back
    // button checks show.
    int face() const { return child<QStackedWidget>("stackedWidget")->currentIndex(); }
    void click(const char* button) const { child<QAbstractButton>(button)->click(); }

    // One "name|size" string per row, e.g. "SMALL.CSV|10.00 B"; each row needs items in columns 0
    // and 1.
    QStringList rows() const
    {
        QStringList names;
        for (int row = 0; row < table()->rowCount(); ++row)
            names << table()->item(row, 0)->text() + "|" + table()->item(row, 1)->text();
        return names;
    }

    bool waitRows(int count) const
    {
        // Waits for the exact row count, with a timeout scaled by the test support.
        return QTest::qWaitFor([this, count] { return table()->rowCount() == count; }, scaled(8000));
    }

    // Waits for the next end of a file request of this kind that the page
    // has been told of, after the ones waited for before.
    bool waitHandled(int request, int timeoutMs = 15000)
    {
        // m_seen is a cursor into handled that also moves past ends of other kinds, so a later
        // wait cannot match an entry an earlier wait skipped. Example: after open m_seen is 1;
        // with handled = [LIST, RENAME, LIST], waiting for RENAME stops at index 1 and leaves
        // m_seen at 2, and waiting for LIST then matches index 2.
        return QTest::qWaitFor(
            [this, request] {
                for (; m_seen < handled.size(); ++m_seen) {
                    if (handled.at(m_seen).second == request) {
                        // Incremented here because returning skips the loop's own increment, which
                        // would otherwise leave the matched entry to be matched again.
                        ++m_seen;
                        return true;
                    }
                }
                return false;
            },
            scaled(timeoutMs));
    }

    // Looks at the newest entry whatever was waited for; false when nothing was heard.
    bool lastHandledOk() const { return !handled.isEmpty() && handled.last().first; }

    // Filled by the connection made in open(), oldest first.
    QList<QPair<bool, int>> handled; // (completed, request) as the page heard them

    void select(const QString& name) const
    {
        // Exact match in any column; the first hit's row is selected.
        const QList<QTableWidgetItem*> found = table()->findItems(name, Qt::MatchExactly);
        QVERIFY2(!found.isEmpty(), qPrintable(name));
        table()->selectRow(found.first()->row());
    }

    void showFileManager()
    {
        // Switches the page from the data view face to the file manager face.
        child<QAbstractButton>("conn_btn_ManageSd")->click();
        QCOMPARE(face(), 1);
    }

    QStringList fileLog() const
    {
        // The handler is locked while its messages are copied and unlocked after, so the count and
        // entries are read together.
        ApplicationMessageHandler* log = rig.window->instrument()->fileLog();
        QStringList lines;
        log->lock();
        for (int i = 0; i < log->messageCount(); ++i)
            lines << log->messageAt(i)->text;
        log->unlock();
        return lines;
    }

    bool logHas(const QString& text) const
    {
        for (const QString& line : fileLog()) {
            // Matches a message whose text follows a prefix ending in ": ", e.g. "...: Download
            // Complete".
            if (line.endsWith(": " + text))
                return true;
        }
        return false;
    }

private:
    // Index of the first handled entry not yet looked at by waitHandled.
    int m_seen = 0;
};

} // namespace

// Each slot builds its own PageRig or bare page, so cases share no window; every _data slot
// supplies rows to the slot of the same name.
class tst_SdCardPage : public QObject
{
    Q_OBJECT
private slots:
    void listsTheCardBehindThePlainDataView();
    void downloadsToAChosenFile();
    void aChosenFilesNameShowsAsWritten_data();
    void aChosenFilesNameShowsAsWritten();
    void nothingIsQueuedWithoutRowOrPath();
    void cardNamesAreProposedAsPlainNames();
    void mainFileFromTheDataViewStaysInItsFolder();
    void dataViewDownloadShowsProgressAndCancels();
    void dataViewDownloadSaysItFailed();
    void existingChosenFileIsResumedOrReplaced_data();
    void existingChosenFileIsResumedOrReplaced();
    void failedDownloadIsShownAsFailed_data();
    void failedDownloadIsShownAsFailed();
    void cancelStopsWithoutAnErrorQuestion();
    void renamesThroughTheDialog();
    void deletesOnlyAfterConfirmation();
    void renameDialogSplitsTheName_data();
    void renameDialogSplitsTheName();
    void hubPageHasNoDataView();
    void dataViewShowsTheFileOfTheSerialsName_data();
    void dataViewShowsTheFileOfTheSerialsName();
    void fileColumnsShareTheTableWidth();
    void closingDuringADownloadKeepsThePartialFile();
    void closingDuringTheDownloadErrorQuestion();
    void closingWhileTheSaveFileDialogIsOpen();
    void answerAfterTheWindowClosedIsNotActedOn();
};

void tst_SdCardPage::listsTheCardBehindThePlainDataView()
{
    PageRig p;
    // "../OUT.CSV" is listed under its name as the card gives it, not shortened.
    p.card.addFile("SMALL.CSV", patternData(10));
    p.card.addFile("LARGER.CSV", patternData(2048));
    p.card.addFile("../OUT.CSV", patternData(3));
    QVERIFY(p.open(3));

    // No data viewer in this build: its face says so and still leads on.
    QCOMPARE(p.face(), 0);
    auto* plain = p.child<QLabel>("labelDataViewUnavailable");
    QVERIFY(plain && plain->isVisible());
    QCOMPARE(plain->text(), QString("The data view is not available in this version."));
    // Opening the manager face is what shows the table checked below.
    p.showFileManager();

    QStringList rows = p.rows();
    rows.sort();
    // Sizes use 1024-byte kilobytes: 2048 bytes shows as "2.00 kB".
    QCOMPARE(rows, QStringList({"../OUT.CSV|3.00 B", "LARGER.CSV|2.00 kB", "SMALL.CSV|10.00 B"}));
    // The card lock is left unlocked once the listing ends.
    QCOMPARE(p.card.lock(), SimSdCard::Lock::Unlocked);

    p.click("btnBackToDataView");
    QCOMPARE(p.face(), 0);
}

void tst_SdCardPage::downloadsToAChosenFile()
{
    PageRig p;
    // 40 full blocks plus 5 bytes, so the last block is a short one.
    const QByteArray data = patternData(40 * SimSdCard::kBlockSize + 5);
    p.card.addFile("LOG.CSV", data);
    QVERIFY(p.open(1));
    p.showFileManager();
    const QString target = p.folder.filePath("chosen.csv");
    // Queued before the click because the save dialog is asked for during the click.
    p.rig.prompt.fileNames.enqueue(target);
    QSignalSpy reimports(p.page, &w_SDCardManagement::reimportFile);
    QSignalSpy downloads(p.page, &w_SDCardManagement::sig_downloadInProgress);
    int highestProgress = 0;
    connect(p.child<QProgressBar>("pbarDowloadProgress"), &QProgressBar::valueChanged, this,
            [&highestProgress](int value) { highestProgress = qMax(highestProgress, value); });

    p.select("LOG.CSV");
    p.click("btnDownloadFile");

    QCOMPARE(p.rig.prompt.noOverwriteQuestionDialogs, 1);
    QCOMPARE(p.rig.prompt.fileCaptions.last(), QString("Save File"));
    // The proposed path is the card name in the desktop folder.
    QCOMPARE(p.rig.prompt.fileFolders.last(), desktopPath("LOG.CSV"));
    // Checked right after the click, while the download still runs: the progress strip is shown
    // and the button and table are disabled.
    QVERIFY(p.child<QWidget>("frameProgressBard")->isVisible());
    QVERIFY(!p.child<QWidget>("btnDownloadFile")->isEnabled() && !p.table()->isEnabled());
    QVERIFY(p.waitHandled(FILE_REQUEST_DOWNLOAD));
    QVERIFY(p.lastHandledOk());

    QCOMPARE(readFile(target), data);
    // Progress above 50 shows the bar moved during the download, not only at its end.
    QVERIFY(highestProgress > 50);
    // Two emissions of the in-progress signal, the last one false.
    QCOMPARE(downloads.size(), 2);
    QCOMPARE(downloads.last().first().toBool(), false);
    QCOMPARE(reimports.size(), 0); // the file manager was showing
    QCOMPARE(p.rig.messagesTitled(DOWNLOAD_ERROR), 0);
    // The file log records the completion.
    QVERIFY(p.logHas("Download Complete"));
    // Button and table are enabled again after the download ends.
    QVERIFY(p.child<QWidget>("btnDownloadFile")->isEnabled() && p.table()->isEnabled());
}

void tst_SdCardPage::aChosenFilesNameShowsAsWritten_data()
{
    QTest::addColumn<QString>("name");
    // Names that would be markup if the label rendered rich text.
    QTest::newRow("an image") << "<img src=zero>.csv";
    QTest::newRow("bold") << "<b>x.csv";
}

// The strip names the file the download went to as its name is written.
void tst_SdCardPage::aChosenFilesNameShowsAsWritten()
{
    QFETCH(QString, name);
    PageRig p;
    p.card.addFile("LOG.CSV", patternData(10));
    QVERIFY(p.open(1));
    p.showFileManager();
    p.rig.prompt.fileNames.enqueue(p.folder.filePath(name));
    p.select("LOG.CSV");
    p.click("btnDownloadFile");
    QVERIFY(p.waitHandled(FILE_REQUEST_DOWNLOAD));
    QVERIFY(p.lastHandledOk());
    auto* label = p.child<QLabel>("lblDownloadProgress");
    // The label keeps the name's characters as written, and drawsTextAsIs checks it is drawn that
    // way.
    QCOMPARE(label->text(), "Download complete: " + name);
    QVERIFY(testsupport::drawsTextAsIs(label));
}

void tst_SdCardPage::nothingIsQueuedWithoutRowOrPath()
{
    PageRig p;
    p.card.addFile("LOG.CSV", patternData(100));
    QVERIFY(p.open(1));
    p.showFileManager();
    // Frames already received are the baseline; only later frames are checked.
    const int framesBefore = p.rig.sim.receivedCount();

    // With no row selected no save dialog is asked for, so fileCaptions stays empty.
    p.click("btnDownloadFile"); // no row selected
    QVERIFY(p.rig.prompt.fileCaptions.isEmpty());
    p.select("LOG.CSV");
    p.rig.prompt.fileNames.enqueue("   "); // a blank answer
    p.click("btnDownloadFile");

    // The blank answer came from the one save dialog; nothing is queued and the strip stays
    // hidden.
    QCOMPARE(p.rig.prompt.fileCaptions.size(), 1);
    QVERIFY(p.rig.window->instrument()->isRequestQueueEmpty());
    QVERIFY(!p.child<QWidget>("frameProgressBard")->isVisible());
    QVERIFY(p.child<QWidget>("btnDownloadFile")->isEnabled());
    // Gives any request time to reach the simulator before checking that no later frame has code
    // YA or YB.
    QTest::qWait(scaled(300));
    for (const tevsim::SimReceived& frame : p.rig.sim.received().mid(framesBefore))
        QVERIFY(frame.frame.code != "YA" && frame.frame.code != "YB");
}

void tst_SdCardPage::cardNamesAreProposedAsPlainNames()
{
    PageRig p;
    const QByteArray data = patternData(77);
    // A card name with parent-folder parts.
    p.card.addFile("../../OUT.CSV", data);
    QVERIFY(p.open(1));
    p.showFileManager();
    const QString target = p.folder.filePath("inside/kept.csv");
    // The chosen target lies in a subfolder that must exist before the download writes to it.
    QDir().mkpath(p.folder.filePath("inside"));
    p.rig.prompt.fileNames.enqueue(target);

    p.select("../../OUT.CSV");
    p.click("btnDownloadFile");
    QVERIFY(p.waitHandled(FILE_REQUEST_DOWNLOAD));
    QVERIFY(p.lastHandledOk());

    // Only "OUT.CSV" is proposed, in the desktop folder.
    QCOMPARE(p.rig.prompt.fileFolders.last(), desktopPath("OUT.CSV"));
    QCOMPARE(readFile(target), data);
    // No file lands at the top of the temporary folder, which holds only folders.
    QCOMPARE(QDir(p.folder.path()).entryList(QDir::Files), QStringList());
    QVERIFY(!QFile::exists(p.folder.filePath("OUT.CSV")));
}

// The data view's download: the main file, named by the instrument, goes
// into the instrument's folder as a plain name, whatever the name says.
void tst_SdCardPage::mainFileFromTheDataViewStaysInItsFolder()
{
    PageRig p;
    // Three blocks plus one byte.
    const QByteArray data = patternData(3 * SimSdCard::kBlockSize + 1);
    p.card.addFile("../MAIN.CSV", data);
    p.card.setMainFileName("../MAIN.CSV");
    QVERIFY(p.open(1));
    QSignalSpy reimports(p.page, &w_SDCardManagement::reimportFile);
    auto* download = p.child<QAbstractButton>("conn_btn_Download");
    QVERIFY(download && download->isVisible());

    // The data view's download button asks for the main file without a save dialog.
    download->click();
    // Disabled immediately after the click.
    QVERIFY(!download->isEnabled());
    QVERIFY(p.waitHandled(FILE_REQUEST_DOWNLOAD));
    QVERIFY(p.lastHandledOk());

    // Written to the repository under the plain name, not one folder up in the test home.
    QCOMPARE(readFile(p.repository() + "/MAIN.CSV"), data);
    QVERIFY(!QFile::exists(testsupport::testHome() + "/MAIN.CSV"));
    // A download from the data view asks for a reimport, with true.
    QCOMPARE(reimports.size(), 1);
    QCOMPARE(reimports.first().first().toBool(), true);
    QVERIFY(download->isEnabled());
    // The strip under the data view says how it ended.
    QCOMPARE(p.face(), 0);
    QVERIFY(p.child<QWidget>("frameProgressBard")->isVisible());
    QCOMPARE(p.child<QLabel>("lblDownloadProgress")->text(), QString("Download complete: MAIN.CSV"));
    QVERIFY(!p.child<QWidget>("btnCancelDownload")->isVisible());
    QCOMPARE(p.rig.messagesTitled(DOWNLOAD_ERROR), 0);
}

// A download of the main file from the data view shows its progress and its
// cancel button under the data view, and what became of it.
void tst_SdCardPage::dataViewDownloadShowsProgressAndCancels()
{
    PageRig p;
    QByteArray data;
    QVERIFY(p.openWithALargeMainFile(&data));
    auto* bar = p.child<QProgressBar>("pbarDowloadProgress");
    auto* label = p.child<QLabel>("lblDownloadProgress");
    p.child<QAbstractButton>("conn_btn_Download")->click();
    QCOMPARE(p.face(), 0);
    QVERIFY(p.child<QWidget>("frameProgressBard")->isVisible());
    QVERIFY(bar->isVisible());
    QVERIFY(p.child<QWidget>("btnCancelDownload")->isVisible());
    // Cancel is clicked only once the bar shows progress, so some data has arrived.
    QVERIFY(QTest::qWaitFor([bar] { return bar->value() >= 1; }, scaled(10000)));
    // While running the label shows a percentage.
    QVERIFY(label->text().endsWith(" %"));

    p.click("btnCancelDownload");
    QVERIFY(p.waitHandled(FILE_REQUEST_DOWNLOAD));
    QVERIFY(!p.lastHandledOk());
    QCOMPARE(label->text(), QString("Download cancelled"));
    QVERIFY(!bar->isVisible());
    QCOMPARE(p.rig.messagesTitled(DOWNLOAD_ERROR), 0);
    // The cancelled download leaves a partial file next to where the full one would go, shorter
    // than the data.
    const QByteArray partial = readFile(p.repository() + "/MAIN.CSV.partial");
    QVERIFY(!partial.isEmpty() && partial.size() < data.size());
}

void tst_SdCardPage::dataViewDownloadSaysItFailed()
{
    PageRig p;
    // The card is out, so the main file download ends in failure.
    QVERIFY(p.openForAFailingMainFileDownload());
    p.child<QAbstractButton>("conn_btn_Download")->click();
    QVERIFY(p.waitHandled(FILE_REQUEST_DOWNLOAD));
    QVERIFY(!p.lastHandledOk());
    QVERIFY(p.child<QWidget>("frameProgressBard")->isVisible());
    QCOMPARE(p.child<QLabel>("lblDownloadProgress")->text(), QString("Download failed"));
    // One error message is shown for the failure.
    QCOMPARE(p.rig.messagesTitled(DOWNLOAD_ERROR), 1);
}

void tst_SdCardPage::existingChosenFileIsResumedOrReplaced_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("expectedLog");
    QTest::newRow("resume") << int(QMessageBox::Yes) << "File resume enabled";
    QTest::newRow("replace") << int(QMessageBox::No) << "Creating new local file";
    // NoButton is not queued, so the question is left unanswered by the script; the file is still
    // resumed.
    QTest::newRow("question closed keeps the file") << int(QMessageBox::NoButton) << "File resume enabled";
}

void tst_SdCardPage::existingChosenFileIsResumedOrReplaced()
{
    QFETCH(int, answer);
    QFETCH(QString, expectedLog);
    PageRig p;
    const QByteArray data = patternData(20 * SimSdCard::kBlockSize);
    p.card.addFile("LOG.CSV", data);
    QVERIFY(p.open(1));
    p.showFileManager();
    const QString target = p.folder.filePath("existing.csv");
    // The existing file holds the first 5 blocks and 3 bytes of the card data.
    QVERIFY(testsupport::writeFile(target, data.left(5 * SimSdCard::kBlockSize + 3)));
    p.rig.prompt.fileNames.enqueue(target);
    // Only real buttons are queued.
    if (answer != QMessageBox::NoButton)
        p.rig.prompt.buttons.enqueue(QMessageBox::StandardButton(answer));

    p.select("LOG.CSV");
    p.click("btnDownloadFile");
    QVERIFY(p.waitHandled(FILE_REQUEST_DOWNLOAD));
    QVERIFY(p.lastHandledOk());

    const ScriptedPrompt::Message question = p.rig.prompt.messages.first();
    // The question is shown with an empty title.
    QCOMPARE(question.title, QString());
    QCOMPARE(question.text, QString("You have selected an existing file. Do you wish to try and resume this download "
                                    "or replace it with the downloaded file?"));
    QCOMPARE(question.buttonTexts, QStringList({"Resume Download", "Replace File"}));
    // Resuming and replacing both end with the full card data in the target.
    QCOMPARE(readFile(target), data);
    QVERIFY2(p.logHas(expectedLog), qPrintable(p.fileLog().join('\n')));
}

void tst_SdCardPage::failedDownloadIsShownAsFailed_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("reason");
    // Each row names a fault and the reason expected in the shown log.
    QTest::newRow("file gone from the card") << "NOFL" << "Requested file not found, aborting";
    QTest::newRow("card taken out") << "NOCD" << "SD Card not inserted, aborting";
    QTest::newRow("short block") << "short" << "Incomplete block received, aborting";
}

void tst_SdCardPage::failedDownloadIsShownAsFailed()
{
    QFETCH(QString, fault);
    QFETCH(QString, reason);
    PageRig p;
    p.card.addFile("LOG.CSV", patternData(10 * SimSdCard::kBlockSize));
    QVERIFY(p.open(1));
    p.showFileManager();
    // The fault is made after listing: the file removed from the card folder, the card taken out,
    // or short blocks sent.
    if (fault == "NOFL")
        QVERIFY(QFile::remove(QDir(p.card.folder()).filePath("LOG.CSV")));
    else if (fault == "NOCD")
        p.card.setInserted(false);
    else
        p.card.shortenBlocks(1, 4 * SimSdCard::kBlockSize);
    const QString target = p.folder.filePath("failed.csv");
    p.rig.prompt.fileNames.enqueue(target);
    // Ok accepts the offer to see more information.
    p.rig.prompt.buttons.enqueue(QMessageBox::Ok);
    QString shownLog;
    // The log viewer dialog is scripted: its text is kept and it is accepted.
    p.rig.prompt.dialogs.enqueue([&shownLog](QDialog* viewer) {
        shownLog = testsupport::child<QTextBrowser>(viewer, "textBrowser")->toPlainText();
        return int(QDialog::Accepted);
    });

    p.select("LOG.CSV");
    p.click("btnDownloadFile");
    QVERIFY(p.waitHandled(FILE_REQUEST_DOWNLOAD));
    QVERIFY(!p.lastHandledOk());

    QCOMPARE(p.rig.messagesTitled(DOWNLOAD_ERROR), 1);
    QCOMPARE(p.rig.prompt.lastMessageText(),
             QString("There was an error while downloading your file. Would you like to see more information?"));
    // The log viewer opened once.
    QCOMPARE(p.rig.prompt.dialogCount, 1);
    QVERIFY2(shownLog.contains(reason), qPrintable(shownLog));
    QVERIFY(!shownLog.contains("Download Complete"));
    // No final file is left at the chosen path.
    QVERIFY(!QFile::exists(target));
    QVERIFY(p.child<QWidget>("btnDownloadFile")->isEnabled());
}

void tst_SdCardPage::cancelStopsWithoutAnErrorQuestion()
{
    PageRig p;
    // 400 blocks, so the download is still running when cancel is clicked.
    const QByteArray data = patternData(400 * SimSdCard::kBlockSize);
    p.card.addFile("BIG.CSV", data);
    QVERIFY(p.open(1));
    p.showFileManager();
    const QString target = p.folder.filePath("big.csv");
    p.rig.prompt.fileNames.enqueue(target);
    p.select("BIG.CSV");
    p.click("btnDownloadFile");
    auto* bar = p.child<QProgressBar>("pbarDowloadProgress");
    QVERIFY(QTest::qWaitFor([bar] { return bar->value() >= 1; }, scaled(10000)));

    p.click("btnCancelDownload");
    QVERIFY(p.waitHandled(FILE_REQUEST_DOWNLOAD));
    QVERIFY(!p.lastHandledOk());

    QCOMPARE(p.rig.messagesTitled(DOWNLOAD_ERROR), 0);
    // A cancel is logged, but no error question is asked.
    QVERIFY(p.logHas("Download cancelled"));
    QVERIFY(!QFile::exists(target));
    const QByteArray partial = readFile(target + ".partial");
    QVERIFY(!partial.isEmpty() && partial.size() < data.size());
    // The partial file is a prefix of the card data.
    QCOMPARE(partial, data.left(partial.size()));
    // The card lock is released after the cancel.
    QCOMPARE(p.card.lock(), SimSdCard::Lock::Unlocked);
}

void tst_SdCardPage::renamesThroughTheDialog()
{
    PageRig p;
    p.card.addFile("OLD.CSV", patternData(50));
    QVERIFY(p.open(1));
    p.showFileManager();
    QString shownName;
    QString shownExtension;
    QString title;
    QString information;
    // The dialog script records what the rename dialog shows, types the new name and extension,
    // and clicks update; it returns the dialog's result.
    p.rig.prompt.dialogs.enqueue([&](QDialog* dialog) {
        auto* name = testsupport::child<QLineEdit>(dialog, "txtFilename");
        auto* extension = testsupport::child<QLineEdit>(dialog, "txtFileExtension");
        shownName = name->text();
        shownExtension = extension->text();
        title = dialog->windowTitle();
        information = testsupport::child<QLabel>(dialog, "labelInformation")->text();
        name->setText("RENAMED");
        extension->setText("TXT");
        testsupport::child<QPushButton>(dialog, "buttonUpdate")->click();
        return dialog->result();
    });

    p.select("OLD.CSV");
    p.click("btnRenameFile");
    QVERIFY(p.waitHandled(FILE_REQUEST_RENAME));
    QVERIFY(p.lastHandledOk());
    // A listing follows the rename, and the table reflects it.
    QVERIFY(p.waitHandled(FILE_REQUEST_LIST));

    QCOMPARE(p.rows(), QStringList{"RENAMED.TXT|50.00 B"});

    QCOMPARE(shownName, QString("OLD"));
    QCOMPARE(shownExtension, QString("CSV"));
    // The dialog's own texts: the name stands in the boxes below them.
    QCOMPARE(title, QString("Dialog"));
    QCOMPARE(information, QString("Rename file:"));
    // The card itself now holds only the renamed file.
    QCOMPARE(p.card.fileNames(), QList<QByteArray>{"RENAMED.TXT"});
}

void tst_SdCardPage::deletesOnlyAfterConfirmation()
{
    PageRig p;
    p.card.addFile("KEEP.CSV", patternData(5));
    p.card.addFile("GONE.CSV", patternData(6));
    QVERIFY(p.open(2));
    p.showFileManager();

    p.select("GONE.CSV");
    // Cancel keeps the file: nothing is queued.
    p.rig.prompt.buttons.enqueue(QMessageBox::Cancel);
    p.click("btnDeleteFile");
    QVERIFY(p.rig.window->instrument()->isRequestQueueEmpty());
    QCOMPARE(p.rig.messagesTitled(FILE_DELETE), 1);
    QCOMPARE(p.rig.prompt.lastMessageText(), QString("Are you sure you wish to permanently delete this file?"));
    // Return keeps it too.
    p.click("btnDeleteFile");
    QVERIFY(p.rig.window->instrument()->isRequestQueueEmpty());
    QCOMPARE(p.rig.messagesTitled(FILE_DELETE), 2);

    // Ok confirms, and a delete request followed by a listing ends.
    p.rig.prompt.buttons.enqueue(QMessageBox::Ok);
    p.click("btnDeleteFile");
    QVERIFY(p.waitHandled(FILE_REQUEST_DELETE));
    QVERIFY(p.lastHandledOk());
    QVERIFY(p.waitHandled(FILE_REQUEST_LIST));

    QCOMPARE(p.rows(), QStringList{"KEEP.CSV|5.00 B"});
    QCOMPARE(p.card.fileNames(), QList<QByteArray>{"KEEP.CSV"});
}

void tst_SdCardPage::renameDialogSplitsTheName_data()
{
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("shownName");
    QTest::addColumn<QString>("shownExtension");
    QTest::addColumn<QString>("typedName");
    QTest::addColumn<QString>("typedExtension");
    QTest::addColumn<QString>("renameTo");
    // Each row: current name, the two boxes as shown, what is typed into each, and the name asked
    // for.
    QTest::newRow("name and extension") << "DATA.CSV" << "DATA" << "CSV" << "NEW" << "TXT" << "NEW.TXT";
    QTest::newRow("no dot") << "README" << "README" << "" << "OTHER" << "" << "OTHER";
    // A name with two dots shows both boxes empty; a blank extension gives "X" with no dot.
    QTest::newRow("two dots") << "A.B.C" << "" << "" << "X" << " " << "X";
    // Typed text is cut to 8 and 3 characters: TOOLONGNAME becomes TOOLONGN and ABCD becomes ABC.
    QTest::newRow("edits keep 8.3") << "LONGNAME.CSV" << "LONGNAME" << "CSV" << "TOOLONGNAME" << "ABCD"
                                    << "TOOLONGN.ABC";
}

void tst_SdCardPage::renameDialogSplitsTheName()
{
    QFETCH(QString, current);
    QFETCH(QString, shownName);
    QFETCH(QString, shownExtension);
    QFETCH(QString, typedName);
    QFETCH(QString, typedExtension);
    QFETCH(QString, renameTo);
    // A bare instrument: renameFrom is set before the dialog is built, because the boxes are read
    // right after construction.
    c_Instrument instrument;
    instrument.fileTransfer.renameFrom = current;
    w_SDCardFileRename dialog(nullptr, &instrument);
    auto* name = testsupport::child<QLineEdit>(&dialog, "txtFilename");
    auto* extension = testsupport::child<QLineEdit>(&dialog, "txtFileExtension");
    QCOMPARE(name->text(), shownName);
    QCOMPARE(extension->text(), shownExtension);

    name->clear();
    // Typed as key clicks after clearing, as a user would.
    QTest::keyClicks(name, typedName);
    extension->clear();
    QTest::keyClicks(extension, typedExtension);
    testsupport::child<QPushButton>(&dialog, "buttonUpdate")->click();

    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    // The name asked for is stored in the instrument's fileTransfer.renameTo.
    QCOMPARE(instrument.fileTransfer.renameTo, renameTo);
}

void tst_SdCardPage::hubPageHasNoDataView()
{
    c_Instrument instrument;
    // Built with false, the page opens on the file manager face.
    w_SDCardManagement page(false, &instrument, nullptr);
    QCOMPARE(testsupport::child<QStackedWidget>(&page, "stackedWidget")->currentIndex(), 1);
    QVERIFY(testsupport::child<QWidget>(&page, "btnBackToDataView")->isHidden());
    // Without a data view the unavailable label is not created.
    QVERIFY(!page.findChild<QWidget*>("labelDataViewUnavailable"));
}

void tst_SdCardPage::dataViewShowsTheFileOfTheSerialsName_data()
{
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("shown");

    // Names that only match the serial if its characters were taken as patterns or cased
    // differently.
    const QStringList others{"TZPX0042.csv", "TZPA0042.CSV", "TZX42.csv", "TZ00042.csv.partial"};
    QTest::newRow("a star is no wildcard") << "TZP*0042" << others << "TZP0042.csv";
    QTest::newRow("a question mark is no wildcard") << "TZP?0042" << others << "TZP0042.csv";
    QTest::newRow("brackets are no character set") << "TZ[XY]42" << others << "TZXY42.csv";
    // A file in capitals is used when no file of the serial's name as it stands exists.
    QTest::newRow("the name in capitals") << "TZP00042" << (others + QStringList{"TZP00042.CSV"})
                                          << "TZP00042.CSV";
    // Both exist: the name as it stands wins.
    QTest::newRow("the name as it stands before one in capitals")
        << "TZP00042" << (others + QStringList{"TZP00042.CSV", "TZP00042.csv"}) << "TZP00042.csv";
    // With no such file the path of serial plus ".csv" is still handed over.
    QTest::newRow("no file yet") << "TZP00042" << others << "TZP00042.csv";
}

// The data view is handed the instrument's own data file, the serial's name
// looked up as it stands in the data folder: no other instrument's file.
void tst_SdCardPage::dataViewShowsTheFileOfTheSerialsName()
{
    QFETCH(QString, serial);
    QFETCH(QStringList, files);
    QFETCH(QString, shown);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    for (const QString& file : files)
        QVERIFY(testsupport::writeFile(folder.filePath(file), "Date,Value\r\n"));
    ShownFileRecorder* recorder = nullptr;
    // The factory is set before the page is built and reset right after, so only this page gets
    // the recorder, which is caught by reference when the page creates it.
    setDataViewContainerFactory([&recorder](QWidget* parent) { return recorder = new ShownFileRecorder(parent); });
    c_Instrument instrument;
    instrument.folder = QDir(folder.path());
    instrument.information.unitSerial = serial;
    w_SDCardManagement page(true, &instrument, nullptr);
    setDataViewContainerFactory(DataViewContainerFactory());
    QVERIFY(recorder);

    // The connection hands the data file's path to the container.
    page.deviceConnected();
    QCOMPARE(recorder->file, QDir(folder.path()).filePath(shown));
}

// The widths are shares of the table's viewport whenever it changes size,
// also when the table's face was hidden while the window took its size.
void tst_SdCardPage::fileColumnsShareTheTableWidth()
{
    PageRig p;
    p.card.addFile("RI000001.CSV", patternData(10));
    QVERIFY(p.open(1));
    QCOMPARE(p.face(), 0);
    QTableWidget* table = p.table();
    // Column 0 takes 649/1000 and column 1 349/1000 of the viewport width, in integer division: a
    // viewport of 800 gives 519 and 279.
    auto shared = [table] {
        const int width = table->viewport()->width();
        return table->columnWidth(0) == width * 649 / 1000 && table->columnWidth(1) == width * 349 / 1000;
    };
    auto widths = [table] {
        return QString("viewport %1, columns %2 and %3")
            .arg(table->viewport()->width())
            .arg(table->columnWidth(0))
            .arg(table->columnWidth(1));
    };

    p.showFileManager();
    // The table must be visible and given a real width before the shares are checked.
    QVERIFY(QTest::qWaitFor([table] { return table->isVisible() && table->viewport()->width() > 400; }));
    QVERIFY2(QTest::qWaitFor(shared, scaled(2000)), qPrintable(widths()));

    const int before = table->viewport()->width();
    // Leaving maximised first lets resize change the viewport width.
    p.rig.window->showNormal();
    p.rig.window->resize(700, 500);
    QVERIFY(QTest::qWaitFor([table, before] { return table->viewport()->width() != before; }));
    QVERIFY2(QTest::qWaitFor(shared, scaled(2000)), qPrintable(widths()));

    // A new connection sets them again.
    table->setColumnWidth(0, 10);
    // Called by name through the meta-object, and the shares are checked at once with no waiting.
    QMetaObject::invokeMethod(p.page, "deviceConnected");
    QVERIFY2(shared(), qPrintable(widths()));
}

// The user closes the window while the data view's download runs, with the
// real dialogs and the window deleted later, as the device chooser does. The
// download ends as cancelled: no question, the partial file kept.
void tst_SdCardPage::closingDuringADownloadKeepsThePartialFile()
{
    PageRig p;
    QByteArray data;
    QVERIFY(p.openWithALargeMainFile(&data));
    // The window is deleted later, as the device chooser does.
    p.rig.deleteLater = true;
    // No prompt is installed, so any question or dialog would be a real one.
    Prompt::install(nullptr);
    const QString partialPath = p.repository() + "/MAIN.CSV.partial";

    p.child<QAbstractButton>("conn_btn_Download")->click();
    // Closes only after the partial file has some bytes.
    QVERIFY(QTest::qWaitFor([&] { return QFileInfo(partialPath).size() > 0; }, scaled(10000)));
    p.rig.window->close();
    QVERIFY(p.rig.waitClosed());

    // The rig heard of the close once.
    QCOMPARE(p.rig.closedReports, 1);
    // No question is left open after the close.
    QVERIFY(!shownWindow<QMessageBox>());
    // No finished file exists; the partial one is a prefix of the data.
    QVERIFY(!QFile::exists(p.repository() + "/MAIN.CSV"));
    const QByteArray partial = readFile(partialPath);
    QVERIFY(!partial.isEmpty() && partial.size() < data.size());
    QCOMPARE(partial, data.left(partial.size()));
}

// The failed download's question is open when the window closes: the question
// goes with the window and nothing is shown after it.
void tst_SdCardPage::closingDuringTheDownloadErrorQuestion()
{
    PageRig p;
    QVERIFY(p.openForAFailingMainFileDownload());
    p.rig.deleteLater = true;
    Prompt::install(nullptr);
    // Built before the click, so polling runs while the error question is open.
    CloseWhenShown<QMessageBox> closer(p.rig.window);

    p.child<QAbstractButton>("conn_btn_Download")->click();
    // The window is closed by the closer from inside the question's event loop.
    QVERIFY(p.rig.waitClosed());

    QVERIFY(closer.seen);
    QCOMPARE(p.rig.closedReports, 1);
    QVERIFY(!shownWindow<QMessageBox>());
    // Neither the question nor a log viewer stays open.
    QVERIFY(!shownWindow<QDialog>());
}

void tst_SdCardPage::closingWhileTheSaveFileDialogIsOpen()
{
    PageRig p;
    p.card.addFile("LOG.CSV", patternData(100));
    QVERIFY(p.open(1));
    p.showFileManager();
    p.rig.deleteLater = true;
    Prompt::install(nullptr);
    // Closes the window from inside the save dialog once it appears.
    CloseWhenShown<QFileDialog> closer(p.rig.window);
    const int framesBefore = p.rig.sim.receivedCount();

    p.select("LOG.CSV");
    p.click("btnDownloadFile");
    QVERIFY(p.rig.waitClosed());

    QVERIFY(closer.seen);
    QVERIFY(!shownWindow<QDialog>());
    // No frames of codes YA or YB reach the simulator after the baseline: no download was asked
    // for.
    for (const tevsim::SimReceived& frame : p.rig.sim.received().mid(framesBefore))
        QVERIFY(frame.frame.code != "YA" && frame.frame.code != "YB");
}

// The window closes while the error question is open and the answer comes
// afterwards: nobody is left to act on it, so no log is shown.
void tst_SdCardPage::answerAfterTheWindowClosedIsNotActedOn()
{
    PageRig p;
    QVERIFY(p.openForAFailingMainFileDownload());
    // Ok is the answer given after the window has closed.
    p.rig.prompt.buttons.enqueue(QMessageBox::Ok);
    // Runs while the question is shown: the window is closed and the test waits for the close
    // before the answer is returned.
    p.rig.prompt.whileShown.enqueue([&p] {
        p.rig.window->close();
        QVERIFY(p.rig.waitClosed());
    });

    p.child<QAbstractButton>("conn_btn_Download")->click();
    // Waits until the deleted window's pointer is null.
    QVERIFY(QTest::qWaitFor([&p] { return p.rig.window.isNull(); }, scaled(15000)));

    QCOMPARE(p.rig.messagesTitled(DOWNLOAD_ERROR), 1);
    // The answer asked for more information, yet no log viewer opened.
    QCOMPARE(p.rig.prompt.dialogCount, 0);
}

// Creates the application object and runs every test slot of the class.
QTEST_MAIN(tst_SdCardPage)
#include "tst_sdcardpage.moc"
