// The one port list of the program: the system's ports plus the extra paths
// of the environment, and the two forms in which users type port names.
#include "Helper/serialportlist.h"

#include <QtTest>

class tst_SerialPortList : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void listsExtraPortsAsFtdiBridges();
    void listsEachExtraPortOnce();
    void portNamesInEitherForm_data();
    void portNamesInEitherForm();
};

void tst_SerialPortList::cleanup()
{
    // Unsetting the variable after every test keeps extra paths from leaking into the next test's
    // port list.
    qunsetenv(EXTRA_SERIAL_PORTS_VARIABLE);
}

void tst_SerialPortList::listsExtraPortsAsFtdiBridges()
{
    // The empty entries from the extra colons are skipped and the blank before the second path is
    // trimmed. Extra paths are appended after the system ports, in the order given.
    qputenv(EXTRA_SERIAL_PORTS_VARIABLE, "/dev/pts/77: /tmp/simulated-line ::");
    const QList<SerialPortDescription> ports = GetSerialPortList();
    QVERIFY(ports.size() >= 2);
    const SerialPortDescription& first = ports.at(ports.size() - 2);
    const SerialPortDescription& second = ports.last();
    QCOMPARE(first.portName, QString("/dev/pts/77"));
    QCOMPARE(second.portName, QString("/tmp/simulated-line"));
    for (const SerialPortDescription& port : {first, second}) {
        // Every extra path is listed with these fixed USB vendor and product ids.
        QCOMPARE(port.vendorId, quint16(0x0403));
        QCOMPARE(port.productId, quint16(0x6001));
    }
}

void tst_SerialPortList::listsEachExtraPortOnce()
{
    qunsetenv(EXTRA_SERIAL_PORTS_VARIABLE);
    // Counts the system ports alone, so the duplicate check below works whatever serial hardware
    // the machine has.
    const int systemPorts = GetSerialPortList().size();
    // Three spellings of one line: the full path, the same path again, and the short form without
    // "/dev/". Together they add a single entry.
    qputenv(EXTRA_SERIAL_PORTS_VARIABLE, "/dev/pts/78:/dev/pts/78:pts/78");
    const QList<SerialPortDescription> ports = GetSerialPortList();
    QCOMPARE(ports.size(), systemPorts + 1);
    QCOMPARE(ports.last().portName, QString("/dev/pts/78"));
}

void tst_SerialPortList::portNamesInEitherForm_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("other");
    QTest::addColumn<bool>("same");
    // typed is resolved to path; other is then compared with typed for the same-port check.
    QTest::newRow("short name") << "ttyUSB0" << "/dev/ttyUSB0" << "/dev/ttyUSB0" << true;
    QTest::newRow("full path") << "/dev/ttyUSB0" << "/dev/ttyUSB0" << "ttyUSB0" << true;
    QTest::newRow("blanks typed") << "  ttyUSB1 " << "/dev/ttyUSB1" << "ttyUSB1" << true;
    QTest::newRow("pseudo-terminal") << "/dev/pts/4" << "/dev/pts/4" << "pts/4" << true;
    // ttyUSB0 is a prefix of ttyUSB10, but that does not make them the same port.
    QTest::newRow("other port") << "ttyUSB0" << "/dev/ttyUSB0" << "ttyUSB10" << false;
    // An empty name resolves to an empty path and is not the same port as another empty name.
    QTest::newRow("empty") << "" << "" << "" << false;
}

void tst_SerialPortList::portNamesInEitherForm()
{
    QFETCH(QString, typed);
    QFETCH(QString, path);
    QFETCH(QString, other);
    QFETCH(bool, same);
    QCOMPARE(GetSerialPortPathFromName(typed), path);
    QCOMPARE(IsSameSerialPort(typed, other), same);
}

QTEST_GUILESS_MAIN(tst_SerialPortList)
#include "tst_serialportlist.moc"
