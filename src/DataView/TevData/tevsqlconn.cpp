#include "tevsqlconn.h"

#include "DDComms/ddabstractapirequest.h"
#include "Helper/secretstore.h"
#include "Helper/utility.h"

#include <QAtomicInteger>
#include <QDebug>
#include <QFileInfo>
#include <QHostAddress>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

const char* const TevSqlAccount::HostSetting = "clouddbhost";
const char* const TevSqlAccount::PortSetting = "clouddbport";
const char* const TevSqlAccount::UserSetting = "clouddbuser";
const char* const TevSqlAccount::PasswordSetting = secretstore::CloudDbPasswordSetting;
const char* const TevSqlAccount::TlsSetting = "clouddbtls";

const QString TevSqlConn::DatabaseName = QStringLiteral("plovadrine");
const QString TevSqlConn::DriverName = QStringLiteral("QMYSQL");
const QString TevSqlConn::ConnectionName = QStringLiteral("TevQel");

namespace {

// A server that does not answer ends the attempt instead of the program's
// patience; reads of a large table may take a while before the first row.
const QString ConnectOptions = QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=15;MYSQL_OPT_READ_TIMEOUT=600");

// The system's authorities, as OpenSSL's hashed folder.
const QString SystemCertificateFolder = QStringLiteral("/etc/ssl/certs");

bool isThisMachine(const QString& host)
{
    return host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 || QHostAddress(host).isLoopback();
}

bool tlsTurnedOff(const QString& host)
{
    const bool off = getGeneralSetting(TevSqlAccount::TlsSetting, QString()).trimmed().compare(
                         QLatin1String("off"), Qt::CaseInsensitive)
        == 0;
    if (off && !isThisMachine(host))
        qWarning().noquote() << QStringLiteral("%1=off is taken for a database on this machine only; the connection "
                                               "to %2 stays encrypted")
                                    .arg(QLatin1String(TevSqlAccount::TlsSetting), host);
    return off && isThisMachine(host);
}

// Whether the session the server sees is encrypted.
bool sessionIsEncrypted(const QSqlDatabase& db)
{
    QSqlQuery query(db);
    return query.exec(QStringLiteral("SHOW SESSION STATUS LIKE 'Ssl_cipher'")) && query.next()
        && !query.value(1).toString().isEmpty();
}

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
    // Anchored at the very end: "$" alone also matches before a final line
    // feed.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_]+")));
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
    QString options;
    bool encrypted = false;
    QString reason;
    if (!connectOptions(account.host, &options, &encrypted, &reason)) {
        if (error)
            *error = reason;
        return false;
    }
    db.setConnectOptions(options);
    if (!db.open()) {
        if (error)
            *error = db.lastError().text();
        return false;
    }
    if (!encrypted || sessionIsEncrypted(db))
        return true;
    db.close();
    if (error)
        *error = QStringLiteral("The cloud database did not encrypt the connection");
    return false;
}

bool TevSqlSession::connectOptions(const QString& host, QString* options, bool* encrypted, QString* error)
{
    *options = ConnectOptions;
    *encrypted = !tlsTurnedOff(host);
    if (!*encrypted)
        return true;
    // Naming an authority makes the driver insist on TLS and check the
    // server's certificate against it.
    *options += QStringLiteral(";SSL_CAPATH=") + SystemCertificateFolder;
    const QString caFile = getGeneralSetting(DDAbstractApiRequest::CA_FILE_SETTING, QString()).trimmed();
    if (caFile.isEmpty())
        return true;
    // The options are split at ";".
    if (caFile.contains(QLatin1Char(';')) || !QFileInfo(caFile).isReadable()) {
        *error = QStringLiteral("The CA file %1 of the setting %2 cannot be used")
                     .arg(caFile, QLatin1String(DDAbstractApiRequest::CA_FILE_SETTING));
        return false;
    }
    *options += QStringLiteral(";SSL_CA=") + caFile;
    return true;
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
