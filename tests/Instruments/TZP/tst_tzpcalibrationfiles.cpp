// Calibration sets, their fits and their two files (".cqs", ".chf").
#include "Instruments/TZP/Widgets/tzpcalibrationset.h"

#include "testsupport.h"

#include "Helper/safepath.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

namespace {

// Returns the empty rows from setEmptyRows with each corrected wet bulb put exactly on the line
// slope·x + intercept, where x is the row's reference water potential. A fit of the result should
// give back slope and intercept, and the other row fields stay as setEmptyRows left them.
TZPCalibrationSet lineSet(double slope, double intercept)
{
    TZPCalibrationSet set;
    set.setEmptyRows();
    for (TZPCalibrationRow& row : set.rows)
        row.correctedWetBulb = float(slope * tzpReferenceWaterPotential(row.rowNumber) + intercept);
    return set;
}

} // namespace

class tst_tzpcalibrationfiles : public QObject
{
    Q_OBJECT

private slots:
    void fitOfAStraightLine();
    void fitUsesOnlyCorrectedWetBulb();
    void fitRefusedWithoutTwoSolutions_data();
    void fitRefusedWithoutTwoSolutions();
    void rowLines_data();
    void rowLines();
    void parseRows_data();
    void parseRows();
    void emptyCalibrationFileHasThirteenLines();
    void calibrationFileRoundTrip();
    void openingReplacesRowsAndKeepsTheSerial();
    void missingFileReadsNothing();
    void historyWithThreeBlocks();
    void historyFileNameIsSafe_data();
    void historyFileNameIsSafe();

private:
    // One temporary folder serves every test in this object, so each test writes under its own
    // file name (empty.cqs, round.cqs, two.cqs, AB12.chf).
    QTemporaryDir m_folder;
};

void tst_tzpcalibrationfiles::fitOfAStraightLine()
{
    // With y = 2x + 1 at every row, the fit should report slope 2, intercept 1 and an R² of 1.
    const TzpCalibrationFit fit = fitCalibration(lineSet(2, 1));
    QVERIFY(fit.ok);
    QVERIFY(qAbs(fit.slope - 2) < 1e-5);
    QVERIFY(qAbs(fit.intercept - 1) < 1e-5);
    QVERIFY(qAbs(fit.rSquared - 1) < 1e-9);
    // maximumX and minimumX are the extreme reference water potentials among the rows, compared
    // exactly.
    QCOMPARE(fit.maximumX, -0.462);
    QCOMPARE(fit.minimumX, -9.78);
}

void tst_tzpcalibrationfiles::fitUsesOnlyCorrectedWetBulb()
{
    TZPCalibrationSet set;
    // Only rows 0 and 10 are given, and wetBulb and chamberTemperature stay unset, so the fit has
    // to work from correctedWetBulb alone.
    for (int number : {0, 10}) {
        TZPCalibrationRow row;
        row.rowNumber = number;
        // y = -3x, so the slope must come out as -3.
        row.correctedWetBulb = float(-3 * tzpReferenceWaterPotential(number));
        set.rows << row; // no wet bulb, no chamber temperature
    }
    const TzpCalibrationFit fit = fitCalibration(set);
    QVERIFY(fit.ok);
    QVERIFY(qAbs(fit.slope + 3) < 1e-5);
}

void tst_tzpcalibrationfiles::fitRefusedWithoutTwoSolutions_data()
{
    QTest::addColumn<QList<int>>("rows");
    QTest::addColumn<float>("value");
    // A fit is refused with no rows, with one row, and with two rows of the same number, because
    // they share one x and so give no slope.
    QTest::newRow("no point") << QList<int>() << 1.0f;
    QTest::newRow("one point") << QList<int>{3} << 1.0f;
    QTest::newRow("one solution twice") << QList<int>{3, 3} << 1.0f;
    // Values near the float maximum, with opposite signs on rows 1 and 2, must also make the fit
    // report not ok.
    QTest::newRow("overflowing values") << QList<int>{1, 2} << 3.0e38f;
}

