/*
 * Holds a built-in catalogue of SDI-12 sensors: each record carries an id, manufacturer, model,
 * polling index and a list of measurements, and each measurement names its measurement and result
 * number as characters, with a type, name, unit and conversion options. The constructor fills the
 * list once through TableBuilder, group by group, then attaches dielectric-to-water-content
 * options to three models; the lookups only read it afterwards. findSensor picks a record by
 * manufacturer and model, findConversionOptions a measurement by sensor id and measurement and
 * result characters; both return pointers into the database's own list, or nullptr when nothing
 * matches.
 */
#include "Instruments/SDI12Logger/Comms/sdi12devicedatabase.h"

#include <QPair>

namespace {

using Quantity = QPair<QString, QString>; // name, unit

// The values of one measurement command, results numbered from `first`.
struct MeasurementGroup
{
    // The measurement command's number; firstResult is the result number of the first quantity,
    // and each following quantity takes the next number.
    int measurement;
    int firstResult;
    QList<Quantity> quantities;
};

// Unit texts shared by many rows of the table.
const QString DEG_C = QStringLiteral("deg.C");
const QString WIND = QStringLiteral("m/s");
const QString IRRADIANCE = QStringLiteral("Wm^-2nm^-1");
const QString RADIANCE = QStringLiteral("Wm^-2nm^-1sr^-1");
const QString RADIATION = QStringLiteral("W/m^2");
const QString EC = QStringLiteral("uS/cm");

// Every call builds a fresh list of five options; the first keeps the raw dielectric value, the
// other four give volumetric water content in percent.
QList<sdi12OutputConversion> dielectricConversions()
{
    const QString vwc = QStringLiteral("Volumetric Water Content");
    return {{"No conversion", "Dielectric", "e", 0, 0, 0},
            {"Mineral soil", vwc, "%", 1, 1, 0},
            {"Potting soil, Perlite, Peat moss", vwc, "%", 2, 2, 0},
            {"Growing medium", vwc, "%", 3, 3, 0},
            {"User soil", vwc, "%", 6, 6, 1}};
}

// Twelve depths, 10 cm to 120 cm.
QList<Quantity> depthSeries(const QString& quantity, const QString& unit)
{
    // For example, depthSeries("Moisture", "%VWC") gives "Moisture 10cm", "Moisture 20cm" and so
    // on up to "Moisture 120cm".
    QList<Quantity> series;
    for (int depth = 10; depth <= 120; depth += 10)
        series << Quantity(QStringLiteral("%1 %2cm").arg(quantity).arg(depth), unit);
    return series;
}

// Appends to a list it does not own; addAs and addDielectricConversions search what is already
// there, so the order of calls decides what they find.
class TableBuilder
{
public:
    explicit TableBuilder(QList<sdi12SensorRecord>* sensors) : m_sensors(sensors) {}

    void add(quint16 id, const QString& manufacturer, const QString& model, quint8 polling, quint8 type,
             const QList<MeasurementGroup>& groups)
    {
        sdi12SensorRecord sensor;
        sensor.sensorId = id;
        sensor.manufacturer = manufacturer;
        sensor.model = model;
        sensor.pollingIndex = polling;
        // Flattens the groups; SONIC1's second group {6, 3, ...} yields measurement '6' with
        // results '3', '4' and '5'.
        for (const MeasurementGroup& group : groups) {
            for (int i = 0; i < group.quantities.size(); ++i)
                sensor.measurements << measurement(group.measurement, group.firstResult + i, type, group.quantities.at(i));
        }
        m_sensors->append(sensor);
    }

    // A model whose measurements are those of an earlier one.
    void addAs(quint16 id, const QString& model, const QString& earlierModel)
    {
        // Copies the first record with the earlier model, including its manufacturer, polling
        // index and measurements; if that model has not been added yet, nothing is appended.
        for (const sdi12SensorRecord& earlier : qAsConst(*m_sensors)) {
            if (earlier.model == earlierModel) {
                sdi12SensorRecord sensor = earlier;
                sensor.sensorId = id;
                sensor.model = model;
                m_sensors->append(sensor);
                return;
            }
        }
    }

