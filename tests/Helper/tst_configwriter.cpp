/*
 * Checks cConfigWriter both ways through its file: sections are built with typed setters, written,
 * and compared byte for byte, or files are written by hand and read back through getSections and
 * the typed getters. The write checks cover CRLF lines, a fixed header, one "-section:" line per
 * section, and entries sorted by key with "!" text or "x" hex values. The read checks cover the
 * line grammar, the conversions and limits of each getter, and which file kinds and sizes are read
 * at all. The last tests drive cConfigWriterAsync, whose complete signal follows a read run on a
 * worker thread. Global settings changed by a test are restored before its checks, because a
 * failing check returns from the test early.
 */
#include "Helper/configwriter.h"
#include "testsupport.h"

#include <QDir>
#include <QLocale>
#include <QPointer>
#include <QSignalSpy>
#include <QTextCodec>
#include <QThread>
#include <QtTest>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <limits>
#include <cstring>

namespace {

using testsupport::readFile;
using testsupport::writeFile;

// Every written file starts with these two lines; a writer with no sections writes only them.
const QByteArray kHeaderLines = "# Tevrand Instrument Configuration File\r\n\r\n";

// The format's own example: one section "general" with two entries.
const QByteArray kExampleFile = kHeaderLines
    + "# section general\r\n"
      "-section:general\r\n"
      "\tcount: !12\r\n"
      "\tgain: x0000803F\r\n"
      "\r\n";

// Makes the folder on each call. Each test names its own file, but rows of a data-driven test
// reuse one name and overwrite it.
QString scratchPath(const QString& name)
{
    const QString folder = testsupport::testHome() + "/configwriter";
    QDir().mkpath(folder);
    return folder + '/' + name;
}

// gain is set before count, yet the example file lists count first, because the order of the
// setter calls does not decide the order of the lines.
void writeExample(cConfigWriter& writer)
{
    cConfigSection* section = writer.addSection("general");
    QVERIFY(section);
    section->setFloat("gain", 1.0f);
    section->setUInt("count", 12);
}

// Reads one stored value text back through the file and returns the section.
cConfigSection* sectionHolding(cConfigWriter& writer, const QByteArray& valueText)
{
    // The file holds a single "s" section with the single key "k", so the value text reaches the
    // getters exactly as the file stores it.
    if (!writeFile(writer.fileName(), kHeaderLines + "-section:s\r\n\tk: " + valueText + "\r\n"))
        return nullptr;
    // readConfig adds to the sections already held. Without clearing, a second call on the same
    // writer would see two "s" sections and return null.
    writer.clearSections();
    if (!writer.readConfig() || writer.getSections("s").size() != 1)
        return nullptr;
    return writer.getSections("s").first();
}

// The bit pattern tells 0.0 from -0.0 and one NaN from another, which comparing the float values
// does not.
quint32 floatBits(float value)
{
    quint32 bits;
    // Copying the bytes reads the float's representation without reinterpreting the pointer.
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

} // namespace

class tst_ConfigWriter : public QObject
{
    Q_OBJECT

private slots:
    void writesExampleByteForByte();
    void writesExampleUnderCommaLocale();
    void emptyWriterWritesHeaderOnly();
    void entriesAreWrittenInKeyOrder();
    void rewriteReplacesWholeFile();
    void failedWriteKeepsOldFile();
    void unwritablePathFailsWithoutSignal();

    void readsGrammar();
    void readKeepsEarlierSections();
    void getSectionsFilters();
    void getters_data();
    void getters();
    void typedValuesRoundTrip();
    void floatsRoundTripBitForBit_data();
    void floatsRoundTripBitForBit();
    void textBlanksAndColons();
    void textIsUtf8WhateverTheLocaleCodec();

    void onlyABoundedRegularFileIsRead_data();
    void onlyABoundedRegularFileIsRead();

    void lineBreaksCannotInjectEntries();
    void keysAndNamesThatBreakTheFormatAreRefused_data();
    void keysAndNamesThatBreakTheFormatAreRefused();
    void negativeIntegersReadBack();

