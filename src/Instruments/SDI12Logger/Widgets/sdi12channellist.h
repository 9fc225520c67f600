#ifndef TEV_INSTRUMENTS_SDI12LOGGER_WIDGETS_SDI12CHANNELLIST_H
#define TEV_INSTRUMENTS_SDI12LOGGER_WIDGETS_SDI12CHANNELLIST_H

#include <QList>
#include <QString>
#include <QStringList>

#include <array>

class InstrumentChannel;
class QWidget;
class c_Instrument;
class deviceIDModel;

// What the channel pages of the SDI-12 logger, the weather station and a
// hub's SDI-12 side do alike with a channel list. Every caller holds the
// instrument's data lock.

// Combo entries ("value;;label") of the interval modes 1 to 3, in that order.
using Sdi12IntervalModeEntries = std::array<QStringList, 3>;

// The label of the channel's interval in its mode's entries; "Disabled" when
// the mode or the value has none.
QString channelIntervalText(const Sdi12IntervalModeEntries& modeEntries, const InstrumentChannel& channel);
// True when two channels, one of them configured, share a name (blanks at
// either end not counted).
bool hasDuplicateChannelNames(const QList<InstrumentChannel*>& channels);
// The channels of a sensor address that also has a concurrent measurement
// among other measurements become standard measurements (older firmware
// measures them one at a time).
void adjustSdi12MeasurementTypes(const QList<InstrumentChannel*>& channels);
// Every working channel at a position the read-back list has becomes a copy
// of the read-back one.
void reloadWorkingChannelList(const QList<InstrumentChannel*>& readBack, QList<InstrumentChannel*>& working);
// Configured channels close up at the front in their order; unconfigured
// slots fill the list to length.
void removeUnconfiguredChannelSlots(QList<InstrumentChannel*>& working, int length);

// Asks for a new name and unit of the working channel at that position (the
// table's defaults offered) and stores them; false when nothing changed
// because the dialog was not accepted, the page went meanwhile, or the list
// was read back while the dialog was open. Takes the data lock itself,
// never across the dialog.
bool renameWorkingChannel(QWidget* page, c_Instrument* instrument, int position, const deviceIDModel* table);

// '0' plus the decimal number of the text ('0' when it is empty).
quint8 digitCharacter(const QString& number);
// The low digital inputs are counted, the others are not.
void fixDigitalSubType(InstrumentChannel& channel);

#endif
