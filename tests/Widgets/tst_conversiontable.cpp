// The conversion-table editor: adding, removing and clearing points on a
// copy of the bound object, and the "<CSV Table>" files, which use the point
// as decimal separator whatever the locale.

#include "Communications/conversionobject.h"
#include "Helper/utility.h"
#include "Widgets/conversiontablefile.h"
#include "Widgets/w_tableeditor.h"
#include "scriptedprompt.h"

#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include "commalocale.h"
#include "testsupport.h"

#include <QtTest>

#include <cmath>

namespace {

using testsupport::child;
using testsupport::click;
using testsupport::readFile;
using testsupport::writeFile;
// Set only in the child process started by systemCommaLocaleRoundTrip, so the same test function
// knows to run the check itself instead of starting another child.
const char* const LocaleChildVariable = "TEV_TABLE_LOCALE_CHILD";
// The exact text of the error the editor reports when an added point's mV value is already in the
// table.
const QString DuplicateText = "Duplicate mV entries are not allowed. Please check your values and try again.";

using Points = QVector<QPair<float, float>>;

// Types an mV input and a converted value into the two entry fields and presses Add. The outcome
// is read back through rows or through the prompt's recorded messages.
void addPoint(QWidget* editor, const QString& input, const QString& value)
{
    child<QLineEdit>(editor, "txt_mV")->setText(input);
    child<QLineEdit>(editor, "txt_userVal")->setText(value);
    click(editor, "btn_AddItem");
}

// Renders each table row as its two cell texts joined by one space, so 1.5 and 20 become "1.5 20".
// Both cells of every row must exist, because item() is dereferenced without a check.
QStringList rows(QWidget* editor)
{
    auto* table = child<QTableWidget>(editor, "tableWidget");
    QStringList texts;
    for (int row = 0; row < table->rowCount(); ++row)
        texts << table->item(row, 0)->text() + " " + table->item(row, 1)->text();
    return texts;
}

// Walks the points from index 0 until tablePointAt returns null, which marks the end of the list.
Points pointsOf(const ConversionObject& object)
{
    Points points;
    for (int i = 0; const TablePoint* point = object.tablePointAt(i); ++i)
        points.append({point->input, point->output});
    return points;
}

// Builds a table-kind object named table and adds the points in the order given.
ConversionObject tableWith(const Points& points)
{
    ConversionObject object(CONVERSION_TABLE, "table");
    for (const auto& point : points)
        object.addTablePoint(point.first, point.second);
    return object;
}
} // namespace

class tst_ConversionTable : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void tableIsSetUp();
    void bindingMakesATableAndShowsPoints();
    void addKeepsPointsSorted();
    void addRefusesDuplicatesAndBadNumbers();
    void removeTakesSelectedRows();
    void clearThenCancelKeepsTheObject();
    void clearThenOkEmptiesTheObject();
    void columnsShareTheWidth();

    void exportWritesPointLines_data();
    void exportWritesPointLines();
    void importReadsPointLines();
    void importFailuresChangeNothing_data();
    void importFailuresChangeNothing();
    void exportFailureIsReported();
    void readsPointLines_data();
    void readsPointLines();

    void defaultCommaLocaleRoundTrip();
    void systemCommaLocaleRoundTrip();

private:
    void commaLocaleRoundTrip();

    // Created anew in init and deleted in cleanup, so queued file names, captions and recorded
    // messages start empty for each test.
    ScriptedPrompt* m_prompt = nullptr;
    QTemporaryDir m_dir;
};

void tst_ConversionTable::init()
{
    m_prompt = new ScriptedPrompt;
}

void tst_ConversionTable::cleanup()
{
    delete m_prompt;
    m_prompt = nullptr;
    // defaultCommaLocaleRoundTrip sets the process-wide default locale to German. Resetting it
    // here keeps later tests from reading numbers with a comma decimal separator.
    QLocale::setDefault(QLocale::system());
}

// ---------------------------------------------------------------------------
// Editing

