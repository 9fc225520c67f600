/*
 * Exercises plot export in two layers. The first is the w_plotExportFormat dialog, which writes
 * the user's choices back through pointers to this fixture's own prefix, type, size, directory,
 * previews and chosen variables. The second is the free functions plotExportFileName,
 * renderPlotDocument and exportPlotFiles, which turn a Plot into files on disk. init rebuilds
 * those variables, a fresh ScriptedPrompt and a temporary folder before every test, so makeDialog
 * only makes sense after init. Each test sets the prompt's answers before a click and checks its
 * recorded messages afterwards.
 */
#include "Widgets/plot.h"
#include "Widgets/plotcurve.h"
#include "Widgets/plotdocumentwriter.h"
#include "Widgets/w_plotexportformat.h"

#include "scriptedprompt.h"
#include "testsupport.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using testsupport::child;

// Each private slot is one Qt Test case; the slots ending in _data supply rows to the slot of the
// same name without the suffix.
class tst_PlotExport : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test function and every data row, so no test sees state left by another.
    void init();
    void cleanup();

    void dialogStartsWithDefaults();
    void vectorTypesGreyTheSizeButSaveKeepsIt();
    void prefixIsTrimmed();
    void emptySelectionIsAccepted();
    void existingFilesAreAskedAboutOnce_data();
    void existingFilesAreAskedAboutOnce();
    void directoryChooser();
    void cancelWritesNothing();

    void writesEveryFileType_data();
    void writesEveryFileType();
    void exportReportsCompletion();
    void unwritableTargetIsReportedNotAnnounced();
    void unsupportedTypeIsRefused();

private:
    // Created per test so that queued answers and recorded messages never leak between tests.
    std::unique_ptr<ScriptedPrompt> prompt;
    // Owns the folder every test writes into; destroying it removes the folder and its contents.
    std::unique_ptr<QTemporaryDir> folder;

    // The dialog's variables.
    QString prefix;
    QString type;
    // Starts at -1 in both slots so a test can tell whether the dialog wrote a width and height
    // (only on save) or left them alone (on cancel).
    int size[2] = {-1, -1};
    QString directory;
    QList<QPixmap> previews;
    // Set to {7} by init, an index none of these dialogs has, so a test can see whether saving
    // replaced the list.
    QList<int> chosen;

    std::unique_ptr<w_plotExportFormat> makeDialog(int plots);
    static std::unique_ptr<Plot> makePlot();
};

void tst_PlotExport::init()
{
    prompt = std::make_unique<ScriptedPrompt>();
    folder = std::make_unique<QTemporaryDir>();
    prefix.clear();
    type.clear();
    size[0] = size[1] = -1;
    // Points the export directory at the temporary folder, so files written by a test are removed
    // when cleanup resets folder.
    directory = folder->path();
    previews.clear();
    chosen = {7};
}

void tst_PlotExport::cleanup()
{
    // Releases the prompt before the folder so the next init starts from nothing.
    prompt.reset();
    folder.reset();
}

// Appends one 40x30 preview per plot with the hue stepping 60 degrees (0, 60 and 120 for three
// plots), so the preview label tests can tell the images apart. previews is appended to and never
// cleared here, so a second call in one test would add to the earlier images. The dialog keeps the
// addresses of the fixture members, so they must outlive it; each test's local unique_ptr destroys
// the dialog first.
std::unique_ptr<w_plotExportFormat> tst_PlotExport::makeDialog(int plots)
{
    for (int i = 0; i < plots; ++i) {
        QPixmap preview(40, 30);
        preview.fill(QColor::fromHsv(60 * i, 200, 200));
        previews.append(preview);
    }
    return std::make_unique<w_plotExportFormat>(nullptr, &prefix, &type, size, &directory, &previews, &chosen);
}

// Builds a 600x400 plot with one curve of 1000 samples of sin(i / 50), about 3.2 periods across
// 0..999, and replots it so rendering has drawn content.
std::unique_ptr<Plot> tst_PlotExport::makePlot()
{
    auto plot = std::make_unique<Plot>(nullptr, false, true, false);
    plot->resize(600, 400);
    plotCurve* item = plot->addCurve(QStringLiteral("Sap flow"));
    QVector<QPointF> points;
    for (int i = 0; i < 1000; ++i)
        points.append(QPointF(i, std::sin(i / 50.0)));
    item->setSamples(points);
    plot->replot();
    return plot;
}

// ---------------------------------------------------------------------------
// Dialog

