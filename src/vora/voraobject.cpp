/*
 * Turns the account reply into a VoraObject. parseAccount checks the envelope, clears the old
 * account, and then rebuilds set_id, the hub list, the own user and the further users from the
 * reply's data. Both the own user and each subuser are read through VoraUser::fromJson. The
 * getters read the own user and fall back to empty values while there is none, as before the first
 * good reply or after one without a user.
 */
#include "voraobject.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Decimal text; anything else, a JSON number included, reads as 0.
int integerOf(const QJsonValue& value)
{
    return value.toString().toInt();
}

} // namespace

// The initialiser list follows the members' declaration order, not the parameter order; the
// by-value parameters are moved in.
VoraUser::VoraUser(QString username, int admin_level, QString email, QString acc_id, QDateTime start,
                   QDateTime lastLogin, QString sqlid, bool dataApiAccess)
    : username(std::move(username))
    , admin_level(admin_level)
    , start(std::move(start))
    , lastLogin(std::move(lastLogin))
    , email(std::move(email))
    , acc_id(std::move(acc_id))
    , sqlid(std::move(sqlid))
    , dataApiAccess(dataApiAccess)
{
}

VoraUser VoraUser::fromJson(const QJsonObject& object)
{
    // dataApiAccess is true for any nonzero decimal text: "1" gives true, while "0", a missing key
    // or a JSON true give false.
    return VoraUser(object.value(QStringLiteral("username")).toString(),
                    integerOf(object.value(QStringLiteral("admin_level"))),
                    object.value(QStringLiteral("email")).toString(), object.value(QStringLiteral("acc_id")).toString(),
                    getDateTimeFromJsonValue(object.value(QStringLiteral("start"))),
                    getDateTimeFromJsonValue(object.value(QStringLiteral("lastLogin"))),
                    object.value(QStringLiteral("sqlid")).toString(),
                    integerOf(object.value(QStringLiteral("dataApiAccess"))) != 0);
}

VoraObject::VoraObject(QObject* parent)
    : QObject(parent)
{
}

VoraObject::~VoraObject() = default;

bool VoraObject::parseAccount(const QByteArray& data)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    const QJsonObject reply = document.object();
    // document.object() is empty for an array document as well, so only a non-empty object passes.
    if (error.error != QJsonParseError::NoError || reply.isEmpty()
        || !reply.value(QStringLiteral("success")).toBool()
        || reply.value(QStringLiteral("message")).toString() != QLatin1String("ACCOUNT"))
        return false;
    // From here on the old account is gone, even if the check for a user below fails.
    lastUpdated = QDateTime::currentDateTimeUtc();
    hubs.clear();
    subusers.clear();
    user.reset();
    // An account whose last hub was removed is still an account: an empty
    // hub list is valid.
    const QJsonObject account = reply.value(QStringLiteral("data")).toObject();
    const QJsonObject own = account.value(QStringLiteral("user")).toObject();
    if (own.isEmpty())
        return false;
    set_id = account.value(QStringLiteral("set_id")).toString();
    // Entries of hubs that are not objects, or are empty objects, are skipped.
    for (const QJsonValue& hub : account.value(QStringLiteral("hubs")).toArray()) {
        const QJsonObject object = hub.toObject();
        if (!object.isEmpty())
            hubs.append(VoraHub::fromJson(object));
    }
    user = std::make_unique<VoraUser>(VoraUser::fromJson(own));
    for (const QJsonValue& subuser : account.value(QStringLiteral("subusers")).toArray()) {
        const QJsonObject object = subuser.toObject();
        if (object.isEmpty())
            continue;
        VoraUser other = VoraUser::fromJson(object);
        // If the own user is also listed among the subusers, matching by name drops it: with users
        // A and B, logged in as A, only B is kept.
        if (other.username != user->username)
            subusers.append(other);
    }
    return true;
}

bool VoraObject::isAdmin() const
{
    return user && user->admin_level == 3;
}

QString VoraObject::getUsername() const
{
    return user ? user->username : QString();
}

QString VoraObject::getEmail() const
{
    return user ? user->email : QString();
}

QString VoraObject::getAccId() const
{
    return user ? user->acc_id : QString();
}

QDateTime VoraObject::getLastLogin() const
{
    return user ? user->lastLogin : getDateTimeFromJsonValue(QJsonValue());
}

bool VoraObject::hasDataApiAccess() const
{
    return user && user->dataApiAccess;
}

void VoraObject::setEmail(const QString& email)
{
    // Changes only the local copy, and does nothing while there is no user.
    if (user)
        user->email = email;
}
