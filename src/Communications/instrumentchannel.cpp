/*
 * Implements the channel record. A channel can be copied into another object or into a new one,
 * its configuration fields saved to and loaded from a config section under fixed keys, and two
 * channels compared field by field into a comma-separated list of differing names. Free helpers
 * search a channel list for the first unused slot and for a device channel already taken. Only
 * configuration fields are saved and compared; live and read values travel only through copyFrom.
 */
#include "Communications/instrumentchannel.h"

#include "Helper/configwriter.h"
#include "Helper/utility.h"

namespace {
// Collects the names of differing fields in compare order.
class DifferenceList
{
public:
    // Needs only operator== on T; names are appended as given, so each caller's name carries its
    // own trailing comma.
    template <typename T>
    void check(const T& a, const T& b, const char* name)
    {
        if (!(a == b))
            add(name);
    }
    void checkFloat(float a, float b, const char* name)
    {
        // Floats go through IsFloatEqual rather than ==, so the factor and alarm checks in compare
        // follow that helper's notion of equality.
        if (!IsFloatEqual(a, b))
            add(name);
    }
    // Empty exactly when no check added a name, which is how compare decides that the channels
    // match.
    bool empty() const { return m_text.isEmpty(); }
    QString text() const { return m_text; }

private:
    void add(const char* name) { m_text += QLatin1String(name); }
    QString m_text;
};
} // namespace

InstrumentChannel::InstrumentChannel(QObject* parent) : QObject(parent)
{
}

InstrumentChannel* InstrumentChannel::clone() const
{
    // The clone gets the original's parent, so with a parent the QObject tree deletes it; with
    // none the caller must delete it.
    auto* channel = new InstrumentChannel(parent());
    channel->copyFrom(*this);
    return channel;
}

void InstrumentChannel::copyFrom(const InstrumentChannel& o)
{
    // Copies every data field, live values included, but not QObject identity such as the parent;
    // a field left out here keeps its default in a clone.
    deviceID = o.deviceID;
    name = o.name;
    model = o.model;
    unit = o.unit;
    rawunit = o.rawunit;
    type = o.type;
    subType = o.subType;
    phyChan = o.phyChan;
    deviceChan = o.deviceChan;
    resultNumber = o.resultNumber;
    lookupTable = o.lookupTable;
    conversionIndex = o.conversionIndex;
    auxText = o.auxText;
    powerSupply = o.powerSupply;
    numFactors = o.numFactors;
    factor1 = o.factor1;
    factor2 = o.factor2;
    factor3 = o.factor3;
    factor4 = o.factor4;
    alarmEnabled = o.alarmEnabled;
    alarmHiThresholdHi = o.alarmHiThresholdHi;
    alarmHiThresholdLo = o.alarmHiThresholdLo;
    alarmLoThresholdHi = o.alarmLoThresholdHi;
    alarmLoThresholdLo = o.alarmLoThresholdLo;
    measurementIntervalType = o.measurementIntervalType;
    measurementInterval = o.measurementInterval;
    pageTexts = o.pageTexts;
    liveStatus = o.liveStatus;
    liveFlags = o.liveFlags;
    liveValue1 = o.liveValue1;
    liveValue2 = o.liveValue2;
    latestValue = o.latestValue;
    latestValueValid = o.latestValueValid;
    rawValue = o.rawValue;
    resultValue = o.resultValue;
    auxValue1 = o.auxValue1;
    auxText2 = o.auxText2;
    factoryCalAvailable = o.factoryCalAvailable;
    factoryCalExists = o.factoryCalExists;
    factoryCalSlope = o.factoryCalSlope;
    factoryCalIntercept = o.factoryCalIntercept;
    userCalAvailable = o.userCalAvailable;
    userCalExists = o.userCalExists;
    userCalSlope = o.userCalSlope;
    userCalIntercept = o.userCalIntercept;
    auxValue2 = o.auxValue2;
}

