// Reading the channel search text and channel templates.
#include "DataView/channelsearch.h"
#include "testsupport.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace testsupport;

class tst_ChannelSearch : public QObject
{
    Q_OBJECT
private slots:
    void commands_data();
    void commands();
    void matching_data();
    void matching();
    void templateNamesStayInTheirFolder();
    void templatesKeepNonAsciiNames();
};

// Each row gives the typed text and what parse must report: the command mode, the plot number,
// whether the text opens with a command, and the terms it keeps. "\r" at the end stands for
// Return.
void tst_ChannelSearch::commands_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("plotNumber");
    QTest::addColumn<bool>("startsWithCommand");
    QTest::addColumn<QStringList>("terms");
    QTest::newRow("plain terms") << "vek  temp" << int(ChannelSearch::NoCommand) << 0 << false
                                 << QStringList{"vek", "temp"};
    QTest::newRow("plot term last") << "vek temp :1\r" << int(ChannelSearch::PlotCommand) << 1 << false
                                    << QStringList{"vek", "temp"};
    QTest::newRow("plot term first") << ":1 vek\r" << int(ChannelSearch::PlotCommand) << 1 << true
                                     << QStringList{":1"};
    // The term after the plot term is not kept: "vek :2 temp" keeps "vek" and ":2", and still
    // gives plot 2 with no Return.
    QTest::newRow("plot term then another term drops the last")
        << "vek :2 temp" << int(ChannelSearch::PlotCommand) << 2 << false << QStringList{"vek", ":2"};
    // With Return, ":0" still counts as a plot command with number 0, and the plot term is left
    // out of the terms.
    QTest::newRow("plot 0") << "vek :0\r" << int(ChannelSearch::PlotCommand) << 0 << false << QStringList{"vek"};
    // Plot numbers run up to 99. ":100" leaves the mode as NoCommand and stays an ordinary term.
    QTest::newRow("plot above 99 sets nothing") << "vek :100\r" << int(ChannelSearch::NoCommand) << 0 << false
                                                << QStringList{"vek", ":100"};
    QTest::newRow("only the first plot term counts") << "vek :3 :4" << int(ChannelSearch::PlotCommand) << 3
                                                     << false << QStringList{"vek", ":3"};
    // Save needs a name and Return. The name becomes the template path checked in commands().
    QTest::newRow("save") << ":save mine\r" << int(ChannelSearch::SaveCommand) << 0 << true
                          << QStringList{":save", "mine"};
    // A load typed without Return, or without a name, gives no command, though the text still
    // counts as starting with one.
    QTest::newRow("load without Return") << ":load mine" << int(ChannelSearch::NoCommand) << 0 << true
                                         << QStringList{":load", "mine"};
    QTest::newRow("load without a name") << ":load\r" << int(ChannelSearch::NoCommand) << 0 << true
                                         << QStringList{":load"};
}

// Every row parses against the folder "/templates/". The template path is checked only for save
// rows, where it must be the folder, the name and ".tplt".
void tst_ChannelSearch::commands()
{
    QFETCH(QString, text);
    const ChannelSearch search = ChannelSearch::parse(text, "/templates/");
    QTEST(int(search.mode), "mode");
    QTEST(search.plotNumber, "plotNumber");
    QTEST(search.startsWithCommand, "startsWithCommand");
    QTEST(search.terms, "terms");
    if (search.mode == ChannelSearch::SaveCommand)
        QCOMPARE(search.templatePath, QString("/templates/mine.tplt"));
}

// Terms match as case-blind substrings, and every term must be found. A leading "!" asks for a
// whole word. Dots, brackets and "+" count as plain text, so "!t+" does not match "ttt".
void tst_ChannelSearch::matching_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("matches");
    QTest::newRow("substring in any case") << "TEMP" << "Vek Temperature" << true;
    QTest::newRow("every term") << "vek temp" << "Vek Temperature" << true;
    QTest::newRow("a term missing") << "vek flow" << "Vek Temperature" << false;
    QTest::newRow("whole word") << "!temp" << "Temp Inner" << true;
    QTest::newRow("whole word, only a word start") << "!temp" << "Temperature" << false;
    QTest::newRow("pattern characters are text") << "a.c" << "abc" << false;
    QTest::newRow("pattern characters match as text") << "(mV)" << "Heater (mV)" << true;
    QTest::newRow("whole word with pattern characters") << "!t+" << "ttt" << false;
}

void tst_ChannelSearch::matching()
{
    QFETCH(QString, text);
    QFETCH(QString, name);
    // The template folder plays no part in matching, so an empty one is passed.
    QTEST(ChannelSearch::parse(text, QString()).matches(name), "matches");
}

// A save name that climbs out with "../" must still give a path inside the templates folder, with
// no "/../" left in it.
void tst_ChannelSearch::templateNamesStayInTheirFolder()
{
    QTemporaryDir folder;
    const QString templates = folder.path() + "/DataView/";
    const ChannelSearch search = ChannelSearch::parse(":save ../../etc/evil\r", templates);
    QCOMPARE(search.mode, ChannelSearch::SaveCommand);
    QVERIFY(search.templatePath.startsWith(templates));
    QVERIFY(!search.templatePath.contains("/../"));
}

void tst_ChannelSearch::templatesKeepNonAsciiNames()
{
    QTemporaryDir folder;
    const QString path = folder.path() + "/DataView/mine.tplt";
    // A template is written as UTF-8 lines of "name:@plot" ending in CRLF, so the degree sign in
    // the name takes two bytes in the file.
    QVERIFY(writeChannelTemplate(path, {{"Temp \u00b0C", 2}, {"Vek", 1}}));
    QCOMPARE(readFile(path), QByteArray("Temp \xc2\xb0" "C:@2\r\nVek:@1\r\n"));
    const QList<ChannelPlacement> read = readChannelTemplate(path);
    QCOMPARE(read.size(), 2);
    QCOMPARE(read[0].first, QString("Temp \u00b0C"));
    QCOMPARE(read[0].second, 2);
    // Reading skips a line without the ":@" separator, so three lines give two placements. The
    // second of them keeps plot 0.
    QVERIFY(writeFile(path, "Vek:@3\r\nno separator\r\nVek:@0\r\n"));
    const QList<ChannelPlacement> later = readChannelTemplate(path);
    QCOMPARE(later.size(), 2);
    QCOMPARE(later[1].second, 0);
}

QTEST_GUILESS_MAIN(tst_ChannelSearch)
#include "tst_channelsearch.moc"
