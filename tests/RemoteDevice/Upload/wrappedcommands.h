#ifndef TEV_TESTS_REMOTEDEVICE_UPLOAD_WRAPPEDCOMMANDS_H
#define TEV_TESTS_REMOTEDEVICE_UPLOAD_WRAPPEDCOMMANDS_H

// An upload of wrapped commands read back the way a hub reads it, kept
// apart from the program's wrapping so that a fault in one cannot hide
// behind the same fault in the other.

#include <QByteArray>
#include <QList>
#include <QStringList>

namespace wrapped {

struct Command
{
    QByteArray code;
    QByteArray payload; // with its padding
    quint8 control = 0;
    QByteArray expected;

    // The same command, control byte aside.
    bool sameAs(const Command& other) const
    {
        return code == other.code && payload == other.payload && expected == other.expected;
    }
};

inline QByteArray padded(QByteArray bytes)
{
    while (bytes.size() % 4)
        bytes.append('\0');
    return bytes;
}

// The commands of the upload; wellFormed false when a length byte does not
// match its length character or the last command runs past the end.
inline QList<Command> unwrap(const QByteArray& upload, bool* wellFormed = nullptr)
{
    QList<Command> commands;
    int offset = 0;
    while (offset + 7 <= upload.size()) {
        const int length = quint8(upload.at(offset));
        const int payload = (quint8(upload.at(offset + 3)) - 0x30) * 4;
        if (length != payload + 7 || offset + length > upload.size())
            break;
        Command command;
        command.code = upload.mid(offset + 1, 2);
        command.payload = upload.mid(offset + 4, payload);
        command.control = quint8(upload.at(offset + 4 + payload));
        command.expected = upload.mid(offset + 5 + payload, 2);
        commands << command;
        offset += length;
    }
    if (wellFormed)
        *wellFormed = offset == upload.size();
    return commands;
}

inline QStringList codesOf(const QList<Command>& commands)
{
    QStringList codes;
    for (const Command& command : commands)
        codes << QString::fromLatin1(command.code);
    return codes;
}

} // namespace wrapped

#endif