void tst_PlotExport::dialogStartsWithDefaults()
{
    // Three plots give three list rows and three distinct previews.
    auto dialog = makeDialog(3);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Plot Export"));
    QCOMPARE(child<QLabel>(dialog.get(), "label_directory")->text(), directory);
    auto* types = child<QComboBox>(dialog.get(), "comboBox");
    // The type combo holds five extensions, and each item's data string equals its text, so either
    // can be read as the chosen type.
    QCOMPARE(types->count(), 5);
    const QStringList expected{".png", ".jpg", ".bmp", ".svg", ".pdf"};
    for (int i = 0; i < types->count(); ++i) {
        QCOMPARE(types->itemText(i), expected.at(i));
        QCOMPARE(types->itemData(i).toString(), expected.at(i));
    }
    QCOMPARE(types->currentIndex(), 0);
    QVERIFY(child<QGroupBox>(dialog.get(), "groupBox")->isEnabled());
    // Default size 320 x 180, with spin box ranges up to 4096 wide and down to 100 high.
    QCOMPARE(child<QSpinBox>(dialog.get(), "spnWidth")->value(), 320);
    QCOMPARE(child<QSpinBox>(dialog.get(), "spnHeight")->value(), 180);
    QCOMPARE(child<QSpinBox>(dialog.get(), "spnWidth")->maximum(), 4096);
    QCOMPARE(child<QSpinBox>(dialog.get(), "spnHeight")->minimum(), 100);
    // With an empty prefix the preview shows "Plot" and an x where written names carry the 1-based
    // plot number, as in Plot_1.png further down.
    QCOMPARE(child<QLabel>(dialog.get(), "label_filenamePreview")->text(), QStringLiteral("Plot_x.png"));

    auto* list = child<QListWidget>(dialog.get(), "listWidget");
    QCOMPARE(list->count(), 3);
    // Rows are numbered from 1, and row 2 starts checked although chosen holds only 7, so the
    // incoming selection does not set the check marks.
    QCOMPARE(list->item(2)->text(), QStringLiteral("3"));
    QCOMPARE(list->item(2)->checkState(), Qt::Checked);
    QVERIFY(list->item(0)->flags() & Qt::ItemIsUserCheckable);
    QCOMPARE(list->currentRow(), 0);
    auto* preview = child<QLabel>(dialog.get(), "label_imagePreview");
    // The image preview follows the current row: row 0 at first, row 1 after the change.
    QCOMPARE(preview->pixmap(Qt::ReturnByValue).toImage(), previews.at(0).toImage());
    list->setCurrentRow(1);
    QCOMPARE(preview->pixmap(Qt::ReturnByValue).toImage(), previews.at(1).toImage());
    // Building the dialog writes nothing back: prefix stays empty and chosen stays {7}.
    QVERIFY(prefix.isEmpty());
    QCOMPARE(chosen, QList<int>{7});
}

// Index 3 (.svg) and index 4 (.pdf) disable the size group. The width typed while it is disabled
// (640) is still saved, together with the untouched default height 180.
void tst_PlotExport::vectorTypesGreyTheSizeButSaveKeepsIt()
{
    auto dialog = makeDialog(1);
    child<QComboBox>(dialog.get(), "comboBox")->setCurrentIndex(3);
    QVERIFY(!child<QGroupBox>(dialog.get(), "groupBox")->isEnabled());
    QCOMPARE(child<QLabel>(dialog.get(), "label_filenamePreview")->text(), QStringLiteral("Plot_x.svg"));
    child<QComboBox>(dialog.get(), "comboBox")->setCurrentIndex(4);
    child<QSpinBox>(dialog.get(), "spnWidth")->setValue(640);
    QSignalSpy finished(dialog.get(), &QDialog::finished);

    // btnSelect is the save button; one click emits finished once, with Accepted as the result.
    child<QPushButton>(dialog.get(), "btnSelect")->click();

    QCOMPARE(finished.count(), 1);
    QCOMPARE(dialog->result(), int(QDialog::Accepted));
    QCOMPARE(type, QStringLiteral(".pdf"));
    QCOMPARE(size[0], 640);
    QCOMPARE(size[1], 180);
    // The single checked plot is stored 0-based as {0}, and an empty prefix is saved as "Plot".
    QCOMPARE(chosen, QList<int>{0});
    QCOMPARE(prefix, QStringLiteral("Plot"));
}

// Outer spaces are trimmed from both the live preview and the stored prefix; the inner space in
// "Site 4" is kept.
void tst_PlotExport::prefixIsTrimmed()
{
    auto dialog = makeDialog(1);
    child<QLineEdit>(dialog.get(), "txt_filenamePrefix")->setText(QStringLiteral("  Site 4  "));
    QCOMPARE(child<QLabel>(dialog.get(), "label_filenamePreview")->text(), QStringLiteral("Site 4_x.png"));
    child<QPushButton>(dialog.get(), "btnSelect")->click();
    QCOMPARE(prefix, QStringLiteral("Site 4"));
}

