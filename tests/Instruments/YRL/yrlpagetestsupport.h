/*
 * Builds an offscreen weather-station configuration page over a YrlRecord through the shared page
 * rig, with a two-id device whitelist in the read-back record. open() builds the page and delivers
 * the loaded configuration. The helpers read the page's two channel tables, drain the prompt's
 * boxes and list the working channels. configureBoth fills the same indexes in both channel lists.
 * The destructor drops the page before deleting the read-back cache file.
 */
#ifndef TEV_TESTS_INSTRUMENTS_YRL_YRLPAGETESTSUPPORT_H
#define TEV_TESTS_INSTRUMENTS_YRL_YRLPAGETESTSUPPORT_H

// The weather station's configuration page offscreen on a station without a
// line, answered through the prompt interface, with the requests it queued.

#include "yrltestsupport.h"

#include "../sdi12familypagerig.h"

#include "Instruments/YRL/Widgets/w_yrlconfigurationui.h"

#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QTableWidget>

#include <memory>

namespace yrlpagetest {

using testsupport::child;
using yrltest::YrlRecord;

// The constructor whitelists this id and OTHER_ID; UNLISTED_ID is left off the whitelist.
constexpr quint16 WHITELISTED_ID = 2;
constexpr quint16 OTHER_ID = 3;
constexpr quint16 UNLISTED_ID = 10;

struct Page : sdi12family::ConfigurationPageRig<w_YRLConfigurationUi, YrlRecord>
{
    explicit Page(int connectionKind = CONNECTION_DIRECT_USB, bool administrator = true, int firmware = 241)
        : ConfigurationPageRig(connectionKind, administrator, firmware)
    {
        // The read-back record is shared through the instrument, so the whitelist is written under
        // its data mutex.
        QMutexLocker locker(r.instrument.dataMutex());
        r.readBack().whitelist = {WHITELISTED_ID, OTHER_ID};
    }

    ~Page()
    {
        // The page goes before the cache file is removed, so the removal comes after anything the
        // page does while being destroyed.
        page.reset();
        QFile::remove(r.readBack().defaultCachePath());
    }

    void open()
    {
        // Without this call there is no page; the page has no parent and works on the rig's
        // instrument.
        page = std::make_unique<w_YRLConfigurationUi>(nullptr, &r.instrument);
        page->sl_configurationLoaded();
        // Lets queued work from the load run before the test looks at the tables.
        QCoreApplication::processEvents();
    }

    QTableWidget* configured() const { return get<QTableWidget>("tbl_ConfiguredChannels"); }
    QTableWidget* available() const { return get<QTableWidget>("tbl_AvailableChannels"); }

    QStringList rowTexts(const QTableWidget* table) const
    {
        QStringList texts;
        // Reads only column 0 and expects an item in each row.
        for (int row = 0; row < table->rowCount(); ++row)
            texts << table->item(row, 0)->text();
        return texts;
    }

    QStringList boxTexts()
    {
        QCoreApplication::processEvents(); // the queued boxes
        QStringList texts;
        for (const ScriptedPrompt::Message& m : prompt.messages)
            texts << m.title + ": " + m.text;
        // Clearing makes each call return only the boxes raised since the previous call.
        prompt.messages.clear();
        return texts;
    }

    QStringList workingNames()
    {
        QStringList names;
        QMutexLocker locker(r.instrument.dataMutex());
        for (const InstrumentChannel* c : qAsConst(r.instrument.deviceChannels))
            names << (c->type == CHANNEL_TYPE_NONE ? QString("-") : c->name);
        return names;
    }
};

// Configured channels of both lists at these indexes, named "Channel <index>",
// model "M<index>".
inline void configureBoth(YrlRecord& r, const QList<int>& indexes, quint16 deviceId = WHITELISTED_ID)
{
    QMutexLocker locker(r.instrument.dataMutex());
    for (int i : indexes) {
        for (InstrumentChannel* c : {&r.channel(i), &r.working(i)}) {
            // The device channel is the index cast to quint8, so index 3 gives device channel 3,
            // but index 300 would wrap to 44.
            yrltest::configureChannel(*c, QString("Channel %1").arg(i), "u", deviceId, CHANNEL_TYPE_ANALOG,
                                      quint8(i));
            c->model = QString("M%1").arg(i);
        }
    }
}

} // namespace yrlpagetest

#endif
