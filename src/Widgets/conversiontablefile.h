#ifndef TEV_WIDGETS_CONVERSIONTABLEFILE_H
#define TEV_WIDGETS_CONVERSIONTABLEFILE_H

#include "Communications/conversionobject.h"

#include <QString>
#include <QVector>

// The conversion-table file: the line "<CSV Table>", the conversion object's
// name and unit when the editor that writes it has boxes for them, then one
// line "input,value" per point. Numbers use the point as decimal separator
// in both directions, whatever the user's locale, so a file reads back the
// same on every computer.
class ConversionTableFile
{
public:
    enum Status_t { Ok = 0, OpenError = 1, FormatError = 2 };

    static const char* const Header;
    static constexpr qint64 MaxFileSize = 1024 * 1024;

    QString name;
    QString unit;
    QVector<TablePoint> points;

    // Lines that hold no pair of numbers are skipped.
    Status_t read(const QString& path, bool withName, bool withUnit);
    // Written through a temporary file: a failed write leaves an existing
    // file as it was.
    bool write(const QString& path, bool withName, bool withUnit) const;

    static QString formatNumber(float value);
    static bool parsePoint(const QString& line, TablePoint* point);
};

#endif