    // The model's first value, a dielectric permittivity, converts to water content.
    void addDielectricConversions(const QString& model)
    {
        // Changes each record with that model present at this call; copies made earlier by addAs
        // keep their own lists. Each such record needs at least one measurement, since first()
        // requires one.
        for (sdi12SensorRecord& sensor : *m_sensors) {
            if (sensor.model == model)
                sensor.measurements.first().conversions = dielectricConversions();
        }
    }

private:
    static sdi12Measurement measurement(int number, int result, quint8 type, const Quantity& quantity)
    {
        sdi12Measurement m;
        // Numbers 0 to 9 give '0' to '9'; larger numbers continue along ASCII, so ATM41's result
        // 10 becomes ':' and 12 becomes '<'.
        m.measurementNumber = char('0' + number);
        m.resultNumber = char('0' + result);
        m.type = type;
        m.name = quantity.first;
        m.unit = quantity.second;
        return m;
    }

    QList<sdi12SensorRecord>* m_sensors;
};

constexpr quint8 CONCURRENT = SDI12_MEASUREMENT_CONCURRENT;

void addDecagonSoilSensors(TableBuilder& t)
{
    const QString decagon = QStringLiteral("DECAGON");
    t.add(0, decagon, "5TM", 0, CONCURRENT, {{0, 0, {{"Dielectric", "e"}, {"Soil Temperature", DEG_C}}}});
    t.add(1, decagon, "5TE", 0, CONCURRENT,
          {{0, 0, {{"Dielectric", "e"}, {"Electrical Conductivity", "dS/m"}, {"Soil Temperature", DEG_C}}}});
    t.add(2, decagon, "SONIC1", 6, SDI12_MEASUREMENT_STANDARD,
          {{0, 0, {{"Wind Speed", WIND}, {"Wind Direction", "degrees"}, {"Air Temperature", DEG_C}}},
           {6, 3, {{"Avg Meridional Wind Speed", WIND}, {"Avg Zonal Wind Speed", WIND}, {"Max Gust Wind Speed", WIND}}}});
    t.add(3, decagon, "ES-2", 0, CONCURRENT, {{0, 0, {{"Electrical Conductivity", EC}, {"Temperature", DEG_C}}}});
    t.add(4, decagon, "CTD-10", 0, CONCURRENT,
          {{0, 0, {{"Depth", "mm"}, {"Temperature", DEG_C}, {"Bulk Electrical Conductivity", EC}}}});
    // CTD-5 gets CTD-10's DECAGON manufacturer and its three measurements under id 5.
    t.addAs(5, "CTD-5", "CTD-10");
    t.add(6, decagon, "GS3", 0, CONCURRENT,
          {{0, 0, {{"Dielectric", "e"}, {"Temperature", DEG_C}, {"Electrical Conductivity", EC}}}});
    t.add(7, decagon, "MPS-6", 0, CONCURRENT, {{0, 0, {{"Water Potential", "kPa"}, {"Temperature", DEG_C}}}});
    t.addAs(8, "MPS-2", "MPS-6");
}

void addDecagonLightAndAirSensors(TableBuilder& t)
{
    const QString decagon = QStringLiteral("DECAGON");
    const Quantity orientation("Orientation Index", "");
    t.add(9, decagon, "SRS-Ni", 0, CONCURRENT,
          {{0, 0, {{"650nm Irradiance", IRRADIANCE}, {"810nm Irradiance", IRRADIANCE}, orientation}}});
    t.add(10, decagon, "SRS-Nr", 0, CONCURRENT,
          {{0, 0, {{"650nm Radiance", RADIANCE}, {"810nm Radiance", RADIANCE}, orientation}}});
    t.add(11, decagon, "SRS-Pi", 0, CONCURRENT,
          {{0, 0, {{"532nm Irradiance", IRRADIANCE}, {"570nm Irradiance", IRRADIANCE}, orientation}}});
    t.add(12, decagon, "SRS-Pr", 0, CONCURRENT,
          {{0, 0, {{"532nm Radiance", RADIANCE}, {"570nm Radiance", RADIANCE}, orientation}}});
    t.add(13, decagon, "VP-3", 0, CONCURRENT,
          {{0, 0, {{"Vapour Pressure", "kPa"}, {"Temperature", DEG_C}, {"Relative Humidity", ""}}}});
    // A copy of CTD-10, so G3DG is listed under DECAGON as well.
    t.addAs(14, "G3DG", "CTD-10");
}

void addApogeeAndAcclimaSensors(TableBuilder& t)
{
    const QString apogee = QStringLiteral("APOGEE");
    const QString acclima = QStringLiteral("Acclima");
    // All five models share sensor id 15 and measure with command '1'; findSensor tells them apart
    // by model, while an id lookup searches them in list order.
    for (const char* model : {"SI-400", "SI-411", "SI-421", "SI-431", "SI-4H1"})
        t.add(15, apogee, model, 0, CONCURRENT, {{1, 0, {{"Target Temperature", DEG_C}, {"Body Temperature", DEG_C}}}});
    t.add(16, "DECAGON", "VP-4", 0, CONCURRENT,
          {{0, 0, {{"Vapour Pressure", "kPa"}, {"Temperature", DEG_C}, {"Relative Humidity", ""},
                   {"Barometric Pressure", "kPa"}}}});
    t.add(17, acclima, "TDR315", 0, CONCURRENT,
          {{0, 0, {{"Volumetric Water Content", "%"}, {"Soil Temperature", DEG_C}, {"Soil Permitivity", ""},
                   {"Soil Bulk EC", EC}, {"Soil Pre Water EC", EC}}}});
    t.addAs(18, "TDR310", "TDR315");
    t.add(19, apogee, "SN-500", 0, CONCURRENT,
          {{0, 0, {{"Incoming Short Wave", RADIATION}, {"Outgoing Short Wave", RADIATION},
                   {"Incoming Long Wave", RADIATION}, {"Outgoing Long Wave", RADIATION}}},
           {1, 0, {{"Net Short Wave", RADIATION}, {"Net Long Wave", RADIATION}, {"Total Net Radiation", RADIATION}}}});
    t.add(20, apogee, "SP-421", 0, CONCURRENT, {{0, 0, {{"Short Wave Radiation", RADIATION}}}});
    t.add(21, apogee, "SF-410", 0, CONCURRENT, {{0, 0, {{"Bud Temperature", DEG_C}, {"Leaf Temperature", DEG_C}}}});
}

void addWaterQualitySensors(TableBuilder& t)
{
    const QString ponsel = QStringLiteral("PONSEL");
    const QString temperature = QStringLiteral("Temperature");
    t.add(22, ponsel, "pH/EH", 0, CONCURRENT, {{0, 0, {{temperature, DEG_C}, {"pH", DEG_C}, {"Redox", "mV"}}}});
    t.add(23, ponsel, "C4E-T", 0, CONCURRENT,
          {{0, 0, {{temperature, DEG_C}, {"Conductivity", EC}, {"Salinity", "g/kg"}, {"TDS-KCI", "ppm"}}}});
    t.add(24, ponsel, "ODO", 0, CONCURRENT,
          {{0, 0, {{temperature, DEG_C}, {"Oxygen", "%"}, {"Oxygen", "mg/L"}, {"Oxygen", "ppm"}}}});
    t.add(25, ponsel, "Nep/TU", 0, CONCURRENT,
          {{0, 0, {{temperature, DEG_C}, {"Turbidity", "NTU"}, {"Turbidity", "FNU"}, {"Turbidity", "mg/L"}}}});
    t.add(26, "APOGEE", "SO-410", 0, CONCURRENT,
          {{0, 0, {{"Calibrated Oxygen", ""}, {"Sensor mV", "mV"}, {"Sensor Temperature", DEG_C}}}});
    t.addAs(27, "SO-420", "SO-410");
}

void addWeatherAndProfileSensors(TableBuilder& t)
{
    t.add(28, "METER", "ATM41", 6, SDI12_MEASUREMENT_RESULT,
          {{0, 0, {{"Solar", RADIATION}, {"Precipitation", "mm"}, {"Strikes", ""}, {"Strike Distance", "km"},
                   {"Wind Speed", WIND}, {"Wind Direction", "deg"}, {"Gust Wind Speed", WIND},
                   {"Air Temperature", DEG_C}, {"Vapor Pressure", "kPa"}, {"Atmospheric Pressure", "kPa"},
                   {"Relative Humidity", "RH"}}},
           {0, 12, {{"xOrientation", "deg"}, {"yOrientation", "deg"}}}});
    t.add(29, "TEKBOXVN", "TBSLWS", 0, CONCURRENT,
          {{1, 0, {{"Leaf Wetness", "%"}, {"Board Temperature", DEG_C}}}});
    const QString ppfd = QStringLiteral("umolm^-2s^-1");
    t.add(30, "APOGEE", "SQ-421", 0, CONCURRENT,
          {{0, 0, {{"PPFD", ppfd}}}, {1, 0, {{"Sensor mV", "mV"}}}, {3, 0, {{"Immersed PPFD", ppfd}}}});
    t.add(31, "EP100G-1", "2 0116", 0, CONCURRENT,
          {{0, 0, depthSeries("Moisture", "%VWC")}, {1, 0, depthSeries("Salinity", "dS/m")},
           {2, 0, depthSeries("Temperature", "degC")}});
    // Reuses id 17 of TDR315, added earlier, so an id lookup for 17 checks TDR315's measurements
    // before these.
    t.add(17, "Acclima", "TR315L", 0, CONCURRENT,
          {{0, 0, {{"Volumetric Water Content", "%"}, {"Soil Temperature", DEG_C}, {"Bulk Relative Permitivity", ""},
                   {"Soil EC", EC}, {"Soil Pore Water EC", EC}}}});
}

} // namespace