void tst_ConversionTable::tableIsSetUp()
{
    // All four arguments are null: there is no bound object and there are no name or unit line
    // edits.
    w_TableEditor editor(nullptr, nullptr, nullptr, nullptr);
    auto* table = child<QTableWidget>(&editor, "tableWidget");
    QCOMPARE(table->columnCount(), 2);
    QCOMPARE(table->rowCount(), 0);
    QCOMPARE(table->horizontalHeaderItem(0)->text(), QString("miliVolts"));
    QCOMPARE(table->horizontalHeaderItem(1)->text(), QString("Converted Value"));
    // isVisibleTo is used because the editor is never shown, so isVisible would be false for every
    // child.
    QVERIFY(!table->verticalHeader()->isVisibleTo(&editor));
    QCOMPARE(table->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(table->selectionBehavior(), QAbstractItemView::SelectRows);
    QVERIFY(!table->showGrid());
    QCOMPARE(child<QLineEdit>(&editor, "txt_mV")->maxLength(), 12);
    for (const char* button : {"btn_ImportFromFile", "btn_ExportToFile", "btn_OK", "btn_Cancel"})
        QVERIFY2(!child<QPushButton>(&editor, button)->icon().isNull(), button);

    // Without a bound object the editor still works on its own copy.
    addPoint(&editor, "1", "2");
    QCOMPARE(rows(&editor), QStringList{"1 2"});
    QSignalSpy ok(&editor, SIGNAL(sigOK()));
    click(&editor, "btn_OK");
    QCOMPARE(ok.count(), 1);
}

void tst_ConversionTable::bindingMakesATableAndShowsPoints()
{
    // The third point's output is NaN, which the table shows as ERROR. The kind is set to script
    // first, to show that binding turns the object into a table.
    ConversionObject object = tableWith({{1.5f, 20}, {2, 30.25f}, {3, GetNaN()}});
    object.kind = CONVERSION_SCRIPT;
    w_TableEditor editor(nullptr, &object, nullptr, nullptr);
    QCOMPARE(object.kind, quint8(CONVERSION_TABLE));
    QCOMPARE(rows(&editor), (QStringList{"1.5 20", "2 30.25", "3 ERROR"}));

    ConversionObject other = tableWith({{7, 8}});
    editor.setConversionObject(&other, nullptr, nullptr);
    QCOMPARE(rows(&editor), QStringList{"7 8"});
    // Unbinding with null keeps the rows already shown. After that, Clear and OK no longer reach
    // other, whose single point the test expects unchanged.
    editor.setConversionObject(nullptr, nullptr, nullptr);
    QCOMPARE(rows(&editor), QStringList{"7 8"});
    click(&editor, "btn_ClearTable");
    click(&editor, "btn_OK");
    QCOMPARE(pointsOf(other), (Points{{7, 8}}));
}

void tst_ConversionTable::addKeepsPointsSorted()
{
    ConversionObject object(CONVERSION_TABLE);
    w_TableEditor editor(nullptr, &object, nullptr, nullptr);
    addPoint(&editor, "5", "50");
    addPoint(&editor, "1", "10");
    addPoint(&editor, "3", "-30.5");
    // Points stay sorted by input whatever order they are added in. The mV field keeps the last
    // typed text rather than being cleared.
    QCOMPARE(rows(&editor), (QStringList{"1 10", "3 -30.5", "5 50"}));
    QCOMPARE(child<QLineEdit>(&editor, "txt_mV")->text(), QString("3"));
    // Adding works on the editor's own copy, so the bound object stays empty until OK.
    QCOMPARE(object.itemCount(), 0);

    click(&editor, "btn_OK");
    QCOMPARE(pointsOf(object), (Points{{1, 10}, {3, -30.5f}, {5, 50}}));
    QCOMPARE(object.kind, quint8(CONVERSION_TABLE));
}

void tst_ConversionTable::addRefusesDuplicatesAndBadNumbers()
{
    ConversionObject object(CONVERSION_TABLE);
    w_TableEditor editor(nullptr, &object, nullptr, nullptr);
    addPoint(&editor, "1", "10");
    // A second point with input 1 is refused with one Error message box, and the existing row
    // keeps output 10.
    addPoint(&editor, "1", "11");
    QCOMPARE(m_prompt->messages.size(), 1);
    QCOMPARE(m_prompt->messages.first().title, QString("Error"));
    QCOMPARE(m_prompt->lastMessageText(), DuplicateText);
    // Unparseable numbers and empty fields are refused without any message, so the message count
    // stays at one.
    addPoint(&editor, "abc", "1");
    addPoint(&editor, "2", "");
    addPoint(&editor, "", "");
    QCOMPARE(m_prompt->messages.size(), 1);
    QCOMPARE(rows(&editor), QStringList{"1 10"});
}

void tst_ConversionTable::removeTakesSelectedRows()
{
    ConversionObject object = tableWith({{1, 10}, {2, 20}, {3, 30}, {4, 40}});
    w_TableEditor editor(nullptr, &object, nullptr, nullptr);
    auto* table = child<QTableWidget>(&editor, "tableWidget");
    // MultiSelection lets both selectRow calls add to the selection. Rows 1 and 3 are zero-based
    // and hold inputs 2 and 4, and both are removed together.
    table->setSelectionMode(QAbstractItemView::MultiSelection);
    table->selectRow(1);
    table->selectRow(3);
    click(&editor, "btn_RemoveItems");
    QCOMPARE(rows(&editor), (QStringList{"1 10", "3 30"}));
    click(&editor, "btn_OK");
    QCOMPARE(pointsOf(object), (Points{{1, 10}, {3, 30}}));
}

void tst_ConversionTable::clearThenCancelKeepsTheObject()
{
    ConversionObject object = tableWith({{1, 10}, {2, 20}});
    w_TableEditor editor(nullptr, &object, nullptr, nullptr);
    QSignalSpy cancel(&editor, SIGNAL(sigCancel()));
    click(&editor, "btn_ClearTable");
    QVERIFY(rows(&editor).isEmpty());
    addPoint(&editor, "9", "90");
    // Cancel emits sigCancel and reloads the object's points into the table. This discards both
    // the clear and the added 9,90 row.
    click(&editor, "btn_Cancel");
    QCOMPARE(cancel.count(), 1);
    QCOMPARE(pointsOf(object), (Points{{1, 10}, {2, 20}}));
    QCOMPARE(rows(&editor), (QStringList{"1 10", "2 20"}));
}

void tst_ConversionTable::clearThenOkEmptiesTheObject()
{
    ConversionObject object = tableWith({{1, 10}, {2, 20}});
    // A script instruction is added so the test can check that OK with an emptied table leaves
    // neither points nor script instructions in the object.
    object.addScriptInstruction(QByteArray(12, '\0'));
    w_TableEditor editor(nullptr, &object, nullptr, nullptr);
    click(&editor, "btn_ClearTable");
    click(&editor, "btn_OK");
    QCOMPARE(object.itemCount(), 0);
    QCOMPARE(object.scriptInstructionAt(0), nullptr);
}

void tst_ConversionTable::columnsShareTheWidth()
{
    w_TableEditor editor(nullptr, nullptr, nullptr, nullptr);
    editor.resize(600, 400);
    editor.show();
    // The test waits for exposure so the layout has given the table its real width. Each column is
    // expected to get half of it, rounded down, so a 575-pixel table would give 287 to each.
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    auto* table = child<QTableWidget>(&editor, "tableWidget");
    QCOMPARE(table->columnWidth(0), table->width() / 2);
    QCOMPARE(table->columnWidth(1), table->width() / 2);
}

// ---------------------------------------------------------------------------
// Files

void tst_ConversionTable::exportWritesPointLines_data()
{
    QTest::addColumn<bool>("withEdits");
    QTest::addColumn<QByteArray>("bytes");
    // Lines end in CR LF after the <CSV Table> header. When name and unit edits are bound, their
    // texts follow the header as two lines before the points, with the name's UTF-8 bytes written
    // unchanged.
    QTest::newRow("points only") << false << QByteArray("<CSV Table>\r\n1.5,20\r\n2,30.25\r\n");
    QTest::newRow("name and unit") << true
                                   << QByteArray("<CSV Table>\r\nDepth \xC2\xB5\r\nkPa\r\n1.5,20\r\n2,30.25\r\n");
}

void tst_ConversionTable::exportWritesPointLines()
{
    QFETCH(bool, withEdits);
    QFETCH(QByteArray, bytes);
    QLineEdit name(QString::fromUtf8("Depth \xC2\xB5"));
    QLineEdit unit("kPa");
    ConversionObject object = tableWith({{1.5f, 20}, {2, 30.25f}});
    w_TableEditor editor(nullptr, &object, withEdits ? &name : nullptr, withEdits ? &unit : nullptr);
    const QString path = m_dir.filePath(QString("export_%1.csv").arg(withEdits));
    // The file is pre-filled with 500 bytes, so the exact comparison proves that export replaces
    // the old contents rather than writing over their start.
    QVERIFY(writeFile(path, QByteArray(500, 'x')));
    m_prompt->fileNames.enqueue(path);
    click(&editor, "btn_ExportToFile");
    QCOMPARE(m_prompt->fileCaptions, QStringList{"Save File"});
    QCOMPARE(readFile(path), bytes);
    // Export remembers the folder of the saved file under this general setting.
    QCOMPARE(getGeneralSetting("saveDialogLastTableLocation", QString()), m_dir.path());
}

void tst_ConversionTable::importReadsPointLines()
{
    const QString path = m_dir.filePath("import.csv");
    // This file exercises the import rules. The header may carry extra fields after a comma, and
    // the name and unit lines are trimmed. A third field is ignored, blanks around numbers are
    // allowed, and lines without two numbers are skipped with no error. Input 3 appears twice and,
    // unlike manual adding, both copies are kept.
    QVERIFY(writeFile(path, "<CSV Table>,written by hand\r\n  Probe 7  \r\n mV \r\n"
                            "3,30\r\n1,10,ignored\r\n3,31\r\nonly one field\r\nx,5\r\n2,\r\n-1.5e1, 2.25 \r\n"));
    QLineEdit name;
    QLineEdit unit;
    ConversionObject object = tableWith({{100, 1000}});
    w_TableEditor editor(nullptr, &object, &name, &unit);
    m_prompt->fileNames.enqueue(path);
    click(&editor, "btn_ImportFromFile");
    QVERIFY(m_prompt->messages.isEmpty());
    QCOMPARE(m_prompt->fileCaptions, QStringList{"Open File"});
    QCOMPARE(name.text(), QString("Probe 7"));
    QCOMPARE(unit.text(), QString("mV"));
    // The imported rows replace the old 100,1000 row and are sorted by input. The two points at
    // input 3 keep their file order.
    QCOMPARE(rows(&editor), (QStringList{"-15 2.25", "1 10", "3 30", "3 31"}));
    // Import only fills the editor, so the object still holds its old point until OK.
    QCOMPARE(pointsOf(object), (Points{{100, 1000}}));
    QCOMPARE(getGeneralSetting("openDialogLastTableLocation", QString()), m_dir.path());

    click(&editor, "btn_OK");
    QCOMPARE(pointsOf(object), (Points{{-15, 2.25f}, {1, 10}, {3, 30}, {3, 31}}));
}

void tst_ConversionTable::importFailuresChangeNothing_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QString>("message");
    // An empty contents value writes no file, so the path does not exist and opening it fails.
    QTest::newRow("missing file") << QByteArray() << "Error opening CSV file";
    QTest::newRow("wrong header") << QByteArray("<User Script>\r\n1,2\r\n") << "Error reading CSV table";
    QTest::newRow("empty first line") << QByteArray("\r\n<CSV Table>\r\n1,2\r\n") << "Error reading CSV table";
    // A header followed by 2 MiB of digits on one line is refused as a whole.
    QTest::newRow("far too large") << QByteArray("<CSV Table>\r\n") + QByteArray(2 * 1024 * 1024, '1')
                                   << "Error reading CSV table";
}

