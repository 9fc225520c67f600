/*
 * Keeps the two secret settings out of the readable settings file. Each value goes to the desktop
 * keyring when the session bus offers one, and otherwise into a JSON file of the user's own. Any
 * copy found in the settings file is moved across and then removed. value and setValue are the
 * entry points: value first runs moveSecretsOutOfSettings, which itself calls setValue for each
 * secret it finds. Keyring jobs run in a nested event loop, and each read or read-modify-write of
 * the JSON file holds fileMutex.
 */
#include "secretstore.h"

#include "filewriting.h"
#include "utility.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDebug>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>
#include <qt5keychain/keychain.h>

namespace secretstore {

namespace {

// The service name under which every keyring entry is stored, keyed by the settings key; changing
// it hides all secrets already kept there.
const QString KeyringService = QStringLiteral("TEV Instrument");
// Bus names of keyring daemons; any one that is running now, or that the bus can start on demand,
// counts as a keyring.
const QStringList KeyringBusNames{QStringLiteral("org.freedesktop.secrets"), QStringLiteral("org.kde.kwalletd5"),
                                  QStringLiteral("org.kde.kwalletd")};
// A keyring may ask the user to unlock it first.
constexpr int KeyringWaitMs = 60000;
// Larger files hold no secrets of ours.
constexpr qint64 MaximumFileBytes = 64 * 1024;
// Mode 0600: read and write for the owner alone.
const QFileDevice::Permissions OwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
// The group and world read bits; either one set makes moveSecretsOutOfSettings log a warning.
const QFileDevice::Permissions OthersMayRead = QFileDevice::ReadGroup | QFileDevice::ReadOther;

// Serialises the read-modify-write of the secrets file, so two secrets stored at once cannot drop
// each other's change.
QMutex fileMutex;

// True only when the session bus is connected and one of KeyringBusNames is either registered or
// activatable.
bool busOffersKeyring()
{
    const QDBusConnection bus = QDBusConnection::sessionBus();
    QDBusConnectionInterface* interface = bus.isConnected() ? bus.interface() : nullptr;
    if (!interface)
        return false;
    const QStringList activatable = interface->activatableServiceNames();
    for (const QString& name : KeyringBusNames) {
        if (interface->isServiceRegistered(name) || activatable.contains(name))
            return true;
    }
    return false;
}

// Runs a keyring job to its end; false with the keyring's reason when it
// failed. A job that does not end in time is left to delete itself.
bool runKeyringJob(QKeychain::Job* job, QKeychain::Error* error, QString* errorText)
{
    // The job is deleted here once it ends, not by itself, so its error and text can still be read
    // after the loop returns.
    job->setAutoDelete(false);
    bool finished = false;
    QEventLoop loop;
    // The finished flag also covers a job that ends during start(), before the loop would run.
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&finished, &loop] {
        finished = true;
        loop.quit();
    });
    // The timer is tied to the loop, so it cannot fire into anything once the loop is gone.
    QTimer::singleShot(KeyringWaitMs, &loop, &QEventLoop::quit);
    job->start();
    if (!finished)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!finished) {
        // Cuts the job off from the local loop and flag before they go out of scope; the job then
        // deletes itself whenever it ends.
        QObject::disconnect(job, nullptr, &loop, nullptr);
        job->setAutoDelete(true);
        *error = QKeychain::OtherError;
        *errorText = QStringLiteral("the keyring did not answer");
        return false;
    }
    *error = job->error();
    *errorText = job->errorString();
    delete job;
    return *error == QKeychain::NoError;
}

