// The device chooser's options: the administrator switch, "tevinstrument.cfg",
// the window geometry preferences and "Config Files/isConfig.xml".

#include "devicechooseroptions.h"

#include "scriptedprompt.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QScreen>
#include <QSettings>
#include <QXmlStreamAttributes>
#include <QtTest>

namespace {
using testsupport::readFile;
using testsupport::writeFile;

// The exact bytes writeConfigXMLFile produces for a default-constructed DeviceChooserOptions, with
// no whitespace between elements; read back, they give automatic update checking on and debug
// messages off.
const QByteArray DefaultXml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><configuration>"
                              "<AutoUpdate Checked=\"True\"/><DebugMessages Checked=\"False\"/></configuration>";
} // namespace

// Every slot starts from the empty folder and cleared preferences that init leaves, so no test
// sees files or window geometry from another.
class tst_DeviceChooserOptions : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void paths();
    void administratorSwitch_data();
    void administratorSwitch();
    void writeOptionsFile_data();
    void writeOptionsFile();
    void readOptionsFile_data();
    void readOptionsFile();
    void checkedButHiddenAdministratorBoxIsNotKept();
    void unwritableOptionsFileIsLeftAlone();

    void writeConfigXml();
    void readConfigXml_data();
    void readConfigXml();
    void unwritableConfigXmlWarns();
    void checkedAttribute();

    void windowGeometryRoundTrip();
    void maximizedWindowKeepsPositionAndSize();
    void windowClosedLargerThanTheScreenComesBackOnIt();

private:
    QString m_folder;
};

// QtTest calls init before each test function and before each data row. Clearing the
// "TEV"/"TEVInstrument" preferences matters because readSettings restores the window from them.
void tst_DeviceChooserOptions::init()
{
    // The trailing slash is needed because the store joins its file names straight onto the
    // folder, as paths shows.
    m_folder = testsupport::testHome() + "/data/TEV/";
    QDir(m_folder).removeRecursively();
    QDir().mkpath(m_folder);
    QSettings("TEV", "TEVInstrument").clear();
}

// Only m_folder exists when this runs; the Config Files subfolder is never created here.
void tst_DeviceChooserOptions::paths()
{
    const cDeviceChooserOptionsStore store(m_folder);
    QCOMPARE(store.administratorSwitchPath(), m_folder + "TEVInstrumentConfiguration.txt");
    QCOMPARE(store.optionsFilePath(), m_folder + "tevinstrument.cfg");
    QCOMPARE(store.configXmlPath(), m_folder + "Config Files/isConfig.xml");
}

void tst_DeviceChooserOptions::administratorSwitch_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("available");

    // The key matches whatever its case, and blanks around it and the value are ignored. Only a
    // value of "true" in some case turns the switch on, so "yes" does not. A line without "=" is
    // skipped, as are surrounding lines. An empty file leaves the switch off.
    QTest::newRow("mixed case, blanks, TRUE") << QByteArray("TevAdministratorMode = TRUE\r\n") << true;
    QTest::newRow("value yes") << QByteArray("TevAdministratorMode = yes\r\n") << false;
    QTest::newRow("no equals sign") << QByteArray("tevadministratormode true\n") << false;
    QTest::newRow("other lines around") << QByteArray("x=1\n\ntevadministratormode=true\ny\n") << true;
    QTest::newRow("empty file") << QByteArray() << false;
}

void tst_DeviceChooserOptions::administratorSwitch()
{
    QFETCH(QByteArray, content);
    const cDeviceChooserOptionsStore store(m_folder);
    QVERIFY(writeFile(store.administratorSwitchPath(), content));
    DeviceChooserOptions options;
    // Set beforehand so that every row can show that reading the switch file unchecks the box,
    // whether or not the switch is on.
    options.administratorModeChecked = true;
    store.readAdministratorModeFile(options);
    QTEST(options.administratorModeAvailable, "available");
    QVERIFY(!options.administratorModeChecked);
}

void tst_DeviceChooserOptions::writeOptionsFile_data()
{
    QTest::addColumn<bool>("available");
    QTest::addColumn<bool>("adminChecked");
    QTest::addColumn<bool>("autoDiscover");
    QTest::addColumn<bool>("merge");
    QTest::addColumn<QByteArray>("content");

    // The file is key=value lines with lower-case keys, true/false values and CRLF endings. The
    // adminmodechecked line is written only when the administrator box is available: the hidden
    // row drops it even though the box is checked.
    QTest::newRow("administrator box shown")
        << true << true << false << true
        << QByteArray("adminmodechecked=true\r\nautorfdiscover=false\r\nrfdiscovermerge=true\r\n");
    QTest::newRow("administrator box hidden")
        << false << true << true << false << QByteArray("autorfdiscover=true\r\nrfdiscovermerge=false\r\n");
}

