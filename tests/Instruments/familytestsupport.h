#ifndef TEV_TESTS_INSTRUMENTS_FAMILYTESTSUPPORT_H
#define TEV_TESTS_INSTRUMENTS_FAMILYTESTSUPPORT_H

// What the instrument families' tests share: an instrument record as the
// instrument window sets it up (its live channels and the family's two
// configuration records) on a line that is never opened, the requests a page
// or tab queued, and command lists written as text.

#include "Communications/deviceconnection.h"
#include "Communications/instrument.h"
#include "Communications/instrumentchannel.h"
#include "Communications/requestobject.h"

#include <QAbstractButton>
#include <QIcon>
#include <QImage>
#include <QLocale>
#include <QMutexLocker>
#include <QStringList>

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

} // namespace familytest

#endif