bool keyringRead(const QString& key, QString* value)
{
    auto* job = new QKeychain::ReadPasswordJob(KeyringService);
    job->setKey(key);
    QString text;
    // Connected before runKeyringJob's own handler and with the job as context, so the text is
    // taken while the job still exists.
    QObject::connect(job, &QKeychain::Job::finished, job, [job, &text] { text = job->textData(); });
    QKeychain::Error error = QKeychain::NoError;
    QString errorText;
    if (runKeyringJob(job, &error, &errorText)) {
        *value = text;
        return true;
    }
    // A missing entry is the normal state of an unset secret, so only other failures are logged.
    if (error != QKeychain::EntryNotFound)
        qWarning().noquote() << QStringLiteral("The keyring did not give the secret %1: %2").arg(key, errorText);
    return false;
}

bool keyringWrite(const QString& key, const QString& value, QString* errorText)
{
    QKeychain::Error error = QKeychain::NoError;
    // An empty value means removal, and removing an entry that was never there still counts as
    // done.
    if (value.isEmpty()) {
        auto* job = new QKeychain::DeletePasswordJob(KeyringService);
        job->setKey(key);
        return runKeyringJob(job, &error, errorText) || error == QKeychain::EntryNotFound;
    }
    auto* job = new QKeychain::WritePasswordJob(KeyringService);
    job->setKey(key);
    job->setTextData(value);
    return runKeyringJob(job, &error, errorText);
}

// The secrets file as a whole; a missing, damaged or oversized one reads as
// empty. A copy with wider rights is narrowed to the user again.
QJsonObject readSecretsFile()
{
    QFile file(secretsFilePath());
    // A file over 64 KiB is not read at all.
    if (!file.open(QIODevice::ReadOnly) || file.size() > MaximumFileBytes)
        return QJsonObject();
    // Any bit beyond the owner's read and write counts as wider rights, for example the group and
    // world bits of 0644 or 0640.
    if ((file.permissions() & ~(OwnerOnly | QFileDevice::ReadUser | QFileDevice::WriteUser)) != 0) {
        qWarning().noquote() << QStringLiteral("The secrets file %1 could be read by other users; it is now the "
                                               "user's only.")
                                    .arg(file.fileName());
        file.setPermissions(OwnerOnly);
    }
    // Content that is not JSON, or is not a JSON object, gives an empty object.
    return QJsonDocument::fromJson(file.read(MaximumFileBytes)).object();
}

bool writeSecretsFile(const QString& key, const QString& value, QString* errorText)
{
    QMutexLocker locker(&fileMutex);
    // The read and the rewrite happen under one lock, so every other key survives the rewrite.
    QJsonObject secrets = readSecretsFile();
    // Removing a key that is absent writes nothing, so an unset secret never creates the file.
    if (value.isEmpty() && !secrets.contains(key))
        return true;
    if (value.isEmpty())
        secrets.remove(key);
    else
        secrets.insert(key, value);
    // The configuration directory may not exist yet on a fresh account.
    QDir().mkpath(QFileInfo(secretsFilePath()).absolutePath());
    return writePrivateFileAtomically(secretsFilePath(), QJsonDocument(secrets).toJson(), errorText);
}

// Empty when the file, the key or a text value is missing.
QString fileValue(const QString& key)
{
    QMutexLocker locker(&fileMutex);
    return readSecretsFile().value(key).toString();
}

// The settings file and the value of the secret in it, as getGeneralSetting
// would find it; false when it holds none.
bool settingsValue(const QSettings& settings, const QString& key, QString* value)
{
    // The first name from generalSettingNames that the file holds wins. A value stored as a,b
    // without quotes comes back as a two-item list and is joined back into a,b.
    for (const QString& name : generalSettingNames(key)) {
        if (settings.contains(name)) {
            // A value with a comma reads as a list.
            const QVariant stored = settings.value(name);
            *value = stored.type() == QVariant::StringList ? stored.toStringList().join(QLatin1Char(','))
                                                            : stored.toString();
            return true;
        }
    }
    return false;
}

