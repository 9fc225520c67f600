// The voltage-divider dialog: ticks and the selection bits, the six presets
// and their file "GWNCombo.csv".
#include "DeviceSetup/Widgets/gwnpresetfile.h"
#include "DeviceSetup/Widgets/w_gwnresistorconfiguration.h"
#include "scriptedprompt.h"
#include "testsupport.h"

#include <QCheckBox>
#include <QDir>
#include <QPushButton>
#include <QtTest>

using testsupport::child;

namespace {
const QByteArray SIX_LINES = "1,Alpha,1010000001\r\n2,Beta,0000000000\r\n3,,\r\n"
                             "4,Delta,1111111111\r\n5,Echo,0100000000\r\n6,Foxtrot,0000000011\r\n";

// Packs the ten checkboxes chk_a1 to chk_a10 into a mask, with chk_aN in bit N-1. For example,
// ticks on chk_a1, chk_a3 and chk_a10 give 1 + 4 + 0x200 = 0x205.
unsigned ticks(QDialog* dialog)
{
    unsigned mask = 0;
    for (int n = 1; n <= 10; ++n) {
        if (child<QCheckBox>(dialog, qPrintable(QString("chk_a%1").arg(n)))->isChecked())
            mask |= 1u << (n - 1);
    }
    return mask;
}

void click(QDialog* dialog, const char* name)
{
    child<QPushButton>(dialog, name)->click();
}
} // namespace

class tst_GwnResistorConfiguration : public QObject
{
    Q_OBJECT

private:
    // Installed as the global prompt before each test. Its texts queue supplies answers to name
    // questions, and its messages list records what the dialog shows.
    ScriptedPrompt* m_prompt = nullptr;
    QString m_file;

    QString fileText() const { return QString::fromUtf8(testsupport::readFile(m_file)); }

private slots:
    void init()
    {
        m_prompt = new ScriptedPrompt;
        Prompt::install(m_prompt);
        m_file = testsupport::testHome() + "/data/TEV/GWNCombo.csv";
        // Both a file and a folder are removed, because unwritableTarget leaves a folder at this
        // path.
        QFile::remove(m_file);
        QDir(m_file).removeRecursively();
    }

    void cleanup()
    {
        // The prompt is uninstalled before it is deleted, so no later prompt call can reach the
        // freed object.
        Prompt::install(nullptr);
        delete m_prompt;
    }

    void formAsBuilt()
    {
        unsigned result = 77;
        w_GWNResistorConfiguration dialog(nullptr, 0, &result, m_file);
        QCOMPARE(dialog.windowTitle(), QString("Dialog"));
        QCOMPARE(dialog.size(), QSize(444, 337));
        QCOMPARE(child<QCheckBox>(&dialog, "chk_a10")->text(), QString("Voltage Divider Input 10 (R37)"));
        QCOMPARE(child<QCheckBox>(&dialog, "chk_a5")->text(), QString("Voltage Divider Input 5 (R29)"));
        QVERIFY(child<QPushButton>(&dialog, "btn_Ok")->isDefault());
        QCOMPARE(child<QPushButton>(&dialog, "btn_Save")->text(), QString("Save"));
        QCOMPARE(child<QPushButton>(&dialog, "btn_Clear")->text(), QString("Clear"));
    }

    // Without a file every preset is empty and pressing one applies nothing.
    void missingFile()
    {
        unsigned result = 0;
        // Mask 0x5 ticks inputs 1 and 3. With no file, pressing preset 2 must leave them alone,
        // and merely loading must not create the file.
        w_GWNResistorConfiguration dialog(nullptr, 0x5, &result, m_file);
        for (int n = 1; n <= 6; ++n)
            QCOMPARE(child<QPushButton>(&dialog, qPrintable(QString("btn_%1").arg(n)))->text(), QString());
        click(&dialog, "btn_2");
        QCOMPARE(ticks(&dialog), 0x5u);
        QVERIFY(!QFile::exists(m_file));
    }

    void masks_data()
    {
        QTest::addColumn<unsigned>("initial");
        QTest::addColumn<unsigned>("shown");
        QTest::newRow("none") << 0u << 0u;
        QTest::newRow("all ten") << 0x3FFu << 0x3FFu;
        QTest::newRow("inputs 1, 3 and 10") << 0x205u << 0x205u;
        // Only the low ten bits are used: 0xFC01 & 0x3FF = 0x001.
        QTest::newRow("bits above ten ignored") << 0xFC01u << 0x001u;
    }

