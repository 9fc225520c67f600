#ifndef TEV_DATAVIEW_CSVFORMAT_H
#define TEV_DATAVIEW_CSVFORMAT_H

#include <QChar>
#include <QLocale>

// The field separator and decimal character of an exported CSV file: the
// locale's own, or the other common pair.
struct CsvFormat {
    QChar separator;
    QChar decimalPoint;

    // "," and the locale's decimal point where digits are grouped by
    // commas, else ";".
    static CsvFormat local(const QLocale& locale);
    static CsvFormat alternate(const QLocale& locale);
};

#endif
