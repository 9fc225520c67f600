/*
 * Keeps one random pass phrase per installation in an owner-only file: installationPassPhrase
 * reads and checks it, narrows widened rights, and otherwise makes a new one and writes it
 * atomically.
 */
#include "installationpassphrase.h"

#include "filewriting.h"
#include "globals.h"

#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>

namespace {

constexpr int PhraseLength = 55;
const QFileDevice::Permissions OwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

bool isPhrase(const QString& text)
{
    // Anchored, so the whole text must be exactly 55 ASCII letters or digits.
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9]{%1}").arg(PhraseLength)));
    return pattern.match(text).hasMatch();
}

QString randomPhrase()
{
    static const QString alphabet =
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
    QString phrase;
    phrase.reserve(PhraseLength);
    QRandomGenerator* random = QRandomGenerator::system();
    for (int i = 0; i < PhraseLength; ++i)
        phrase.append(alphabet.at(int(random->bounded(quint32(alphabet.size())))));
    return phrase;
}

} // namespace

QString installationPassPhrasePath()
{
    return dataSubFolder(QStringLiteral("Config Files")) + QStringLiteral("credentials.key");
}

QString installationPassPhrase(QString* errorText)
{
    QFile file(installationPassPhrasePath());
    if (file.open(QIODevice::ReadOnly)) {
        // Reading two bytes past the length lets a trailing line break through trimmed(); a longer
        // file fails the pattern and gets a new phrase.
        const QString stored = QString::fromLatin1(file.read(PhraseLength + 2)).trimmed();
        file.close();
        if (isPhrase(stored)) {
            // A copy of the file with wider rights is narrowed again.
            if ((file.permissions() & ~(OwnerOnly | QFileDevice::ReadUser | QFileDevice::WriteUser)) != 0)
                file.setPermissions(OwnerOnly);
            return stored;
        }
    }
    const QString phrase = randomPhrase();
    // On a failed write the caller gets an empty text, and errorText, when given, holds the
    // reason.
    if (!writePrivateFileAtomically(file.fileName(), phrase.toLatin1(), errorText))
        return QString();
    return phrase;
}
