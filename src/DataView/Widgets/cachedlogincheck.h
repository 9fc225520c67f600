#ifndef TEV_DATAVIEW_WIDGETS_CACHEDLOGINCHECK_H
#define TEV_DATAVIEW_WIDGETS_CACHEDLOGINCHECK_H

#include <QByteArray>
#include <QString>

// Lets the data viewer open an account's cached cloud data while the cloud
// cannot be reached, but only to someone who types that account's password:
// each successful login leaves a salted PBKDF2 hash of the password beside
// the user name and account, in "CachedLogins.json" in the "Config Files"
// folder (written for the user only). The password itself is never kept
// here.
class CachedLoginCheck
{
public:
    static constexpr int DefaultIterations = 100000;

    static QString filePath();

    // Records the password of a login the cloud accepted; false when the
    // file could not be written.
    static bool remember(const QString& userName, const QString& password, const QString& account);
    // The account of this user name when the password is the one of its last
    // successful login; empty otherwise, also when the file is missing or
    // damaged.
    static QString verifiedAccount(const QString& userName, const QString& password);
    // Forgets every recorded login.
    static void clearAll();

    // For tests: fewer rounds of the hash.
    static void setIterations(int iterations);

    static QByteArray hash(const QString& password, const QByteArray& salt, int iterations);

private:
    static int iterations;
};

#endif
