#ifndef TEV_COMMUNICATIONS_DEVICECONFIGURATION_H
#define TEV_COMMUNICATIONS_DEVICECONFIGURATION_H

#include <QObject>

#include <array>

// The board record of the factory device setup, held as the instrument's
// edited configuration while the factory window is connected. These are the
// fields the common command set reads and writes; the factory setup keeps
// whatever else it needs beside them.
class deviceConfiguration : public QObject
{
    Q_OBJECT
public:
    explicit deviceConfiguration(QObject* parent = nullptr);

    double switchModeReading1 = 0; // reply "x0"
    double switchModeReading2 = 0;
    double calibrationValue1 = 0;  // XD sends both; XB sends value 2 in microampere
    double calibrationValue2 = 0;
    float switchModeOutputVoltage = 0; // sent by XC
    double rfOffsetRead = 0;           // reply "xg"
    double rfOffsetToWrite = 0;        // sent by XF
    float batteryCalibrationRead = 0;  // reply "xk"
    float batteryCalibrationToWrite = 0; // sent by XL
    std::array<float, 2> batteryTemperatureCalibrationRead{{0, 0}};    // reply "xn"
    std::array<float, 2> batteryTemperatureCalibrationToWrite{{0, 0}}; // sent by XO
    quint8 optionByte = 0; // reply "x1"
};

#endif
