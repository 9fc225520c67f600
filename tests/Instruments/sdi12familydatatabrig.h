#ifndef TEV_TESTS_INSTRUMENTS_SDI12FAMILYDATATABRIG_H
#define TEV_TESTS_INSTRUMENTS_SDI12FAMILYDATATABRIG_H

// The data tab tests of the SDI-12 module's two families: a tab on a record
// without a line, with a status bar and a page for the interval texts,
// keeping every status text and action button it sends; and the checks the
// two families' tabs pass alike.

#include "familytestsupport.h"

#include "Instruments/SDI12Logger/Widgets/w_datatabui_sdi12logger.h"
#include "testsupport.h"
#include "Widgets/customstatusbarcontrol.h"
#include "Widgets/wchannel.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>
#include <utility>

namespace sdi12family {

// The page's interval texts: channels named "off..." are not measured.
class FakeIntervalPage : public Sdi12ChannelIntervalTexts
{
public:
    QString channelIntervalText(const InstrumentChannel& channel) const override
    {
        return channel.name.startsWith("off") ? QStringLiteral("Disabled") : QStringLiteral("15 Minutes");
    }
};

// Configure(record, count, prefix) configures the first channels of the
// family's record as live ones.
template <typename Widget, typename Record, void (*Configure)(Record&, int, const QString&)>
struct DataTabRig
{
    using Flags = decltype(std::declval<Record&>().readBack().statusFlags);
    static constexpr auto configure = Configure;

    Record r;
    CustomStatusBarControl statusBar{nullptr};
    FakeIntervalPage page;
    std::unique_ptr<Widget> tab;
    QList<QStringList> statuses;
    QList<QPair<QString, bool>> buttons;

    // Holds the family's tab and keeps what it sends.
    void watch(std::unique_ptr<Widget> made)
    {
        tab = std::move(made);
        QObject::connect(tab.get(), &Widget::sig_updateMeasurementStatus,
                         [this](QString a, QString b, QString c, QString d) { statuses << QStringList{a, b, c, d}; });
        QObject::connect(tab.get(), &Widget::sig_UpdateInstrumentActionButton,
                         [this](QString text, bool enabled) { buttons << qMakePair(text, enabled); });
    }

    void connect(int channels)
    {
        Configure(r, channels, QStringLiteral("Channel"));
        tab->sl_InstrumentConnectionStatusChanged(true);
    }

    void refresh(qint32 nextWord, Flags flags = 0)
    {
        {
            QMutexLocker locker(r.instrument.dataMutex());
            r.readBack().nextMeasurementWord = nextWord;
            r.readBack().statusFlags = flags;
        }
        tab->sl_InstrumentChannelDataUpdated();
    }

    wChannel* tile(int i) const { return tab->tiles().at(i).second; }

