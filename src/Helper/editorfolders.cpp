#include "editorfolders.h"

#include "utility.h"

#include <QFileInfo>
#include <QStandardPaths>

namespace editorFolders {

QString folder(const QString& key)
{
    return getGeneralSetting(key, QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
}

void remember(const QString& key, const QString& chosenFile)
{
    if (chosenFile.trimmed().isEmpty())
        return;
    const QString chosenFolder = QFileInfo(chosenFile).absolutePath();
    if (chosenFolder != getGeneralSetting(key, QString()))
        setGeneralSetting(key, chosenFolder);
}

} // namespace editorFolders
