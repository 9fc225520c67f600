#ifndef TEV_COMMANDLINE_H
#define TEV_COMMANDLINE_H

#include <QByteArray>
#include <QString>

#include <csignal>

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

// The exit statuses a script run from the usage text can tell apart; a
// windowed mode ends with its event loop's result.
enum ExitStatus_t {
    EXIT_STATUS_OK = 0,
    // The console action could not do its work: no usable port, a port it
    // cannot use, no searched port that opens, a destination folder it
    // cannot make, no KWD to collect through, or a download that did not end
    // whole.
    EXIT_STATUS_NOT_DONE = 1,
    // The command line was refused; nothing was started.
    EXIT_STATUS_REFUSED = 2,
    // A termination signal stopped the console action before it ended: the
    // status a shell gives a process that the signal ends, so that a script
    // tells a run to repeat (a partial download resumes) from one that failed.
    EXIT_STATUS_STOPPED = 128 + SIGTERM,
};

// What the command line asks for. When `refused` is set the process prints
// `output` and ends with EXIT_STATUS_REFUSED without starting anything.
struct CommandLine
{
    int mode = MODE_INSTRUMENT_APPLICATION;
    int action = ACTION_NONE;
    QString portName;
    QString destination;
    QString timeLimit;
    bool refused = false;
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