    void asyncReadCompletesLater();
    void asyncReadOfMissingFileStillCompletes();
    void asyncRunnerIgnoresLaterWrites();
    void asyncRunnerDestroyedMidRead();
};

void tst_ConfigWriter::writesExampleByteForByte()
{
    cConfigWriter writer(nullptr, scratchPath("example.cfg"));
    writeExample(writer);
    QSignalSpy finished(&writer, &cConfigWriter::finished);
    QVERIFY(writer.writeConfig());
    QCOMPARE(finished.count(), 1);
    // The signal's single argument is the writer that wrote.
    QCOMPARE(finished.at(0).at(0).value<cConfigWriter*>(), &writer);
    QCOMPARE(readFile(writer.fileName()), kExampleFile);
}

// The German locale writes and reads decimals with a comma. The identical file and the 2.5 read
// from "!2.5" show that number text does not follow the default locale.
void tst_ConfigWriter::writesExampleUnderCommaLocale()
{
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    cConfigWriter writer(nullptr, scratchPath("example-de.cfg"));
    writeExample(writer);
    const bool written = writer.writeConfig();
    cConfigWriter reader(nullptr, scratchPath("float-de.cfg"));
    cConfigSection* section = sectionHolding(reader, "!2.5");
    float value = 0;
    if (section)
        section->getFloat("k", &value);
    // Restored before any check, since a failed QVERIFY would return and leave the German default
    // for the tests that follow.
    QLocale::setDefault(saved);

    QVERIFY(written);
    QCOMPARE(readFile(writer.fileName()), kExampleFile);
    QCOMPARE(value, 2.5f);
}

void tst_ConfigWriter::emptyWriterWritesHeaderOnly()
{
    cConfigWriter writer(nullptr, scratchPath("empty.cfg"));
    QVERIFY(!writer.hasSections());
    QVERIFY(writer.writeConfig());
    QCOMPARE(readFile(writer.fileName()), kHeaderLines);
}

// Keys sort by plain character order: "Z" comes before "b", and "tx10" comes before "tx2". Setting
// "tx2" twice keeps one line holding the last value, 5.
void tst_ConfigWriter::entriesAreWrittenInKeyOrder()
{
    cConfigWriter writer(nullptr, scratchPath("order.cfg"));
    cConfigSection* section = writer.addSection("table");
    section->setUChar("tx2", 2);
    section->setUChar("tx10", 10);
    section->setUChar("b", 3);
    section->setUChar("Z", 4);
    section->setUChar("tx2", 5);
    QVERIFY(writer.writeConfig());
    QCOMPARE(readFile(writer.fileName()), kHeaderLines
                 + "# section table\r\n-section:table\r\n\tZ: !4\r\n\tb: !3\r\n\ttx10: !10\r\n\ttx2: !5\r\n\r\n");
}

void tst_ConfigWriter::rewriteReplacesWholeFile()
{
    const QString path = scratchPath("rewrite.cfg");
    // The old content of 4096 bytes is longer than the new file, so the exact match shows no tail
    // of it is left behind.
    QVERIFY(writeFile(path, QByteArray(4096, '#')));
    cConfigWriter writer(nullptr, path);
    writeExample(writer);
    QVERIFY(writer.writeConfig());
    QCOMPARE(readFile(path), kExampleFile);
}

void tst_ConfigWriter::failedWriteKeepsOldFile()
{
    const QString path = scratchPath("keep.cfg");
    QVERIFY(writeFile(path, kExampleFile));
    cConfigWriter writer(nullptr, path);
    cConfigSection* section = writer.addSection("big");
    section->setByteArray("blob", QByteArray(4096, '\x11'));

    // A file-size limit makes the write fail part way, as a full disk would.
    struct rlimit saved;
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit limited = saved;
    // 1024 bytes is below the 4096-byte blob, so the write cannot finish.
    limited.rlim_cur = 1024;
    // Ignoring SIGXFSZ makes a write past the limit fail with an error instead of ending the test
    // process.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &limited), 0);
    QSignalSpy finished(&writer, &cConfigWriter::finished);
    const bool written = writer.writeConfig();
    // The limit and the handler are put back before the checks, so a failed check cannot leave
    // them in force.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    QVERIFY(!written);
    QCOMPARE(finished.count(), 0);
    QCOMPARE(readFile(path), kExampleFile);
    // Besides the untouched old file, no other file whose name starts with keep.cfg is left in the
    // folder.
    QCOMPARE(QDir(QFileInfo(path).path()).entryList({"keep.cfg*"}, QDir::Files), QStringList("keep.cfg"));
}

void tst_ConfigWriter::unwritablePathFailsWithoutSignal()
{
    cConfigWriter writer(nullptr, scratchPath("no-such-folder/file.cfg"));
    writeExample(writer);
    QSignalSpy finished(&writer, &cConfigWriter::finished);
    // A failed write returns false and emits no finished signal.
    QVERIFY(!writer.writeConfig());
    QCOMPARE(finished.count(), 0);
}

void tst_ConfigWriter::readsGrammar()
{
    const QString path = scratchPath("grammar.cfg");
    // The lines cover an entry before any section, colons inside a value, blanks around key and
    // value, a line with no colon, a blank line, a key starting with "#", a repeated key, an empty
    // value, a section with an empty name, a bare "\n" line end and a last line with no line
    // break.
    QVERIFY(writeFile(path, "# Tevrand Instrument Configuration File\r\n"
                            "\torphan: !1\r\n"
                            "-section:first\r\n"
                            "\tname: !a: b : c\r\n"
                            "  spaced  :   !x   \r\n"
                            "no colon here\r\n"
                            "\r\n"
                            "\t#commented: !2\r\n"
                            "\ttwice: !1\r\n"
                            "\ttwice: !2\r\n"
                            "\tempty:\r\n"
                            "-section:\r\n"
                            "\tdropped: !3\r\n"
                            "-section:  second \n"
                            "\tlast: !4"));
    cConfigWriter writer(nullptr, path);
    QSignalSpy finished(&writer, &cConfigWriter::finished);
    // A successful read emits finished once, unlike a failed write.
    QVERIFY(writer.readConfig());
    QVERIFY(writer.lastReadSucceeded());
    QCOMPARE(finished.count(), 1);

    const QList<cConfigSection*> first = writer.getSections("first");
    QCOMPARE(first.size(), 1);
    // Only "name" through "empty" land in "first". The orphan before any section is dropped,
    // "#commented" and the colon-less line are skipped, the later "twice" wins, and "dropped"
    // falls under the empty-named section, which is not kept.
    const QMap<QString, QString> expected{
        {"name", "!a: b : c"}, {"spaced", "!x"}, {"twice", "!2"}, {"empty", ""}};
    QCOMPARE(first.first()->entries(), expected);

    // The section's name is stored trimmed, and looking it up with the blanks still finds it.
    const QList<cConfigSection*> second = writer.getSections(" second ");
    QCOMPARE(second.size(), 1);
    QCOMPARE(second.first()->name(), QString("second"));
    QCOMPARE(second.first()->entries(), (QMap<QString, QString>{{"last", "!4"}}));
    QCOMPARE(writer.getSections("").size(), 0);
}

void tst_ConfigWriter::readKeepsEarlierSections()
{
    const QString path = scratchPath("twice.cfg");
    QVERIFY(writeFile(path, kExampleFile));
    cConfigWriter writer(nullptr, path);
    writer.addSection("own");
    // Each read appends the file's sections, so two reads give two "general" sections beside
    // "own".
    QVERIFY(writer.readConfig());
    QVERIFY(writer.readConfig());
    QCOMPARE(writer.getSections("own").size(), 1);
    QCOMPARE(writer.getSections("general").size(), 2);
    writer.clearSections();
    QVERIFY(!writer.hasSections());
}

void tst_ConfigWriter::getSectionsFilters()
{
    const QString path = scratchPath("filters.cfg");
    QVERIFY(writeFile(path, kHeaderLines
                                + "-section:channel\r\n\tphyChan: !3\r\n\tname: !one\r\n\r\n"
                                  "-section:other\r\n\tphyChan: !3\r\n\r\n"
                                  "-section:channel\r\n\tphyChan: !4\r\n\r\n"
                                  "-section:channel\r\n\tname: !three\r\n\r\n"));
    cConfigWriter writer(nullptr, path);
    QVERIFY(writer.readConfig());

    // Sections are returned in file order; the third "channel" is the one holding "three".
    const QList<cConfigSection*> all = writer.getSections("channel");
    QCOMPARE(all.size(), 3);
    QString name;
    all.at(2)->getString("name", &name);
    QCOMPARE(name, QString("three"));

    // The key filter keeps the sections that have the key: the first and second "channel".
    QCOMPARE(writer.getSections("channel", "phyChan").size(), 2);
    // The value filter compares the stored text with its "!" prefix. "!3" matches only the first
    // channel, since "other" has the value but the wrong name, and plain "3" matches nothing.
    const QList<cConfigSection*> third = writer.getSections("channel", "phyChan", "!3");
    QCOMPARE(third, QList<cConfigSection*>{all.at(0)});
    QCOMPARE(writer.getSections("channel", "phyChan", "3").size(), 0);
    QCOMPARE(writer.getSections("missing").size(), 0);
}

// Each row stores one value text and reads it with one getter whose output
// starts from a known value; "unchanged" means the output kept that value.
void tst_ConfigWriter::getters_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QString>("getter");
    QTest::addColumn<QString>("result");