void tst_ConversionTable::importFailuresChangeNothing()
{
    QFETCH(QByteArray, contents);
    QFETCH(QString, message);
    // The data tag goes into the file name, so each row works on its own file.
    const QString path = m_dir.filePath(QString("failure_%1.csv").arg(QTest::currentDataTag()));
    if (!contents.isEmpty())
        QVERIFY(writeFile(path, contents));
    QLineEdit name("kept");
    ConversionObject object = tableWith({{1, 10}});
    w_TableEditor editor(nullptr, &object, &name, nullptr);
    m_prompt->fileNames.enqueue(path);
    click(&editor, "btn_ImportFromFile");
    QCOMPARE(m_prompt->messages.size(), 1);
    QCOMPARE(m_prompt->messages.first().title, QString("Error"));
    QCOMPARE(m_prompt->lastMessageText(), message);
    QCOMPARE(rows(&editor), QStringList{"1 10"});
    // A failed import leaves both the table rows and the name edit as they were.
    QCOMPARE(name.text(), QString("kept"));
    click(&editor, "btn_OK");
    QCOMPARE(pointsOf(object), (Points{{1, 10}}));
}

void tst_ConversionTable::exportFailureIsReported()
{
    ConversionObject object = tableWith({{1, 10}});
    w_TableEditor editor(nullptr, &object, nullptr, nullptr);
    const QString folder = m_dir.filePath("taken.csv");
    // The chosen path is a folder with a subfolder inside, so it cannot be opened as a file. The
    // last check shows the folder was left in place.
    QVERIFY(QDir().mkpath(folder + "/inside"));
    m_prompt->fileNames.enqueue(folder);
    click(&editor, "btn_ExportToFile");
    QCOMPARE(m_prompt->lastMessageText(), QString("Error saving CSV file"));
    QVERIFY(QFileInfo(folder + "/inside").isDir());
}

