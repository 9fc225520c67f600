#include "tevsqlsession.h"

#include "tevsqlattempt.h"

#include "DDComms/ddabstractapirequest.h"
#include "Helper/utility.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QMutexLocker>

#include <errmsg.h>
#include <fcntl.h>
#include <mysql.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A large table may take a while before its first row comes.
constexpr unsigned int ReadTimeoutSeconds = 600;

// The ways of signing in the program speaks: challenges that never send the
// password itself, whoever asks for another way.
const char* const AllowedAuthentication = "mysql_native_password,client_ed25519";

// The system's authorities, as OpenSSL's hashed folder.
const char* const SystemCertificateFolder = "/etc/ssl/certs";

// What the client library says when the server's certificate chains to a
// trusted authority but is not made out for the name that was asked for.
const char* const NameRefused = "Validation of SSL server certificate failed";

// The client library takes exactly "localhost" for this machine's socket;
// any other name goes to the resolver, which may place it anywhere, so only
// an address written out plainly counts as well.
bool isThisMachine(const QString& host)
{
    const QHostAddress address(host);
    return host == QLatin1String("localhost") || (address.isLoopback() && address.toString() == host);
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

// The library's own limit on each wait of its connect, in whole seconds: the
// TLS handshake, which it runs without handing the wait back, ends by it.
// Never above the session's limit, unless that is shorter than a second.
unsigned int connectTimeoutSeconds(int connectLimitMs)
{
    return unsigned(qMax(1, connectLimitMs / 1000));
}

// The options a session sets before it connects; false when the library
// refuses one. The connect runs without blocking, so that it can be left at
// any moment; a server may not have the client send it files.
bool setOptions(MYSQL* connection, const TevSqlTls& tls, const QByteArray& caFile, int connectLimitMs)
{
    const unsigned int readTimeout = ReadTimeoutSeconds;
    const unsigned int connectTimeout = connectTimeoutSeconds(connectLimitMs);
    const unsigned int noLocalFiles = 0;
    bool ok = mysql_options(connection, MYSQL_OPT_NONBLOCK, nullptr) == 0
        && mysql_optionsv(connection, MYSQL_OPT_READ_TIMEOUT, &readTimeout) == 0
        && mysql_optionsv(connection, MYSQL_OPT_CONNECT_TIMEOUT, &connectTimeout) == 0
        && mysql_optionsv(connection, MYSQL_OPT_LOCAL_INFILE, &noLocalFiles) == 0
        && mysql_optionsv(connection, MARIADB_OPT_RESTRICTED_AUTH, AllowedAuthentication) == 0
        && mysql_optionsv(connection, MYSQL_SET_CHARSET_NAME, "utf8mb4") == 0;
    if (!tls.encrypted)
        return ok;
    const my_bool on = 1;
    ok = ok && mysql_optionsv(connection, MYSQL_OPT_SSL_ENFORCE, &on) == 0
        && mysql_optionsv(connection, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &on) == 0
        && mysql_optionsv(connection, MYSQL_OPT_SSL_CAPATH, SystemCertificateFolder) == 0;
    if (!caFile.isEmpty())
        ok = ok && mysql_optionsv(connection, MYSQL_OPT_SSL_CA, caFile.constData()) == 0;
    return ok;
}

bool isNameRefusal(unsigned int code, const QString& libraryText)
{
    return code == CR_SSL_CONNECTION_ERROR && libraryText.contains(QLatin1String(NameRefused));
}

// The reason a connection failed, in words for the user.
QString refusalText(const QString& host, unsigned int code, const QString& libraryText)
{
    if (isNameRefusal(code, libraryText))
        return QStringLiteral("The cloud database at %1 was refused: its certificate is not made out for the name %1 "
                              "(%2)")
            .arg(host, libraryText);
    if (code == CR_SSL_CONNECTION_ERROR)
        return QStringLiteral("The cloud database at %1 was refused: no secure connection could be made (%2)")
            .arg(host, libraryText);
    return libraryText;
}

} // namespace

