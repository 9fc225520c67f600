/*
 * Reads the cloud database account from the general settings, checks and quotes SQL names, and
 * keeps the connection details of a logged-in account. TevSqlConn owns one session, opened on the
 * calling thread by CreateDefaultConnection. TevSqlCheck shares its session with a tSqlCheck
 * worker moved onto a WorkerThread, which opens and closes it there and posts the outcome back.
 * Stopping that thread or destroying the check aborts the shared session, so a pending open ends
 * early.
 */
#include "tevsqlconn.h"

#include "tevsqlsession.h"

#include "Helper/secretstore.h"
#include "Helper/utility.h"
#include "Helper/workerthread.h"

#include <QDebug>
#include <QRegularExpression>

const char* const TevSqlAccount::HostSetting = "clouddbhost";
const char* const TevSqlAccount::PortSetting = "clouddbport";
const char* const TevSqlAccount::UserSetting = "clouddbuser";
const char* const TevSqlAccount::PasswordSetting = secretstore::CloudDbPasswordSetting;
const char* const TevSqlAccount::TlsSetting = "clouddbtls";

const QString TevSqlConn::DatabaseName = QStringLiteral("plovadrine");

TevSqlAccount TevSqlAccount::fromSettings()
{
    TevSqlAccount account;
    account.host = getGeneralSetting(HostSetting, QString()).trimmed();
    account.user = getGeneralSetting(UserSetting, QString());
    account.password = getGeneralSetting(PasswordSetting, QString());
    bool ok = false;
    const int port = getGeneralSetting(PortSetting, QString()).toInt(&ok);
    // An unparsable or out-of-range port falls back to DefaultPort: "abc", "0" and "70000" all
    // give 3306.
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
    // feed. Never destroyed: an import may still check a name while the
    // process exits.
    static const QRegularExpression* const pattern
        = new QRegularExpression(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_]+")));
    return pattern->match(name).hasMatch();
}

QString TevSqlNames::quoted(const QString& name)
{
    // Doubling each backquote keeps it inside the quotes, so a`b becomes `a``b`.
    return QLatin1Char('`') + QString(name).replace(QLatin1Char('`'), QStringLiteral("``")) + QLatin1Char('`');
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
    // Replacing the pointer destroys any earlier session first, which closes its connection before
    // the new one opens.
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
    // False both before the first CreateDefaultConnection and after a failed one.
    return session && session->isOpen();
}

TevSqlCheck::TevSqlCheck(const TevSqlAccount& account, QObject* parent)
    : QObject(parent)
    , checked(account)
    , session(std::make_shared<TevSqlSession>(account))
{
}

TevSqlCheck::~TevSqlCheck()
{
    // Shuts the shared session's socket and wakes its wait, so the worker's open returns soon; the
    // worker's own shared_ptr keeps the session alive until then.
    session->abort();
}

void TevSqlCheck::start()
{
    auto* thread = new WorkerThread;
    auto* work = new tSqlCheck(session);
    work->moveToThread(thread);
    // Captures its own shared_ptr, so the stop request still reaches the session after the check
    // is gone.
    thread->setStopRequest([opening = session] { opening->abort(); });
    connect(thread, &QThread::started, work, &tSqlCheck::run);
    // Queued, so finished arrives on the check's thread; once the check is destroyed, Qt drops the
    // connection and the report is lost.
    connect(work, &tSqlCheck::finished, this, &TevSqlCheck::finished, Qt::QueuedConnection);
    // Worker and thread delete themselves only after run() calls quit and the thread's event loop
    // ends.
    connect(thread, &QThread::finished, work, &QObject::deleteLater);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start(QThread::InheritPriority);
}

tSqlCheck::tSqlCheck(std::shared_ptr<TevSqlSession> session)
    : session(std::move(session))
{
}

void tSqlCheck::run()
{
    QString error;
    const bool opened = session->open(&error);
    const bool nameRefused = session->serverNameRefused();
    // Closed on the worker thread that opened it; only the result values travel back to the check.
    session->close();
    emit finished(opened, error, nameRefused);
    thread()->quit();
}
