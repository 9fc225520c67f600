#ifndef TEV_DATAVIEW_TEVDATA_TEVSQLSESSION_H
#define TEV_DATAVIEW_TEVDATA_TEVSQLSESSION_H

#include "tevsqlconn.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <memory>

struct st_mysql;
struct st_mysql_res;

// How a session to a host is secured: encrypted unless the settings turn TLS
// off for a server on this machine, and then checked against the system's
// authorities plus the settings' CA file, if any.
struct TevSqlTls
{
    bool encrypted = true;
    QString caFile;

    // False with the reason when the settings' CA file cannot be used.
    static bool forHost(const QString& host, TevSqlTls* tls, QString* error);
};

// The rows of one statement, fetched from the server as they are read: only
// the row at hand is held. Fields are the texts the server sent.
class TevSqlRows
{
public:
    ~TevSqlRows();
    TevSqlRows(const TevSqlRows&) = delete;
    TevSqlRows& operator=(const TevSqlRows&) = delete;

    int fieldCount() const { return int(names.size()); }
    // The field of that column name (compared without regard to case, as
    // the server does); -1 when there is none.
    int fieldIndex(const QString& name) const;
    // Moves to the next row; false after the last one or when the read
    // failed (then error() says why).
    bool next();
    // The field's text in the current row; null for SQL NULL.
    const char* text(int field) const { return row[field]; }
    int length(int field) const { return int(lengths[field]); }
    QString error() const { return failure; }

private:
    friend class TevSqlSession;
    TevSqlRows(st_mysql* connection, st_mysql_res* result);

    st_mysql* connection;
    st_mysql_res* result;
    QStringList names;
    char** row = nullptr;
    unsigned long* lengths = nullptr;
    QString failure;
};

// One connection to the cloud database through the MariaDB client library,
// used and closed on the thread that made the session. The library connects
// on a thread of its own that the session waits for (TevSqlConnectAttempt),
// so that a name lookup that takes its time keeps no one waiting past the
// limit; the connection is the session's thread's once it stands. An
// encrypted session checks the server's certificate, its chain and that it
// is made out for the host name the session was asked to reach, during the
// handshake on this very connection and before the account's password is
// sent; a server that does not encrypt is refused.
class TevSqlSession
{
public:
    explicit TevSqlSession(const TevSqlAccount& account);
    ~TevSqlSession();
    TevSqlSession(const TevSqlSession&) = delete;
    TevSqlSession& operator=(const TevSqlSession&) = delete;

    // False with a text for the user when it does not open, at the latest
    // after the account's connect limit (the name lookup included), and at
    // once when the session is left.
    bool open(QString* error);
    // After open() failed: whether the server's certificate, from a trusted
    // authority, was made out for another name.
    bool serverNameRefused() const { return refusedName; }
    bool isOpen() const;
    void close();
    // The cipher of an encrypted session; empty when it is not encrypted.
    QString cipher() const;

    // Runs a statement whose "?" marks take the values in order, each sent
    // as a quoted SQL text; its rows are then read through the result. Null
    // with the server's error text when it fails.
    std::unique_ptr<TevSqlRows> select(const QString& statement, const QStringList& values, QString* error);

    // Safe from any thread: cuts the connection, so that an open(), a
    // statement or a read waiting on the server ends at once with an error.
    // The session is then closed by its own thread as usual.
    void abort();
    bool isAborted() const;

private:
    st_mysql* connect(QString* error);
    // Has the library connect the handle, within the account's connect
    // limit, left at once when the session is; the connection or null.
    st_mysql* handshake(st_mysql* opening, QString* error);
    // The statement with its "?" marks replaced by the quoted values.
    bool withValues(const QString& statement, const QStringList& values, QByteArray* text, QString* error);
    QString lastError() const;

    TevSqlAccount account;
    st_mysql* connection = nullptr;
    // A duplicate of the connection's socket, which abort() shuts down: the
    // library's own socket may be freed by the session's thread at any
    // moment, when a read fails.
    int socketCopy = -1;
    // Ends the wait for a connect when the session is left.
    int wakeUp = -1;
    bool refusedName = false;
    // Guards the pointer and the socket copy between abort() and the
    // session's own thread.
    mutable QMutex guard;
    bool aborted = false;
};

#endif
