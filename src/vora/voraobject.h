#ifndef TEV_VORA_VORAOBJECT_H
#define TEV_VORA_VORAOBJECT_H

#include "DataView/TevData/vorahub.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>

class QJsonObject;

// One user of a customer account.
class VoraUser
{
public:
    VoraUser() = default;
    VoraUser(QString username, int admin_level, QString email, QString acc_id, QDateTime start, QDateTime lastLogin,
             QString sqlid, bool dataApiAccess);
    // From a user object of the account reply: every value a JSON string,
    // numbers as decimal text (anything else reads as 0).
    static VoraUser fromJson(const QJsonObject& object);

    QString username;
    // 3: may manage the account's hubs and users.
    int admin_level = 0;
    QDateTime start;
    // 2000-01-01 00:00 local time: never logged in before.
    QDateTime lastLogin;
    QString email;
    // Shown as the account's API key.
    QString acc_id;
    QString sqlid;
    bool dataApiAccess = false;
};

// The customer account of the account reply: its own user, further users
// and hubs. Hubs and users are held by value, so a list handed out stays
// valid whatever later replies do to the account.
class VoraObject : public QObject
{
    Q_OBJECT
public:
    explicit VoraObject(QObject* parent = nullptr);
    ~VoraObject() override;

    // Replaces the whole account from an account reply. False, with the
    // account unchanged, for a reply that is not JSON, is empty, did not
    // succeed or is not "ACCOUNT"; false with the account emptied when the
    // reply's data has no user.
    bool parseAccount(const QByteArray& data);

    bool isAdmin() const;
    QString getUsername() const;
    QString getEmail() const;
    QString getAccId() const;
    QDateTime getLastLogin() const;
    bool hasDataApiAccess() const;
    void setEmail(const QString& email);
    QList<VoraHub> getHubs() const { return hubs; }
    QList<VoraUser> getSubusers() const { return subusers; }

    QDateTime lastUpdated;
    QString set_id;
    QList<VoraHub> hubs;
    std::unique_ptr<VoraUser> user;
    QList<VoraUser> subusers;

signals:
    void objectChanged();
};

#endif