void tst_ConversionTable::readsPointLines_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("read");
    QTest::addColumn<float>("input");
    QTest::addColumn<float>("output");
    QTest::newRow("plain") << "1.5,20\r\n" << true << 1.5f << 20.0f;
    QTest::newRow("blanks") << "  2 ,  -3.25  " << true << 2.0f << -3.25f;
    QTest::newRow("exponent") << "1e3,2E-2" << true << 1000.0f << 0.02f;
    QTest::newRow("third field ignored") << "1,2,3" << true << 1.0f << 2.0f;
    QTest::newRow("point is no group separator") << "1.125,2" << true << 1.125f << 2.0f;
    QTest::newRow("one field") << "12" << false << 0.0f << 0.0f;
    QTest::newRow("empty value") << "12," << false << 0.0f << 0.0f;
    QTest::newRow("text") << "mV,value" << false << 0.0f << 0.0f;
    QTest::newRow("not a number") << "nan,1" << false << 0.0f << 0.0f;
    // The point is the decimal separator parsePoint accepts, and nan does not count as a number.
    // In the last row the first field is 1;5, which is not a number, so the line is refused.
    QTest::newRow("comma decimal") << "1;5,2" << false << 0.0f << 0.0f;
}

void tst_ConversionTable::readsPointLines()
{
    QFETCH(QString, line);
    QFETCH(bool, read);
    QFETCH(float, input);
    QFETCH(float, output);
    TablePoint point;
    // parsePoint returns whether the line held two numbers, and the point is compared only when it
    // did.
    QCOMPARE(ConversionTableFile::parsePoint(line, &point), read);
    if (read) {
        QCOMPARE(point.input, input);
        QCOMPARE(point.output, output);
    }
}