bool TevSqlTls::forHost(const QString& host, TevSqlTls* tls, QString* error)
{
    tls->encrypted = !tlsTurnedOff(host);
    tls->caFile.clear();
    if (!tls->encrypted)
        return true;
    const QString caFile = getGeneralSetting(DDAbstractApiRequest::CA_FILE_SETTING, QString()).trimmed();
    if (caFile.isEmpty())
        return true;
    if (!QFileInfo(caFile).isReadable()) {
        *error = QStringLiteral("The CA file %1 of the setting %2 cannot be used")
                     .arg(caFile, QLatin1String(DDAbstractApiRequest::CA_FILE_SETTING));
        return false;
    }
    tls->caFile = caFile;
    return true;
}

TevSqlRows::TevSqlRows(st_mysql* connection, st_mysql_res* result)
    : connection(connection)
    , result(result)
{
    const unsigned int count = mysql_num_fields(result);
    const MYSQL_FIELD* fields = mysql_fetch_fields(result);
    for (unsigned int i = 0; i < count; ++i)
        names.append(QString::fromUtf8(fields[i].name, int(fields[i].name_length)));
}

TevSqlRows::~TevSqlRows()
{
    // Rows not read are still read off the connection (quickly once it was
    // aborted), so that it can take the next statement.
    mysql_free_result(result);
}

