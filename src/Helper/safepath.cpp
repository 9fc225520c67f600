/*
 * Turns names from outside into base names kept inside one folder. GetSafeFileNameFromText filters
 * the characters, and GetSafePathFromFolderAndName joins the result to the folder and checks it
 * with IsPathInsideFolder on cleaned absolute paths.
 */
#include "safepath.h"

#include <QDir>
#include <QFileInfo>

namespace {
bool isSafeFileNameCharacter(QChar c)
{
    const ushort code = c.unicode();
    return (code >= 'A' && code <= 'Z') || (code >= 'a' && code <= 'z') || (code >= '0' && code <= '9')
        || code == '.' || code == '_' || code == ' ' || code == '-';
}

QString cleanAbsolutePath(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}
} // namespace

QString GetSafeFileNameFromText(const QString& name)
{
    QString safe;
    safe.reserve(name.size());
    for (const QChar c : name) {
        if (isSafeFileNameCharacter(c))
            safe.append(c);
    }
    safe = safe.trimmed();
    // Leading dots go, so the name is neither hidden nor "..": " ..a b. " is trimmed to "..a b."
    // and ends as "a b.".
    while (safe.startsWith('.'))
        safe.remove(0, 1);
    return safe.trimmed();
}

bool IsPathInsideFolder(const QString& folder, const QString& path)
{
    QString base = cleanAbsolutePath(folder);
    // The slash keeps "/data2/x" from counting as inside "/data"; the size check rejects the
    // folder itself.
    if (!base.endsWith('/'))
        base += '/';
    const QString target = cleanAbsolutePath(path);
    return target.startsWith(base) && target.size() > base.size();
}

QString GetSafePathFromFolderAndName(const QString& folder, const QString& name)
{
    const QString safeName = GetSafeFileNameFromText(name);
    if (safeName.isEmpty())
        return QString();
    const QString path = QDir(folder).filePath(safeName);
    return IsPathInsideFolder(folder, path) ? path : QString();
}