    void masks()
    {
        QFETCH(unsigned, initial);
        QFETCH(unsigned, shown);
        // Starting at 0xFFFF proves that Ok writes the shown mask and not leftover bits.
        unsigned result = 0xFFFF;
        auto* dialog = new w_GWNResistorConfiguration(nullptr, initial, &result, m_file);
        QCOMPARE(ticks(dialog), shown);
        click(dialog, "btn_Ok");
        // A result of 1 is QDialog::Accepted.
        QCOMPARE(dialog->result(), 1);
        QCOMPARE(result, shown);
        delete dialog;
    }

    void cancelLeavesTheResult()
    {
        unsigned result = 1234;
        w_GWNResistorConfiguration dialog(nullptr, 0x3FF, &result, m_file);
        // Unticking input 4 before cancelling shows that a changed tick still does not reach the
        // result.
        child<QCheckBox>(&dialog, "chk_a4")->setChecked(false);
        click(&dialog, "btn_Cancel");
        QCOMPARE(dialog.result(), 0);
        QCOMPARE(result, 1234u);
    }

    void sixCrLfLinesLoad()
    {
        QVERIFY(testsupport::writeFile(m_file, SIX_LINES));
        unsigned result = 0;
        w_GWNResistorConfiguration dialog(nullptr, 0, &result, m_file);
        QCOMPARE(child<QPushButton>(&dialog, "btn_1")->text(), QString("Alpha"));
        QCOMPARE(child<QPushButton>(&dialog, "btn_3")->text(), QString());
        QCOMPARE(child<QPushButton>(&dialog, "btn_6")->text(), QString("Foxtrot"));
        // presets() is zero-based, so index 0 is preset 1.
        QCOMPARE(dialog.presets()[0].pattern, QString("1010000001"));
        click(&dialog, "btn_1");
        QCOMPARE(ticks(&dialog), 0x205u); // inputs 1, 3 and 10
        click(&dialog, "btn_4");
        QCOMPARE(ticks(&dialog), 0x3FFu);
        // Preset 3 has an empty pattern.
        click(&dialog, "btn_3"); // empty pattern: nothing changes
        QCOMPARE(ticks(&dialog), 0x3FFu);
    }