    // Unsigned getters keep the low bits: 300 - 256 = 44 here, 70000 - 65536 = 4464 for ushort,
    // and 4294967298 - 4294967296 = 2 for uint. A minus sign, hex or trailing letters leave the
    // output as it was.
    QTest::newRow("uchar low 8 bits") << QByteArray("!300") << "uchar" << "44";
    QTest::newRow("uchar plus sign") << QByteArray("!+7") << "uchar" << "7";
    QTest::newRow("uchar negative") << QByteArray("!-1") << "uchar" << "unchanged";
    QTest::newRow("uchar hex") << QByteArray("x01") << "uchar" << "unchanged";
    QTest::newRow("uchar not a number") << QByteArray("!1a") << "uchar" << "unchanged";
    QTest::newRow("ushort low 16 bits") << QByteArray("!70000") << "ushort" << "4464";
    QTest::newRow("uint low 32 bits") << QByteArray("!4294967298") << "uint" << "2";
    QTest::newRow("uint negative") << QByteArray("!-5") << "uint" << "unchanged";
    QTest::newRow("int negative") << QByteArray("!-5") << "int" << "-5";
    // 4294967295 is beyond the largest qint32, so the int output is left as it was instead of
    // wrapping.
    QTest::newRow("int out of range") << QByteArray("!4294967295") << "int" << "unchanged";
    QTest::newRow("bool true") << QByteArray("!true") << "bool" << "true";
    // Only the exact text "true" reads as true; other "!" text reads as false, while a hex value
    // leaves the output alone.
    QTest::newRow("bool True") << QByteArray("!True") << "bool" << "false";
    QTest::newRow("bool hex") << QByteArray("x01") << "bool" << "unchanged";
    QTest::newRow("float text") << QByteArray("!2.5") << "float" << "2.5";
    // The comma form is refused even though it is a decimal in some locales.
    QTest::newRow("float comma") << QByteArray("!2,5") << "float" << "unchanged";
    QTest::newRow("float hex") << QByteArray("x0000803F") << "float" << "1";
    // A hex float needs at least four bytes and ignores any after them; fewer bytes or a non-hex
    // digit leaves the output alone.
    QTest::newRow("float hex extra bytes") << QByteArray("x0000803F00") << "float" << "1";
    QTest::newRow("float short hex") << QByteArray("x0000") << "float" << "unchanged";
    QTest::newRow("float bad hex") << QByteArray("x0000803G") << "float" << "unchanged";
    QTest::newRow("string text") << QByteArray("!a text") << "string" << "a text";
    QTest::newRow("string hex utf-8") << QByteArray("x47C3BC") << "string" << QString::fromUtf8("Gü");
    QTest::newRow("string other prefix") << QByteArray("?abc") << "string" << "unchanged";
    // Text is handed back as its raw bytes, "ab" becoming 61 62. An unknown prefix replaces the
    // output with an empty array rather than leaving it, unlike the other getters.
    QTest::newRow("bytes text") << QByteArray("!ab") << "bytes" << "6162";
    QTest::newRow("bytes hex") << QByteArray("x0a0B") << "bytes" << "0a0b";
    QTest::newRow("bytes other prefix") << QByteArray("?abc") << "bytes" << "";
    // A key with nothing after its colon holds the empty text.
    for (const char* getter : {"uchar", "ushort", "uint", "int", "bool", "float", "string"})
        QTest::addRow("empty value %s", getter) << QByteArray() << getter << "unchanged";
    // The empty value likewise replaces the byte array with an empty one.
    QTest::newRow("empty value bytes") << QByteArray() << "bytes" << "";
}

