#ifndef TEV_TESTS_INSTRUMENTS_FAMILYTESTSUPPORT_H
#define TEV_TESTS_INSTRUMENTS_FAMILYTESTSUPPORT_H

// What the instrument families' tests share: an instrument record as the
// instrument window sets it up (its live channels and the family's two
// configuration records) on a line that is never opened, the requests a page
// or tab queued, command lists written as text, and the fitting of a data
// tab's value fonts.

#include "Communications/deviceconnection.h"
#include "Communications/instrument.h"
#include "Communications/instrumentchannel.h"
#include "Communications/requestobject.h"
#include "Widgets/wchannel.h"

#include <QAbstractButton>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLocale>
#include <QMutexLocker>
#include <QStringList>
#include <QTest>

#include <algorithm>
#include <functional>

namespace familytest {

// The channels and both records of a family; prepareReadBack, when given,
// finishes the read-back record before the instrument holds it.
template <typename Record>
void addRecords(c_Instrument& instrument, int deviceType, int channelCount,
                const std::function<void(Record&)>& prepareReadBack = nullptr)
{
    QMutexLocker locker(instrument.dataMutex());
    instrument.deviceType = deviceType;
    for (int i = 0; i < channelCount; ++i)
        instrument.channels.append(new InstrumentChannel(nullptr));
    auto* readBack = new Record(&instrument);
    if (prepareReadBack)
        prepareReadBack(*readBack);
    instrument.configuration = readBack;
    instrument.editedConfiguration = new Record(&instrument);
}

// An instrument without a line, for builders, parsers, handler steps and
// pages: the connection's radio address A1A2A3A4, the application
// processor's 50607080.
template <typename Record>
struct FamilyRecord
{
    DeviceConnection connection;
    c_Instrument instrument;

    explicit FamilyRecord(int connectionKind)
    {
        connection.connectionKind = connectionKind;
        connection.address = QByteArray::fromHex("A1A2A3A4");
        instrument.connection = &connection;
        instrument.information.appAddress = QByteArray::fromHex("50607080");
    }

    Record& readBack() { return *instrument.configurationAs<Record>(); }
    Record& edited() { return *instrument.editedConfigurationAs<Record>(); }
    InstrumentChannel& channel(int index) { return *instrument.channels.at(index); }
};

// A request a page or tab queued.
struct Queued
{
    int type;
    int request;
    int signal;
    bool continuous; // served again on every live pass
};

inline QList<Queued> takeRequests(c_Instrument& instrument)
{
    QList<Queued> list;
    for (const auto& r : instrument.takeAllRequests())
        list << Queued{r->requestType, r->request, r->signalNumber, r->continuousWhileServed};
    return list;
}

// A command builder's output: the code, the payload and the code of the
// reply it expects. The fields start out as garbage, so a builder that
// leaves one alone is seen.
using Builder = std::function<void(QByteArray*, QByteArray*, QByteArray*)>;

struct Built
{
    QByteArray code;
    QByteArray payload;
    QByteArray expected;
};

inline Built build(const Builder& builder)
{
    Built b{"zz", "garbage", "zz"};
    builder(&b.code, &b.payload, &b.expected);
    return b;
}

} // namespace familytest

Q_DECLARE_METATYPE(familytest::Builder)

namespace familytest {

// A builder test's row: its builder builds the row's code, payload and
// expected reply.
inline void checkBuilderRow()
{
    QFETCH(Builder, builder);
    const Built b = build(builder);
    QTEST(b.code, "code");
    QTEST(b.payload, "payload");
    QTEST(b.expected, "expected");
}

// "CB CA AX" as a list, to compare with the codes sent.
inline QStringList split(const char* text)
{
    return QString(text).split(' ', Qt::SkipEmptyParts);
}

// The default locale for the life of a test: a German one writes 1,5.
class DefaultLocale
{
public:
    explicit DefaultLocale(const QLocale& locale) : m_previous(QLocale()) { QLocale::setDefault(locale); }
    ~DefaultLocale() { QLocale::setDefault(m_previous); }

private:
    QLocale m_previous;
};

// Whether a configuration page's "Undo" button shows the undo icon of the
// program's resources.
inline bool showsUndoIcon(const QWidget* page)
{
    const auto* button = page->findChild<QAbstractButton*>("btnUndoChanges");
    const QImage undo = QIcon(":/new/buttonIcons/Resources/icon_Undo.png").pixmap(16, 16).toImage();
    return button && !undo.isNull() && button->icon().pixmap(16, 16).toImage() == undo;
}

// The point size of a live tile's value.
inline double valueFontSize(const QWidget* tile)
{
    return tile->findChild<QLabel*>(QStringLiteral("labelChannelDisplay"))->font().pointSizeF();
}

// Whether the data tab's tiles show their values in the font fitted to the
// present size: all alike, the larger of 10 points and what fits the first
// tile as it stands, to within a point (the label of a tile grows or shrinks
// by a pixel or so with its font, so a fitted size fits again only nearly).
template <typename Tab>
bool valueFontsFit(const Tab& tab)
{
    const auto& tiles = tab.tiles();
    if (tiles.isEmpty())
        return false;
    const double first = valueFontSize(tiles.first().second);
    const double fitted = qMax(10.0, double(tiles.first().second->GetFontSize()));
    return qAbs(first - fitted) < 1.0 && std::all_of(tiles.cbegin(), tiles.cend(), [first](const auto& tile) {
               return valueFontSize(tile.second) == first;
           });
}

// Shows the data tab small, large and small again, waiting each time for
// the fit itself (every value font alike and fitted to the new size): the
// fonts follow the size, larger on the larger tab and smaller again after.
// Empty when they do, otherwise what went wrong.
template <typename Tab>
QString valueFontsFollowTheSize(Tab& tab, int waitMs)
{
    const auto firstSize = [&tab] { return valueFontSize(tab.tiles().first().second); };
    const auto fitAt = [&](const QSize& size, const std::function<bool(double)>& follows) {
        tab.resize(size);
        tab.show();
        return QTest::qWaitFor([&] { return valueFontsFit(tab) && follows(firstSize()); }, waitMs);
    };
    if (!fitAt(QSize(700, 500), [](double) { return true; }))
        return QStringLiteral("no fit at 700x500: %1 points").arg(firstSize());
    const double small = firstSize();
    if (!fitAt(QSize(1400, 1000), [small](double now) { return now > small + 1.0; }))
        return QStringLiteral("%1 points at 1400x1000, %2 at 700x500").arg(firstSize()).arg(small);
    const double large = firstSize();
    if (!fitAt(QSize(700, 500), [large](double now) { return now < large - 1.0; }))
        return QStringLiteral("%1 points back at 700x500, %2 at 1400x1000").arg(firstSize()).arg(large);
    return QString();
}

} // namespace familytest

#endif
