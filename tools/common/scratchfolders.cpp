/*
 * Shared start-up steps of the tool programs. prepareStandIn sets DBUS_SESSION_BUS_ADDRESS to
 * "disabled:", reads --folder, and passes that folder with the two XDG variables to makeFolders.
 * makeFolders checks all three through requireScratchFolder before it creates any of them, then
 * confirms that Qt's generic config location is the first one. startHttps then makes the
 * certificate authority under the folder and starts the HTTPS server. Every refusal goes through
 * fail, which prints the reason and exits with status 1.
 */
#include "scratchfolders.h"

#include "httpsserver.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <cstdio>
#include <cstdlib>

namespace scratch {

void fail(const QString& what)
{
    std::fprintf(stderr, "%s\n", qPrintable(what));
    std::exit(1);
}

namespace {

// The XDG variables ignore relative paths.
void requireScratchFolder(const QString& what, const QString& path)
{
    if (path.isEmpty() || !QDir::isAbsolutePath(path))
        fail(what + QStringLiteral(" must be set to an absolute path of an empty or new scratch folder."));
    const QDir folder(path);
    // Hidden and system entries count too, so a folder that holds only dot files is refused. "."
    // and ".." are left out, so an empty folder passes.
    if (folder.exists()
        && !folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).isEmpty())
        fail(what + QStringLiteral(" (") + path
             + QStringLiteral(") holds files already: the stand-in writes only into new or empty folders, never "
                              "over settings."));
}

} // namespace

void makeFolders(const QStringList& names, const QStringList& paths)
{
    for (int i = 0; i < names.size(); ++i)
        requireScratchFolder(names.at(i), paths.at(i));
    for (int i = 0; i < names.size(); ++i) {
        if (!QDir().mkpath(paths.at(i)))
            fail(names.at(i) + QStringLiteral(" (") + paths.at(i) + QStringLiteral(") cannot be made."));
    }
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // Both folders exist after mkpath, so both canonical paths resolve. A symlink or a trailing
    // slash in XDG_CONFIG_HOME still matches. The caller must pass the config folder first.
    if (QDir(config).canonicalPath() != QDir(paths.first()).canonicalPath())
        fail(QStringLiteral("The settings would not go to XDG_CONFIG_HOME but to ") + config);
}

QString prepareStandIn(QCoreApplication& app, const QString& folderHelp)
{
    qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({"folder", folderHelp, "DIR"});
    parser.process(app);
    const QString folder = parser.value("folder");
    makeFolders({QStringLiteral("XDG_CONFIG_HOME"), QStringLiteral("XDG_DATA_HOME"), QStringLiteral("--folder")},
                {qEnvironmentVariable("XDG_CONFIG_HOME"), qEnvironmentVariable("XDG_DATA_HOME"), folder});
    return folder;
}

void startHttps(const QString& folder, TestCertificates* certificates, TestHttpsServer* https)
{
    QString error;
    // Because || stops at the first failure, the server is started only when the authority was
    // made.
    if (!certificates->create(folder + "/ca", &error) || !https->start(*certificates))
        fail(QStringLiteral("The HTTPS server did not start: ") + error);
}

} // namespace scratch
