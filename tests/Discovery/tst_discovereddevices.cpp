// The discovered-device list keeps one order, by port name and then by bus
// address, whatever order the discoveries append in; the radio search takes
// the first free modem or capable hub in that order.
#include "autoactionhandler.h"
#include "Communications/deviceconnection.h"
#include "Discovery/discovereddevices.h"
#include "testsupport.h"

#include <QtTest>

#include <algorithm>

namespace {

// The few fields the tests vary between records; record() fills in the rest that the list and the
// radio search read.
struct Entry
{
    QString port;
    QByteArray address;
    int deviceClass;
    QString appFirmware;
};

// Builds a new record on the heap and hands it out raw; the address text is the upper-case hex of
// the bytes, so 0A 0B 0C 01 becomes "0A0B0C01", and every record is marked as a direct USB
// connection.
DeviceConnection* record(const Entry& entry)
{
    auto* device = new DeviceConnection;
    device->portName = entry.port;
    device->address = entry.address;
    device->addressText = QString::fromLatin1(entry.address.toHex().toUpper());
    device->deviceClass = entry.deviceClass;
    device->connectionKind = CONNECTION_DIRECT_USB;
    device->appFirmware = entry.appFirmware;
    return device;
}

// Reads the list under its own lock and returns one "port ADDRESS" string per record, in list
// order; a record without an address gives the port followed by a lone space.
QStringList listed(discoveredDevices& list)
{
    QStringList names;
    list.lock();
    for (const DeviceConnection* device : qAsConst(list.devices()))
        names << device->portName + " " + device->addressText;
    list.unlock();
    return names;
}

} // namespace

class tst_DiscoveredDevices : public QObject
{
    Q_OBJECT
private slots:
    void keepsPortThenAddressOrderWhateverTheAppendOrder();
    void equalRecordsKeepTheirAppendOrder();
    void radioSearchTakesTheFirstCapableFreeDevice();
};

void tst_DiscoveredDevices::keepsPortThenAddressOrderWhateverTheAppendOrder()
{
    // Written in the order the list must end up in: "/dev/pts/2" comes before "/dev/pts/10" and
    // "ttyUSB9" before "ttyUSB10", so port names are not compared as plain strings, and on one
    // port the address 0D0E0A0D sorts before A0000001.
    const QList<Entry> entries{
        {"/dev/pts/2", testsupport::hex("0D 0E 0A 0D"), DEVICE_CLASS_RADIO_MODEM, "R2-2-6"},
        {"/dev/pts/2", testsupport::hex("A0 00 00 01"), DEVICE_CLASS_INSTRUMENT, QString()},
        {"/dev/pts/2", testsupport::hex("A0 00 00 02"), DEVICE_CLASS_INSTRUMENT, QString()},
        {"/dev/pts/10", testsupport::hex("0B 0A 0B 0E"), DEVICE_CLASS_HUB, "R1-2-1"},
        {"/dev/ttyUSB0", testsupport::hex("01 02 03 04"), DEVICE_CLASS_INSTRUMENT, QString()},
        {"/dev/ttyUSB9", QByteArray(), DEVICE_CLASS_NONE, QString()},
        {"/dev/ttyUSB10", testsupport::hex("FF 00 00 00"), DEVICE_CLASS_RADIO_MODEM, "R2-2-6"},
    };
    // Built the same way listed() builds its strings, so the record with an empty address matches
    // too.
    QStringList expected;
    for (const Entry& entry : entries)
        expected << entry.port + " " + QString::fromLatin1(entry.address.toHex().toUpper());

    QList<int> order;
    for (int i = 0; i < entries.size(); ++i)
        order << i;
    // Reversed, rotated and shuffled appends give the same list.
    QList<QList<int>> orders{order};
    orders << QList<int>(order.rbegin(), order.rend());
    // Rotation by three: 3, 4, 5, 6, 0, 1, 2.
    orders << (order.mid(3) + order.mid(0, 3));
    orders << QList<int>{4, 0, 6, 2, 5, 1, 3};
    for (const QList<int>& appendOrder : qAsConst(orders)) {
        // A fresh list for each order, so no record from an earlier pass can mask a wrong
        // position.
        discoveredDevices list;
        for (int index : appendOrder)
            list.append(record(entries.at(index)));
        QCOMPARE(listed(list), expected);
    }
}

void tst_DiscoveredDevices::equalRecordsKeepTheirAppendOrder()
{
    discoveredDevices list;
    // Two records with the same port and address; only their append order tells them apart.
    DeviceConnection* earlier = record({"/dev/pts/4", testsupport::hex("A0 00 00 01"), DEVICE_CLASS_INSTRUMENT, {}});
    DeviceConnection* later = record({"/dev/pts/4", testsupport::hex("A0 00 00 01"), DEVICE_CLASS_INSTRUMENT, {}});
    // Appended first but on /dev/pts/5, so it sorts after /dev/pts/4 and the equal pair must take
    // positions 0 and 1.
    list.append(record({"/dev/pts/5", QByteArray(), DEVICE_CLASS_NONE, {}}));
    list.append(earlier);
    list.append(later);
    list.lock();
    const QList<DeviceConnection*> devices = list.devices();
    list.unlock();
    QCOMPARE(devices.indexOf(earlier), 0);
    QCOMPARE(devices.indexOf(later), 1);
    // Appending marks the record as listed and done with discovery, even when an equal record is
    // already there.
    QVERIFY(later->listed && later->discoveryDone);
}

void tst_DiscoveredDevices::radioSearchTakesTheFirstCapableFreeDevice()
{
    // A modem on the second port and a hub that lists its network on the
    // first: the hub, in whichever order the two were found.
    const Entry modem{"/dev/ttyUSB2", testsupport::hex("0D 0E 0A 0D"), DEVICE_CLASS_RADIO_MODEM, "R2-2-6"};
    const Entry hub{"/dev/ttyUSB1", testsupport::hex("0B 0A 0B 0E"), DEVICE_CLASS_HUB, "R1-2-1"};
    // The older hub sits on the first port of all, yet the expected choice passes it over, so the
    // choice rests on more than list order.
    const Entry oldHub{"/dev/ttyUSB0", testsupport::hex("0B 0A 0B 0F"), DEVICE_CLASS_HUB, "R1-2-0"};
    for (const QList<Entry>& found : {QList<Entry>{modem, hub, oldHub}, QList<Entry>{oldHub, hub, modem},
                                      QList<Entry>{hub, modem, oldHub}}) {
        discoveredDevices list;
        for (const Entry& entry : found)
            list.append(record(entry));
        // chooseRadioSearchPort gives the port name of the device it picked.
        QCOMPARE(chooseRadioSearchPort(&list), QString("/dev/ttyUSB1"));
        list.lock();
        QCOMPARE(list.radioSearchDevice()->portName, QString("/dev/ttyUSB1"));
        // Once the hub is marked in use, the next capable free device in order is the modem on the
        // second port.
        list.radioSearchDevice()->inUse = true;
        QCOMPARE(list.radioSearchDevice()->portName, QString("/dev/ttyUSB2"));
        list.unlock();
    }
}

QTEST_GUILESS_MAIN(tst_DiscoveredDevices)
#include "tst_discovereddevices.moc"
