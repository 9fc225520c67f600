#include "commandline.h"

#include <cstdio>

namespace {
const char CRLF[] = "\r\n";

CommandLine refuse(CommandLine result, const QByteArray& text)
{
    result.refused = true;
    result.output = text;
    return result;
}

QByteArray unknownParameter(const char* argument)
{
    return QByteArray("Unknown parameter [") + argument + "]";
}

// Modes and actions are counted so that contradictions can be refused after
// the walk; the last one given wins otherwise. The counts and the index are
// plain ints: narrower ones wrapped on a very long command line, which then
// lost the refusal or, for the index, never ended.
struct Walk
{
    CommandLine line;
    int modeWords = 0;
    int actions = 0;

    void setMode(int mode)
    {
        line.mode = mode;
        ++modeWords;
    }
    void setAction(int action)
    {
        line.action = action;
        ++actions;
    }
};

// The options that take the next argument as their value, and what is
// printed when there is none.
struct ValueOption
{
    char letter;
    QString CommandLine::*field;
    const char* missingText;
};

const ValueOption VALUE_OPTIONS[] = {
    {'p', &CommandLine::portName, "Error: Port name not specified"},
    {'d', &CommandLine::destination, "Error: Repository not specified"},
    {'t', &CommandLine::timeLimit, "Error: Time limit not specified"},
};

const ValueOption* valueOption(char letter)
{
    for (const ValueOption& option : VALUE_OPTIONS) {
        if (option.letter == letter)
            return &option;
    }
    return nullptr;
}

CommandLine checkCombination(const Walk& walk)
{
    if (walk.modeWords > 1)
        return refuse(walk.line, QByteArray("I can't be everything at once!. See /? for help") + CRLF);
    if (walk.line.mode == MODE_CONSOLE) {
        if (walk.actions > 1)
            return refuse(walk.line,
                          QByteArray("Error: I can't do all of those actions at once! See /? for help") + CRLF);
        if (walk.actions == 0)
            return refuse(walk.line, QByteArray("No action specified. See -? for help") + CRLF);
    }
    return walk.line;
}
} // namespace

CommandLine parseCommandLine(int argc, const char* const* argv)
{
    Walk walk;
    for (int index = 0; index < argc; ++index) {
        const QByteArray argument(argv[index]);
        if (argument.size() <= 1)
            continue;
        if (argument == "/?") {
            // The error texts point users at "/?", so it is honoured as "-?".
            walk.setMode(MODE_USAGE);
            continue;
        }
        if (!argument.startsWith('-')) {
            if (argument == "dataview")
                walk.setMode(MODE_DATA_VIEW);
            else if (argument == "deviceconfiguration")
                walk.setMode(MODE_DEVICE_CONFIGURATION);
            continue;
        }
        if (argument.size() != 2)
            return refuse(walk.line, unknownParameter(argv[index]));
        const char option = argument.at(1);
        if (const ValueOption* value = valueOption(option)) {
            // The next argument is the value even when it begins with "-".
            if (index + 1 >= argc)
                return refuse(walk.line, QByteArray(value->missingText) + CRLF);
            ++index;
            walk.line.*(value->field) = QString::fromLocal8Bit(argv[index]);
            continue;
        }
        switch (option) {
        case 'c': walk.setMode(MODE_CONSOLE); break;
        case '?': walk.setMode(MODE_USAGE); break;
        case 'l': walk.setAction(ACTION_LIST_PORTS); break;
        case 'm': walk.setAction(ACTION_FIND_HUBS); break;
        case 'r': walk.setAction(ACTION_FIND_RADIO_INSTRUMENTS); break;
        case 'a': walk.setAction(ACTION_AUTO_DOWNLOAD); break;
        default: return refuse(walk.line, unknownParameter(argv[index]));
        }
    }
    return checkCombination(walk);
}

QByteArray usageText()
{
    QByteArray text;
    text += "tevdevice argument usage: \r\n\r\n";
    text += "tevdevice -[l | m | r | a] -p [port] -d [dest] -t [limit]\r\n";
    text += "-l          list available com ports \r\n";
    text += "-m          find available KWDs \r\n";
    text += "-r          find available RF instruments \r\n";
    text += "-a          perform auto download \r\n\r\n";
    text += "-p [port]   specify com port\r\n";
    text += "-d [dest]   specify destination folder\r\n";
    text += "-t [limit]  specify file download time limit in seconds\r\n";
    return text;
}

void writeToStandardOutput(const QByteArray& text)
{
    std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
    std::fflush(stdout);
}

int printUsage()
{
    writeToStandardOutput(usageText());
    return 0;
}