    void fileLines_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("patterns");
        QTest::addColumn<int>("warnings");
        // All six slots stay empty when no line is accepted.
        const QStringList none = {"", "", "", "", "", ""};
        // A line with only two fields is dropped with one warning; the next line still loads.
        QTest::newRow("short line skipped")
            << QByteArray("1,Only\r\n2,Two,0000000001\r\n") << QStringList{"", "Two", "", "", "", ""}
            << QStringList{"", "0000000001", "", "", "", ""} << 1;
        // A repeated number overwrites the earlier entry without a warning.
        QTest::newRow("later duplicate wins")
            << QByteArray("2,First,1000000000\r\n2,Second,0100000000\r\n") << QStringList{"", "Second", "", "", "", ""}
            << QStringList{"", "0100000000", "", "", "", ""} << 0;
        QTest::newRow("number with blanks")
            << QByteArray(" 3 ,Blank,0010000000\r\n") << QStringList{"", "", "Blank", "", "", ""}
            << QStringList{"", "", "0010000000", "", "", ""} << 0;
        // Only numbers 1 to 6 are accepted; 7 is dropped with a warning.
        QTest::newRow("number 7 skipped") << QByteArray("7,Seven,1111111111\r\n") << none << none << 1;
        QTest::newRow("extra fields ignored")
            << QByteArray("5,Name,0000100000,more\r\n") << QStringList{"", "", "", "", "Name", ""}
            << QStringList{"", "", "", "", "0000100000", ""} << 0;
        // Bare LF endings also load. The loader stores the pattern "1" as it is, even though it is
        // not ten characters long.
        QTest::newRow("lines without CR") << QByteArray("1,A,1\n6,F,\n") << QStringList{"A", "", "", "", "", "F"}
                                          << QStringList{"1", "", "", "", "", ""} << 0;
        QTest::newRow("non-ASCII name") << QString("1,Bühne Ωmega,0000000001\r\n").toUtf8()
                                        << QStringList{QString("Bühne Ωmega"), "", "", "", "", ""}
                                        << QStringList{"0000000001", "", "", "", "", ""} << 0;
    }

    void fileLines()
    {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, names);
        QFETCH(QStringList, patterns);
        QFETCH(int, warnings);
        QVERIFY(testsupport::writeFile(m_file, content));
        QStringList warned;
        // Each rejected line adds one entry to the warned list.
        const GwnPresets presets = loadGwnPresets(m_file, &warned);
        for (int i = 0; i < GWN_PRESET_COUNT; ++i) {
            QCOMPARE(presets[size_t(i)].name, names.at(i));
            QCOMPARE(presets[size_t(i)].pattern, patterns.at(i));
        }
        QCOMPARE(warned.size(), warnings);
    }

    void patternsOfOtherLengthsApplyNothing_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::newRow("nine") << "101000000";
        QTest::newRow("eleven") << "10100000011";
    }

    void patternsOfOtherLengthsApplyNothing()
    {
        QFETCH(QString, pattern);
        QVERIFY(testsupport::writeFile(m_file, QString("1,Odd," + pattern + "\r\n").toUtf8()));
        unsigned result = 0;
        // Mask 0x0F0 ticks inputs 5 to 8. A pattern nine or eleven characters long must leave them
        // unchanged.
        w_GWNResistorConfiguration dialog(nullptr, 0x0F0, &result, m_file);
        click(&dialog, "btn_1");
        QCOMPARE(ticks(&dialog), 0x0F0u);
    }

    void saveAskesANameAndWritesSixLines()
    {
        unsigned result = 0;
        w_GWNResistorConfiguration dialog(nullptr, 0x205, &result, m_file);
        // Save arms the next preset press to store the current ticks.
        click(&dialog, "btn_Save");
        QVERIFY(dialog.isSaveArmed());
        // While Save is armed, the preset buttons are highlighted yellow; btn_5 is the one checked
        // here.
        QCOMPARE(child<QPushButton>(&dialog, "btn_5")->styleSheet(), QString("background-color:yellow"));
        m_prompt->texts.enqueue("Mix");
        click(&dialog, "btn_3");
        QCOMPARE(m_prompt->messages.size(), 0);
        QVERIFY(!dialog.isSaveArmed());
        QCOMPARE(child<QPushButton>(&dialog, "btn_3")->text(), QString("Mix"));
        QCOMPARE(child<QPushButton>(&dialog, "btn_5")->styleSheet(), QString());
        // Mask 0x205 is stored as "1010000001". All six lines are written, and empty presets are
        // written as "n,,".
        QCOMPARE(testsupport::readFile(m_file), QByteArray("1,,\r\n2,,\r\n3,Mix,1010000001\r\n4,,\r\n5,,\r\n6,,\r\n"));
    }

    // Cancelling the name question keeps the old name but stores the ticks.
    void saveWithTheNameCancelled()
    {
        QVERIFY(testsupport::writeFile(m_file, SIX_LINES));
        unsigned result = 0;
        // Mask 0x003 becomes the pattern "1100000000".
        w_GWNResistorConfiguration dialog(nullptr, 0x003, &result, m_file);
        click(&dialog, "btn_Save");
        // With the queue empty, the prompt answers as if the question were cancelled. The name
        // stays as it was, but the pattern is still written.
        click(&dialog, "btn_3"); // no text queued: the question is cancelled
        QCOMPARE(child<QPushButton>(&dialog, "btn_3")->text(), QString());
        QVERIFY(fileText().contains("3,,1100000000\r\n"));
        click(&dialog, "btn_Save");
        click(&dialog, "btn_1");
        QCOMPARE(child<QPushButton>(&dialog, "btn_1")->text(), QString("Alpha"));
        QVERIFY(fileText().startsWith("1,Alpha,1100000000\r\n"));
    }

    void clearEmptiesThePreset()
    {
        QVERIFY(testsupport::writeFile(m_file, SIX_LINES));
        unsigned result = 0;
        w_GWNResistorConfiguration dialog(nullptr, 0, &result, m_file);
        click(&dialog, "btn_Save");
        // Pressing Clear while Save is armed moves the arming to Clear rather than stacking both
        // actions.
        click(&dialog, "btn_Clear"); // switches the armed action
        QVERIFY(dialog.isClearArmed());
        QVERIFY(!dialog.isSaveArmed());
        click(&dialog, "btn_2");
        QVERIFY(!dialog.isClearArmed());
        QCOMPARE(child<QPushButton>(&dialog, "btn_2")->text(), QString());
        // Only preset 2's line is emptied; the neighbouring lines around it stay in place.
        QVERIFY(fileText().contains("\r\n2,,\r\n3,"));
        QCOMPARE(ticks(&dialog), 0u);
    }

    // A comma would shift the fields of the file: such a name is refused.
    void nameWithACommaIsRefused()
    {
        unsigned result = 0;
        w_GWNResistorConfiguration dialog(nullptr, 0x001, &result, m_file);
        click(&dialog, "btn_Save");
        m_prompt->texts.enqueue("left,right");
        click(&dialog, "btn_4");
        // One message is shown, naming the comma. The name is refused, but the ticks are still
        // stored under an empty name.
        QCOMPARE(m_prompt->messages.size(), 1);
        QVERIFY(m_prompt->lastMessageText().contains("comma"));
        QCOMPARE(child<QPushButton>(&dialog, "btn_4")->text(), QString());
        QVERIFY(fileText().contains("\r\n4,,1000000000\r\n"));
        // Index 3 is preset 4. The one-argument call shows that the warning list is optional.
        QCOMPARE(loadGwnPresets(m_file)[3].pattern, QString("1000000000"));
    }

    // The file is UTF-8 whatever the locale's codec.
    void nonAsciiNameRoundTrips()
    {
        unsigned result = 0;
        {
            w_GWNResistorConfiguration dialog(nullptr, 0x200, &result, m_file);
            click(&dialog, "btn_Save");
            m_prompt->texts.enqueue(QString("Größe Ω"));
            click(&dialog, "btn_6");
        }
        // The name is checked against its UTF-8 bytes. Mask 0x200 is input 10, which gives
        // "0000000001".
        QVERIFY(testsupport::readFile(m_file).contains(QString("6,Größe Ω,0000000001\r\n").toUtf8()));
        w_GWNResistorConfiguration again(nullptr, 0, &result, m_file);
        QCOMPARE(child<QPushButton>(&again, "btn_6")->text(), QString("Größe Ω"));
    }

    void nonAsciiNameUnderAnAsciiLocale()
    {
        // Runs nonAsciiNameRoundTrips in a child process with LC_ALL=C. A pass there shows the
        // file is read and written as UTF-8 regardless of locale, and on failure the child's
        // output is printed.
        const auto run = testsupport::runTestFunctionInChild("nonAsciiNameRoundTrips", {{"LC_ALL", "C"}}, 30000);
        QVERIFY2(run.passed, run.output.constData());
    }

    // A folder where the file should be: the change lasts in the dialog and
    // the operator is told.
    void unwritableTarget()
    {
        // A folder at the file's path makes the write fail.
        QVERIFY(QDir().mkpath(m_file));
        unsigned result = 0;
        w_GWNResistorConfiguration dialog(nullptr, 0x010, &result, m_file);
        click(&dialog, "btn_Save");
        m_prompt->texts.enqueue("Kept");
        click(&dialog, "btn_1");
        QCOMPARE(m_prompt->messages.size(), 1);
        QVERIFY(m_prompt->lastMessageText().contains("could not be saved"));
        QCOMPARE(child<QPushButton>(&dialog, "btn_1")->text(), QString("Kept"));
        child<QCheckBox>(&dialog, "chk_a5")->setChecked(false);
        // Save is no longer armed after the failed write, so this press applies preset 1. The
        // ticks return to 0x010, which proves the pattern "0000100000" was kept in memory.
        click(&dialog, "btn_1");
        QCOMPARE(ticks(&dialog), 0x010u);
        QVERIFY(QFileInfo(m_file).isDir());
    }
};

// QTEST_MAIN supplies main(). The .moc include is needed because the Q_OBJECT class is declared in
// this .cpp file.
QTEST_MAIN(tst_GwnResistorConfiguration)
#include "tst_gwnresistorconfiguration.moc"