void tst_tzpcalibrationfiles::fitRefusedWithoutTwoSolutions()
{
    QFETCH(QList<int>, rows);
    QFETCH(float, value);
    TZPCalibrationSet set;
    for (int number : rows) {
        TZPCalibrationRow row;
        row.rowNumber = number;
        // Row 1 gets the negated value, so the two points are far apart.
        row.correctedWetBulb = number == 1 ? -value : value;
        set.rows << row;
    }
    QVERIFY(!fitCalibration(set).ok);
}

void tst_tzpcalibrationfiles::rowLines_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<float>("wetBulb");
    QTest::addColumn<float>("chamber");
    QTest::addColumn<float>("corrected");
    QTest::addColumn<QString>("line");
    // Row 5 is written under label "10" from tzpReferenceFileLabel, and each value has two
    // decimals, so -12.345 becomes -12.35.
    QTest::newRow("values") << 5 << -12.345f << 21.5f << -11.0f << "10_-12.35_21.50_-11.00";
    // Zero is written as 0.00; only TZP_NO_VALUE gives the single-blank field.
    QTest::newRow("zero is a value") << 0 << 0.0f << 0.0f << 0.0f << "01_0.00_0.00_0.00";
    QTest::newRow("no values") << 10 << TZP_NO_VALUE << TZP_NO_VALUE << TZP_NO_VALUE << "20_ _ _ ";
    QTest::newRow("some values") << 2 << TZP_NO_VALUE << 20.0f << TZP_NO_VALUE << "03_ _20.00_ ";
}

void tst_tzpcalibrationfiles::rowLines()
{
    QFETCH(int, row);
    QFETCH(float, wetBulb);
    QFETCH(float, chamber);
    QFETCH(float, corrected);
    TZPCalibrationSet set;
    TZPCalibrationRow values;
    values.rowNumber = row;
    values.wetBulb = wetBulb;
    values.chamberTemperature = chamber;
    values.correctedWetBulb = corrected;
    set.rows << values;
    // The line is the label, then wet bulb, chamber temperature and corrected wet bulb, joined by
    // '_'.
    QTEST(calibrationRowLine(set, row), "line");
    // The next row number is not in the set, so its line is the label with three blank fields; for
    // row 10 the % 11 wraps this to row 0.
    QCOMPARE(calibrationRowLine(set, (row + 1) % 11), tzpReferenceFileLabel((row + 1) % 11) + "_ _ _ ");
}

void tst_tzpcalibrationfiles::parseRows_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("parsed");
    QTest::addColumn<int>("row");
    QTest::addColumn<float>("corrected");
    // Labels, not row numbers, lead the line, so "14" is read as row 7 and "18" as row 9.
    QTest::newRow("row") << "14_1.00_2.00_3.50" << true << 7 << 3.5f;
    QTest::newRow("trailing blanks") << "14_1.00_2.00_3.50  " << true << 7 << 3.5f;
    QTest::newRow("no value") << "18_1.00_2.00_ " << true << 9 << TZP_NO_VALUE;
    // A fifth field or an unknown label makes the parse fail, and nothing is appended.
    QTest::newRow("five fields") << "14_1.00_2.00_3.50_4" << false << -1 << 0.0f;
    QTest::newRow("label not in the table") << "06_1.00_2.00_3.50" << false << -1 << 0.0f;
}

void tst_tzpcalibrationfiles::parseRows()
{
    QFETCH(QString, line);
    QFETCH(bool, parsed);
    QList<TZPCalibrationRow> rows;
    // The parser takes fields already split on '_' and appends exactly one row on success.
    QCOMPARE(parseCalibrationRow(line.split('_'), &rows), parsed);
    QCOMPARE(rows.size(), parsed ? 1 : 0);
    if (parsed) {
        QTEST(rows.first().rowNumber, "row");
        QTEST(rows.first().correctedWetBulb, "corrected");
    }
}

