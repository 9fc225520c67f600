#ifndef TEV_DATAVIEW_TEVDATA_TEVSQLATTEMPT_H
#define TEV_DATAVIEW_TEVDATA_TEVSQLATTEMPT_H

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>

#include <memory>
#include <mutex>
#include <string>

struct st_mysql;

// One connect of the client library to the cloud database, on a thread of
// its own. The library looks the server's name up inside its connect call,
// where no wait can be left and the name server decides how long it takes
// (half a minute of retries when it answers "try again later"), so the
// session waits for the attempt instead, within its own limit, and can give
// it up at any moment. The library is given the host name as the user gave
// it, so that it checks the server's certificate against that very name.
//
// The session and the attempt's thread both hold the attempt. One given up
// ends by itself as soon as the library hands a wait back (at once after the
// lookup) and closes what it opened; it reads no setting and nothing else of
// the program's that the end of the process could destroy meanwhile.
class TevSqlConnectAttempt
{
public:
    struct Target
    {
        QByteArray host;
        QByteArray user;
        QByteArray password;
        QByteArray database;
        unsigned int port = 0;
    };

    // Starts connecting the library's handle (its options set, now the
    // attempt's) on a thread that nobody waits for.
    static std::shared_ptr<TevSqlConnectAttempt> start(st_mysql* opening, const Target& target);
    ~TevSqlConnectAttempt();
    TevSqlConnectAttempt(const TevSqlConnectAttempt&) = delete;
    TevSqlConnectAttempt& operator=(const TevSqlConnectAttempt&) = delete;

    // Waits until the attempt has ended, at most until the deadline and no
    // longer than until the descriptor wakeUp becomes readable; true when it
    // ended.
    bool awaitEnd(int wakeUp, const QDeadlineTimer& deadline) const;
    // Once it ended: the connection, now the caller's, or null with the
    // library's error.
    st_mysql* take(unsigned int* code, QString* text);
    // Nobody waits any more: the attempt ends as soon as it can, and a
    // handshake in progress is cut.
    void giveUp();
    // Whether the library has got past the lookup of the server's name.
    bool pastLookup() const;

private:
    TevSqlConnectAttempt(st_mysql* opening, const Target& target);
    void run();
    // What the library waits for, or MYSQL_WAIT_TIMEOUT once given up.
    int awaitSocket(int wanted);
    // Keeps a copy of the socket the library connects on, for giveUp().
    void noteSocket();
    void finish(st_mysql* connected);

    const Target target;
    // The library's handle; only the attempt's thread uses it until the
    // attempt has ended.
    st_mysql* opening;
    // Written by giveUp(), by the thread at the end.
    int leave = -1;
    int ended = -1;

    mutable std::mutex mutex;
    // Under the mutex.
    bool finished = false;
    bool givenUp = false;
    bool lookedUp = false;
    st_mysql* connected = nullptr;
    unsigned int errorCode = 0;
    std::string errorText;
    int socketCopy = -1;
};

#endif
