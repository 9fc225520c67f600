/*
 * Picks and stores the folders that file dialogs open in, with remembered values read from and
 * written to the general settings through getGeneralSetting and setGeneralSetting.
 */
#include "editorfolders.h"

#include "utility.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace editorFolders {

QString documentsFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

QString startFolder(const QString& folder)
{
    // A blank or whitespace-only text, or a path that is not an existing folder, falls back to
    // documentsFolder().
    return folder.trimmed().isEmpty() || !QFileInfo(folder).isDir() ? documentsFolder() : folder;
}

QString folder(const QString& key)
{
    return getGeneralSetting(key, QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
}

void remember(const QString& key, const QString& chosenFile)
{
    if (chosenFile.trimmed().isEmpty())
        return;
    const QString chosenFolder = QFileInfo(chosenFile).absolutePath();
    // Skips the write when the stored value already equals the folder.
    if (chosenFolder != getGeneralSetting(key, QString()))
        setGeneralSetting(key, chosenFolder);
}

} // namespace editorFolders