void InstrumentChannel::writeConfig(cConfigSection* section) const
{
    // A null section is ignored; the keys written here must match readConfig's, as each value is
    // read back by the same name.
    if (!section)
        return;
    // Only configuration fields are written; auxText, pageTexts and the live, latest and aux
    // values are not saved.
    section->setUShort("deviceID", deviceID);
    section->setString("name", name);
    section->setString("model", model);
    section->setString("unit", unit);
    section->setString("rawunit", rawunit);
    section->setUChar("type", type);
    section->setUChar("subType", subType);
    section->setUChar("phyChan", phyChan);
    section->setUChar("deviceChan", deviceChan);
    section->setUChar("resultNumber", resultNumber);
    section->setUShort("lookupTable", lookupTable);
    section->setUShort("conversionIndex", conversionIndex);
    section->setUChar("powerSupply", powerSupply);
    section->setInt("numFactors", numFactors);
    section->setFloat("factor1", factor1);
    section->setFloat("factor2", factor2);
    section->setFloat("factor3", factor3);
    section->setFloat("factor4", factor4);
    section->setUChar("alarmEnabled", alarmEnabled);
    section->setFloat("alarmHiThresholdHi", alarmHiThresholdHi);
    section->setFloat("alarmHiThresholdLo", alarmHiThresholdLo);
    section->setFloat("alarmLoThresholdHi", alarmLoThresholdHi);
    section->setFloat("alarmLoThresholdLo", alarmLoThresholdLo);
    section->setUChar("measurementIntervalType", measurementIntervalType);
    section->setUInt("measurementInterval", measurementInterval);
    section->setBool("factoryCalAvailable", factoryCalAvailable);
    section->setBool("factoryCalExists", factoryCalExists);
    section->setFloat("factoryCalSlope", factoryCalSlope);
    section->setFloat("factoryCalIntercept", factoryCalIntercept);
    section->setBool("userCalAvailable", userCalAvailable);
    section->setBool("userCalExists", userCalExists);
    section->setFloat("userCalSlope", userCalSlope);
    section->setFloat("userCalIntercept", userCalIntercept);
}

void InstrumentChannel::readConfig(const cConfigSection* section)
{
    if (!section)
        return;
    // Each getter writes through the field's address, so this channel is filled in place; the keys
    // and types mirror writeConfig.
    section->getUShort("deviceID", &deviceID);
    section->getString("name", &name);
    section->getString("model", &model);
    section->getString("unit", &unit);
    section->getString("rawunit", &rawunit);
    section->getUChar("type", &type);
    section->getUChar("subType", &subType);
    section->getUChar("phyChan", &phyChan);
    section->getUChar("deviceChan", &deviceChan);
    section->getUChar("resultNumber", &resultNumber);
    section->getUShort("lookupTable", &lookupTable);
    section->getUShort("conversionIndex", &conversionIndex);
    section->getUChar("powerSupply", &powerSupply);
    // Written signed, so it must be read signed: a negative count read as
    // unsigned would be refused and silently keep the old value.
    section->getInt("numFactors", &numFactors);
    section->getFloat("factor1", &factor1);
    section->getFloat("factor2", &factor2);
    section->getFloat("factor3", &factor3);
    section->getFloat("factor4", &factor4);
    section->getUChar("alarmEnabled", &alarmEnabled);
    section->getFloat("alarmHiThresholdHi", &alarmHiThresholdHi);
    section->getFloat("alarmHiThresholdLo", &alarmHiThresholdLo);
    section->getFloat("alarmLoThresholdHi", &alarmLoThresholdHi);
    section->getFloat("alarmLoThresholdLo", &alarmLoThresholdLo);
    section->getUChar("measurementIntervalType", &measurementIntervalType);
    section->getUInt("measurementInterval", &measurementInterval);
    section->getBool("factoryCalAvailable", &factoryCalAvailable);
    section->getBool("factoryCalExists", &factoryCalExists);
    section->getFloat("factoryCalSlope", &factoryCalSlope);
    section->getFloat("factoryCalIntercept", &factoryCalIntercept);
    section->getBool("userCalAvailable", &userCalAvailable);
    section->getBool("userCalExists", &userCalExists);
    section->getFloat("userCalSlope", &userCalSlope);
    section->getFloat("userCalIntercept", &userCalIntercept);
}

