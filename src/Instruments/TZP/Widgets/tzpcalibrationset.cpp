/*
 * Reads and writes psychrometer calibration sets as "_"-separated text lines and fits them. One
 * parser, applyLine(), serves both file kinds: readCalibrationFile() applies every line to a
 * single set, while readCalibrationHistory() starts a new set at each HCDATE line. Row lines are
 * matched to the eleven-entry reference table, whose index is the row number. The same table
 * supplies the water potential that calibrationSeries() and fitCalibration() put on the x axis.
 */
#include "Instruments/TZP/Widgets/tzpcalibrationset.h"

#include "Helper/fit.h"
#include "Helper/globals.h"
#include "Helper/safepath.h"
#include "Helper/utility.h"

#include <QDateTime>
#include <QFile>
#include <QSaveFile>

#include <cmath>

namespace {

struct Reference
{
    const char* windowLabel;
    const char* fileLabel;
    double waterPotential;
};

// Indexed by row number 0 to 10; its size is TZP_REFERENCE_ROWS, so the table and that constant
// change together.
const Reference REFERENCES[TZP_REFERENCE_ROWS] = {
    {"0.1 Mol.", "01", -0.462}, {"0.2 Mol.", "02", -0.915}, {"0.3 Mol.", "03", -1.368}, {"0.4 Mol.", "04", -1.823},
    {"0.5 Mol.", "05", -2.281}, {"1.0 Mol.", "10", -4.64},  {"1.2 Mol.", "12", -5.62},  {"1.4 Mol.", "14", -6.623},
    {"1.6 Mol.", "16", -7.652}, {"1.8 Mol.", "18", -8.7},   {"2.0 Mol.", "20", -9.78}};

const QString LINE_END = QStringLiteral("\r\n");
const QString SEPARATOR = QStringLiteral("_");

bool isReferenceRow(int rowNumber)
{
    return rowNumber >= 0 && rowNumber < TZP_REFERENCE_ROWS;
}

QString valueField(float value)
{
    // A missing value is written as one blank; 12.345 becomes "12.35".
    return value == TZP_NO_VALUE ? QStringLiteral(" ") : QString::number(double(value), 'f', 2);
}

float fieldValue(const QString& field)
{
    bool ok = false;
    const float value = field.trimmed().toFloat(&ok);
    // A blank or unparseable field reads as TZP_NO_VALUE: " " trims to empty and fails to parse.
    return ok ? value : TZP_NO_VALUE;
}

// The lines of a text file without their line ends; none when it does not open.
bool readLines(const QString& path, QStringList* lines)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QString text = QString::fromUtf8(file.readAll());
    // A file ending with a line end yields a last empty line, which the readers skip because it
    // has fewer than two fields.
    for (QString line : text.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        lines->append(line);
    }
    return true;
}

// Everything after the kind of a line. Texts keep their own "_", so that a
// comment holding one reads back whole.
QString restOfLine(const QStringList& fields)
{
    // "CC_a_b" splits into three fields and gives back "a_b".
    return QStringList(fields.mid(1)).join(SEPARATOR);
}

// Applies one text line to a set; rows are appended.
void applyLine(const QStringList& fields, TZPCalibrationSet* set)
{
    const QString& kind = fields.first();
    if (kind == QLatin1String("HCDATE")) {
        // Only the two fields after the kind are kept; a missing one gives an empty string.
        set->date = fields.value(1);
        set->time = fields.value(2);
    } else if (kind == QLatin1String("CS")) {
        set->serialNumber = restOfLine(fields);
    } else if (kind == QLatin1String("CC")) {
        set->comment = restOfLine(fields);
    } else {
        // Any other kind is tried as a row line; lines that are not one are dropped there.
        parseCalibrationRow(fields, &set->rows);
    }
}

} // namespace

TZPCalibrationRow* TZPCalibrationSet::row(int rowNumber)
{
    for (TZPCalibrationRow& r : rows) {
        if (r.rowNumber == rowNumber)
            return &r;
    }
    return nullptr;
}

const TZPCalibrationRow* TZPCalibrationSet::row(int rowNumber) const
{
    // Shares the search with the non-const version; the row is only returned, never changed.
    return const_cast<TZPCalibrationSet*>(this)->row(rowNumber);
}

void TZPCalibrationSet::setEmptyRows()
{
    rows.clear();
    for (int number = 0; number < TZP_REFERENCE_ROWS; ++number) {
        TZPCalibrationRow r;
        r.rowNumber = number;
        rows.append(r);
    }
}

QString tzpReferenceWindowLabel(int rowNumber)
{
    return isReferenceRow(rowNumber) ? QString(REFERENCES[rowNumber].windowLabel) : QString();
}

QString tzpReferenceFileLabel(int rowNumber)
{
    return isReferenceRow(rowNumber) ? QString(REFERENCES[rowNumber].fileLabel) : QString();
}

double tzpReferenceWaterPotential(int rowNumber)
{
    return isReferenceRow(rowNumber) ? REFERENCES[rowNumber].waterPotential : 0.0;
}

const QStringList& tzpReferenceFileLabels()
{
    static const QStringList labels = [] {
        QStringList list;
        // Built once on the first call; the entry for row 5 is "5;;10".
        for (int number = 0; number < TZP_REFERENCE_ROWS; ++number)
            list << QString("%1;;%2").arg(number).arg(REFERENCES[number].fileLabel);
        return list;
    }();
    return labels;
}

