#ifndef TEV_HELPER_FILEWRITING_H
#define TEV_HELPER_FILEWRITING_H

#include <QByteArray>
#include <QString>

class QSaveFile;

// Replaces the file's content as one step: the bytes go to a temporary file
// that takes the file's place only when everything was written, so a failed
// write (a full disk, a folder without rights) leaves the old file whole.
// The reason for a failure goes to errorText when given.
bool writeFileAtomically(const QString& path, const QByteArray& content, QString* errorText = nullptr);
// The same for files that hold secrets: only the user may read or write the
// file, from the moment its first byte is written.
bool writePrivateFileAtomically(const QString& path, const QByteArray& content, QString* errorText = nullptr);
// Opens a save file for writing in pieces; the file it becomes is the
// user's only, like the one above.
bool openPrivateSaveFile(QSaveFile& file);
// Copies a file the same way: the target is replaced only by a whole copy;
// a failed read or write leaves it as it was.
bool copyFileAtomically(const QString& source, const QString& target, QString* errorText = nullptr);

#endif
