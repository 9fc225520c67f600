/*
 * Builds the table of simulated instrument families that the two lookups search. Each entry pairs
 * a name and a model code with a factory that turns SimFamilyOptions into a family part. The
 * factories honour the options in different ways: live starts measuring or sets a live status
 * where the family has one, lively makes values change, and only the TZP factory uses the card.
 * The lookups rebuild the table on every call and return the first match, or a default entry whose
 * create is empty.
 */
#include "simfamilies.h"

#include "simklv.h"
#include "simlogger.h"
#include "simmrx.h"
#include "simsdcard.h"
#include "simsdi12logger.h"
#include "simtzp.h"

namespace tevsim {

namespace {

// Two calibrations in the head's history, so that the calibration window
// has something to compare with.
QByteArray sampleTzpHistory()
{
    // Each block is a date and time line, two fixed lines, then 11 rows holding a label, the same
    // value twice around a fixed 21.50. The value is 1 plus the block's slope times the row's
    // potential, to 2 decimals: row 01 of the first block is 1 + 3.7 × -0.462 = -0.7094, written
    // "-0.71".
    QByteArray text;
    const char* blocks[][3] = {{"12/03/2021", "10:15", "Factory calibration"}, {"02/02/2022", "14:40", "Spring check"}};
    const double potentials[] = {-0.462, -0.915, -1.368, -1.823, -2.281, -4.64, -5.62, -6.623, -7.652, -8.7, -9.78};
    const char* labels[] = {"01", "02", "03", "04", "05", "10", "12", "14", "16", "18", "20"};
    double slope = 3.7;
    for (const auto& block : blocks) {
        text += QByteArray("HCDATE_") + block[0] + "_" + block[1] + "\r\nCS_CAL00017\r\nCC_" + block[2] + "\r\n";
        for (int row = 0; row < 11; ++row) {
            const QByteArray cwb = QByteArray::number(1.0 + slope * potentials[row], 'f', 2);
            text += QByteArray(labels[row]) + "_" + cwb + "_21.50_" + cwb + "\r\n";
        }
        // The second block's slope differs, so the two calibrations give different rows.
        slope = 3.9;
    }
    return text;
}

std::unique_ptr<SimFamilyPart> makeTzp(const SimFamilyOptions& options)
{
    SimTzpRecord record;
    // The mode text and status are set in the record before the instrument is built from it.
    if (options.live) {
        record.measurementMode = "0250";
        record.statusWord = TZP_READY_IN_LIVE_MODE;
    }
    record.lively = options.lively;
    auto tzp = std::make_unique<SimTzp>(record);
    if (options.card) {
        tzp->setSdCard(options.card);
        // History is added only when the card lacks the head's ".chf" file, so a card the test
        // prepared keeps its own history.
        if (!options.card->hasFile(record.headSerial + ".chf"))
            tzp->addHistoryFile(record.headSerial, sampleTzpHistory());
    }
    return tzp;
}

std::unique_ptr<SimFamilyPart> makeKlv(const SimFamilyOptions& options)
{
    SimKlvRecord record;
    record.lively = options.lively;
    auto klv = std::make_unique<SimKlv>(record);
    // Measuring starts after construction, once the instrument exists.
    if (options.live)
        klv->startMeasurement();
    return klv;
}

// Live: converting continuously, so the window shows values at once.
std::unique_ptr<SimFamilyPart> makeLogger(SimLogger::Family_t family, const SimFamilyOptions& options)
{
    SimLoggerRecord record = SimLogger::sampleRecord(family);
    if (options.live) {
        record.measurementInterval = 255;
        record.statusWord = LOGGER_CONVERTING_CONTINUOUSLY;
    }
    return std::make_unique<SimLogger>(family, record);
}

std::unique_ptr<SimFamilyPart> makeGwn(const SimFamilyOptions& options)
{
    return makeLogger(SimLogger::GWN, options);
}

std::unique_ptr<SimFamilyPart> makeZolt(const SimFamilyOptions& options)
{
    return makeLogger(SimLogger::ZOLT, options);
}

std::unique_ptr<SimFamilyPart> makeMrx(const SimFamilyOptions& options)
{
    SimMrxRecord record;
    record.lively = options.lively;
    // This family ignores both live and the card.
    return std::make_unique<SimMrx>(record);
}

// Measuring: live values change and the next measurement comes round.
std::unique_ptr<SimFamilyPart> makeSdi12Logger(const SimFamilyOptions& options)
{
    SimSdi12LoggerRecord record = SimSdi12Logger::sampleRecord();
    // The family has no live mode of its own, so live only turns on changing values.
    record.lively = options.lively || options.live;
    return std::make_unique<SimSdi12Logger>(record);
}

} // namespace

QList<SimFamilyEntry> simFamilies()
{
    // Lookups return the first match, so the order here decides which entry a repeated name or
    // model code resolves to.
    return {{"TZP", SimTzp::kModelCode, makeTzp},
            {"KLV", SimKlv::kModelCode, makeKlv},
            {"GWN", SimLogger::kGwnModelCode, makeGwn},
            {"ZOLT", SimLogger::kZoltModelCode, makeZolt},
            {"MRX", SimMrx::kModelCode, makeMrx},
            {"SDI12", SimSdi12Logger::kModelCode, makeSdi12Logger}};
}

SimFamilyEntry simFamilyNamed(const QString& name)
{
    for (const SimFamilyEntry& entry : simFamilies()) {
        // A lookup for "tzp" finds the "TZP" entry.
        if (entry.name.compare(name, Qt::CaseInsensitive) == 0)
            return entry;
    }
    // A default entry has an empty name, an empty model code and an empty create, so callers must
    // check create before calling it.
    return SimFamilyEntry();
}

SimFamilyEntry simFamilyForModel(const QByteArray& modelCode)
{
    for (const SimFamilyEntry& entry : simFamilies()) {
        if (entry.modelCode == modelCode)
            return entry;
    }
    return SimFamilyEntry();
}

} // namespace tevsim