// ---------------------------------------------------------------------------
// Locales whose decimal separator is the comma

void tst_ConversionTable::commaLocaleRoundTrip()
{
    // Both callers set a locale with a comma decimal separator before calling, and this check
    // stops the test if that did not take effect.
    QCOMPARE(QLocale().decimalPoint(), QChar(','));
    ConversionObject object(CONVERSION_TABLE);
    w_TableEditor editor(nullptr, &object, nullptr, nullptr);
    // Typed values follow the locale, so 1,5 is read as one and a half and is shown back with a
    // comma.
    addPoint(&editor, "1,5", "20");
    addPoint(&editor, "2", "30,25");
    QCOMPARE(rows(&editor), (QStringList{"1,5 20", "2 30,25"}));

    const QString path = m_dir.filePath("comma.csv");
    m_prompt->fileNames.enqueue(path);
    click(&editor, "btn_ExportToFile");
    // The exported file uses the point as decimal separator even though the locale uses the comma.
    QCOMPARE(readFile(path), QByteArray("<CSV Table>\r\n1.5,20\r\n2,30.25\r\n"));

    ConversionObject reread(CONVERSION_TABLE);
    w_TableEditor reader(nullptr, &reread, nullptr, nullptr);
    m_prompt->fileNames.enqueue(path);
    click(&reader, "btn_ImportFromFile");
    click(&reader, "btn_OK");
    QCOMPARE(pointsOf(reread), (Points{{1.5f, 20}, {2, 30.25f}}));

    // Under this locale the point is a group separator; in a table file it
    // is the decimal separator.
    QVERIFY(writeFile(path, "<CSV Table>\r\n1.125,2.5\r\n"));
    m_prompt->fileNames.enqueue(path);
    click(&reader, "btn_ImportFromFile");
    // The second import replaces the table with one row, shown in the locale's format as 1,125 and
    // 2,5, and raises no message.
    QCOMPARE(rows(&reader), QStringList{"1,125 2,5"});
    QVERIFY(m_prompt->messages.isEmpty());
}

void tst_ConversionTable::defaultCommaLocaleRoundTrip()
{
    // Only the default locale of this process changes, which cleanup puts back to the system
    // locale.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    commaLocaleRoundTrip();
}

// The system locale comes from the environment, so the check runs in a child
// process of this test with LC_ALL set.
void tst_ConversionTable::systemCommaLocaleRoundTrip()
{
    // In the child run the variable is set and the check runs directly. The parent only starts the
    // child and passes its output to QVERIFY2, so a failure shows what the child printed.
    if (qEnvironmentVariableIsSet(LocaleChildVariable)) {
        commaLocaleRoundTrip();
        return;
    }
    QByteArray output;
    QVERIFY2(testsupport::passesInCommaLocale("systemCommaLocaleRoundTrip", LocaleChildVariable, &output), output.constData());
}

QTEST_MAIN(tst_ConversionTable)
#include "tst_conversiontable.moc"
