#ifndef TEV_DATAVIEW_TEVDATA_TEVSQLCONN_H
#define TEV_DATAVIEW_TEVDATA_TEVSQLCONN_H

#include <QObject>
#include <QString>
#include <memory>

// Where the cloud database is and the account that reads it. The account is
// configuration of the deployment: the "general" preferences group holds it
// ("clouddbhost", "clouddbport", "clouddbuser", "clouddbpassword"); nothing
// of it is built into the program.
//
// Connections use TLS, and the server's certificate must chain to the
// system's authorities or to those of the CA file the web APIs trust
// ("webapicafile") and be made out for the host's name; a server that does
// not encrypt is refused. "clouddbtls=off" turns TLS off, for a server on
// this machine only.
struct TevSqlAccount
{
    static const char* const HostSetting;
    static const char* const PortSetting;
    static const char* const UserSetting;
    static const char* const PasswordSetting;
    static const char* const TlsSetting;
    static constexpr int DefaultPort = 3306;
    // A server that does not answer ends the attempt instead of the
    // program's patience.
    static constexpr int DefaultConnectLimitMs = 15000;

    QString host;
    QString user;
    QString password;
    int port = DefaultPort;
    // How long opening a connection may take, the handshakes included.
    int connectLimitMs = DefaultConnectLimitMs;

    bool isConfigured() const { return !host.isEmpty() && !user.isEmpty(); }
    static TevSqlAccount fromSettings();
    // What the cloud login tells the user when the settings are missing.
    static QString notConfiguredText();
};

// Names of schemas, tables and columns that reach an SQL statement from a
// login reply or a cache file: only letters, digits and "_" are taken, and
// the name goes in backquotes.
namespace TevSqlNames {
bool isSafe(const QString& name);
QString quoted(const QString& name);
} // namespace TevSqlNames

class TevSqlSession;

// The cloud database settings of a logged-in account: the database account,
// the account's user id, set id and admin level from the login reply, and
// the connection that checks the account on the thread that made it. Imports
// take a copy of the account and open their own session on their thread.
class TevSqlConn : public QObject
{
    Q_OBJECT
public:
    static const QString DatabaseName;

    TevSqlConn(QString host, QString user, QString password, int port, QString userId, QString setId,
               int adminLevel, QObject* parent = nullptr);
    ~TevSqlConn() override;

    // (Re)opens this object's connection; false with the database's error.
    bool CreateDefaultConnection(QString* error);
    bool differsFrom(const QString& host, const QString& user, const QString& password, int port) const;
    bool isOpen() const;

    TevSqlAccount account() const { return databaseAccount; }
    QString getUserId() const { return userId; }
    QString getSetId() const { return setId; }
    int getAdminLevel() const { return adminLevel; }

private:
    TevSqlAccount databaseAccount;
    int adminLevel = -1;
    QString setId;
    QString userId;
    std::unique_ptr<TevSqlSession> session;
};

// Checks on a thread of its own that a session to the account opens, so
// that no window waits on the network; the session is closed again on that
// thread. finished() comes on the thread that made the check.
class TevSqlCheck : public QObject
{
    Q_OBJECT
public:
    explicit TevSqlCheck(const TevSqlAccount& account, QObject* parent = nullptr);
    // Leaves an attempt still running, which then ends at once on its own
    // thread; nothing here waits for that thread, which goes by itself.
    ~TevSqlCheck() override;

    TevSqlAccount account() const { return checked; }
    void start();

signals:
    void finished(bool opened, const QString& error, bool serverNameRefused);

private:
    TevSqlAccount checked;
    std::shared_ptr<TevSqlSession> session;
};

// The work of a check on its thread: its report reaches the check only
// while the check is there.
class tSqlCheck : public QObject
{
    Q_OBJECT
public:
    explicit tSqlCheck(std::shared_ptr<TevSqlSession> session);

signals:
    void finished(bool opened, const QString& error, bool serverNameRefused);

public slots:
    void run();

private:
    std::shared_ptr<TevSqlSession> session;
};

#endif
