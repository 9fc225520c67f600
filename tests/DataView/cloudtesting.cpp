/*
 * Helpers for tests against a MariaDB test server. They make rows of timed values whose contents
 * reveal their position, build value column names and create an unopened connection object for the
 * server's reader account. They also start the server, aborting the whole run if it fails, and
 * point the program's CA file setting at the server's authority.
 */
#include "cloudtesting.h"

#include "DDComms/ddabstractapirequest.h"
#include "DataView/TevData/tevsqlconn.h"
#include "Helper/utility.h"

namespace cloudtesting {

QList<testsupport::MariaDbServer::Row> minuteRows(const QDateTime& start, int count, int columns, int first,
                                                  int stepMinutes)
{
    QList<testsupport::MariaDbServer::Row> rows;
    for (int r = first; r < first + count; ++r) {
        testsupport::MariaDbServer::Row row;
        // With first 2 and stepMinutes 5, the first row is 600 seconds after start, and with three
        // columns it holds 201, 202 and 203.
        row.dateTime = start.addSecs(qint64(r) * 60 * stepMinutes);
        for (int c = 1; c <= columns; ++c)
            row.values.append(QString::number(r * 100 + c));
        rows.append(row);
    }
    return rows;
}

QStringList valueColumns(int count, const QString& prefix)
{
    QStringList names;
    for (int c = 1; c <= count; ++c)
        names.append(prefix + QString::number(c));
    return names;
}

TevSqlConn* readerConnection(const testsupport::MariaDbServer& server, const QString& userId, int adminLevel)
{
    // The object is made with new and handed to the caller, who owns it.
    return new TevSqlConn(server.host(), server.readerUser(), server.readerPassword(), server.port(), userId,
                          QStringLiteral("7"), adminLevel);
}

void startOrDie(testsupport::MariaDbServer* server)
{
    QString error;
    // qFatal ends the whole test process, not just the current test function.
    if (!server->start(&error))
        qFatal("The MariaDB server of the test did not start: %s", qPrintable(error));
    // The server's certificate is one the program trusts through the CA
    // file of its settings.
    setGeneralSetting(DDAbstractApiRequest::CA_FILE_SETTING, server->caPath());
}

} // namespace cloudtesting