void tst_DeviceChooserOptions::writeOptionsFile()
{
    QFETCH(bool, available);
    QFETCH(bool, adminChecked);
    QFETCH(bool, autoDiscover);
    QFETCH(bool, merge);
    DeviceChooserOptions options;
    options.administratorModeAvailable = available;
    options.administratorModeChecked = adminChecked;
    options.rfAutoDiscover = autoDiscover;
    options.rfDiscoveryMerge = merge;
    const cDeviceChooserOptionsStore store(m_folder);
    // writeSettings also stores window geometry, so it needs a window even when only the options
    // file is checked.
    QMainWindow window;
    store.writeSettings(options, &window);
    QTEST(readFile(store.optionsFilePath()), "content");
}

void tst_DeviceChooserOptions::readOptionsFile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("adminChecked");
    QTest::addColumn<bool>("autoDiscover");
    QTest::addColumn<bool>("merge");

    // Read together with the start values set in readOptionsFile, the rows show a reset before
    // parsing: administrator unchecked, auto-discover and merge checked. Only a value of "true" in
    // some case checks a box. Any other value, even an empty one or "1", unchecks it. Unknown keys
    // and lines without "=" change nothing.
    QTest::newRow("all set") << QByteArray("adminmodechecked=true\r\nautorfdiscover=false\r\nrfdiscovermerge=false\r\n")
                             << true << false << false;
    QTest::newRow("case and blanks") << QByteArray(" AutoRFDiscover = FALSE \n RFDISCOVERMERGE=True\n") << false
                                     << false << true;
    QTest::newRow("line without equals sign") << QByteArray("autorfdiscover\r\n") << false << true << true;
    QTest::newRow("empty value unchecks") << QByteArray("autorfdiscover=\r\n") << false << false << true;
    QTest::newRow("other value unchecks") << QByteArray("rfdiscovermerge=1\r\n") << false << true << false;
    QTest::newRow("unknown key") << QByteArray("colour=blue\r\n") << false << true << true;
    // The explicit length lets the content keep the embedded NUL byte and what follows it, which
    // the plain literal would cut off.
    QTest::newRow("binary garbage") << QByteArray("\xff\xfe=\x00\x01\n=\n==\n", 11) << false << true << true;
}

void tst_DeviceChooserOptions::readOptionsFile()
{
    QFETCH(QByteArray, content);
    const cDeviceChooserOptionsStore store(m_folder);
    QVERIFY(writeFile(store.optionsFilePath(), content));
    DeviceChooserOptions options;
    // These are the opposite of the values the reset gives, so each row shows both the reset and
    // the keys the file actually names.
    options.administratorModeChecked = true;
    options.rfAutoDiscover = false;
    options.rfDiscoveryMerge = false;
    cDeviceChooserOptionsStore::readOptionsFile(store.optionsFilePath(), options);
    QTEST(options.administratorModeChecked, "adminChecked");
    QTEST(options.rfAutoDiscover, "autoDiscover");
    QTEST(options.rfDiscoveryMerge, "merge");
}

// No switch file exists, so the box is unavailable. Even so, readSettings still loads the checked
// state, and only writeSettings drops it. The switch file is read first, then the settings, the
// same order each read-back uses here.
void tst_DeviceChooserOptions::checkedButHiddenAdministratorBoxIsNotKept()
{
    const cDeviceChooserOptionsStore store(m_folder);
    QVERIFY(writeFile(store.optionsFilePath(), "adminmodechecked=true\r\n"));
    QMainWindow window;
    DeviceChooserOptions options;
    store.readAdministratorModeFile(options);
    store.readSettings(options, &window);
    QVERIFY(!options.administratorModeAvailable);
    QVERIFY(options.administratorModeChecked);

    store.writeSettings(options, &window);
    // A fresh DeviceChooserOptions stands in for the next start of the chooser; the missing
    // adminmodechecked line leaves the box at its unchecked reset.
    DeviceChooserOptions next;
    store.readAdministratorModeFile(next);
    store.readSettings(next, &window);
    QVERIFY(!next.administratorModeChecked);
}

