/*
 * Loads and saves the remembered online credentials as one XML file. The constructor reads the
 * file at once, and readFlag stops handle_Initialise from reading it again. read() walks the
 * root's child elements and deciphers saved passwords with the installation pass phrase, so the
 * public lists hold plain text. write() rebuilds a single Settings element from those lists,
 * enciphers the passwords again and hands the text to the file helper.
 */
#include "ctevtotheweb.h"

#include "Helper/filewriting.h"
#include "Helper/globals.h"
#include "Helper/installationpassphrase.h"
#include "Helper/stringcipher.h"

#include <QDebug>
#include <QDomDocument>
#include <QFile>
#include <QTextStream>

namespace {

// Files larger than this hold no credentials of ours.
constexpr qint64 MaximumFileBytes = 1 << 20;

// The lists are joined by ",", which a user name or an account may hold:
// such an entry would split in two when read and shift every list after it,
// so it is not written.
bool isWritable(const QString& userName, const QString& account)
{
    return !userName.contains(QLatin1Char(',')) && !account.contains(QLatin1Char(','));
}

QStringList splitList(const QString& text)
{
    // Empty parts are kept so that positions stay aligned across the parallel lists: "a,,b" gives
    // three entries, and an unsaved password keeps its slot.
    return text.split(QLatin1Char(','), Qt::KeepEmptyParts);
}

} // namespace

cTevToTheWebXml::cTevToTheWebXml(QObject* parent)
    : QObject(parent)
{
    // Reading here fills the lists before any caller uses them; a later handle_Initialise call is
    // then a no-op.
    handle_Initialise();
}

QString cTevToTheWebXml::filePath()
{
    return dataSubFolder(QStringLiteral("Config Files")) + QStringLiteral("WebConfig.xml");
}

QString cTevToTheWebXml::passPhrase() const
{
    QString error;
    // An empty phrase means passwords are neither deciphered on read nor enciphered on write, so
    // they come back and go out empty.
    const QString phrase = installationPassPhrase(&error);
    if (phrase.isEmpty())
        qWarning() << "No pass phrase for saved passwords; passwords are not saved:" << error;
    return phrase;
}

void cTevToTheWebXml::handle_Initialise()
{
    // Guards against a second read overwriting lists that the user may already have edited in
    // memory.
    if (readFlag)
        return;
    read();
    readFlag = true;
}

bool cTevToTheWebXml::read()
{
    QFile file(filePath());
    // The size is checked only after open succeeds, so a missing file and an oversized file both
    // return false.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text) || file.size() > MaximumFileBytes)
        return false;
    QDomDocument document;
    if (!document.setContent(&file))
        return false;
    file.close();
    const QString phrase = passPhrase();
    bool readAny = false;
    // Each child element is read in turn and later ones overwrite earlier values. Names and
    // passwords are only replaced when the attribute is non-empty, but accounts are always reset.
    for (QDomElement element = document.documentElement().firstChildElement(); !element.isNull();
         element = element.nextSiblingElement()) {
        readAny = true;
        const QString names = element.attribute(QStringLiteral("usernamelist"));
        if (!names.isEmpty())
            userNames = splitList(names);
        const QString stored = element.attribute(QStringLiteral("passwordlist"));
        if (!stored.isEmpty()) {
            // Deciphered as they are read, so that a later element without
            // passwords does not decipher them a second time.
            passwords.clear();
            for (const QString& entry : splitList(stored))
                passwords.append(phrase.isEmpty() || entry.isEmpty() ? QString() : DecryptString(entry, phrase));
        }
        const QString accountList = element.attribute(QStringLiteral("accountlist"));
        // Without an account list, one empty account is made per password so the lists stay
        // parallel: three passwords give three empty accounts.
        if (accountList.isEmpty()) {
            accounts.clear();
            for (int i = 0; i < passwords.size(); ++i)
                accounts.append(QString());
        } else {
            accounts = splitList(accountList);
        }
        userName = element.attribute(QStringLiteral("username"));
        const QString last = element.attribute(QStringLiteral("password"));
        // The last-used password is deciphered the same way as the list entries.
        password = phrase.isEmpty() || last.isEmpty() ? QString() : DecryptString(last, phrase);
    }
    return readAny;
}

bool cTevToTheWebXml::write()
{
    const QString phrase = passPhrase();
    auto encipher = [&phrase](const QString& text) {
        // Empty text stays empty rather than being enciphered, so an unsaved password is written
        // as an empty entry between commas.
        return text.isEmpty() || phrase.isEmpty() ? QString() : EncryptString(text, phrase);
    };
    QStringList names;
    QStringList stored;
    QStringList accountList;
    // The loop runs to the longest list. With 3 names and 2 passwords, i runs 0 to 2, and value(i)
    // yields an empty string for a missing entry.
    const int count = qMax(userNames.size(), qMax(passwords.size(), accounts.size()));
    for (int i = 0; i < count; ++i) {
        // All three entries at position i are dropped together, so the entries that are kept stay
        // aligned with each other.
        if (!isWritable(userNames.value(i), accounts.value(i)))
            continue;
        // An entry is appended only where its list had one, so a shorter list is written shorter
        // rather than padded.
        if (i < userNames.size())
            names.append(userNames.at(i));
        if (i < passwords.size())
            stored.append(encipher(passwords.at(i)));
        if (i < accounts.size())
            accountList.append(accounts.at(i));
    }
    QDomDocument document;
    QDomElement root = document.createElement(QStringLiteral("TevToTheWeb"));
    document.appendChild(root);
    QDomElement settings = document.createElement(QStringLiteral("Settings"));
    settings.setAttribute(QStringLiteral("usernamelist"), names.join(QLatin1Char(',')));
    settings.setAttribute(QStringLiteral("passwordlist"), stored.join(QLatin1Char(',')));
    settings.setAttribute(QStringLiteral("accountlist"), accountList.join(QLatin1Char(',')));
    settings.setAttribute(QStringLiteral("username"), userName);
    settings.setAttribute(QStringLiteral("password"), encipher(password));
    root.appendChild(settings);
    QString text;
    QTextStream stream(&text);
    // Indents nested elements by one space.
    document.save(stream, 1);
    QString error;
    // Returns true on success; otherwise the helper's error text is logged and false returned.
    if (writePrivateFileAtomically(filePath(), text.toUtf8(), &error))
        return true;
    qWarning() << "Saved credentials not written:" << error;
    return false;
}
