#ifndef TEV_HELPER_TERMINATIONSIGNAL_H
#define TEV_HELPER_TERMINATIONSIGNAL_H

class QCoreApplication;

// Makes SIGTERM (a session that ends, a service manager, kill) quit the
// application's event loop, so that the program ends as it ends when asked
// to quit: its windows and workers are stopped before anything they use is
// destroyed. The signal handler only writes to a pipe that the event loop
// watches. A second SIGTERM ends the process at once. Once per process,
// from the thread of the application's event loop.
void quitOnTerminationSignal(QCoreApplication* app);

#endif
