#ifndef TEV_TESTS_REMOTEDEVICE_HUBCONFIGSERVER_H
#define TEV_TESTS_REMOTEDEVICE_HUBCONFIGSERVER_H

#include "httpsserver.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>

#include <functional>

// The hub-configuration web service as the test's HTTPS server answers it:
// accounts with their hubs and instruments kept in memory; the query decoded
// as a form-decoding server does ("+" is a space, %XX a byte); Basic
// authorization checked on every request against the enciphered password;
// the list, instrument, upload and extract requests answered; uploads
// recorded; and on request the faults a real service shows: late answers
// (in any order), bodies that are not JSON, empty objects, refusals, HTTP
// errors, no answer at all, and a link dropped in the middle of an answer.
class HubConfigServer
{
public:
    static const char* const Path;

    enum class Operation { List, Instrument, Upload, Extract, Unknown };
    enum class Fault {
        None,
        NotJson,
        EmptyObject,
        // "success" false with a "message".
        Refuse,
        // "success" false and no "message".
        RefuseSilently,
        // Accepted, but with an empty "data" object.
        EmptyData,
        // HTTP 500 with an envelope body.
        HttpError,
        // The head and half the body, then the link is cut.
        DropMidReply,
        NeverAnswer,
    };

    struct Instrument
    {
        QString serial;
        QString name;
        // Null: the member is left out of the list.
        QDateTime extracted;
        bool pending = false;
        // An upload has not reached the instrument yet.
        bool postedPending = false;
        // The records the hub extracted, as bytes.
        QByteArray extract;
    };
    struct Hub
    {
        QString serial;
        QString name;
        QDateTime lastConnected;
        QList<Instrument> instruments;
    };
    struct Account
    {
        QString user;
        // The password as the clients send it: enciphered with the key.
        QString cipher;
        QList<Hub> hubs;
    };
    // One request as the service read it.
    struct Logged
    {
        QByteArray method;
        Operation operation = Operation::Unknown;
        QString object;
        // The query items, form-decoded, in order ("object" first when the
        // client put it first).
        QList<QPair<QString, QString>> items;
        QString rawQuery;
        QByteArray body;
        // The user named by the authorization; empty without one.
        QString user;
        bool authorized = false;
        QString value(const QString& name) const;
    };
    struct Upload
    {
        QString user;
        QString parentHub;
        QString instrumentSerial;
        // "instrument_data" read back as bytes, one per character.
        QByteArray data;
        // The body as it arrived.
        QByteArray body;
        // False when the body was no JSON object or a character of
        // "instrument_data" was above U+00FF.
        bool wellFormed = false;
    };

    HubConfigServer(TestHttpsServer* server, const QString& key);

    // Accounts by user name.
    QMap<QString, Account> accounts;
    QList<Logged> log;
    QList<Upload> uploads;
    // A fault for every request of an operation until it is taken away.
    QMap<Operation, Fault> faults;
    // Faults for the next requests of an operation, each used once, before
    // the lasting ones.
    QMap<Operation, QList<Fault>> nextFaults;
    // A delay for every answer of an operation.
    QMap<Operation, int> delaysMs;
    // When set, the delay of each request (milliseconds): answers can be
    // made to arrive in any order.
    std::function<int(const Logged&)> delayFor;
    // Called with every upload as it is recorded.
    std::function<void(const Upload&)> onUpload;

    // Forgets accounts, log, uploads, faults and delays.
    void reset();
    void addAccount(const QString& user, const QString& password, const QList<Hub>& hubs);
    // Null when the account has no such instrument (serial in any case).
    Instrument* findInstrument(const QString& user, const QString& serial, QString* hubSerial = nullptr);
    QString cipher(const QString& password) const;
    // The requests of one operation, in arrival order.
    QList<Logged> requestsOf(Operation operation) const;

    // A hub with count instruments whose serials are the prefix and four
    // upper-case hexadecimal digits counting from firstNumber, for large
    // accounts.
    static Hub makeHub(const QString& serial, const QString& instrumentPrefix, int count, int firstNumber);

private:
    TestHttpsServer::Response handle(const TestHttpsServer::Request& request);
    QByteArray answer(const Logged& request);
    QByteArray listReply(const Account& account) const;
    QByteArray instrumentReply(const Logged& request);
    QByteArray uploadReply(const Logged& request);
    QByteArray extractReply(const Logged& request);
    void checkAuthorization(const QByteArray& header, Logged* request) const;
    void indexInstruments(const Account& account);
    Fault faultFor(Operation operation);
    static Operation operationOf(const QByteArray& method, const QString& object);

    QString m_key;
    // User and lower-case serial to hub and instrument positions; checked on
    // every use and rebuilt when the accounts changed.
    QHash<QString, QPair<int, int>> m_instrumentIndex;
};

#endif
