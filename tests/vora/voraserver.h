#ifndef TEV_TESTS_VORA_VORASERVER_H
#define TEV_TESTS_VORA_VORASERVER_H

#include "httpsserver.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>

// The customer-account web service as the test's HTTPS server answers it:
// accounts, their users and hubs kept in memory; the query decoded as a
// form-decoding server does ("+" is a space, %XX a byte); Basic
// authorization checked against the stored (enciphered) passwords; and the
// faults a real service shows on request (late answers, bodies that are not
// JSON, empty objects, refusals, no answer).
class VoraServer
{
public:
    struct User
    {
        QString username;
        // The password as the clients send it: enciphered with the key.
        QString cipher;
        QString email;
        int adminLevel = 0;
        QDateTime start;
        // Null until the first login.
        QDateTime lastLogin;
        QString accId;
        bool dataApiAccess = false;
        QString setId;
    };
    struct Hub
    {
        QString serial;
        QString key;
        QString timezone;
        QDateTime start;
    };
    struct Account
    {
        QString setId;
        QString owner;
        QList<Hub> hubs;
    };
    // One request as the service read it.
    struct Logged
    {
        QByteArray method;
        QString object;
        // The query items after "object", form-decoded, in order.
        QList<QPair<QString, QString>> items;
        // The user named by the authorization; empty without one.
        QString user;
        bool authorized = false;
        // The enciphered password of the authorization.
        QString cipherSent;
        QString rawQuery;
        QString value(const QString& name) const;
    };
    enum class Fault {
        None,
        NotJson,
        EmptyObject,
        Refuse,
        // Refused with no "message" member.
        RefuseSilently,
        // Accepted with a message that is not the expected one.
        WrongMessage,
        NeverAnswer,
    };

    VoraServer(TestHttpsServer* server, const QString& key);

    // The hubs the maker sold: serial to key.
    QMap<QString, QString> knownHubs;
    QMap<QString, User> users;
    QMap<QString, Account> accounts;
    QList<Logged> log;
    // A fault for every request of an object ("account", "hub", ...) until
    // it is taken away, and a delay for each.
    QMap<QString, Fault> faults;
    QMap<QString, int> delaysMs;
    // The password mailed by the last reset.
    QString lastResetPassword;

    // Forgets every account, user, hub, logged request, fault and delay.
    void reset();
    // An account with its administrator and hubs, for fixtures.
    void addAccount(const QString& setId, const QString& owner, const QString& password, const QString& email,
                    const QList<Hub>& hubs, bool dataApiAccess = true);
    void addSubuser(const QString& setId, const QString& username, const QString& password, const QString& email);
    QString cipher(const QString& password) const;
    // The items of a query string, form-decoded, in order.
    static QList<QPair<QString, QString>> formDecode(const QByteArray& query);

private:
    TestHttpsServer::Response handle(const TestHttpsServer::Request& request);
    QByteArray answer(const Logged& request);
    QByteArray createAccount(const Logged& request);
    QByteArray accountReply(const User& user);
    QByteArray changeHub(const Logged& request, const User& user);
    QByteArray changeUser(const Logged& request, const User& user);
    QByteArray resetPassword(const Logged& request);
    void checkAuthorization(const QByteArray& header, Logged* request) const;
    QStringList usersOf(const QString& setId) const;

    QString m_key;
    int m_nextId = 100;
};

#endif