void tst_tzpcalibrationfiles::emptyCalibrationFileHasThirteenLines()
{
    TZPCalibrationSet set;
    set.setEmptyRows();
    const QString path = m_folder.filePath("empty.cqs");
    QVERIFY(writeCalibrationFile(path, set, "A comment"));
    const QByteArray text = testsupport::readFile(path);
    QVERIFY(text.endsWith("\r\n"));
    // Each line ends in CRLF, including the last, so the final CRLF is cut before splitting on
    // '\n'; every other line keeps its '\r'.
    const QList<QByteArray> lines = text.left(text.size() - 2).split('\n');
    // Thirteen lines: the HCDATE line, the CC comment line and the eleven row lines.
    QCOMPARE(lines.size(), 13);
    QVERIFY(lines.at(0).startsWith("HCDATE_"));
    // The HCDATE line has exactly the width of the dd/MM/yyyy_hh:mm pattern.
    QCOMPARE(lines.at(0).size(), int(QByteArray("HCDATE_dd/MM/yyyy_hh:mm\r").size()));
    QCOMPARE(lines.at(1), QByteArray("CC_A comment\r"));
    QCOMPARE(lines.at(2), QByteArray("01_ _ _ \r"));
    QCOMPARE(lines.at(12), QByteArray("20_ _ _ "));
}

void tst_tzpcalibrationfiles::calibrationFileRoundTrip()
{
    TZPCalibrationSet saved = lineSet(3.8, -1);
    // Row 4 gets a wet bulb of 0, which is a value and not missing, and a chamber temperature of
    // 22.125 to check rounding.
    saved.rows[4].wetBulb = 0;
    saved.rows[4].chamberTemperature = 22.125f;
    saved.rows[6].correctedWetBulb = TZP_NO_VALUE;
    const QString path = m_folder.filePath("round.cqs");
    // The comment contains '_', the field separator, and must still come back whole.
    QVERIFY(writeCalibrationFile(path, saved, "Lab_2 after_service"));
    TZPCalibrationSet read;
    // The serial number is not in the file, so a value set before reading must survive the read.
    read.serialNumber = "Kept";
    QVERIFY(readCalibrationFile(path, &read));
    QCOMPARE(read.comment, QString("Lab_2 after_service"));
    QCOMPARE(read.serialNumber, QString("Kept"));
    // The date read back is the one writeCalibrationFile stamped, which is today's.
    QCOMPARE(read.date, QDate::currentDate().toString("dd/MM/yyyy"));
    QCOMPARE(read.rows.size(), 11);
    for (int number = 0; number < 11; ++number) {
        const TZPCalibrationRow* row = read.row(number);
        QVERIFY(row);
        const float expected = saved.rows.at(number).correctedWetBulb;
        if (expected == TZP_NO_VALUE)
            QCOMPARE(row->correctedWetBulb, TZP_NO_VALUE);
        else
            QCOMPARE(row->correctedWetBulb, QString::number(double(expected), 'f', 2).toFloat());
    }
    QCOMPARE(read.row(4)->wetBulb, 0.0f);
    // 22.125 is written with two decimals and reads back as 22.13.
    QCOMPARE(read.row(4)->chamberTemperature, 22.13f);
    QCOMPARE(read.row(0)->wetBulb, TZP_NO_VALUE);
}

void tst_tzpcalibrationfiles::openingReplacesRowsAndKeepsTheSerial()
{
    const QString path = m_folder.filePath("two.cqs");
    // There is no HCDATE line, values have no decimals, and label 02 appears twice.
    testsupport::writeFile(path, "CC_Two rows\r\n01_1_2_3\r\n02_4_5_6\r\n02_7_8_9\r\n");
    TZPCalibrationSet set = lineSet(1, 1);
    set.serialNumber = "SN";
    set.date = "01/01/2020";
    QVERIFY(readCalibrationFile(path, &set));
    // Reading replaces the set's eleven rows with the file's three, keeping the duplicate.
    QCOMPARE(set.rows.size(), 3);
    // Label 02 is row 1; row(1) returns the first row with that number, whose corrected value is
    // 6, not 9.
    QCOMPARE(set.row(1)->correctedWetBulb, 6.0f); // the first row of a number counts
    QCOMPARE(set.serialNumber, QString("SN"));
    // With no HCDATE line in the file, the date set earlier is kept.
    QCOMPARE(set.date, QString("01/01/2020"));
    QCOMPARE(set.comment, QString("Two rows"));
}