// Unchecking every plot is still a valid save: the result is Accepted, chosen ends up empty, and
// no warning is shown.
void tst_PlotExport::emptySelectionIsAccepted()
{
    auto dialog = makeDialog(2);
    auto* list = child<QListWidget>(dialog.get(), "listWidget");
    list->item(0)->setCheckState(Qt::Unchecked);
    list->item(1)->setCheckState(Qt::Unchecked);
    child<QPushButton>(dialog.get(), "btnSelect")->click();
    QCOMPARE(dialog->result(), int(QDialog::Accepted));
    QVERIFY(chosen.isEmpty());
    QVERIFY(prompt->messages.isEmpty());
}

void tst_PlotExport::existingFilesAreAskedAboutOnce_data()
{
    QTest::addColumn<int>("answer"); // no button: Return's answer
    QTest::addColumn<bool>("closes");
    // Only Yes lets the dialog close; No and the unscripted answer both keep it open.
    QTest::newRow("yes overwrites") << int(QMessageBox::Yes) << true;
    QTest::newRow("no stays open") << int(QMessageBox::No) << false;
    QTest::newRow("Return stays open") << int(QMessageBox::NoButton) << false;
}

// Plots 1 and 3 are checked and their files already exist, while plot 2 is unchecked. The dialog
// must ask once, listing both collisions in order separated by \r\n.
void tst_PlotExport::existingFilesAreAskedAboutOnce()
{
    QFETCH(int, answer);
    QFETCH(bool, closes);
    auto dialog = makeDialog(3);
    child<QListWidget>(dialog.get(), "listWidget")->item(1)->setCheckState(Qt::Unchecked);
    const QString first = directory + QStringLiteral("/Plot_1.png");
    const QString third = directory + QStringLiteral("/Plot_3.png");
    for (const QString& name : {first, third})
        QVERIFY(testsupport::writeFile(name, QByteArray()));
    // The NoButton row queues nothing, so the prompt falls back to its own default answer.
    if (answer != QMessageBox::NoButton)
        prompt->buttons.enqueue(static_cast<QMessageBox::StandardButton>(answer));
    QSignalSpy finished(dialog.get(), &QDialog::finished);

    child<QPushButton>(dialog.get(), "btnSelect")->click();

    QCOMPARE(prompt->messages.size(), 1);
    QCOMPARE(prompt->messages.first().title, QStringLiteral("Files exist"));
    QCOMPARE(prompt->messages.first().text,
             QStringLiteral("File(s): \r\n") + first + QStringLiteral("\r\n") + third
                 + QStringLiteral("\r\n already exist, overwrite?"));
    QCOMPARE(finished.count(), closes ? 1 : 0);
    // chosen is {0, 2} in every row, so the selection is stored before the overwrite question,
    // whatever the answer. Indices 0 and 2 map to files _1 and _3.
    QCOMPARE(chosen, (QList<int>{0, 2}));
}

// The chosen path goes to both the directory variable and the label. A whitespace-only answer is
// ignored, so directory keeps the earlier choice.
void tst_PlotExport::directoryChooser()
{
    auto dialog = makeDialog(1);
    const QString other = folder->filePath(QStringLiteral("other"));
    prompt->fileNames.enqueue(other);
    child<QPushButton>(dialog.get(), "btn_directorySelect")->click();
    QCOMPARE(prompt->fileCaptions.last(), QStringLiteral("Open Directory"));
    QCOMPARE(directory, other);
    QCOMPARE(child<QLabel>(dialog.get(), "label_directory")->text(), other);

    prompt->fileNames.enqueue(QStringLiteral("   "));
    child<QPushButton>(dialog.get(), "btn_directorySelect")->click();
    QCOMPARE(directory, other);
}

// Cancel gives Rejected and leaves every sentinel from init in place: empty type, -1 width and
// chosen {7}.
void tst_PlotExport::cancelWritesNothing()
{
    auto dialog = makeDialog(2);
    child<QPushButton>(dialog.get(), "btnCancel")->click();
    QCOMPARE(dialog->result(), int(QDialog::Rejected));
    QVERIFY(type.isEmpty());
    QCOMPARE(size[0], -1);
    QCOMPARE(chosen, QList<int>{7});
}

// ---------------------------------------------------------------------------
// Files

void tst_PlotExport::writesEveryFileType_data()
{
    // One row per supported extension; the row is named after the extension.
    QTest::addColumn<QString>("fileType");
    for (const char* fileType : {".pdf", ".svg", ".bmp", ".jpg", ".png"})
        QTest::newRow(fileType) << QString::fromLatin1(fileType);
}

