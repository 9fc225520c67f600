#ifndef TEV_COMMUNICATIONS_INSTRUMENTCHANNEL_H
#define TEV_COMMUNICATIONS_INSTRUMENTCHANNEL_H

#include <QList>
#include <QObject>
#include <QString>

#include <array>

class cConfigSection;

// Channel type codes.
enum ChannelType_t {
    CHANNEL_TYPE_ANALOG = 0,
    CHANNEL_TYPE_DIGITAL = 1,
    CHANNEL_TYPE_RS485 = 2,
    CHANNEL_TYPE_I2C = 3,
    CHANNEL_TYPE_INBUILT = 4,
    CHANNEL_TYPE_WIRELESS = 5,
    CHANNEL_TYPE_POWER = 6,
    CHANNEL_TYPE_VIRTUAL = 7,
    CHANNEL_TYPE_FUNCTION = 8,
    CHANNEL_TYPE_RESULT = 253,
    CHANNEL_TYPE_DISABLED = 254,
    CHANNEL_TYPE_NONE = 255 // also marks a free channel slot
};

// Bits of the skip mask of InstrumentChannel::compare.
enum ChannelCompareSkip_t {
    COMPARE_SKIP_ALARMS = 1,
    COMPARE_SKIP_FACTORS = 4,
    COMPARE_SKIP_INTERVAL = 8
};

// One measured quantity of an instrument with configurable channels.
class InstrumentChannel : public QObject
{
    Q_OBJECT
public:
    explicit InstrumentChannel(QObject* parent = nullptr);

    InstrumentChannel* clone() const;
    void copyFrom(const InstrumentChannel& other);

    void writeConfig(cConfigSection* section) const;
    void readConfig(const cConfigSection* section);

    // True when the compared fields are equal; the names of the differing
    // fields go into differences, comma-separated.
    bool compare(const InstrumentChannel& other, QString* differences, int skip) const;

    quint16 deviceID = 65535;
    QString name;
    QString model;
    QString unit;
    QString rawunit;
    quint8 type = CHANNEL_TYPE_NONE;
    quint8 subType = 255;
    quint8 phyChan = 255;
    quint8 deviceChan = 255;
    quint8 resultNumber = 0;
    quint16 lookupTable = 0;
    quint16 conversionIndex = 0;
    QString auxText; // kept for the family pages
    quint8 powerSupply = 0;
    qint32 numFactors = 0;
    float factor1 = 0;
    float factor2 = 0;
    float factor3 = 0;
    float factor4 = 0;
    quint8 alarmEnabled = 0;
    float alarmHiThresholdHi = 0;
    float alarmHiThresholdLo = 0;
    float alarmLoThresholdHi = 0;
    float alarmLoThresholdLo = 0;
    quint8 measurementIntervalType = 0;
    quint32 measurementInterval = 0; // the measurement-interval word
    std::array<QString, 4> pageTexts; // kept for the family pages

    // Live values written by the family's live-value reply.
    quint8 liveStatus = 0;
    quint8 liveFlags = 0;
    float liveValue1 = 0;
    float liveValue2 = 0;
    // The current measured value, and whether the instrument last reported
    // one (a reply of "--" or text that is not a number clears it).
    float latestValue = 0;
    bool latestValueValid = false;
    // The reading before its conversion (the logger's millivolts) and the
    // result of the last measurement, where a family reports them.
    float rawValue = 0;
    float resultValue = 0;

    quint32 auxValue1 = 0; // kept for the family pages
    QString auxText2;

    bool factoryCalAvailable = false;
    bool factoryCalExists = false;
    float factoryCalSlope = 1;
    float factoryCalIntercept = 0;
    bool userCalAvailable = false;
    bool userCalExists = false;
    float userCalSlope = 1;
    float userCalIntercept = 0;

    quint32 auxValue2 = 0; // kept for the family pages

public slots:
    QString GetTypeString() const;
};

// Channel-slot searches of the channel editors: a slot is free when its type
// is CHANNEL_TYPE_NONE.
int getFirstUnusedChannelIndex(const QList<InstrumentChannel*>* channels);
bool isDeviceChannelInUse(quint16 deviceID, quint8 deviceChan, const QList<InstrumentChannel*>* channels);

#endif
