/*
 * Keeps a JSON object of cached logins keyed by user name, each holding the account, a random
 * salt, the round count and the PBKDF2-HMAC-SHA256 hash of the password. remember hashes with the
 * current round count and rewrites the whole file. verifiedAccount rehashes the typed password
 * with the stored salt and rounds, then compares the bytes in constant time. Both go through
 * readLogins, which yields an empty object for a missing, oversized or unparseable file.
 */
#include "cachedlogincheck.h"

#include "Helper/filewriting.h"
#include "Helper/globals.h"

#include <QDebug>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

#include <mbedtls/md.h>
#include <mbedtls/pkcs5.h>

namespace {
const int SaltBytes = 16;
const int HashBytes = 32;
const qint64 MaximumFileBytes = 1 << 20;
// A damaged file could ask for any number of rounds; more than this is
// taken as damage rather than spent.
const int MaximumIterations = 10000000;

QJsonObject readLogins()
{
    QFile file(CachedLoginCheck::filePath());
    if (!file.open(QIODevice::ReadOnly) || file.size() > MaximumFileBytes)
        return QJsonObject();
    // Invalid JSON or a top-level array gives an empty object, so damage reads as no logins.
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Compares in time that does not depend on where the first difference lies.
bool sameBytes(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return false;
    unsigned char difference = 0;
    for (int i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a.at(i) ^ b.at(i));
    return difference == 0;
}
} // namespace

int CachedLoginCheck::iterations = CachedLoginCheck::DefaultIterations;

QString CachedLoginCheck::filePath()
{
    return dataSubFolder(QStringLiteral("Config Files")) + QStringLiteral("CachedLogins.json");
}

void CachedLoginCheck::setIterations(int rounds)
{
    iterations = rounds;
}

QByteArray CachedLoginCheck::hash(const QString& password, const QByteArray& salt, int rounds)
{
    const QByteArray secret = password.toUtf8();
    QByteArray output(HashBytes, '\0');
    mbedtls_md_context_t context;
    mbedtls_md_init(&context);
    // The last argument of mbedtls_md_setup asks for an HMAC context, which PBKDF2 needs; the
    // output is 32 bytes of SHA-256.
    const bool ok = mbedtls_md_setup(&context, mbedtls_md_info_from_type(MBEDTLS_MD_SHA256), 1) == 0
        && mbedtls_pkcs5_pbkdf2_hmac(&context, reinterpret_cast<const unsigned char*>(secret.constData()),
                                     size_t(secret.size()), reinterpret_cast<const unsigned char*>(salt.constData()),
                                     size_t(salt.size()), unsigned(rounds), HashBytes,
                                     reinterpret_cast<unsigned char*>(output.data()))
            == 0;
    mbedtls_md_free(&context);
    // An empty result marks failure: remember refuses it, and it never matches a stored 32-byte
    // hash.
    return ok ? output : QByteArray();
}

bool CachedLoginCheck::remember(const QString& userName, const QString& password, const QString& account)
{
    QByteArray salt(SaltBytes, '\0');
    // The 16 salt bytes are filled as four 32-bit words from the system generator.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(salt.data()), SaltBytes / 4);
    const QByteArray digest = hash(password, salt, iterations);
    if (digest.isEmpty())
        return false;
    QJsonObject logins = readLogins();
    // An earlier record for the same user name is replaced. The round count is stored with it, so
    // records made before a change of iterations still verify.
    logins.insert(userName, QJsonObject{{"account", account},
                                        {"salt", QString::fromLatin1(salt.toBase64())},
                                        {"iterations", iterations},
                                        {"hash", QString::fromLatin1(digest.toBase64())}});
    QString error;
    if (writePrivateFileAtomically(filePath(), QJsonDocument(logins).toJson(), &error))
        return true;
    qWarning() << "Cached-login record not written:" << error;
    return false;
}

QString CachedLoginCheck::verifiedAccount(const QString& userName, const QString& password)
{
    const QJsonObject login = readLogins().value(userName).toObject();
    const QString account = login.value(QStringLiteral("account")).toString();
    const int rounds = login.value(QStringLiteral("iterations")).toInt();
    const QByteArray salt = QByteArray::fromBase64(login.value(QStringLiteral("salt")).toString().toLatin1());
    const QByteArray expected = QByteArray::fromBase64(login.value(QStringLiteral("hash")).toString().toLatin1());
    // A missing field reads as empty or zero and is refused, as is a round count outside 1 to
    // MaximumIterations; e.g. a record asking for 50000000 rounds is refused rather than hashed.
    if (account.isEmpty() || rounds < 1 || rounds > MaximumIterations || salt.isEmpty()
        || expected.size() != HashBytes)
        return QString();
    return sameBytes(hash(password, salt, rounds), expected) ? account : QString();
}

void CachedLoginCheck::clearAll()
{
    QFile::remove(filePath());
}
