#ifndef TEV_INSTRUMENTS_TZP_WIDGETS_TZPCALIBRATIONSET_H
#define TEV_INSTRUMENTS_TZP_WIDGETS_TZPCALIBRATIONSET_H

// Psychrometer calibrations against the eleven sodium chloride reference
// solutions, and their two text files: the user's calibration file (".cqs")
// and the head's calibration history (".chf"). Lines end with CR LF and hold
// fields separated by "_": "HCDATE_<date>_<time>", "CS_<serial>",
// "CC_<comment>", and row lines "<label>_<wet bulb>_<chamber temp>_<corrected
// wet bulb>" where a missing value is a blank.

#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>

#include <limits>

// A value equal to this means "no value"; 0 is a value.
constexpr float TZP_NO_VALUE = std::numeric_limits<float>::max();
constexpr int TZP_REFERENCE_ROWS = 11;

struct TZPCalibrationRow
{
    int rowNumber = 0; // 0 to 10, the reference solution
    float wetBulb = TZP_NO_VALUE;
    float chamberTemperature = TZP_NO_VALUE;
    float correctedWetBulb = TZP_NO_VALUE;

    bool hasCorrectedWetBulb() const { return correctedWetBulb != TZP_NO_VALUE; }
};

struct TZPCalibrationSet
{
    QString comment;
    QString serialNumber;
    QString date;
    QString time;
    QList<TZPCalibrationRow> rows;

    // The first row with the number; nullptr when there is none.
    TZPCalibrationRow* row(int rowNumber);
    const TZPCalibrationRow* row(int rowNumber) const;
    // Rows 0 to 10 in order, without values.
    void setEmptyRows();
};

// The reference solutions: the label in the window, the label in files and
// the solution's water potential in MPa.
QString tzpReferenceWindowLabel(int rowNumber);
QString tzpReferenceFileLabel(int rowNumber);
double tzpReferenceWaterPotential(int rowNumber);
// "0;;01" ... "10;;20": the file labels as option entries.
const QStringList& tzpReferenceFileLabels();

// The row line of a set's row: label and three values with two decimals, a
// blank for a missing value; "<label>_ _ _ " when the set has no such row.
QString calibrationRowLine(const TZPCalibrationSet& set, int rowNumber);
// Appends the row of a row line split at "_"; false (nothing appended) for a
// line that is not a row of the reference table.
bool parseCalibrationRow(const QStringList& fields, QList<TZPCalibrationRow>* rows);

// The points a set fits: the reference water potential (x) against the
// corrected wet bulb (y), for every row that has one.
void calibrationSeries(const TZPCalibrationSet& set, QVector<double>* x, QVector<double>* y);

// A straight-line fit of corrected wet bulb against water potential.
struct TzpCalibrationFit
{
    bool ok = false; // at least two solutions, and finite numbers
    double slope = 0;
    double intercept = 0;
    double rSquared = 0;
    double minimumX = 0;
    double maximumX = 0;
};
TzpCalibrationFit fitCalibration(const TZPCalibrationSet& set);

// The calibration file: header with the date and time of now, the comment
// as given, then the eleven row lines. Written whole or not at all.
bool writeCalibrationFile(const QString& path, const TZPCalibrationSet& set, const QString& comment);
// Reads a calibration file into the set: its rows are replaced, the texts the
// file carries overwrite the set's. False when the file does not open.
bool readCalibrationFile(const QString& path, TZPCalibrationSet* set);
// The blocks of a history file, one set per header line, in file order.
// Lines before the first header are ignored; a missing file gives none.
QList<TZPCalibrationSet> readCalibrationHistory(const QString& path);

// Where the head's history file is kept on this computer: a plain name made
// from the head's serial number in the psychrometer's temporary folder
// (created when missing). Empty when the serial holds nothing usable as a
// file name.
QString tzpHistoryFilePath(const QString& headSerialNumber);
// The history file's name on the instrument's card, as the download asks
// for it.
QString tzpHistoryCardFileName(const QString& headSerialNumber);

#endif
