#ifndef TEV_TESTS_DATAVIEW_CLOUDTESTING_H
#define TEV_TESTS_DATAVIEW_CLOUDTESTING_H

#include "mariadbserver.h"

#include <QDateTime>
#include <QList>
#include <QStringList>

class TevSqlConn;

namespace cloudtesting {
// Rows every step minutes from start; value c of row r is r * 100 + c (r
// counted from 0 at start), so every value tells where it came from.
QList<testsupport::MariaDbServer::Row> minuteRows(const QDateTime& start, int count, int columns, int first = 0,
                                                  int stepMinutes = 1);
// Value column names v1..vN.
QStringList valueColumns(int count, const QString& prefix = QStringLiteral("v"));
// A connection object for the server's reader account (not opened).
TevSqlConn* readerConnection(const testsupport::MariaDbServer& server, const QString& userId = QStringLiteral("42"),
                             int adminLevel = 1);
// Starts the server or ends the test run: every check after would be about
// nothing. The settings' CA file is then the server's authority.
void startOrDie(testsupport::MariaDbServer* server);
} // namespace cloudtesting

#endif