void removeFromSettings(const QString& key)
{
    QSettings settings(USER_SETTINGS_ORGANISATION, USER_SETTINGS_APPLICATION);
    QString ignored;
    // With no copy present, the file's rights are left as they are.
    if (!settingsValue(settings, key, &ignored))
        return;
    // Narrowed first: the rewrite keeps the file's rights.
    QFile::setPermissions(settings.fileName(), OwnerOnly);
    // Every name under which the secret might be stored is removed, not only the first one found.
    for (const QString& name : generalSettingNames(key))
        settings.remove(name);
    // Written out at once, so the secret leaves the disk without waiting for QSettings to sync on
    // its own.
    settings.sync();
}

} // namespace

const QStringList& secretKeys()
{
    // moveSecretsOutOfSettings handles the secrets in this order.
    static const QStringList keys{QLatin1String(WebApiKeySetting), QLatin1String(CloudDbPasswordSetting)};
    return keys;
}

bool isSecretKey(const QString& key)
{
    return secretKeys().contains(key);
}

QString secretsFilePath()
{
    // Lies under the generic configuration location, in the organisation's folder beside the
    // settings file.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/')
        + QLatin1String(USER_SETTINGS_ORGANISATION) + QStringLiteral("/TEVSecrets.json");
}

bool keyringInUse()
{
    // Decided once per process; without a QCoreApplication no bus is asked, and the file is used
    // for the life of the process.
    static const bool inUse = QCoreApplication::instance() && busOffersKeyring();
    return inUse;
}

QString value(const QString& key)
{
    // Runs on every read, so a secret typed into the settings file by hand is taken up before the
    // lookup.
    moveSecretsOutOfSettings();
    QString stored;
    // A keyring that fails, or that holds no entry for the key, falls back to the file.
    if (keyringInUse() && keyringRead(key, &stored))
        return stored;
    // Kept in the file while no keyring ran.
    return fileValue(key);
}

bool setValue(const QString& key, const QString& value, QString* errorText)
{
    QString reason;
    bool kept = false;
    if (keyringInUse()) {
        kept = keyringWrite(key, value, &reason);
        if (!kept)
            qWarning().noquote() << QStringLiteral("The keyring did not keep the secret %1 (%2); it goes to %3")
                                        .arg(key, reason, secretsFilePath());
    }
    // The file never holds an older value than the keyring.
    if (kept)
        kept = writeSecretsFile(key, QString(), &reason);
    else
        kept = writeSecretsFile(key, value, &reason);
    // The settings copy is removed only after the value has been kept somewhere, so a failed store
    // never loses it.
    if (!kept) {
        if (errorText)
            *errorText = reason;
        return false;
    }
    removeFromSettings(key);
    return true;
}

void moveSecretsOutOfSettings()
{
    QSettings settings(USER_SETTINGS_ORGANISATION, USER_SETTINGS_APPLICATION);
    QStringList found;
    QStringList values;
    // All secrets are gathered before any is moved, because setValue rewrites this same settings
    // file.
    for (const QString& key : secretKeys()) {
        QString value;
        if (settingsValue(settings, key, &value)) {
            found.append(key);
            values.append(value);
        }
    }
    if (found.isEmpty())
        return;
    const QString path = settings.fileName();
    // Only the warning depends on the old rights; the narrowing below runs either way.
    if (QFileInfo::exists(path) && (QFile::permissions(path) & OthersMayRead) != 0)
        qWarning().noquote() << QStringLiteral("The settings file %1 holds %2 and could be read by other users: it "
                                               "is now the user's only, and the secrets move to safer keeping.")
                                    .arg(path, found.join(QStringLiteral(", ")));
    QFile::setPermissions(path, OwnerOnly);
    // A secret that cannot be moved is logged and stays in the settings file, and the others still
    // move.
    for (int i = 0; i < found.size(); ++i) {
        QString error;
        if (!setValue(found.at(i), values.at(i), &error))
            qWarning().noquote() << QStringLiteral("The secret %1 stays in the settings file: %2").arg(found.at(i), error);
    }
}

} // namespace secretstore