void tst_ConfigWriter::getters()
{
    QFETCH(QByteArray, stored);
    QFETCH(QString, getter);
    QFETCH(QString, result);
    cConfigWriter writer(nullptr, scratchPath("getter.cfg"));
    cConfigSection* section = sectionHolding(writer, stored);
    QVERIFY(section);

    QString initial;
    QString read;
    if (getter == "uchar") {
        quint8 v = 99;
        initial = QString::number(v);
        section->getUChar("k", &v);
        read = QString::number(v);
    } else if (getter == "ushort") {
        quint16 v = 999;
        initial = QString::number(v);
        section->getUShort("k", &v);
        read = QString::number(v);
    } else if (getter == "uint") {
        quint32 v = 9999;
        initial = QString::number(v);
        section->getUInt("k", &v);
        read = QString::number(v);
    } else if (getter == "int") {
        qint32 v = -99;
        initial = QString::number(v);
        section->getInt("k", &v);
        read = QString::number(v);
    } else if (getter == "bool") {
        // Read into both values: the output is unchanged when they differ.
        bool fromTrue = true, fromFalse = false;
        section->getBool("k", &fromTrue);
        section->getBool("k", &fromFalse);
        initial = "unchanged";
        // For "!True" both outputs become false, so "false" is read. For "x01" they keep true and
        // false, differ, and count as "unchanged".
        read = fromTrue != fromFalse ? initial : (fromTrue ? "true" : "false");
    } else if (getter == "float") {
        float v = 7.75f;
        initial = QString::number(v);
        section->getFloat("k", &v);
        read = QString::number(v);
    } else if (getter == "string") {
        QString v = "initial";
        initial = v;
        section->getString("k", &v);
        read = v;
    } else {
        QByteArray v = "initial";
        initial = "not replaced";
        section->getByteArray("k", &v);
        // A byte array still equal to "initial" was not replaced; anything else is shown as hex so
        // that bytes like 00 compare as text.
        read = v == "initial" ? initial : QString::fromLatin1(v.toHex());
    }
    // "unchanged" stands for each branch's own starting value.
    QCOMPARE(read, result == "unchanged" ? initial : result);

    // An absent key leaves every output alone.
    QByteArray bytes = "kept";
    section->getByteArray("absent", &bytes);
    QCOMPARE(bytes, QByteArray("kept"));
}

