// A stand-in for the maker's cloud, to try the data viewer's cloud login by
// hand: the views service of the tests on an HTTPS server on 127.0.0.1 and
// a MariaDB server of its own holding one hub table of two weeks of
// ten-minute rows. It writes the viewer's settings for both (in the
// settings of the XDG folders it runs with, so give it and the viewer the
// same scratch ones), prints "ready" and serves until it is stopped. It
// writes only into folders that it makes itself or that are empty, never
// over a settings file, and never into the user's keyring.
//   XDG_CONFIG_HOME=... XDG_DATA_HOME=... cloud-stand-in --folder DIR
// Account: user "anna", password "orchard 4".
#include "DataView/TevData/tevsqlconn.h"
#include "DataView/TevSettings/viewsapirequest.h"
#include "DDComms/ddabstractapirequest.h"
#include "Helper/stringcipher.h"
#include "Helper/utility.h"
#include "httpsserver.h"
#include "mariadbserver.h"
#include "viewsserver.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QStandardPaths>
#include <QtMath>
#include <cstdio>

namespace {
const char* const apiKey = "StandInKey0123456789";
const QString userName = QStringLiteral("anna");
const QString password = QStringLiteral("orchard 4");
const QString schema = QStringLiteral("HUB_1");
const QString table = QStringLiteral("sfm1f001");
const int days = 14;
const int rowsPerDay = 144;

QList<testsupport::MariaDbServer::Row> rows(const QDateTime& start)
{
    QList<testsupport::MariaDbServer::Row> list;
    for (int r = 0; r < days * rowsPerDay; ++r) {
        const double phase = r / 72.0;
        list.append({start.addSecs(qint64(r) * 600),
                     {QString::number(20 + 8 * qSin(phase), 'f', 3), QString::number(14 + 5 * qCos(phase), 'f', 3),
                      QString::number(2.5 + qSin(phase * 2), 'f', 3)}});
    }
    return list;
}

QByteArray accountReply(const QDateTime& first, const QDateTime& last)
{
    const QJsonObject tableObject = ViewsServer::tableJson(table, "SFM1F001", "Orchard block 4", "North row", table,
                                                           {"Temperature", "Humidity", "Sap flow"}, first, last);
    const QJsonObject hub = ViewsServer::hubJson("1", QJsonArray{tableObject}, first);
    return ViewsServer::tablesReply(
        QJsonObject{{"set_id", "7"}, {"user_id", "42"}, {"admin_level", "1"}, {"hubs", QJsonArray{hub}}});
}

void fail(const QString& what)
{
    std::fprintf(stderr, "%s\n", qPrintable(what));
    std::exit(1);
}

// A folder the stand-in may write into: one that does not exist yet or an
// empty one, named by an absolute path (the XDG variables ignore relative
// ones).
void requireScratchFolder(const QString& what, const QString& path)
{
    if (path.isEmpty() || !QDir::isAbsolutePath(path))
        fail(what + QStringLiteral(" must be set to an absolute path of an empty or new scratch folder."));
    const QDir folder(path);
    if (folder.exists()
        && !folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).isEmpty())
        fail(what + QStringLiteral(" (") + path
             + QStringLiteral(") holds files already: the stand-in writes only into new or empty folders, never "
                              "over settings."));
}

// Every folder is checked before any is made, so a refusal leaves nothing
// behind.
void makeScratchFolders(const QStringList& names, const QStringList& paths)
{
    for (int i = 0; i < names.size(); ++i)
        requireScratchFolder(names.at(i), paths.at(i));
    for (int i = 0; i < names.size(); ++i) {
        if (!QDir().mkpath(paths.at(i)))
            fail(names.at(i) + QStringLiteral(" (") + paths.at(i) + QStringLiteral(") cannot be made."));
    }
    // Where the settings go must be the folder just checked.
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (QDir(config).canonicalPath() != QDir(paths.first()).canonicalPath())
        fail(QStringLiteral("The settings would not go to XDG_CONFIG_HOME but to ") + config);
}
} // namespace

int main(int argc, char* argv[])
{
    // No session bus: the secrets of the settings go to the scratch folders,
    // never into the keyring of the user's desktop.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({"folder", "Where the servers keep their files.", "DIR"});
    parser.process(app);
    const QString folder = parser.value("folder");
    makeScratchFolders({QStringLiteral("XDG_CONFIG_HOME"), QStringLiteral("XDG_DATA_HOME"), QStringLiteral("--folder")},
                       {qEnvironmentVariable("XDG_CONFIG_HOME"), qEnvironmentVariable("XDG_DATA_HOME"), folder});

    TestCertificates certificates;
    TestHttpsServer https;
    QString error;
    if (!certificates.create(folder + "/ca", &error) || !https.start(certificates))
        fail(QStringLiteral("The HTTPS server did not start: ") + error);
    ViewsServer views(&https, "Basic " + (userName + ":" + EncryptString(password, apiKey)).toUtf8().toBase64());

    testsupport::MariaDbServer database;
    database.useCertificates(certificates);
    if (!database.start(&error, folder))
        fail(QStringLiteral("The MariaDB server did not start: ") + error);
    const QStringList columns{"v1", "v2", "v3"};
    const QDateTime first(QDate::currentDate().addDays(1 - days), QTime(0, 0));
    if (!database.createHubTable(schema, table, columns, &error)
        || !database.insertRows(schema, table, columns, rows(first), &error))
        fail(QStringLiteral("The hub table was not loaded: ") + error);
    views.instrumentsReply = accountReply(first, first.addSecs(qint64(days * rowsPerDay - 1) * 600));

    setGeneralSetting(DDAbstractApiRequest::CA_FILE_SETTING, certificates.caPath);
    setGeneralSetting(DDAbstractApiRequest::KEY_SETTING, apiKey);
    setGeneralSetting(ViewsApiRequest::HOST_SETTING, https.hostAndPort());
    setGeneralSetting(TevSqlAccount::HostSetting, database.host());
    setGeneralSetting(TevSqlAccount::PortSetting, QString::number(database.port()));
    setGeneralSetting(TevSqlAccount::UserSetting, database.readerUser());
    setGeneralSetting(TevSqlAccount::PasswordSetting, database.readerPassword());
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}
