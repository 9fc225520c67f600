#ifndef TEV_DATAVIEW_CHANNELSEARCH_H
#define TEV_DATAVIEW_CHANNELSEARCH_H

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// The text of the channel search bar read into match terms and a command:
// ":n" places the matching channels in plot n, ":load name" and ":save name"
// (Return pressed, first term) read or write a channel template.
struct ChannelSearch {
    enum Mode { NoCommand, PlotCommand, LoadCommand, SaveCommand };
    bool returnPressed = false;
    bool startsWithCommand = false;
    Mode mode = NoCommand;
    int plotNumber = 0;
    // The template file of a load or save, in the template folder.
    QString templatePath;
    // The terms a channel name must pass, trimmed, empty ones left out.
    QStringList terms;

    static ChannelSearch parse(QString text, const QString& templateFolder);
    // Every term is found in the name, ignoring letter case; a term that
    // starts with "!" only as a whole word. Terms are plain text, never
    // patterns.
    bool matches(const QString& channelName) const;
};

// A channel template: which channel sits in which plot, one
// "name:@number" line each, in UTF-8.
using ChannelPlacement = QPair<QString, int>;
QList<ChannelPlacement> readChannelTemplate(const QString& path);
bool writeChannelTemplate(const QString& path, const QList<ChannelPlacement>& placements);

#endif
