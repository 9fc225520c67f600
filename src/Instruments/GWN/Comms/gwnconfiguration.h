#ifndef TEV_INSTRUMENTS_GWN_COMMS_GWNCONFIGURATION_H
#define TEV_INSTRUMENTS_GWN_COMMS_GWNCONFIGURATION_H

#include "Instruments/GWN/Comms/loggerfamilyconfiguration.h"

class InstrumentChannel;

// Conversion indexes of a logger channel beyond its conversion objects.
enum GwnConversion_t : quint16 {
    GWN_CONVERSION_INTERNAL_TEMPERATURE = 10,
    GWN_CONVERSION_THERMISTOR = 11,
    GWN_CONVERSION_DISABLED = 250,
    GWN_CONVERSION_MILLIVOLTS = 251
};

// The firmware from which a logger configures each input pair itself
// (inputConfiguration) instead of one channel count for the board.
constexpr int GWN_INPUT_PAIRS_FIRMWARE = 156;
// Channel counts of the older boards: single-ended or differential.
constexpr qint32 GWN_SINGLE_ENDED_CHANNELS = 10;
constexpr qint32 GWN_DIFFERENTIAL_CHANNELS = 5;

// The configuration and status of a GWN multi-channel logger (device type 4).
class GWNConfiguration : public LoggerFamilyConfiguration
{
    Q_OBJECT
public:
    explicit GWNConfiguration(QObject* parent);

    // Names a logger channel, with its unit, raw unit and type, after the
    // conversion its conversionIndex selects; index is its position in the
    // channel list.
    void setChannelDescription(InstrumentChannel* channel, int index) const;

    quint16 inputConfiguration = 0;
    qint32 liveMeasurementTiming = 0;
    bool inputConfigurationReported = false;
};

#endif
