#ifndef TEV_TESTS_INSTRUMENTS_CONFIGURATIONFILELOADS_H
#define TEV_TESTS_INSTRUMENTS_CONFIGURATIONFILELOADS_H

// A configuration file the page saved, cut short and loaded through the
// page's administrator tab into a simulated SDI-12 logger or weather
// station: the rows of the cut points and what each must come to.

#include "../InstrumentWindow/windowrig.h"
#include "configurationfilecuts.h"
#include "simsdi12logger.h"

#include <QTextBrowser>

namespace cuttest {

enum LoadOutcome {
    Refused,       // with what the file lacks; nothing sent
    Declined,      // asked about, and the user said No; nothing sent
    SentWhenAsked, // asked about, and the user said Yes
    Sent           // sent without a question
};

struct CutRow
{
    bool earlier;       // the file as an earlier version saved it
    QByteArray at;      // the cut: after this text's occurrence, plus offset;
    int occurrence;     // no text: offset from the start; "END": from the end
    int offset;
    int outcome;        // a LoadOutcome
    QString said;       // part of the refusal or of the question
};

inline void addCutColumns()
{
    QTest::addColumn<bool>("earlier");
    QTest::addColumn<QByteArray>("at");
    QTest::addColumn<int>("occurrence");
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("said");
}

inline CutRow fetchCutRow()
{
    QFETCH(bool, earlier);
    QFETCH(QByteArray, at);
    QFETCH(int, occurrence);
    QFETCH(int, offset);
    QFETCH(int, outcome);
    QFETCH(QString, said);
    return CutRow{earlier, at, occurrence, offset, outcome, said};
}

// A simulated device's conversion objects as text, to compare.
inline QByteArray conversionsText(const QMap<quint16, tevsim::SimSdi12Conversion>& conversions)
{
    QByteArray text;
    for (auto it = conversions.cbegin(); it != conversions.cend(); ++it) {
        text += QByteArray::number(it.key()) + ':' + QByteArray::number(it->kind);
        for (const auto& point : it->points)
            text += ' ' + QByteArray::number(point.first) + '/' + QByteArray::number(point.second);
        for (const QByteArray& instruction : it->instructions)
            text += ' ' + instruction.toHex();
        text += '\n';
    }
    return text;
}

inline int cutPoint(const QByteArray& file, const CutRow& row)
{
    if (row.at == "END")
        return file.size() + row.offset;
    if (row.at.isEmpty())
        return row.offset;
    return positionOf(file, row.at, row.occurrence) + row.offset;
}

// Loads the row's cut of the saved file with the page's load button in a
// window (a family's test window with the rig, the output window's text,
// live passes to wait for and the device's writes) that has loaded the
// device with channelsBefore channels; checks that the cut was refused,
// asked about or sent as the row says. The caller then compares what a
// file sent left in the device with what the whole file sends.
template <class Window>
void loadCutFile(Window& t, const QByteArray& saved, const CutRow& row, const char* button,
                 const QString& deviceName, int channelsBefore)
{
    const QByteArray file = row.earlier ? earlierForm(saved) : saved;
    const int cut = cutPoint(file, row);
    QVERIFY(cut > 0 && cut <= file.size());
    const QString path = testsupport::testHome() + "/cut configuration.cfg";
    QVERIFY(writeBytes(path, file.left(cut)));
    const bool asks = row.outcome == Declined || row.outcome == SentWhenAsked;
    if (asks)
        t.rig.prompt.buttons.enqueue(row.outcome == Declined ? QMessageBox::No : QMessageBox::Yes);
    t.rig.prompt.fileNames.enqueue(path);
    t.rig.template child<QPushButton>(button)->click();
    QCOMPARE(t.rig.messagesTitled("Configuration File"), asks ? 1 : 0);
    const QString output = t.rig.template child<QTextBrowser>("txt_admin_OutputWindow")->toPlainText();
    QVERIFY2((asks ? t.rig.prompt.lastMessageText() : output).contains(row.said), qPrintable(output));
    if (row.outcome == Refused || row.outcome == Declined) {
        const QString nothingSent = row.outcome == Refused ? "is not whole, so nothing was sent to the " + deviceName
                                                           : "The file was not sent to the " + deviceName;
        QVERIFY2(output.contains(nothingSent), qPrintable(output));
        QVERIFY(t.waitLivePasses());
        QVERIFY(t.nothingWritten());
        QCOMPARE(t.rig.template child<QTableWidget>("tbl_ConfiguredChannels")->rowCount(), channelsBefore);
        return;
    }
    QTRY_VERIFY2_WITH_TIMEOUT(
        t.rig.template child<QTextBrowser>("txt_admin_OutputWindow")->toPlainText().contains("Operation COMPLETED"),
        "the load did not complete", windowtest::scaled(60000));
    QCOMPARE(t.rig.messagesTitled("Error"), 0);
}

} // namespace cuttest

#endif