// Any type outside the three known ones gives an empty text.
QString sdi12MeasurementTypeText(quint8 type)
{
    switch (type) {
    case SDI12_MEASUREMENT_RESULT: return QStringLiteral("Result");
    case SDI12_MEASUREMENT_CONCURRENT: return QStringLiteral("Concurrent Measurement");
    case SDI12_MEASUREMENT_STANDARD: return QStringLiteral("Standard Measurement");
    default: return QString();
    }
}

sdi12DeviceDatabase::sdi12DeviceDatabase(QObject* parent) : QObject(parent)
{
    // Group order matters: each addAs needs its earlier model already in the list, and the
    // conversions come last so that every target model exists.
    TableBuilder table(&m_sensors);
    addDecagonSoilSensors(table);
    addDecagonLightAndAirSensors(table);
    addApogeeAndAcclimaSensors(table);
    addWaterQualitySensors(table);
    addWeatherAndProfileSensors(table);
    // Only each model's first measurement, its Dielectric value, gets the options.
    for (const char* model : {"5TM", "5TE", "GS3"})
        table.addDielectricConversions(model);
}

const QList<sdi12OutputConversion>* sdi12DeviceDatabase::findConversionOptions(quint16 sensorId,
                                                                               char measurementNumber,
                                                                               char resultNumber) const
{
    // Keeps scanning past a record whose measurements do not match, so duplicate ids such as 15
    // and 17 fall through to later records. A matching measurement returns its list even when no
    // options were set here; for example, (0, '0', '0') gives 5TM's five options.
    for (const sdi12SensorRecord& sensor : m_sensors) {
        if (sensor.sensorId != sensorId)
            continue;
        for (const sdi12Measurement& measurement : sensor.measurements) {
            if (measurement.measurementNumber == measurementNumber && measurement.resultNumber == resultNumber)
                return &measurement.conversions;
        }
    }
    return nullptr;
}

const sdi12SensorRecord* sdi12DeviceDatabase::findSensor(const QString& manufacturer, const QString& model) const
{
    // Manufacturer is compared trimmed and case-insensitively, model trimmed but case-sensitively:
    // " decagon " with "5TM" finds the 5TM record, while "5tm" finds nothing.
    for (const sdi12SensorRecord& sensor : m_sensors) {
        if (sensor.manufacturer.trimmed().compare(manufacturer.trimmed(), Qt::CaseInsensitive) == 0
            && sensor.model.trimmed() == model.trimmed())
            return &sensor;
    }
    return nullptr;
}
