#ifndef TEV_HELPER_EDITORFOLDERS_H
#define TEV_HELPER_EDITORFOLDERS_H

#include <QString>

// The start folders that the editors' file dialogs remember in the
// "general" settings group, one key per dialog.
namespace editorFolders {
// The user's documents folder, or the home folder when there is none: what
// a file dialog offers before anything was chosen.
QString documentsFolder();
// The folder, or documentsFolder() when it is empty or gone.
QString startFolder(const QString& folder);
// The remembered folder, the user's documents folder when none is.
QString folder(const QString& key);
// Remembers the folder of a chosen file; a cancelled dialog (no file)
// keeps the folder remembered before.
void remember(const QString& key, const QString& chosenFile);
} // namespace editorFolders

#endif