// Renders one plot to each type and checks the result by format: PDF markers, a valid SVG view
// box, or a decodable image with the expected size.
void tst_PlotExport::writesEveryFileType()
{
    QFETCH(QString, fileType);
    auto plot = makePlot();
    // Index 0 becomes "_1", so file names are 1-based while indices are 0-based.
    const QString name = plotExportFileName(directory, QStringLiteral("Plot"), 0, fileType);
    QCOMPARE(name, directory + QStringLiteral("/Plot_1") + fileType);
    QString error;

    // The size 320 x 180 is converted at resolution 85. On failure the function fills error, which
    // QVERIFY2 prints.
    QVERIFY2(renderPlotDocument(plot.get(), name, QSizeF(320, 180), 85, &error), qPrintable(error));

    QFile file(name);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    if (fileType == QLatin1String(".pdf")) {
        // A PDF must start with the %PDF- header, be larger than 1000 bytes and end with %%EOF
        // once trailing whitespace is trimmed.
        QVERIFY(bytes.startsWith("%PDF-"));
        QVERIFY(bytes.size() > 1000);
        QVERIFY(bytes.trimmed().endsWith("%%EOF"));
    } else if (fileType == QLatin1String(".svg")) {
        QSvgRenderer svg(bytes);
        QVERIFY(svg.isValid());
        // The SVG view box has the same size as the raster images: 320 mm x 85 / 25.4 ≈ 1070.9
        // rounds to 1071, and 180 mm gives 602.4, which becomes 602.
        QCOMPARE(svg.viewBoxF().size().toSize(), QSize(1071, 602));
    } else {
        QImage image;
        QVERIFY(image.loadFromData(bytes));
        // 320 x 180 mm at 85 dots per inch.
        QCOMPARE(image.size(), QSize(1071, 602));
        // A light top-left pixel shows that the background is painted light rather than left dark.
        QVERIFY(image.pixelColor(0, 0).lightness() > 200);
    }
}

// Two plots with chosen {1} must write only the second plot, as View_2.png, and report success
// once with the directory in native separators.
void tst_PlotExport::exportReportsCompletion()
{
    auto first = makePlot();
    auto second = makePlot();
    // A null parent is accepted; the completion message still reaches the prompt.
    QVERIFY(exportPlotFiles(nullptr, {first.get(), second.get()}, {1}, directory, QStringLiteral("View"),
                            QStringLiteral(".png"), QSizeF(100, 100)));
    QVERIFY(!QFile::exists(directory + QStringLiteral("/View_1.png")));
    QVERIFY(QFile::exists(directory + QStringLiteral("/View_2.png")));
    QCOMPARE(prompt->messages.size(), 1);
    QCOMPARE(prompt->messages.first().icon, QMessageBox::Information);
    QCOMPARE(prompt->messages.first().title, QStringLiteral("Plot Export"));
    QCOMPARE(prompt->messages.first().text,
             "Plot export complete\r\nThe files are in " + QDir::toNativeSeparators(directory));
}

// The target lies below a plain file, so creating it fails. exportPlotFiles must return false and
// show one warning.
void tst_PlotExport::unwritableTargetIsReportedNotAnnounced()
{
    auto plot = makePlot();
    // A folder below a plain file cannot exist, whoever runs the test.
    const QString plainFile = directory + QStringLiteral("/not a folder");
    QVERIFY(testsupport::writeFile(plainFile, QByteArray()));
    const QString target = plainFile + QStringLiteral("/sub");

    QVERIFY(!exportPlotFiles(nullptr, {plot.get()}, {0}, target, QStringLiteral("Plot"), QStringLiteral(".pdf"),
                             QSizeF(320, 180)));

    QCOMPARE(prompt->messages.size(), 1);
    QCOMPARE(prompt->messages.first().icon, QMessageBox::Warning);
    QCOMPARE(prompt->messages.first().title, QStringLiteral("Plot Export"));
    // The warning names the full path of the file that failed, and no completion message follows
    // it.
    QVERIFY(prompt->messages.first().text.contains(target + QStringLiteral("/Plot_1.pdf")));
    QVERIFY(!prompt->messages.first().text.contains(QStringLiteral("complete")));
}

// An unknown extension returns false with a non-empty error and creates no file. A negative size
// is refused as well, even for .png.
void tst_PlotExport::unsupportedTypeIsRefused()
{
    auto plot = makePlot();
    const QString name = directory + QStringLiteral("/Plot_1.xyz");
    QString error;
    QVERIFY(!renderPlotDocument(plot.get(), name, QSizeF(100, 100), 85, &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!QFile::exists(name));
    QVERIFY(!renderPlotDocument(plot.get(), directory + QStringLiteral("/a.png"), QSizeF(-1, -1), 85, &error));
}

QTEST_MAIN(tst_PlotExport)
#include "tst_plotexport.moc"
