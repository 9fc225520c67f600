#ifndef TEV_STARTMODES_H
#define TEV_STARTMODES_H

class QApplication;
class QCoreApplication;
struct CommandLine;

// The windowed modes. Each guards itself against a second running instance.
int startApplication(QApplication& app);
int startApplicationDataView(QApplication& app);
int startApplicationDeviceConfiguration(QApplication& app);

// The console driver: runs the one action of the command line.
int startConsole(QCoreApplication& app, const CommandLine& line);

// Chooses the mode of the command line and runs it; the process exit code.
int runProcess(int argc, char** argv);

#endif
