#ifndef TEV_TOOLS_SCRATCHFOLDERS_H
#define TEV_TOOLS_SCRATCHFOLDERS_H

#include <QString>
#include <QStringList>

class QCoreApplication;
class TestHttpsServer;
struct TestCertificates;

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
// What every stand-in does first: no session bus (secrets go to the scratch
// folders, never into the keyring of the user's desktop), the option
// "--folder DIR" read, and XDG_CONFIG_HOME, XDG_DATA_HOME and that folder
// made as scratch folders. Returns the folder.
QString prepareStandIn(QCoreApplication& app, const QString& folderHelp);
// The HTTPS server of the tests on 127.0.0.1, with a certificate authority
// made in DIR/ca; ends the program when it does not start.
void startHttps(const QString& folder, TestCertificates* certificates, TestHttpsServer* https);

} // namespace scratch

#endif