void tst_tzpcalibrationfiles::missingFileReadsNothing()
{
    TZPCalibrationSet set = lineSet(1, 1);
    // A failed read leaves the set as it was, with all eleven rows.
    QVERIFY(!readCalibrationFile(m_folder.filePath("none.cqs"), &set));
    QCOMPARE(set.rows.size(), 11);
    QVERIFY(readCalibrationHistory(m_folder.filePath("none.chf")).isEmpty());
    // Writing into a folder that does not exist fails and does not create it.
    QVERIFY(!writeCalibrationFile(m_folder.filePath("no/such/folder/x.cqs"), set, "x"));
}

void tst_tzpcalibrationfiles::historyWithThreeBlocks()
{
    const QString path = m_folder.filePath("AB12.chf");
    // Lines before the first HCDATE are ignored. Each HCDATE starts a new set, and CS, CC and row
    // lines may come in any order after it.
    testsupport::writeFile(path, "01_9_9_9\r\nstray line\r\n"
                                 "HCDATE_01/02/2021_10:00\r\nCS_CAL1\r\nCC_First\r\n01_1.00_2.00_3.00\r\n"
                                 "HCDATE_02/02/2021_11:00\r\n02_1.00_2.00_4.00\r\nCC_Second\r\n"
                                 "HCDATE_03/02/2021\r\nCS_CAL3\r\n");
    const QList<TZPCalibrationSet> sets = readCalibrationHistory(path);
    QCOMPARE(sets.size(), 3);
    QCOMPARE(sets.at(0).date, QString("01/02/2021"));
    QCOMPARE(sets.at(0).time, QString("10:00"));
    QCOMPARE(sets.at(0).serialNumber, QString("CAL1"));
    QCOMPARE(sets.at(0).rows.size(), 1);
    QCOMPARE(sets.at(1).comment, QString("Second"));
    // The CC line after the rows still sets that block's comment, and label 02 is row 1.
    QCOMPARE(sets.at(1).row(1)->correctedWetBulb, 4.0f);
    // An HCDATE without a time part leaves the time empty.
    QCOMPARE(sets.at(2).time, QString());
    QCOMPARE(sets.at(2).serialNumber, QString("CAL3"));
}

void tst_tzpcalibrationfiles::historyFileNameIsSafe_data()
{
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QString>("name");
    // The serial is trimmed, directory parts and slashes are dropped, and a serial with nothing
    // left yields an empty path.
    QTest::newRow("plain") << " AB12 " << "AB12.chf";
    QTest::newRow("climbing out") << "../../x" << "x.chf";
    QTest::newRow("absolute") << "/etc/passwd" << "etcpasswd.chf";
    QTest::newRow("nothing usable") << "../" << "";
}

void tst_tzpcalibrationfiles::historyFileNameIsSafe()
{
    QFETCH(QString, serial);
    QFETCH(QString, name);
    const QString path = tzpHistoryFilePath(serial);
    if (name.isEmpty()) {
        QVERIFY(path.isEmpty());
        return;
    }
    // The expected folder is built from XDG_DATA_HOME. The path must lie inside it, and the call
    // must have created it.
    const QString folder = QDir(qEnvironmentVariable("XDG_DATA_HOME")).filePath("TEV/Temporary Files/TZP");
    QCOMPARE(QFileInfo(path).fileName(), name);
    QVERIFY(IsPathInsideFolder(folder, path));
    QVERIFY(QDir(folder).exists());
    // The card file name puts "tzpcal.cnf/" before the trimmed serial and ".chf", padded with
    // blanks to 24 characters here.
    QCOMPARE(tzpHistoryCardFileName(" AB12 "), QString("tzpcal.cnf/AB12.chf     "));
}

QTEST_GUILESS_MAIN(tst_tzpcalibrationfiles)
#include "tst_tzpcalibrationfiles.moc"
