#ifndef TEV_TESTS_COMMALOCALE_H
#define TEV_TESTS_COMMALOCALE_H

#include "testsupport.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QProcess>

namespace testsupport {
// Runs one test function of this test program again in a child process
// whose system locale is a decimal-comma one (LC_ALL=de_DE.UTF-8), with the
// variable childMarker set so that the function knows it is the child.
// True when the child passed all of its three test functions (init, the
// function, cleanup); the child's output goes to *output.
inline bool passesInCommaLocale(const char* function, const char* childMarker, QByteArray* output)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("LC_ALL", "de_DE.UTF-8");
    environment.insert(QString::fromLatin1(childMarker), "1");
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(function)});
    const bool finished = process.waitForFinished(60000 * timeScale());
    *output = process.readAll();
    return finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0
        && output->contains("Totals: 3 passed, 0 failed");
}
} // namespace testsupport

#endif
