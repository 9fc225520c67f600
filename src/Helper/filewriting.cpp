#include "filewriting.h"

#include <QSaveFile>

bool writeFileAtomically(const QString& path, const QByteArray& content, QString* errorText)
{
    QSaveFile file(path);
    // commit() alone does not notice a short write of buffered data; writing
    // and flushing are checked first, and the old file then stays.
    const bool written = file.open(QIODevice::WriteOnly) && file.write(content) == content.size() && file.flush();
    if (written && file.commit())
        return true;
    if (errorText)
        *errorText = file.errorString();
    file.cancelWriting();
    return false;
}
