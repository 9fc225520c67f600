#ifndef TEV_HELPER_SECRETSTORE_H
#define TEV_HELPER_SECRETSTORE_H

#include <QString>
#include <QStringList>

// The deployment's secrets (the web-API key, the cloud database's password)
// are settings of the "general" group, but they are never kept in the
// settings file, which any local user may read. They live in the desktop's
// keyring (through QtKeychain) where one runs on the session bus, and
// otherwise in "TEVSecrets.json" beside the settings file, which only the
// user may read or write (mode 0600, written through QSaveFile).
//
// getGeneralSetting and setGeneralSetting hand these keys to this store. A
// secret typed into the settings file by hand is moved here at the next
// start or use; a settings file found holding one gets mode 0600, and a
// warning in the log when other users could read it.
//
// Call on the GUI thread: the keyring answers through its event loop.
namespace secretstore {

constexpr const char* WebApiKeySetting = "webapikey";
constexpr const char* CloudDbPasswordSetting = "clouddbpassword";

// The settings keys that hold secrets: the two above.
const QStringList& secretKeys();
bool isSecretKey(const QString& key);

// The stored secret; empty when none is set.
QString value(const QString& key);
// Stores the secret (an empty value removes it) and takes any copy of it out
// of the settings file; false with the reason when it could not be kept.
bool setValue(const QString& key, const QString& value, QString* errorText = nullptr);

// Moves the secrets found in the settings file into the store.
void moveSecretsOutOfSettings();

// Where secrets are kept when no keyring runs.
QString secretsFilePath();
// Whether this process keeps secrets in the desktop's keyring.
bool keyringInUse();

} // namespace secretstore

#endif
