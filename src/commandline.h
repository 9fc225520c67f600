#ifndef TEV_COMMANDLINE_H
#define TEV_COMMANDLINE_H

#include <QByteArray>
#include <QString>

enum AppMode_t {
    MODE_INSTRUMENT_APPLICATION = 0,
    MODE_CONSOLE = 1,
    MODE_DATA_VIEW = 2,
    MODE_DEVICE_CONFIGURATION = 3,
    MODE_USAGE = 4,
};

enum ConsoleAction_t {
    ACTION_NONE = 0,
    ACTION_LIST_PORTS = 1,
    ACTION_FIND_HUBS = 2,
    ACTION_FIND_RADIO_INSTRUMENTS = 3,
    ACTION_AUTO_DOWNLOAD = 4,
};

// What the command line asks for. When `finished` is set the process prints
// `output` and ends with 0 without starting anything.
struct CommandLine
{
    int mode = MODE_INSTRUMENT_APPLICATION;
    int action = ACTION_NONE;
    QString portName;
    QString destination;
    QString timeLimit;
    bool finished = false;
    QByteArray output;
};

// Walks every argument, the program's own path included.
CommandLine parseCommandLine(int argc, const char* const* argv);

// Writes the bytes to the C standard output at once, as every console text
// goes out.
void writeToStandardOutput(const QByteArray& text);

// The usage text, nine lines with CR LF line ends.
QByteArray usageText();
int printUsage();

#endif
