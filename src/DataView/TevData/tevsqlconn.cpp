#include "tevsqlconn.h"

#include "Helper/utility.h"

#include <QAtomicInteger>
#include <QDebug>
#include <QRegularExpression>
#include <QSqlError>

const char* const TevSqlAccount::HostSetting = "clouddbhost";
const char* const TevSqlAccount::PortSetting = "clouddbport";
const char* const TevSqlAccount::UserSetting = "clouddbuser";
const char* const TevSqlAccount::PasswordSetting = "clouddbpassword";

const QString TevSqlConn::DatabaseName = QStringLiteral("plovadrine");
const QString TevSqlConn::DriverName = QStringLiteral("QMYSQL");
const QString TevSqlConn::ConnectionName = QStringLiteral("TevQel");

namespace {

// A server that does not answer ends the attempt instead of the program's
// patience; reads of a large table may take a while before the first row.
const QString ConnectOptions = QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=15;MYSQL_OPT_READ_TIMEOUT=600");

QString nextConnectionName()
{
    static QAtomicInteger<quint64> counter;
    return TevSqlConn::ConnectionName + QLatin1Char('-') + QString::number(++counter);
}

} // namespace

TevSqlAccount TevSqlAccount::fromSettings()
{
    TevSqlAccount account;
    account.host = getGeneralSetting(HostSetting, QString()).trimmed();
    account.user = getGeneralSetting(UserSetting, QString());
    account.password = getGeneralSetting(PasswordSetting, QString());
    bool ok = false;
    const int port = getGeneralSetting(PortSetting, QString()).toInt(&ok);
    account.port = ok && port > 0 && port < 65536 ? port : DefaultPort;
    return account;
}

QString TevSqlAccount::notConfiguredText()
{
    return QStringLiteral("Cloud data is not configured: the settings %1 and %2 have no value.")
        .arg(QLatin1String(HostSetting), QLatin1String(UserSetting));
}

bool TevSqlNames::isSafe(const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_]+$"));
    return pattern.match(name).hasMatch();
}

QString TevSqlNames::quoted(const QString& name)
{
    return QLatin1Char('`') + QString(name).replace(QLatin1Char('`'), QStringLiteral("``")) + QLatin1Char('`');
}

TevSqlSession::TevSqlSession(const TevSqlAccount& account)
    : account(account)
    , name(nextConnectionName())
{
}

TevSqlSession::~TevSqlSession()
{
    close();
}

bool TevSqlSession::open(QString* error)
{
    QSqlDatabase db = QSqlDatabase::contains(name) ? QSqlDatabase::database(name, false)
                                                   : QSqlDatabase::addDatabase(TevSqlConn::DriverName, name);
    db.setHostName(account.host);
    db.setPort(account.port);
    db.setDatabaseName(TevSqlConn::DatabaseName);
    db.setUserName(account.user);
    db.setPassword(account.password);
    db.setConnectOptions(ConnectOptions);
    if (db.open())
        return true;
    if (error)
        *error = db.lastError().text();
    return false;
}

bool TevSqlSession::isOpen() const
{
    return QSqlDatabase::contains(name) && QSqlDatabase::database(name, false).isOpen();
}

void TevSqlSession::close()
{
    if (!QSqlDatabase::contains(name))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

QSqlDatabase TevSqlSession::database() const
{
    return QSqlDatabase::database(name, false);
}

TevSqlConn::TevSqlConn(QString host, QString user, QString password, int port, QString userId, QString setId,
                       int adminLevel, QObject* parent)
    : QObject(parent)
    , adminLevel(adminLevel)
    , setId(setId)
    , userId(userId)
{
    databaseAccount.host = host;
    databaseAccount.user = user;
    databaseAccount.password = password;
    databaseAccount.port = port;
}

TevSqlConn::~TevSqlConn() = default;

bool TevSqlConn::CreateDefaultConnection(QString* error)
{
    if (session && session->isOpen()) {
        qDebug() << "closing the cloud database connection" << session->database().lastError().text();
        session->close();
    }
    session.reset(new TevSqlSession(databaseAccount));
    return session->open(error);
}

bool TevSqlConn::differsFrom(const QString& host, const QString& user, const QString& password, int port) const
{
    return host != databaseAccount.host || user != databaseAccount.user || password != databaseAccount.password
        || port != databaseAccount.port;
}

bool TevSqlConn::isOpen() const
{
    return session && session->isOpen();
}
