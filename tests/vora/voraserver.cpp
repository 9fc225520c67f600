#include "voraserver.h"

#include "Helper/stringcipher.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

namespace {

const QString ServicePath = QStringLiteral("/vora/v0/index.php/");

QByteArray envelope(bool success, const QString& message, const QJsonValue& data = QJsonValue())
{
    QJsonObject object{{"success", success}, {"message", message}};
    // The data member is left out when data is absent or null, so refusals carry only success and
    // message.
    if (!data.isUndefined() && !data.isNull())
        object.insert("data", data);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QByteArray refuse(const QString& message)
{
    return envelope(false, message);
}

QString dateText(const QDateTime& date)
{
    // A null or invalid date such as a lastLogin that was never set becomes an empty string, not a
    // formatted date.
    return date.isValid() ? date.toUTC().toString("yyyy-MM-dd HH:mm:ss") : QString();
}

QJsonObject userJson(const VoraServer::User& user)
{
    // Every value is sent as a string, so adminLevel 3 becomes "3" and the flag becomes "1" or
    // "0". sqlid joins the set id and the name, for example "7-anna".
    return QJsonObject{{"username", user.username},
                       {"admin_level", QString::number(user.adminLevel)},
                       {"start", dateText(user.start)},
                       {"lastLogin", dateText(user.lastLogin)},
                       {"email", user.email},
                       {"acc_id", user.accId},
                       {"sqlid", user.setId + "-" + user.username},
                       {"dataApiAccess", user.dataApiAccess ? "1" : "0"}};
}

} // namespace

QString VoraServer::Logged::value(const QString& name) const
{
    // Returns the first item with that name, so later duplicates are ignored. It returns an empty
    // string when the name is absent.
    for (const auto& item : items) {
        if (item.first == name)
            return item.second;
    }
    return QString();
}

VoraServer::VoraServer(TestHttpsServer* server, const QString& key)
    : m_key(key)
{
    // The handler captures this, so this object must outlive every request the server hands to it.
    server->setHandler([this](const TestHttpsServer::Request& request) { return handle(request); });
}

QString VoraServer::cipher(const QString& password) const
{
    // Gives the enciphered form that clients send and that User::cipher stores, so tests can build
    // matching credentials.
    return EncryptString(password, m_key);
}

QList<QPair<QString, QString>> VoraServer::formDecode(const QByteArray& query)
{
    return TestHttpsServer::formDecode(query);
}

// m_nextId is not reset, so ids keep rising across resets.
void VoraServer::reset()
{
    users.clear();
    accounts.clear();
    knownHubs.clear();
    log.clear();
    faults.clear();
    delaysMs.clear();
    lastResetPassword.clear();
}

void VoraServer::addAccount(const QString& setId, const QString& owner, const QString& password,
                            const QString& email, const QList<Hub>& hubs, bool dataApiAccess)
{
    // QMap::insert replaces an account or user with the same key. The hubs also go into knownHubs
    // so that later key checks accept them.
    accounts.insert(setId, Account{setId, owner, hubs});
    User user;
    user.username = owner;
    user.cipher = cipher(password);
    user.email = email;
    user.adminLevel = 3;
    user.start = QDateTime(QDate(2023, 3, 1), QTime(9, 30), Qt::UTC);
    user.accId = "KEY-" + setId + "-1";
    user.dataApiAccess = dataApiAccess;
    user.setId = setId;
    users.insert(owner, user);
    for (const Hub& hub : hubs)
        knownHubs.insert(hub.serial, hub.key);
}

// Subusers get admin level 1, no accId and, by default, no data API access.
void VoraServer::addSubuser(const QString& setId, const QString& username, const QString& password,
                            const QString& email)
{
    User user;
    user.username = username;
    user.cipher = cipher(password);
    user.email = email;
    user.adminLevel = 1;
    user.start = QDateTime(QDate(2023, 4, 1), QTime(12, 0), Qt::UTC);
    user.setId = setId;
    users.insert(username, user);
}

QStringList VoraServer::usersOf(const QString& setId) const
{
    QStringList names;
    // users is a QMap iterated in key order, so the names come back sorted by username.
    for (const User& user : users) {
        if (user.setId == setId)
            names.append(user.username);
    }
    return names;
}

void VoraServer::checkAuthorization(const QByteArray& header, Logged* request) const
{
    if (!TestHttpsServer::basicCredentials(header, &request->user, &request->cipherSent))
        return;
    // The sent cipher is compared with the stored one exactly. Without a parsable header,
    // authorized stays false.
    request->authorized = users.contains(request->user) && users.value(request->user).cipher == request->cipherSent;
}

TestHttpsServer::Response VoraServer::handle(const TestHttpsServer::Request& request)
{
    // With no "?", mark is -1 and left(-1) returns the whole path, so "/vora/v0/index.php/" alone
    // still matches.
    const int mark = request.path.indexOf('?');
    if (request.path.left(mark) != ServicePath)
        return {404, "Not Found", true, -1};
    Logged logged;
    logged.method = request.method;
    logged.rawQuery = mark < 0 ? QString() : request.path.mid(mark + 1);
    logged.items = formDecode(logged.rawQuery.toLatin1());
    // "object" is recognised only as the first query item. Placed later, it stays in items and
    // object stays empty, which ends in "Unknown request." or "Login failed.".
    if (!logged.items.isEmpty() && logged.items.first().first == "object")
        logged.object = logged.items.takeFirst().second;
    // The request is authorized and logged before any fault applies, so tests see faulted requests
    // in log too.
    checkAuthorization(request.header("Authorization"), &logged);
    log.append(logged);

    TestHttpsServer::Response response{200, QByteArray(), true, -1};
    // Objects with no delay get 0. Delays apply to faulted replies as well.
    response.delayMs = delaysMs.value(logged.object);
    switch (faults.value(logged.object, Fault::None)) {
    case Fault::None: response.body = answer(logged); break;
    case Fault::NotJson: response.body = "<html>Service unavailable</html>"; break;
    case Fault::EmptyObject: response.body = "{}"; break;
    case Fault::Refuse: response.body = refuse("The service refused the request."); break;
    case Fault::RefuseSilently: response.body = R"({"success":false})"; break;
    case Fault::WrongMessage: response.body = envelope(true, "MAINTENANCE"); break;
    // The body stays empty because nothing is sent.
    case Fault::NeverAnswer: response.neverAnswer = true; break;
    }
    return response;
}

QByteArray VoraServer::answer(const Logged& request)
{
    // Resetting a password and creating an account are the only requests served without a valid
    // login. Account creation takes the new name and cipher from the Authorization header.
    if (request.object == "reset_password" && request.method == "POST")
        return resetPassword(request);
    if (request.object == "account" && request.method == "PUT")
        return createAccount(request);
    if (!request.authorized)
        return refuse("Login failed.");
    // authorized implies the user exists, so operator[] here never inserts a new user.
    User& user = users[request.user];
    if (request.object == "account" && request.method == "GET")
        return accountReply(user);
    if (request.object == "password" && request.method == "POST") {
        if (request.value("username") != user.username)
            return refuse("The password of another user cannot be changed.");
        // The new password is stored as sent, which means already enciphered, so it must match
        // what the client sends next time.
        user.cipher = request.value("password");
        return envelope(true, "PASSWORD UPDATED");
    }
    if (request.object == "email" && request.method == "POST") {
        user.email = request.value("email");
        return envelope(true, "EMAIL UPDATED");
    }
    if (request.object == "apikey" && request.method == "POST") {
        // With the counter at 100, the first key issued for set "7" is "KEY-7-101".
        user.accId = "KEY-" + user.setId + "-" + QString::number(++m_nextId);
        return envelope(true, "APIKEY");
    }
    if (request.object == "hub")
        return changeHub(request, user);
    if (request.object == "user")
        return changeUser(request, user);
    return refuse("Unknown request.");
}

QByteArray VoraServer::createAccount(const Logged& request)
{
    const QString serial = request.value("hub_serial");
    if (request.user.isEmpty())
        return refuse("A username and password are needed.");
    if (users.contains(request.user))
        return refuse("Username already exists.");
    if (!knownHubs.contains(serial) || knownHubs.value(serial) != request.value("hub_key"))
        return refuse("Hub serial or key not recognised.");
    // A hub may belong to only one account, even if its key is right.
    for (const Account& account : qAsConst(accounts)) {
        for (const Hub& hub : account.hubs) {
            if (hub.serial == serial)
                return refuse("Hub is already registered.");
        }
    }
    const QString setId = QString::number(++m_nextId);
    accounts.insert(setId, Account{setId, request.user,
                                   {Hub{serial, request.value("hub_key"), request.value("timezone"),
                                        QDateTime::currentDateTimeUtc()}}});
    User user;
    user.username = request.user;
    user.cipher = request.cipherSent;
    user.email = request.value("email");
    user.adminLevel = 3;
    user.start = QDateTime::currentDateTimeUtc();
    user.accId = "KEY-" + setId + "-1";
    user.dataApiAccess = true;
    user.setId = setId;
    users.insert(request.user, user);
    return envelope(true, "ACCOUNT CREATED");
}

QByteArray VoraServer::accountReply(const User& user)
{
    const Account account = accounts.value(user.setId);
    QJsonArray hubs;
    for (const Hub& hub : account.hubs)
        hubs.append(QJsonObject{{"serial", hub.serial},
                                {"key", hub.key},
                                {"start", dateText(hub.start)},
                                {"timezone", hub.timezone},
                                {"tables", QJsonArray()}});
    QJsonArray subusers;
    // The service lists every user of the account, the asking one too.
    for (const QString& name : usersOf(user.setId))
        subusers.append(userJson(users.value(name)));
    const QJsonObject data{{"set_id", user.setId}, {"user", userJson(user)}, {"subusers", subusers}, {"hubs", hubs}};
    // lastLogin is updated after the reply data is built, so the reply shows the previous login,
    // and an empty string on the first one.
    users[user.username].lastLogin = QDateTime::currentDateTimeUtc();
    return envelope(true, "ACCOUNT", data);
}

QByteArray VoraServer::changeHub(const Logged& request, const User& user)
{
    Account& account = accounts[user.setId];
    const QString serial = request.value("hub_serial");
    int index = -1;
    // If serials repeat, the last matching hub wins.
    for (int i = 0; i < account.hubs.size(); ++i) {
        if (account.hubs.at(i).serial == serial)
            index = i;
    }
    // Non-administrators may only add hubs. Removing and updating need admin level 3.
    if (user.adminLevel != 3 && request.method != "PUT")
        return refuse("Only an administrator may change hubs.");
    // Removal needs only the serial, not the key.
    if (request.method == "DELETE") {
        if (index < 0)
            return refuse("Hub not found.");
        account.hubs.removeAt(index);
        return envelope(true, "HUB REMOVED");
    }
    if (knownHubs.value(serial) != request.value("hub_key") || !knownHubs.contains(serial))
        return refuse("Hub serial or key not recognised.");
    // Any method other than DELETE and PUT that gets this far counts as an update of an existing
    // hub.
    if (request.method == "PUT") {
        if (index >= 0)
            return refuse("Hub is already registered.");
        account.hubs.append(Hub{serial, request.value("hub_key"), request.value("timezone"),
                                QDateTime::currentDateTimeUtc()});
        return envelope(true, "HUB ADDED");
    }
    if (index < 0)
        return refuse("Hub not found.");
    // An empty timezone leaves the stored one unchanged.
    if (!request.value("timezone").isEmpty())
        account.hubs[index].timezone = request.value("timezone");
    return envelope(true, "HUB UPDATED");
}

QByteArray VoraServer::changeUser(const Logged& request, const User& user)
{
    if (user.adminLevel != 3)
        return refuse("Only an administrator may change users.");
    const QString name = request.value("username");
    if (request.method == "PUT") {
        if (users.contains(name))
            return refuse("Username already exists.");
        User added;
        added.username = name;
        added.cipher = request.value("password");
        added.email = request.value("email");
        added.adminLevel = 1;
        added.start = QDateTime::currentDateTimeUtc();
        added.setId = user.setId;
        users.insert(name, added);
        return envelope(true, "USER ADDED");
    }
    if (request.method != "DELETE")
        return refuse("Unknown request.");
    // Users of other accounts and the asking administrator cannot be removed.
    if (!users.contains(name) || users.value(name).setId != user.setId || name == user.username)
        return refuse("User not found.");
    users.remove(name);
    return envelope(true, "USER REMOVED");
}

QByteArray VoraServer::resetPassword(const Logged& request)
{
    const QString name = request.value("username");
    if (!users.contains(name) || users.value(name).email != request.value("email"))
        return refuse("User not found.");
    // With the counter at 100 this gives "mailed101". It is stored enciphered, so a login with it
    // must send cipher(lastResetPassword).
    lastResetPassword = "mailed" + QString::number(++m_nextId);
    users[name].cipher = cipher(lastResetPassword);
    return envelope(true, "PASSWORD RESET");
}
