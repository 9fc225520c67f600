#include "filewriting.h"

#include <QFile>
#include <QSaveFile>

namespace {

bool writeThroughSaveFile(const QString& path, const QByteArray& content, QString* errorText, bool ownerOnly)
{
    QSaveFile file(path);
    // commit() alone does not notice a short write of buffered data; writing
    // and flushing are checked first, and the old file then stays.
    const bool opened = ownerOnly ? openPrivateSaveFile(file) : file.open(QIODevice::WriteOnly);
    const bool written = opened && file.write(content) == content.size() && file.flush();
    if (written && file.commit())
        return true;
    if (errorText)
        *errorText = file.errorString();
    file.cancelWriting();
    return false;
}

} // namespace

bool writeFileAtomically(const QString& path, const QByteArray& content, QString* errorText)
{
    return writeThroughSaveFile(path, content, errorText, false);
}

bool writePrivateFileAtomically(const QString& path, const QByteArray& content, QString* errorText)
{
    return writeThroughSaveFile(path, content, errorText, true);
}

bool openPrivateSaveFile(QSaveFile& file)
{
    // The permissions apply to the temporary file before its first byte,
    // and it becomes the file.
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return true;
    file.cancelWriting();
    return false;
}

bool copyFileAtomically(const QString& source, const QString& target, QString* errorText)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        if (errorText)
            *errorText = in.errorString();
        return false;
    }
    QSaveFile out(target);
    bool written = out.open(QIODevice::WriteOnly);
    while (written && !in.atEnd()) {
        const QByteArray chunk = in.read(1 << 20);
        written = in.error() == QFileDevice::NoError && out.write(chunk) == chunk.size();
    }
    if (written && out.flush() && out.commit())
        return true;
    if (errorText)
        *errorText = in.error() != QFileDevice::NoError ? in.errorString() : out.errorString();
    out.cancelWriting();
    return false;
}