QString calibrationRowLine(const TZPCalibrationSet& set, int rowNumber)
{
    const QString label = tzpReferenceFileLabel(rowNumber);
    const TZPCalibrationRow* r = set.row(rowNumber);
    if (!r)
        return label + "_ _ _ ";
    // Row 5 with wet bulb 12.3, no chamber temperature and corrected wet bulb 10 gives "10_12.30_
    // _10.00".
    return label + SEPARATOR + valueField(r->wetBulb) + SEPARATOR + valueField(r->chamberTemperature) + SEPARATOR
           + valueField(r->correctedWetBulb);
}

bool parseCalibrationRow(const QStringList& fields, QList<TZPCalibrationRow>* rows)
{
    // Exactly four fields are needed: a label and three values.
    if (fields.size() != 4)
        return false;
    // The label is matched against the option entries; a negative result means no reference row
    // has that label.
    const int number = getComboBoxEntryValue(&tzpReferenceFileLabels(), fields.at(0), -1);
    if (number < 0)
        return false;
    TZPCalibrationRow r;
    r.rowNumber = number;
    r.wetBulb = fieldValue(fields.at(1));
    r.chamberTemperature = fieldValue(fields.at(2));
    r.correctedWetBulb = fieldValue(fields.at(3));
    rows->append(r);
    return true;
}

void calibrationSeries(const TZPCalibrationSet& set, QVector<double>* x, QVector<double>* y)
{
    x->clear();
    y->clear();
    for (const TZPCalibrationRow& r : set.rows) {
        // Rows that share a number each add a point.
        if (r.hasCorrectedWetBulb() && isReferenceRow(r.rowNumber)) {
            x->append(tzpReferenceWaterPotential(r.rowNumber));
            y->append(double(r.correctedWetBulb));
        }
    }
}

// A line needs two different solutions; with fewer, or with values that
// overflow, the fit has no finite answer and is refused.
TzpCalibrationFit fitCalibration(const TZPCalibrationSet& set)
{
    TzpCalibrationFit fit;
    QVector<double> x;
    QVector<double> y;
    calibrationSeries(set, &x, &y);
    if (x.isEmpty())
        return fit;
    // Fewer than two distinct water potentials, such as a single row or two rows of the same
    // solution, leave ok false.
    getMinMax(x, &fit.maximumX, &fit.minimumX);
    if (!(fit.maximumX > fit.minimumX))
        return fit;
    linearLeastSquaresFit(&x, &y, &fit.slope, &fit.intercept);
    fit.rSquared = calculateRSquared(x, y);
    // The numbers must also stay finite as float: a slope of 1e40 is finite as a double but not as
    // a float.
    fit.ok = std::isfinite(fit.slope) && std::isfinite(fit.intercept) && std::isfinite(float(fit.slope))
             && std::isfinite(float(fit.intercept));
    return fit;
}

bool writeCalibrationFile(const QString& path, const TZPCalibrationSet& set, const QString& comment)
{
    const QDateTime now = QDateTime::currentDateTime();
    QString text = "HCDATE_" + now.toString("dd/MM/yyyy") + SEPARATOR + now.toString("hh:mm") + LINE_END;
    // The comment parameter is written rather than set.comment, and no CS line is written.
    text += "CC_" + comment + LINE_END;
    for (int number = 0; number < TZP_REFERENCE_ROWS; ++number)
        text += calibrationRowLine(set, number) + LINE_END;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(text.toUtf8());
    // QSaveFile replaces the target only on a successful commit.
    return file.commit();
}

bool readCalibrationFile(const QString& path, TZPCalibrationSet* set)
{
    QStringList lines;
    if (!readLines(path, &lines))
        return false;
    // Rows are cleared, but texts keep their old values unless a line sets them; a readable file
    // with no known lines still returns true.
    set->rows.clear();
    for (const QString& line : qAsConst(lines)) {
        const QStringList fields = line.split(SEPARATOR);
        if (fields.size() >= 2)
            applyLine(fields, set);
    }
    return true;
}

QList<TZPCalibrationSet> readCalibrationHistory(const QString& path)
{
    QList<TZPCalibrationSet> sets;
    QStringList lines;
    if (path.isEmpty() || !readLines(path, &lines))
        return sets;
    for (const QString& line : qAsConst(lines)) {
        const QStringList fields = line.split(SEPARATOR);
        if (fields.size() < 2)
            continue;
        // Lines before the first header find no set and are dropped.
        if (fields.first() == QLatin1String("HCDATE"))
            sets.append(TZPCalibrationSet());
        if (!sets.isEmpty())
            applyLine(fields, &sets.last());
    }
    return sets;
}

QString tzpHistoryFilePath(const QString& headSerialNumber)
{
    const QString name = GetSafeFileNameFromText(headSerialNumber.trimmed());
    if (name.isEmpty())
        return QString();
    return GetSafePathFromFolderAndName(dataSubFolder("Temporary Files/TZP"), name + ".chf");
}

QString tzpHistoryCardFileName(const QString& headSerialNumber)
{
    // Padded with blanks to 24 characters and not cut when longer: "AB12" gives 19 characters plus
    // five blanks.
    return ("tzpcal.cnf/" + headSerialNumber.trimmed() + ".chf").leftJustified(24, ' ');
}