bool InstrumentChannel::compare(const InstrumentChannel& o, QString* differences, int skip) const
{
    // Names are collected in the order checked: if only name and unit differ the list becomes
    // "Name,Unit," and the trailing comma is chopped to give "Name,Unit".
    DifferenceList diff;
    // rawunit, alarmEnabled and the calibration fields are never compared, so channels differing
    // only there compare equal.
    diff.check(deviceID, o.deviceID, "deviceID,");
    diff.check(name, o.name, "Name,");
    diff.check(model, o.model, "Model,");
    diff.check(unit, o.unit, "Unit,");
    diff.check(type, o.type, "Type,");
    diff.check(subType, o.subType, "SubType,");
    diff.check(phyChan, o.phyChan, "PhyChan,");
    diff.check(deviceChan, o.deviceChan, "DeviceChan,");
    diff.check(resultNumber, o.resultNumber, "ResultNumber,");
    diff.check(lookupTable, o.lookupTable, "LookupTableNumber,");
    diff.check(conversionIndex, o.conversionIndex, "ConversionIndexNumber,");
    diff.check(powerSupply, o.powerSupply, "PowerSupplyUsed,");
    // skip is a bitmask: COMPARE_SKIP_FACTORS together with COMPARE_SKIP_ALARMS leaves out both
    // float groups, and 0 compares everything.
    if (!(skip & COMPARE_SKIP_FACTORS)) {
        diff.checkFloat(factor1, o.factor1, "Factor1,");
        diff.checkFloat(factor2, o.factor2, "Factor2,");
        diff.checkFloat(factor3, o.factor3, "Factor3,");
        diff.checkFloat(factor4, o.factor4, "Factor4,");
    }
    if (!(skip & COMPARE_SKIP_ALARMS)) {
        diff.checkFloat(alarmHiThresholdHi, o.alarmHiThresholdHi, "AlarmHighThresholdHig,h");
        diff.checkFloat(alarmHiThresholdLo, o.alarmHiThresholdLo, "AlarmHighThresholdLow,");
        diff.checkFloat(alarmLoThresholdHi, o.alarmLoThresholdHi, "AlarmLowThresholdHigh,");
        diff.checkFloat(alarmLoThresholdLo, o.alarmLoThresholdLo, "AlaramLowThresholdLow,");
    }
    if (!(skip & COMPARE_SKIP_INTERVAL)) {
        diff.check(measurementIntervalType, o.measurementIntervalType, "MeasurementIntervalType,");
        diff.check(measurementInterval, o.measurementInterval, "MeasurementIntervalValue,");
    }
    // differences is optional; when given it is overwritten, and with no differences chopping the
    // empty text leaves it empty.
    if (differences) {
        QString text = diff.text();
        text.chop(1);
        *differences = text;
    }
    // The result does not depend on differences; it is true when no checked field differed.
    return diff.empty();
}

QString InstrumentChannel::GetTypeString() const
{
    // Any type value not listed here gives "Unknown".
    switch (type) {
    case CHANNEL_TYPE_ANALOG: return "Analog";
    case CHANNEL_TYPE_DIGITAL: return "Digital";
    case CHANNEL_TYPE_RS485: return "RS485";
    case CHANNEL_TYPE_I2C: return "I2C";
    case CHANNEL_TYPE_INBUILT: return "Inbuilt";
    case CHANNEL_TYPE_WIRELESS: return "Wireless";
    case CHANNEL_TYPE_POWER: return "Power";
    case CHANNEL_TYPE_VIRTUAL: return "Virtual";
    case CHANNEL_TYPE_FUNCTION: return "Function";
    case CHANNEL_TYPE_RESULT: return "Result";
    case CHANNEL_TYPE_DISABLED: return "Disabled";
    case CHANNEL_TYPE_NONE: return "None";
    default: return "Unknown";
    }
}

int getFirstUnusedChannelIndex(const QList<InstrumentChannel*>* channels)
{
    // A null list gives -1, the same as a list with no free slot.
    if (!channels)
        return -1;
    for (int i = 0; i < channels->size(); ++i) {
        const InstrumentChannel* channel = channels->at(i);
        // Null entries are skipped; e.g. [Analog, null, None, None] gives 2, the first channel
        // typed CHANNEL_TYPE_NONE.
        if (channel && channel->type == CHANNEL_TYPE_NONE)
            return i;
    }
    return -1;
}

bool isDeviceChannelInUse(quint16 deviceID, quint8 deviceChan, const QList<InstrumentChannel*>* channels)
{
    if (!channels)
        return false;
    for (const InstrumentChannel* channel : *channels) {
        // Only channels in use count: for the query deviceID 5, deviceChan 1, an Analog channel
        // with those values makes the pair taken, while a CHANNEL_TYPE_NONE one with the same
        // values does not.
        if (channel && channel->type != CHANNEL_TYPE_NONE && channel->deviceID == deviceID
            && channel->deviceChan == deviceChan)
            return true;
    }
    // A null list and a list with no match both give false.
    return false;
}