    // Changes the read-back record under its lock.
    template <typename Change>
    void changeReadBack(Change change)
    {
        QMutexLocker locker(r.instrument.dataMutex());
        change(r.readBack());
    }
};

// The rows of a live blocks test: how many channels are configured, and the
// live blocks that their tiles need.
struct LiveBlocksRow
{
    const char* name;
    int channels;
    int blocks;
};

inline void addLiveBlocksRows(std::initializer_list<LiveBlocksRow> rows)
{
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("blocks");
    for (const LiveBlocksRow& row : rows)
        QTest::newRow(row.name) << row.channels << row.blocks;
}

// Connected with the row's channels configured, the tab asks for their live
// values in the row's blocks.
template <typename Rig>
void checkTilesDecideTheLiveBlocks(Rig& t)
{
    QFETCH(int, channels);
    t.connect(channels);
    QCOMPARE(t.r.readBack().liveChannelCount, channels);
    QTEST(t.r.readBack().liveBlockCount, "blocks");
}

// The one configured channel, set up by configure(channel 3), gets the one
// tile, which shows its name and units, holds its last value and is neither
// dual nor valid yet.
template <typename Rig, typename Configure>
void checkTheTileTakesTheChannelsLooks(Rig& t, Configure configure, const QString& name, const QString& unit,
                                       const QString& secondUnit)
{
    {
        QMutexLocker locker(t.r.instrument.dataMutex());
        configure(t.r.channel(3));
    }
    t.tab->sl_InstrumentConnectionStatusChanged(true);
    QCOMPARE(t.tab->tiles().size(), 1);
    QCOMPARE(t.tab->tiles().first().first, 3);
    wChannel* tile = t.tile(0);
    QCOMPARE(tile->channelName, name);
    QCOMPARE(tile->unit, unit);
    QCOMPARE(tile->secondUnit, secondUnit);
    QVERIFY(tile->holdLastValue);
    QVERIFY(!tile->isDual);
    QVERIFY(!tile->isValid);
}

// The columns of a status test: the word or flags a refresh reads, then the
// status text and colour it should send.
template <typename Word>
void addStatusColumns(const char* word)
{
    QTest::addColumn<Word>(word);
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("colour");
}

// The last status sent holds the row's text at `at`, its colour after it.
template <typename Rig>
void checkLastStatus(const Rig& t, int at)
{
    QTEST(t.statuses.last().at(at), "text");
    QTEST(t.statuses.last().at(at + 1), "colour");
}

// Channels 0 and 1 are named as not measured, channel 2, set up by
// configureMeasured(channel), is measured next tomorrow; then the tab connects.
template <typename Rig, typename Configure>
void connectTwoChannelsOffAndOneMeasured(Rig& t, Configure configureMeasured)
{
    Rig::configure(t.r, 2, QStringLiteral("off"));
    {
        QMutexLocker locker(t.r.instrument.dataMutex());
        configureMeasured(t.r.channel(2));
        t.r.channel(2).auxValue1 = quint32((1 << 30) | 7200);
    }
    t.tab->sl_InstrumentConnectionStatusChanged(true);
}

// The action button queues one plain family request to start a measurement.
template <typename Rig>
void checkActionButtonStartsAMeasurement(Rig& t, int startRequest)
{
    t.tab->sl_InstrumentActionButtonPressed();
    const QList<familytest::Queued> queued = familytest::takeRequests(t.r.instrument);
    QCOMPARE(queued.size(), 1);
    QCOMPARE(queued.first().type, int(REQUEST_TYPE_FAMILY));
    QCOMPARE(queued.first().request, startRequest);
    QCOMPARE(queued.first().signal, 0);
    QVERIFY(!queued.first().continuous);
}

// Closing the connection asks the user nothing: the tab agrees at once.
template <typename Rig>
void checkClosingAsksNothing(Rig& t)
{
    using Widget = typename std::decay_t<decltype(*t.tab)>;
    QSignalSpy close(t.tab.get(), &Widget::sig_connectionClose);
    t.tab->sl_connectionClosing();
    QCOMPARE(close.count(), 1);
    QCOMPARE(close.first().at(0).toBool(), true);
    QCOMPARE(close.first().at(1).toString(), QString());
}

// With two tiles shown and five channels configured, a write of something
// else keeps the tiles; a channel write rebuilds them, failed or not, and
// decides the live blocks again.
template <typename Rig>
void checkAChannelWriteRebuildsTheTiles(Rig& t, int otherWrite, int channelWrite, int blocksOfFive)
{
    t.connect(2);
    Rig::configure(t.r, 5, QStringLiteral("Channel"));
    t.tab->sl_configurationUpdated(true, otherWrite);
    QCOMPARE(t.tab->tiles().size(), 2);
    t.tab->sl_configurationUpdated(false, channelWrite);
    QCOMPARE(t.tab->tiles().size(), 5);
    QCOMPARE(t.r.readBack().liveBlockCount, blocksOfFive);
}

// With two channels connected and configuration mode on, by turnOn(read-back
// record), while a measurement runs, the action button is off and says why,
// and the status shows the measurement paused.
template <typename Rig, typename TurnOn>
void checkConfigurationModeRunning(Rig& t, typename Rig::Flags startedAndRunning, TurnOn turnOn)
{
    t.connect(2);
    t.changeReadBack(turnOn);
    t.refresh(3600, startedAndRunning);
    QCOMPARE(t.buttons.last(),
             qMakePair(QString("Start:::Manual measurements cannot be run while configuration mode is enabled"),
                       false));
    QCOMPARE(t.statuses.last(), (QStringList{"Config Mode Running", "#edc38b", "Paused", "#edc38b"}));
}

// In low power every tile's interval and next measurement are blanked.
template <typename Rig>
void checkLowPowerBlanksTheTiles(Rig& t, int tiles)
{
    t.refresh(1 << 27);
    for (int i = 0; i < tiles; ++i) {
        QCOMPARE(t.tile(i)->intervalText, QString("--"));
        QCOMPARE(t.tile(i)->nextMeasurementText, QString("--"));
    }
}

// After a refresh of the tiles that connectTwoChannelsOffAndOneMeasured
// made, the first is disabled and the measured one is not, next measuring
// tomorrow; in low power all three are blanked.
template <typename Rig>
void checkTheMeasuredTileThenLowPower(Rig& t)
{
    QVERIFY(t.tile(0)->isDisabled);
    QVERIFY(!t.tile(2)->isDisabled);
    QCOMPARE(t.tile(2)->nextMeasurementText, QString("Tomorrow"));
    checkLowPowerBlanksTheTiles(t, 3);
}

// Four tiles whose value fonts follow the tab's size.
template <typename Rig>
void checkFontsAreFittedAfterResizing(Rig& t)
{
    t.connect(4);
    const QString failure = familytest::valueFontsFollowTheSize(*t.tab, 5000 * testsupport::timeScale());
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

} // namespace sdi12family

#endif
