#include "benchsupport.h"

#include <QByteArray>
#include <algorithm>
#include <cstdlib>

namespace benchsupport {

void preferOffscreenPlatform()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

int repetitionsArgument(int argc, char** argv, int defaultCount)
{
    return argc > 1 ? std::max(1, std::atoi(argv[1])) : defaultCount;
}

double median(QVector<double> values)
{
    if (values.isEmpty())
        return 0.0;
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

} // namespace benchsupport