void tst_ConfigWriter::typedValuesRoundTrip()
{
    cConfigWriter writer(nullptr, scratchPath("roundtrip.cfg"));
    cConfigSection* out = writer.addSection("values");
    out->setString("text", "  Station 7 ");
    out->setUChar("uchar", 255);
    out->setUShort("ushort", 65535);
    out->setUInt("uint", 4294967295u);
    out->setBool("yes", true);
    out->setBool("no", false);
    out->setFloat("float", -12.625f);
    out->setByteArray("bytes", QByteArray("\x00\xff\x10", 3));
    QVERIFY(writer.writeConfig());

    cConfigWriter reader(nullptr, writer.fileName());
    QVERIFY(reader.readConfig());
    cConfigSection* in = reader.getSections("values").value(0);
    QVERIFY(in);
    QString text;
    quint8 uchar = 0;
    quint16 ushort = 0;
    quint32 uint = 0;
    bool yes = false, no = true;
    float value = 0;
    QByteArray bytes;
    in->getString("text", &text);
    in->getUChar("uchar", &uchar);
    in->getUShort("ushort", &ushort);
    in->getUInt("uint", &uint);
    in->getBool("yes", &yes);
    in->getBool("no", &no);
    in->getFloat("float", &value);
    in->getByteArray("bytes", &bytes);
    // Trailing blanks of text are lost and leading ones kept. The read trims the whole value text,
    // but the leading blanks sit after the "!" prefix.
    QCOMPARE(text, QString("  Station 7"));
    // Each unsigned setter is tried at the largest value of its width.
    QCOMPARE(uchar, quint8(255));
    QCOMPARE(ushort, quint16(65535));
    QCOMPARE(uint, 4294967295u);
    QVERIFY(yes);
    QVERIFY(!no);
    QCOMPARE(value, -12.625f);
    // A zero byte and 0xff both come back, so binary data survives the file.
    QCOMPARE(bytes, QByteArray("\x00\xff\x10", 3));
}

