#ifndef TEV_TOOLS_SCRATCHFOLDERS_H
#define TEV_TOOLS_SCRATCHFOLDERS_H

#include <QString>
#include <QStringList>

// The stand-ins of the tools write settings and server files only into
// scratch folders: ones that do not exist yet or are empty, named by
// absolute paths, so that they never write over the user's own settings.
namespace scratch {

// Prints the reason and ends the program.
[[noreturn]] void fail(const QString& what);
// Checks every folder before any is made (a refusal leaves nothing behind),
// makes them, and checks that the settings go to the first one
// (XDG_CONFIG_HOME). Ends the program on any refusal.
void makeFolders(const QStringList& names, const QStringList& paths);

} // namespace scratch

#endif
