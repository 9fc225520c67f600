/*
 * Two yes-or-no checks that keep no state: whether a USB vendor and product pair is in a fixed
 * table of three, and whether a text file switches administrator mode on.
 */
#include "utility.h"

#include <QFile>
#include <QTextStream>

bool IsSupportedUsbDevice(quint16 vendorId, quint16 productId)
{
    struct Bridge
    {
        quint16 vendor;
        quint16 product;
    };
    static const Bridge supported[] = {{0x0403, 0x6001}, {0x04B4, 0xF232}, {0x2047, 0x0300}};
    for (const Bridge& bridge : supported) {
        if (bridge.vendor == vendorId && bridge.product == productId)
            return true;
    }
    return false;
}

bool IsAdministratorModeSet(QString path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    QTextStream stream(&file);
    stream.setCodec("UTF-8");
    while (!stream.atEnd()) {
        // Case and surrounding blanks are ignored, so " TEVAdministratorMode = TRUE " switches it
        // on, while a missing or unreadable file reads as off.
        const QStringList parts = stream.readLine().trimmed().split('=');
        if (parts.size() >= 2 && parts.at(0).trimmed().toLower() == "tevadministratormode"
            && parts.at(1).trimmed().toLower() == "true")
            return true;
    }
    return false;
}