void tst_ConfigWriter::floatsRoundTripBitForBit_data()
{
    QTest::addColumn<float>("value");
    QTest::newRow("one") << 1.0f;
    QTest::newRow("tenth") << 0.1f;
    // Negative zero, a denormal, the largest float and a NaN are values that a decimal text form
    // can lose or alter.
    QTest::newRow("negative zero") << -0.0f;
    QTest::newRow("denormal") << 1e-40f;
    QTest::newRow("largest") << std::numeric_limits<float>::max();
    QTest::newRow("quiet nan") << std::numeric_limits<float>::quiet_NaN();
}

void tst_ConfigWriter::floatsRoundTripBitForBit()
{
    QFETCH(float, value);
    cConfigWriter writer(nullptr, scratchPath("floats.cfg"));
    writer.addSection("f")->setFloat("v", value);
    QVERIFY(writer.writeConfig());
    cConfigWriter reader(nullptr, writer.fileName());
    QVERIFY(reader.readConfig());
    // 3.0 matches none of the rows, so a getter that left the output alone would fail the
    // comparison.
    float read = 3.0f;
    reader.getSections("f").value(0)->getFloat("v", &read);
    QCOMPARE(floatBits(read), floatBits(value));
}

void tst_ConfigWriter::textBlanksAndColons()
{
    cConfigWriter writer(nullptr, scratchPath("colons.cfg"));
    cConfigSection* section = writer.addSection("s");
    QVERIFY(section->setString("url", "https://example.invalid:9086/a"));
    QVERIFY(section->setString("trailing", "text   "));
    QVERIFY(writer.writeConfig());
    cConfigWriter reader(nullptr, writer.fileName());
    QVERIFY(reader.readConfig());
    QString url, trailing;
    reader.getSections("s").value(0)->getString("url", &url);
    reader.getSections("s").value(0)->getString("trailing", &trailing);
    // Only the first colon on a line ends the key, so colons inside the text come back whole.
    QCOMPARE(url, QString("https://example.invalid:9086/a"));
    // Trailing blanks are trimmed on read, so "text   " returns as "text".
    QCOMPARE(trailing, QString("text"));
}

void tst_ConfigWriter::textIsUtf8WhateverTheLocaleCodec()
{
    QTextCodec* saved = QTextCodec::codecForLocale();
    // Latin-1 cannot hold € or Ω, so text that went through the locale codec would be damaged.
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("ISO-8859-1"));
    const QString name = QString::fromUtf8("Grüße € Ω");
    cConfigWriter writer(nullptr, scratchPath("utf8.cfg"));
    writer.addSection(QString::fromUtf8("Büro"))->setString("name", name);
    const bool written = writer.writeConfig();
    cConfigWriter reader(nullptr, writer.fileName());
    const bool read = reader.readConfig();
    // Restored before the checks, as a failing check returns early.
    QTextCodec::setCodecForLocale(saved);

    QVERIFY(written);
    QVERIFY(read);
    // The name is stored after "!" as its UTF-8 bytes.
    QVERIFY(readFile(writer.fileName()).contains("\tname: !" + name.toUtf8() + "\r\n"));
    QString back;
    reader.getSections(QString::fromUtf8("Büro")).value(0)->getString("name", &back);
    QCOMPARE(back, name);
}

void tst_ConfigWriter::onlyABoundedRegularFileIsRead_data()
{
    using Status = cConfigWriter::ReadStatus;
    QTest::addColumn<QString>("kind");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<int>("status");
    QTest::newRow("at the limit") << "file" << CONFIG_FILE_SIZE_LIMIT << int(Status::Read);
    // CONFIG_FILE_SIZE_LIMIT bytes are read; one more byte gives TooLarge and no sections.
    QTest::newRow("a byte over the limit") << "file" << CONFIG_FILE_SIZE_LIMIT + 1 << int(Status::TooLarge);
    // Neither has an end to read to; the FIFO has no writer to wait for.
    QTest::newRow("a FIFO") << "fifo" << qint64(0) << int(Status::Unreadable);
    QTest::newRow("a device") << "device" << qint64(0) << int(Status::Unreadable);
    QTest::newRow("a folder") << "folder" << qint64(0) << int(Status::Unreadable);
}

