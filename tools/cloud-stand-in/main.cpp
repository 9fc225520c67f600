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
#include "scratchfolders.h"
#include "viewsserver.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>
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

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QString folder = scratch::prepareStandIn(app, QStringLiteral("Where the servers keep their files."));
    TestCertificates certificates;
    TestHttpsServer https;
    scratch::startHttps(folder, &certificates, &https);
    ViewsServer views(&https, "Basic " + (userName + ":" + EncryptString(password, apiKey)).toUtf8().toBase64());

    QString error;
    testsupport::MariaDbServer database;
    database.useCertificates(certificates);
    if (!database.start(&error, folder))
        scratch::fail(QStringLiteral("The MariaDB server did not start: ") + error);
    const QStringList columns{"v1", "v2", "v3"};
    const QDateTime first(QDate::currentDate().addDays(1 - days), QTime(0, 0));
    if (!database.createHubTable(schema, table, columns, &error)
        || !database.insertRows(schema, table, columns, rows(first), &error))
        scratch::fail(QStringLiteral("The hub table was not loaded: ") + error);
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
