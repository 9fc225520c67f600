/*
 * Parses the update server's key;value information file into public fields, compares its version
 * with this program's and checks a downloaded installer against its SHA-256. parse() resets only
 * the hash and size before reading, and matchesInstaller() relies on that hash.
 */
#include "softwareupdateinformation.h"

#include "Helper/globals.h"
#include "Helper/utility.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTextStream>

namespace {
void readReleaseNotes(QTextStream& stream, QString& notes)
{
    notes.clear();
    // Every remaining line is a note, even one that looks like a key.
    while (!stream.atEnd())
        notes += stream.readLine() + "\r\n";
}

qint64 sizeFromText(const QString& text)
{
    bool ok = false;
    const qint64 size = text.toLongLong(&ok);
    // "1048576" gives 1048576; "abc", "0" and "-5" give 0.
    return ok && size > 0 ? size : 0;
}
} // namespace

SoftwareUpdateInformation::SoftwareUpdateInformation(QObject* parent)
    : QObject(parent)
{
}

void SoftwareUpdateInformation::parse(const QByteArray& bytes)
{
    // A hash and a size belong to the file they came with; they are never
    // carried over.
    releaseSha256.clear();
    releaseSize = 0;
    QTextStream stream(bytes);
    while (!stream.atEnd()) {
        const QStringList parts = stream.readLine().split(';');
        const QString key = parts.at(0).trimmed().toLower();
        // Example: " Release Version ; 2.3" gives key "release version" and value "2.3"; a line
        // without ';' gives an empty value, and "a;b;c" gives value "b".
        const QString value = parts.value(1).trimmed();
        if (key == QLatin1String("release version"))
            releaseVersion = value;
        else if (key == QLatin1String("release date"))
            releaseDate = value;
        else if (key == QLatin1String("release url"))
            releaseUrl = value;
        else if (key == QLatin1String("release sha256"))
            releaseSha256 = value;
        else if (key == QLatin1String("release size"))
            releaseSize = sizeFromText(value);
        else if (key == QLatin1String("release information"))
            readReleaseNotes(stream, releaseInformation);
    }
}

bool SoftwareUpdateInformation::isNewerRelease() const
{
    return GetVersionNumber(releaseVersion) > GetVersionNumber(APPLICATION_VERSION);
}

bool SoftwareUpdateInformation::matchesInstaller(const QString& path) const
{
    const QByteArray expected = releaseSha256.trimmed().toLower().toLatin1();
    // A SHA-256 is 32 bytes, written as 64 hex digits; text of any other length fails.
    if (expected.size() != 64)
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return false;
    // toHex() gives lower case, which is why the expected text was lowered.
    return hash.result().toHex() == expected;
}