// Whatever the path names, the read ends, and only a regular file within
// the limit adds sections.
void tst_ConfigWriter::onlyABoundedRegularFileIsRead()
{
    QFETCH(QString, kind);
    QFETCH(qint64, size);
    QFETCH(int, status);
    QString path = scratchPath("bounded-" + kind);
    // A file left by an earlier run is removed, since mkfifo fails when the path exists.
    QFile::remove(path);
    if (kind == "file") {
        QByteArray bytes = kExampleFile;
        // The padding forms one long line starting with "#" after the example, so a file of
        // exactly size bytes still holds the single "general" section.
        bytes += QByteArray(int(size - bytes.size()), '#');
        QVERIFY(writeFile(path, bytes));
    } else if (kind == "fifo") {
        QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (kind == "device") {
        path = "/dev/zero";
    } else {
        QVERIFY(QDir().mkpath(path));
    }
    cConfigWriter reader(nullptr, path);
    QSignalSpy finished(&reader, &cConfigWriter::finished);
    // readConfig is true only for Read, yet finished is emitted once for every outcome. A failed
    // write, by contrast, emits nothing.
    QCOMPARE(reader.readConfig(), status == int(cConfigWriter::ReadStatus::Read));
    QCOMPARE(int(reader.lastReadStatus()), status);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(reader.getSections("general").size(), status == int(cConfigWriter::ReadStatus::Read) ? 1 : 0);
}

void tst_ConfigWriter::lineBreaksCannotInjectEntries()
{
    // The name holds the CRLF, bare LF and bare CR line ends, together with text shaped like a
    // section line and an entry.
    const QString hostile = "Tree 4\r\n-section:injected\r\n\tcount: !99\nend\r";
    cConfigWriter writer(nullptr, scratchPath("inject.cfg"));
    cConfigSection* section = writer.addSection("general");
    QVERIFY(section->setString("name", hostile));
    section->setUInt("count", 1);
    QVERIFY(writer.writeConfig());
    // 7 line ends: 2 from the header, 1 each from the comment line, the section line, the count
    // entry and the name entry, and 1 closing the section. The name adds none, so its breaks are
    // not written raw.
    QCOMPARE(readFile(writer.fileName()).count("\r\n"), 7);

    cConfigWriter reader(nullptr, writer.fileName());
    QVERIFY(reader.readConfig());
    QCOMPARE(reader.getSections("injected").size(), 0);
    cConfigSection* general = reader.getSections("general").value(0);
    QVERIFY(general);
    QString name;
    quint32 count = 0;
    general->getString("name", &name);
    general->getUInt("count", &count);
    // The name comes back with every line break as it was given.
    QCOMPARE(name, hostile);
    QCOMPARE(count, 1u);
}

void tst_ConfigWriter::keysAndNamesThatBreakTheFormatAreRefused_data()
{
    QTest::addColumn<QString>("key");
    QTest::newRow("colon") << "a:b";
    QTest::newRow("line feed") << "a\nb";
    QTest::newRow("carriage return") << "a\rb";
    // With its leading blank trimmed on read, this key would begin a section line.
    QTest::newRow("section key") << " -section";
    QTest::newRow("comment") << "#note";
}

void tst_ConfigWriter::keysAndNamesThatBreakTheFormatAreRefused()
{
    QFETCH(QString, key);
    cConfigWriter writer(nullptr, scratchPath("keys.cfg"));
    cConfigSection* section = writer.addSection("s");
    // Each setter refuses such a key, returns false and stores nothing.
    QVERIFY(!section->setString(key, "v"));
    QVERIFY(!section->setUInt(key, 1));
    QVERIFY(!section->setFloat(key, 1.0f));
    QVERIFY(section->entries().isEmpty());
    QVERIFY(section->setString("fine key", "v"));

    // A section name with a line break is refused with null, and no section is added; a colon
    // inside the name is allowed.
    QCOMPARE(writer.addSection("name\r\n-section:other"), nullptr);
    QCOMPARE(writer.getSections("s").size(), 1);
    QVERIFY(writer.addSection("with: colon"));
}

void tst_ConfigWriter::negativeIntegersReadBack()
{
    cConfigWriter writer(nullptr, scratchPath("negative.cfg"));
    writer.addSection("s")->setInt("numFactors", -5);
    QVERIFY(writer.writeConfig());
    // A negative int is written as decimal text after "!".
    QVERIFY(readFile(writer.fileName()).contains("\tnumFactors: !-5\r\n"));
    cConfigWriter reader(nullptr, writer.fileName());
    QVERIFY(reader.readConfig());
    cConfigSection* section = reader.getSections("s").value(0);
    qint32 value = 0;
    quint32 unsignedValue = 7;
    section->getInt("numFactors", &value);
    // The unsigned getter refuses "-5" and keeps 7.
    section->getUInt("numFactors", &unsignedValue);
    QCOMPARE(value, -5);
    QCOMPARE(unsignedValue, 7u);
}

void tst_ConfigWriter::asyncReadCompletesLater()
{
    const QString path = scratchPath("async.cfg");
    QVERIFY(writeFile(path, kExampleFile));
    cConfigWriterAsync runner(nullptr, path);
    QSignalSpy complete(&runner, &cConfigWriterAsync::complete);
    // startRead returns before the read is done: no sections are there yet, and a worker thread is
    // set while the read runs.
    runner.startRead();
    QVERIFY(!runner.getConfigWriter()->hasSections());
    QVERIFY(runner.getConfigWriter()->workerThread());

    QVERIFY(complete.wait(5000));
    QCOMPARE(complete.count(), 1);
    QCOMPARE(complete.at(0).at(0).value<cConfigWriterAsync*>(), &runner);
    QVERIFY(runner.getConfigWriter()->lastReadSucceeded());
    QCOMPARE(runner.getConfigWriter()->getSections("general").size(), 1);
    // The worker thread is cleared once the read completes.
    QCOMPARE(runner.getConfigWriter()->workerThread(), nullptr);
}

void tst_ConfigWriter::asyncReadOfMissingFileStillCompletes()
{
    cConfigWriterAsync runner(nullptr, scratchPath("missing.cfg"));
    QSignalSpy complete(&runner, &cConfigWriterAsync::complete);
    runner.startRead();
    // complete is emitted even when the file is missing, with the failure shown by
    // lastReadSucceeded.
    QVERIFY(complete.wait(5000));
    QVERIFY(!runner.getConfigWriter()->lastReadSucceeded());
    QVERIFY(!runner.getConfigWriter()->hasSections());
    QCOMPARE(runner.getConfigWriter()->workerThread(), nullptr);
}

void tst_ConfigWriter::asyncRunnerIgnoresLaterWrites()
{
    const QString path = scratchPath("async-write.cfg");
    QVERIFY(writeFile(path, kExampleFile));
    cConfigWriterAsync runner(nullptr, path);
    QSignalSpy complete(&runner, &cConfigWriterAsync::complete);
    runner.startRead();
    runner.startRead();
    QVERIFY(complete.wait(5000));
    // The wait gives a second completion from the repeated startRead time to arrive before
    // counting; only one is expected.
    QTest::qWait(50);
    QCOMPARE(complete.count(), 1);
    // The writer's write emits finished, but that does not bring another complete from the runner.
    QVERIFY(runner.getConfigWriter()->writeConfig());
    QTest::qWait(20);
    QCOMPARE(complete.count(), 1);
}

void tst_ConfigWriter::asyncRunnerDestroyedMidRead()
{
    const QString path = scratchPath("async-gone.cfg");
    QVERIFY(writeFile(path, kExampleFile));
    auto* runner = new cConfigWriterAsync(nullptr, path);
    runner->startRead();
    const QPointer<QThread> worker = runner->getConfigWriter()->workerThread();
    // The thread must exist before the runner is deleted, or the null check afterwards would prove
    // nothing.
    QVERIFY(worker);
    delete runner;
    // The worker thread goes with the runner; the wait gives a read still
    // queued for the writer that is gone the chance to run, which it must not.
    QVERIFY(worker.isNull());
    QTest::qWait(20);
}

QTEST_GUILESS_MAIN(tst_ConfigWriter)
#include "tst_configwriter.moc"