int TevSqlRows::fieldIndex(const QString& name) const
{
    for (int i = 0; i < names.size(); ++i) {
        if (names.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

bool TevSqlRows::next()
{
    row = mysql_fetch_row(result);
    if (row) {
        lengths = mysql_fetch_lengths(result);
        return true;
    }
    if (mysql_errno(connection) != 0)
        failure = QString::fromUtf8(mysql_error(connection));
    return false;
}

TevSqlSession::TevSqlSession(const TevSqlAccount& account)
    : account(account)
    , wakeUp(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
}

TevSqlSession::~TevSqlSession()
{
    close();
    if (wakeUp >= 0)
        ::close(wakeUp);
}

bool TevSqlSession::open(QString* error)
{
    close();
    refusedName = false;
    const QString left = QStringLiteral("The cloud database connection was left");
    QString reason = left;
    MYSQL* opened = isAborted() ? nullptr : connect(&reason);
    QMutexLocker locker(&guard);
    // Left while it was connecting.
    if (aborted) {
        if (opened)
            mysql_close(opened);
        opened = nullptr;
        reason = left;
    }
    connection = opened;
    if (opened)
        socketCopy = fcntl(int(mysql_get_socket(opened)), F_DUPFD_CLOEXEC, 0);
    if (!opened && error)
        *error = reason;
    return opened != nullptr;
}

st_mysql* TevSqlSession::connect(QString* error)
{
    TevSqlTls tls;
    if (!TevSqlTls::forHost(account.host, &tls, error))
        return nullptr;
    // The library sets itself up once for every thread.
    static const bool started = mysql_library_init(0, nullptr, nullptr) == 0;
    MYSQL* opening = started ? mysql_init(nullptr) : nullptr;
    if (!opening) {
        *error = QStringLiteral("The cloud database client could not start");
        return nullptr;
    }
    const QByteArray caFile = QFile::encodeName(tls.caFile);
    if (!setOptions(opening, tls, caFile, account.connectLimitMs)) {
        *error = QStringLiteral("The cloud database client refused its settings: %1")
                     .arg(QString::fromUtf8(mysql_error(opening)));
        mysql_close(opening);
        return nullptr;
    }
    MYSQL* connected = handshake(opening, error);
    if (connected && tls.encrypted && !mysql_get_ssl_cipher(connected)) {
        *error = QStringLiteral("The cloud database did not encrypt the connection");
        mysql_close(connected);
        return nullptr;
    }
    return connected;
}

st_mysql* TevSqlSession::handshake(st_mysql* opening, QString* error)
{
    const QDeadlineTimer deadline(account.connectLimitMs);
    const TevSqlConnectAttempt::Target target{account.host.toUtf8(), account.user.toUtf8(), account.password.toUtf8(),
                                              TevSqlConn::DatabaseName.toUtf8(), unsigned(account.port)};
    const std::shared_ptr<TevSqlConnectAttempt> attempt = TevSqlConnectAttempt::start(opening, target);
    if (!attempt) {
        *error = QStringLiteral("The cloud database client could not start");
        return nullptr;
    }
    if (!attempt->awaitEnd(wakeUp, deadline)) {
        attempt->giveUp();
        *error = QStringLiteral("The cloud database at %1 did not answer within %2 s")
                     .arg(account.host)
                     .arg(account.connectLimitMs / 1000.0);
        if (!attempt->pastLookup())
            *error += QStringLiteral(" (its name was not resolved in that time)");
        return nullptr;
    }
    unsigned int code = 0;
    QString libraryText;
    MYSQL* connected = attempt->take(&code, &libraryText);
    if (!connected) {
        refusedName = isNameRefusal(code, libraryText);
        *error = refusalText(account.host, code, libraryText);
    }
    return connected;
}

bool TevSqlSession::isOpen() const
{
    QMutexLocker locker(&guard);
    return connection != nullptr;
}

void TevSqlSession::close()
{
    QMutexLocker locker(&guard);
    if (connection)
        mysql_close(connection);
    connection = nullptr;
    if (socketCopy >= 0)
        ::close(socketCopy);
    socketCopy = -1;
}

void TevSqlSession::abort()
{
    QMutexLocker locker(&guard);
    aborted = true;
    if (socketCopy >= 0)
        ::shutdown(socketCopy, SHUT_RDWR);
    if (wakeUp >= 0)
        eventfd_write(wakeUp, 1);
}

bool TevSqlSession::isAborted() const
{
    QMutexLocker locker(&guard);
    return aborted;
}

QString TevSqlSession::cipher() const
{
    QMutexLocker locker(&guard);
    const char* name = connection ? mysql_get_ssl_cipher(connection) : nullptr;
    return name ? QString::fromLatin1(name) : QString();
}

QString TevSqlSession::lastError() const
{
    return QString::fromUtf8(mysql_error(connection));
}

bool TevSqlSession::withValues(const QString& statement, const QStringList& values, QByteArray* text,
                               QString* error)
{
    const QList<QByteArray> pieces = statement.toUtf8().split('?');
    if (pieces.size() != values.size() + 1) {
        *error = QStringLiteral("The statement has %1 places for %2 values").arg(pieces.size() - 1).arg(values.size());
        return false;
    }
    *text = pieces.first();
    for (int i = 0; i < values.size(); ++i) {
        const QByteArray value = values.at(i).toUtf8();
        QByteArray escaped(value.size() * 2 + 1, Qt::Uninitialized);
        escaped.resize(int(mysql_real_escape_string(connection, escaped.data(), value.constData(),
                                                    static_cast<unsigned long>(value.size()))));
        *text += '\'' + escaped + '\'' + pieces.at(i + 1);
    }
    return true;
}

std::unique_ptr<TevSqlRows> TevSqlSession::select(const QString& statement, const QStringList& values,
                                                  QString* error)
{
    if (!connection) {
        *error = QStringLiteral("The cloud database is not open");
        return nullptr;
    }
    QByteArray text;
    if (!withValues(statement, values, &text, error))
        return nullptr;
    if (mysql_real_query(connection, text.constData(), static_cast<unsigned long>(text.size())) != 0) {
        *error = lastError();
        return nullptr;
    }
    // Streamed: rows come off the connection as they are read.
    MYSQL_RES* result = mysql_use_result(connection);
    if (!result) {
        *error = mysql_errno(connection) != 0 ? lastError() : QStringLiteral("The statement gave no rows");
        return nullptr;
    }
    return std::unique_ptr<TevSqlRows>(new TevSqlRows(connection, result));
}
