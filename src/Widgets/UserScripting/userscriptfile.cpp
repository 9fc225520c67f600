/*
 * Reads and writes the user-script file: a header line, optional name and unit lines, then the
 * script text, all as UTF-8, with CRLF line ends when writing.
 */
#include "userscriptfile.h"

#include "Helper/filewriting.h"

#include <QFile>

namespace {
const QByteArray LineEnd = "\r\n";
} // namespace

const char* const UserScriptFile::Header = "<User Script>";

UserScriptFile::Status_t UserScriptFile::read(const QString& path, bool withName, bool withUnit)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return OpenError;
    if (file.size() > MaxFileSize)
        return FormatError;
    // Trimming lets the header line end in either CRLF or LF.
    if (QString::fromUtf8(file.readLine()).trimmed() != QLatin1String(Header))
        return FormatError;
    name = withName ? QString::fromUtf8(file.readLine()).trimmed() : QString();
    // Whether a name or unit line is read must match how the file was written, or these lines are
    // taken from the wrong place.
    unit = withUnit ? QString::fromUtf8(file.readLine()).trimmed() : QString();
    script = QString::fromUtf8(file.readAll());
    return Ok;
}

bool UserScriptFile::write(const QString& path, bool withName, bool withUnit) const
{
    QByteArray bytes = QByteArray(Header) + LineEnd;
    if (withName)
        bytes += name.toUtf8() + LineEnd;
    if (withUnit)
        bytes += unit.toUtf8() + LineEnd;
    // The script is trimmed, so the file ends without a trailing line end.
    bytes += script.trimmed().toUtf8();
    return writeFileAtomically(path, bytes);
}
