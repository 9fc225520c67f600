#ifndef TEV_INSTRUMENTS_ZOLT_COMMS_ZOLTCONFIGURATION_H
#define TEV_INSTRUMENTS_ZOLT_COMMS_ZOLTCONFIGURATION_H

#include "Instruments/GWN/Comms/loggerfamilyconfiguration.h"

#include <array>

class InstrumentChannel;

// The gauge's two fit models (fitModel).
enum ZoltFitModel_t : quint8 { ZOLT_LINEAR_FIT = 0, ZOLT_POLYNOMIAL_FIT = 1 };
constexpr int ZOLT_COEFFICIENT_COUNT = 8;
constexpr int ZOLT_MODEL_BLOCK_COUNT = 4;

// The configuration and status of a ZOLT stem-diameter gauge (device type 5).
class ZOLTConfiguration : public LoggerFamilyConfiguration
{
    Q_OBJECT
public:
    explicit ZOLTConfiguration(QObject* parent);

    // Names the gauge channel of this index after its fixed measurement and
    // sets its type; an index beyond the ten measurements disables it.
    void setChannelMeasurementType(InstrumentChannel* channel, int index) const;
    // The fixed measurement names of channels 0 to 9.
    static QString measurementName(int index);

    qint32 liveLoggingInterval = 0;
    quint8 fitModel = ZOLT_LINEAR_FIT;
    float d1Slope = 0;
    float d1Offset = 0;
    float d2Slope = 0;
    float d2Offset = 0;
    std::array<float, ZOLT_COEFFICIENT_COUNT> d1Coefficients{};
    std::array<float, ZOLT_COEFFICIENT_COUNT> d2Coefficients{};
    float startingStemDiameter = 0; // mm
    float startingBarkDepth = 0;    // mm
    // The user calibration the data tab asks to write (read-back copy).
    quint8 calibrationChannel = 0;
    float calibrationIntercept = 0;
    float calibrationSlope = 0;
};

#endif