void tst_DeviceChooserOptions::unwritableOptionsFileIsLeftAlone()
{
    // A folder in the file's place cannot be replaced by a file.
    const cDeviceChooserOptionsStore store(m_folder);
    QVERIFY(QDir().mkpath(store.optionsFilePath()));
    // Captures every message box while it exists. The options file fails without a word, unlike
    // the configuration XML in unwritableConfigXmlWarns.
    ScriptedPrompt prompt;
    QVERIFY(!cDeviceChooserOptionsStore::writeOptionsFile(store.optionsFilePath(), DeviceChooserOptions()));
    QVERIFY(QFileInfo(store.optionsFilePath()).isDir());
    QVERIFY(prompt.messages.isEmpty());
}

void tst_DeviceChooserOptions::writeConfigXml()
{
    const cDeviceChooserOptionsStore store(m_folder);
    ScriptedPrompt prompt;
    DeviceChooserOptions options;
    // This succeeds although init created only m_folder, so the write also creates the Config
    // Files subfolder.
    QVERIFY(store.writeConfigXMLFile(options));
    QCOMPARE(readFile(store.configXmlPath()), DefaultXml);

    options.automaticUpdateCheck = false;
    options.debugMessages = true;
    // A second write replaces the whole file rather than appending to it. Reading it back into
    // fresh options checks that writing and reading agree on both flags.
    QVERIFY(store.writeConfigXMLFile(options));
    QCOMPARE(readFile(store.configXmlPath()),
             QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><configuration><AutoUpdate Checked=\"False\"/>"
                        "<DebugMessages Checked=\"True\"/></configuration>"));
    DeviceChooserOptions read;
    store.readConfigXMLFile(read);
    QVERIFY(!read.automaticUpdateCheck);
    QVERIFY(read.debugMessages);
    QVERIFY(prompt.messages.isEmpty());
}

void tst_DeviceChooserOptions::readConfigXml_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("autoUpdate");
    QTest::addColumn<bool>("debug");

    // An empty content means no file is written. Both defaults then stay: automatic update
    // checking on, debug messages off.
    QTest::newRow("missing file") << QByteArray() << true << false;
    QTest::newRow("written form") << DefaultXml << true << false;
    // A missing Checked attribute reads as true for both elements, so the reader passes true as
    // the default to isCheckedAttributeTrue.
    QTest::newRow("no Checked attribute") << QByteArray("<configuration><AutoUpdate/><DebugMessages/></configuration>")
                                          << true << true;
    // The comparison is case-sensitive: "true" is not "True", so automatic update checking turns
    // off. The absent DebugMessages keeps its default of false.
    QTest::newRow("lower-case true") << QByteArray("<configuration><AutoUpdate Checked=\"true\"/></configuration>")
                                     << false << false;
    // Whitespace, the XML declaration, unrelated elements and an element with a closing tag are
    // all handled.
    QTest::newRow("indented, other elements")
        << QByteArray("<?xml version=\"1.0\"?>\n<configuration>\n  <Other Checked=\"False\"/>\n"
                      "  <DebugMessages Checked=\"True\"></DebugMessages>\n</configuration>\n")
        << true << true;
    QTest::newRow("not XML") << QByteArray("AutoUpdate=False\r\n\x00\xff", 19) << true << false;
    // The parse error comes before AutoUpdate, so its False is never applied and the defaults
    // stay.
    QTest::newRow("broken before the options") << QByteArray("<configuration><<AutoUpdate Checked=\"False\"/>")
                                               << true << false;
}

void tst_DeviceChooserOptions::readConfigXml()
{
    QFETCH(QByteArray, content);
    const cDeviceChooserOptionsStore store(m_folder);
    if (!content.isEmpty())
        QVERIFY(writeFile(store.configXmlPath(), content));
    DeviceChooserOptions options;
    store.readConfigXMLFile(options);
    QTEST(options.automaticUpdateCheck, "autoUpdate");
    QTEST(options.debugMessages, "debug");
}

void tst_DeviceChooserOptions::unwritableConfigXmlWarns()
{
    const cDeviceChooserOptionsStore store(m_folder);
    // A folder in the file's place makes the write fail.
    QVERIFY(QDir().mkpath(store.configXmlPath()));
    ScriptedPrompt prompt;
    // Unlike the options file, this failure shows exactly one warning, with fixed title and text,
    // and the folder is not replaced.
    QVERIFY(!store.writeConfigXMLFile(DeviceChooserOptions()));
    QCOMPARE(prompt.messages.size(), 1);
    QCOMPARE(prompt.messages.at(0).icon, QMessageBox::Warning);
    QCOMPARE(prompt.messages.at(0).title, QString("Read only"));
    QCOMPARE(prompt.messages.at(0).text, QString("The file is in read only mode"));
    QVERIFY(QFileInfo(store.configXmlPath()).isDir());
}

