/*
 * Parses the channel search text into terms and at most one command, matches channel names against
 * all terms, and reads and writes channel templates as lines of a name, a separator and a plot
 * number. parse strips a trailing carriage return as the mark of Return and splits the text at
 * spaces. The first command term after a colon sets the mode: ":load" or ":save" followed by a
 * name when Return was pressed and the command comes first, otherwise a plot number up to 99.
 */
#include "channelsearch.h"

#include "Helper/filewriting.h"
#include "Helper/safepath.h"
#include "Helper/utility.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {
const QLatin1String templateSuffix(".tplt");
const QLatin1String placementSeparator(":@");
const int highestPlotNumber = 99;

bool isCommandTerm(const QString& term)
{
    // A lone ":" is not a command term.
    return term.size() > 1 && term.startsWith(QLatin1Char(':'));
}

bool termMatches(const QString& name, QString term)
{
    if (!term.startsWith(QLatin1Char('!')))
        return name.contains(term, Qt::CaseInsensitive);
    // Every "!" is removed, not just the leading one, and the rest must match as a whole word:
    // "!temp" matches "Temp 1" but not "Temperature".
    term.remove(QLatin1Char('!'));
    const QRegularExpression word(QStringLiteral("\\b") + QRegularExpression::escape(term) + QStringLiteral("\\b"),
                                  QRegularExpression::CaseInsensitiveOption);
    return name.contains(word);
}
} // namespace

// Names of templates are reduced to safe file names, so a template never
// lands outside its folder.
ChannelSearch ChannelSearch::parse(QString text, const QString& templateFolder)
{
    ChannelSearch search;
    if (text.endsWith(QLatin1Char('\r'))) {
        text.remove(QLatin1Char('\r'));
        search.returnPressed = true;
    }
    // Splitting at single spaces leaves empty parts where spaces are doubled; the final loop drops
    // them.
    QStringList parts = text.split(QLatin1Char(' '));
    for (QString& part : parts)
        part = part.trimmed();
    for (int i = 0; i < parts.size(); ++i) {
        if (!isCommandTerm(parts[i]))
            continue;
        if (i == 0)
            search.startsWithCommand = true;
        const QString command = QString(parts[i]).remove(QLatin1Char(':'));
        // Only the first command with text after its colons can set the mode.
        if (command.isEmpty() || search.mode != NoCommand)
            continue;
        const bool templateCommand = command == QLatin1String("load") || command == QLatin1String("save");
        // Example: ":save setup" followed by Return gives the path of "setup.tplt" in the template
        // folder; without Return, or with the command later in the text, it falls through to the
        // plot-number branch.
        if (search.returnPressed && i == 0 && templateCommand && parts.size() > 1 && !parts[1].isEmpty()) {
            search.templatePath = GetSafePathFromFolderAndName(templateFolder, parts[1] + templateSuffix);
            search.mode = command == QLatin1String("load") ? LoadCommand : SaveCommand;
            continue;
        }
        const int number = GetIntFromString(command);
        // A number above 99 leaves the mode unset, so a later command term can still set it.
        if (number <= highestPlotNumber) {
            search.mode = PlotCommand;
            search.plotNumber = number;
        }
    }
    if (search.mode == PlotCommand && !parts.isEmpty())
        parts.removeLast();
    for (const QString& part : qAsConst(parts))
        if (!part.isEmpty())
            search.terms.append(part);
    return search;
}

bool ChannelSearch::matches(const QString& channelName) const
{
    // Every term must match; with no terms every channel matches.
    for (const QString& term : terms)
        if (!termMatches(channelName, term))
            return false;
    return true;
}

QList<ChannelPlacement> readChannelTemplate(const QString& path)
{
    QList<ChannelPlacement> placements;
    QFile file(path);
    // An empty path, or a file that cannot be opened, gives an empty list.
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return placements;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        // Lines without the separator are skipped, and parts after the second are ignored; the
        // carriage return from the writer's line ends stays on the number text that
        // GetIntFromString reads.
        const QStringList parts = line.split(placementSeparator);
        if (parts.size() > 1)
            placements.append({parts[0], GetIntFromString(parts[1])});
    }
    return placements;
}

bool writeChannelTemplate(const QString& path, const QList<ChannelPlacement>& placements)
{
    // An empty path, which parse leaves when no template command was given, writes nothing and
    // reports failure.
    if (path.isEmpty())
        return false;
    QByteArray text;
    for (const ChannelPlacement& placement : placements)
        text += placement.first.toUtf8() + placementSeparator.data() + QByteArray::number(placement.second) + "\r\n";
    // The folder is created before the write; writeFileAtomically's result is what the caller
    // gets.
    QDir().mkpath(QFileInfo(path).absolutePath());
    return writeFileAtomically(path, text);
}