void tst_DeviceChooserOptions::checkedAttribute()
{
    QXmlStreamAttributes attributes;
    attributes.append("Checked", "True");
    attributes.append("Other", "False");
    // The result is true only when the named attribute's value is "True". A missing attribute
    // returns the default argument, so "Missing" gives back whatever is passed.
    QVERIFY(cDeviceChooserOptionsStore::isCheckedAttributeTrue(attributes, "Checked", false));
    QVERIFY(!cDeviceChooserOptionsStore::isCheckedAttributeTrue(attributes, "Other", true));
    QVERIFY(cDeviceChooserOptionsStore::isCheckedAttributeTrue(attributes, "Missing", true));
    QVERIFY(!cDeviceChooserOptionsStore::isCheckedAttributeTrue(attributes, "Missing", false));
}

void tst_DeviceChooserOptions::windowGeometryRoundTrip()
{
    const cDeviceChooserOptionsStore store(m_folder);
    QMainWindow window;
    // The window is shown before it is moved, and the test compares against window.pos() rather
    // than (120, 90), because the window system may place it elsewhere.
    window.show();
    window.move(120, 90);
    window.resize(640, 330);
    store.writeSettings(DeviceChooserOptions(), &window);

    // writeSettings keeps the window under the "deviceChooser" group as five keys: maximized, pos,
    // size, and the geometry and savestate blobs.
    QSettings settings("TEV", "TEVInstrument");
    settings.beginGroup("deviceChooser");
    QCOMPARE(settings.value("maximized").toBool(), false);
    QCOMPARE(settings.value("pos").toPoint(), window.pos());
    QCOMPARE(settings.value("size").toSize(), QSize(640, 330));
    QVERIFY(!settings.value("geometry").toByteArray().isEmpty());
    QVERIFY(!settings.value("savestate").toByteArray().isEmpty());
    settings.endGroup();

    QMainWindow restored;
    DeviceChooserOptions options;
    // The restored window is never shown, yet readSettings already gives it the saved size and
    // position.
    store.readSettings(options, &restored);
    QCOMPARE(restored.size(), QSize(640, 330));
    QCOMPARE(restored.pos(), window.pos());
    QVERIFY(!restored.isMaximized());
}

void tst_DeviceChooserOptions::maximizedWindowKeepsPositionAndSize()
{
    QMainWindow window;
    // Maximizing can complete asynchronously, so QTRY_VERIFY polls until it takes effect before
    // anything is saved.
    window.showMaximized();
    QTRY_VERIFY(window.isMaximized());
    // writeWindowSettings is static and writes only the window preferences. For a maximized window
    // it leaves out pos and size, and restoring brings back the maximized state.
    cDeviceChooserOptionsStore::writeWindowSettings(&window);
    QSettings settings("TEV", "TEVInstrument");
    settings.beginGroup("deviceChooser");
    QCOMPARE(settings.value("maximized").toBool(), true);
    QVERIFY(!settings.contains("pos"));
    QVERIFY(!settings.contains("size"));
    settings.endGroup();

    QMainWindow restored;
    cDeviceChooserOptionsStore::readWindowSettings(&restored);
    QVERIFY(restored.isMaximized());
}

// Closed at 1366 x 768, the chooser comes back whole on a smaller screen
// (the test platform's).
void tst_DeviceChooserOptions::windowClosedLargerThanTheScreenComesBackOnIt()
{
    const cDeviceChooserOptionsStore store(m_folder);
    QMainWindow window;
    window.move(0, 0);
    window.resize(1366, 768);
    store.writeSettings(DeviceChooserOptions(), &window);
    QMainWindow restored;
    DeviceChooserOptions options;
    store.readSettings(options, &restored);
    // The window is shown and exposed before the check because its frame geometry, decorations
    // included, is settled only then.
    restored.show();
    QVERIFY(QTest::qWaitForWindowExposed(&restored));
    // The available geometry leaves out areas such as panels, so the whole frame must fit the part
    // of the screen a window can use.
    QVERIFY(restored.screen()->availableGeometry().contains(restored.frameGeometry()));
}

QTEST_MAIN(tst_DeviceChooserOptions)
#include "tst_devicechooseroptions.moc"
