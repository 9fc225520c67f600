/*
 * Turns the requests the logger and the gauge share into lists of steps. Work steps count
 * channels, rows or objects under the data lock at the moment they run, then splice per-item
 * command steps directly after themselves with insertNext, so the counts reflect replies to
 * earlier steps. Command steps build their bytes from the edited record and set currentObject and
 * currentRow in the read-back record as the transfer's cursors. readBack and edited fall back to
 * the handler's blank records when the instrument holds no record of this exact type. An upload
 * sends each modified object, re-initialises the tables and scripts, then reads every object back.
 */
#include "Instruments/GWN/Comms/loggerfamilyhandler.h"

#include "Communications/conversionobject.h"
#include "Communications/instrument.h"
#include "Communications/instrumentcommands.h"
#include "Communications/requestobject.h"
#include "Communications/tevcommon.h"
#include "Instruments/GWN/Comms/loggercommands.h"
#include "Instruments/GWN/Comms/loggerfamilyconfiguration.h"

#include <QDebug>
#include <QMutexLocker>

namespace {
void buildAX(QByteArray* code, QByteArray* payload, QByteArray* expectedReply)
{
    mTevCommon_BuildAXCommand(code, payload, expectedReply);
}

void buildAF(QByteArray* code, QByteArray* payload, QByteArray* expectedReply)
{
    mTevCommon_BuildAFCommand(code, payload, expectedReply);
}
} // namespace

LoggerFamilyHandler::LoggerFamilyHandler(c_Instrument* instrument, const char* debugSource,
                                         std::unique_ptr<LoggerFamilyConfiguration> blankReadBack,
                                         std::unique_ptr<LoggerFamilyConfiguration> blankEdited)
    : SequencedHandler(instrument)
    , m_debugSource(debugSource)
    , m_blankReadBack(std::move(blankReadBack))
    , m_blankEdited(std::move(blankEdited))
{
    m_servedRequestType = REQUEST_TYPE_FAMILY;
    sendLoadAndRequestsOfRemoteToInstrument();
}

LoggerFamilyHandler::~LoggerFamilyHandler() = default;

LoggerFamilyConfiguration* LoggerFamilyHandler::readBack() const
{
    auto* record = qobject_cast<LoggerFamilyConfiguration*>(m_instrument->configuration.data());
    // The exact metaObject comparison rejects a record of another LoggerFamilyConfiguration
    // subclass, not just a missing one: a gauge record seen by a logger handler yields the blank
    // record.
    return record && record->metaObject() == m_blankReadBack->metaObject() ? record : m_blankReadBack.get();
}

LoggerFamilyConfiguration* LoggerFamilyHandler::edited() const
{
    auto* record = qobject_cast<LoggerFamilyConfiguration*>(m_instrument->editedConfiguration.data());
    return record && record->metaObject() == m_blankEdited->metaObject() ? record : m_blankEdited.get();
}

// --- requests ---

bool LoggerFamilyHandler::changesSettings(int request) const
{
    return request == LOGGER_REQUEST_WRITE_MEASUREMENT || request == LOGGER_REQUEST_WRITE_CHANNELS
           || request == LOGGER_REQUEST_UPLOAD_CONVERSIONS || request == LOGGER_REQUEST_WRITE_ADVANCED;
}

SequencedHandler::Steps LoggerFamilyHandler::requestSteps(int request)
{
    switch (request) {
    case LOGGER_REQUEST_START_MEASUREMENT: return {read(mInstrument_BuildZACommand)};
    case LOGGER_REQUEST_READ_RESULTS: {
        Steps steps;
        // Results are read for the ten measurement channels, indexes 0 to 9, whatever channelCount
        // holds.
        for (int index = 0; index < LOGGER_MEASUREMENT_CHANNELS; ++index)
            steps << indexRead(mInstrument_BuildRZCommand, index);
        return steps;
    }
    case LOGGER_REQUEST_WRITE_MEASUREMENT: return measurementWriteSteps();
    case LOGGER_REQUEST_WRITE_CHANNELS: return channelsWriteSteps();
    case LOGGER_REQUEST_UPLOAD_CONVERSIONS:
        // The CG reads are counted only after the whole upload sequence has run.
        return uploadSteps() << forEachReadBackChannel(mInstrument_BuildCGCommand);
    case LOGGER_REQUEST_WRITE_ADVANCED: return advancedWriteSteps();
    default: return familyRequestSteps(request);
    }
}

SequencedHandler::Steps LoggerFamilyHandler::measurementWriteSteps()
{
    // The mode write comes first, then the CY write from the edited record, then three reads.
    return {modeWrite(), editedWrite(mGWN_BuildCYCommand), read(mInstrument_BuildCCCommand),
            read(mInstrument_BuildCZCommand), read(buildAX)};
}

SequencedHandler::Steps LoggerFamilyHandler::loggingWriteSteps()
{
    return {editedWrite(mGWN_BuildSJCommand), read(buildAX), read(mInstrument_BuildSICommand)};
}

// Only channels the working list holds are written: a channel that is not
// there has no conversion the user chose.
SequencedHandler::Steps LoggerFamilyHandler::channelsWriteSteps()
{
    const Step writes = work([this] {
        int count = 0;
        {
            QMutexLocker locker(m_instrument->dataMutex());
            // The count is bounded by the device channel list, so each index passed to the CV
            // builder exists there. For example, channelCount 12 with 10 device channels writes
            // channels 0–9.
            count = qMin(int(edited()->channelCount), m_instrument->deviceChannels.size());
        }
        Steps steps;
        for (int channel = 0; channel < count; ++channel) {
            steps << command([this, channel](const StepOutputs& out) {
                mInstrument_BuildCVCommand(out.code, out.payload, out.expectedReply, *m_instrument, channel);
            });
        }
        // The spliced CV writes run right after this step and before the AX read that follows it
        // in the returned list.
        insertNext(steps);
        return true;
    });
    return {writes, read(buildAX), forEachReadBackChannel(mInstrument_BuildCGCommand)};
}

SequencedHandler::Steps LoggerFamilyHandler::advancedWriteSteps()
{
    // The channel-count write leads, so the closing CG loop counts channels from the read-back
    // channelCount as it stands after the preceding reads.
    return {channelCountWrite(),
            read(buildAX),
            editedWrite(mGWN_BuildC0Command),
            read(buildAF),
            read(mInstrument_BuildCACommand),
            read(mInstrument_BuildC1Command),
            forEachReadBackChannel(mInstrument_BuildCGCommand)};
}

// --- conversion objects ---

SequencedHandler::Steps LoggerFamilyHandler::uploadSteps()
{
    const Step start = work([this] {
        int count = 0;
        {
            QMutexLocker locker(m_instrument->dataMutex());
            LoggerFamilyConfiguration* record = readBack();
            // Both cursors start from zero before any object command moves them.
            record->currentObject = 0;
            record->currentRow = 0;
            // The number of objects comes from the read-back record's counts, while each object is
            // looked up in the edited record. A position the edited set lacks finds no object and
            // is skipped as unmodified.
            count = record->tableCount + record->scriptCount;
        }
        Steps steps;
        for (int position = 0; position < count; ++position)
            steps << uploadObject(position);
        insertNext(steps);
        return true;
    });
    // Runs only after every spliced uploadObject step, because insertNext places those steps
    // before this one.
    const Step reinitialise = work([this] {
        logDebug("Updating conversion objects complete, reinitialising tables and scripts");
        return true;
    });
    // After the per-object uploads, CU and CO re-initialise the tables and the scripts, and every
    // object is then emptied and read back.
    return {start,
            reinitialise,
            debugLine("Re-initialising tables"),
            read(mInstrument_BuildCUCommand),
            debugLine("Re-initialising scripts"),
            read(mInstrument_BuildCOCommand),
            conversionReads(ALL_OBJECTS, true)};
}

// An object the user changed is sent whole, or erased when it was emptied.
SequencedHandler::Steps LoggerFamilyHandler::uploadObject(int position)
{
    const Step check = work([this, position] {
        logDebug(QString("Checking conversion object: %1").arg(position));
        bool modified = false;
        bool table = true;
        int rows = 0;
        {
            QMutexLocker locker(m_instrument->dataMutex());
            readBack()->currentObject = quint8(position);
            // With no edited object at this position, modified stays false and nothing is sent.
            if (const ConversionObject* object = edited()->conversionObjectAt(position)) {
                modified = object->modified;
                table = !object->isScript();
                // A negative item count is clamped to zero, so the object is erased rather than
                // sent.
                rows = qMax(0, object->itemCount());
            }
        }
        if (!modified) {
            logDebug("Not modified");
            return true;
        }
        logDebug("Object Modified");
        Steps steps;
        // An emptied table is erased with CW and an emptied script with CK, as one command.
        if (rows == 0) {
            logDebug("Empty, erasing");
            steps << debugLine("Erasing conversion object")
                  << objectCommand(position, 0, [table](const StepOutputs& out, const ConversionObject& o, int) {
                         (table ? mInstrument_BuildCWCommand : mInstrument_BuildCKCommand)(out.code, out.payload,
                                                                                          out.expectedReply, o);
                     });
            insertNext(steps);
            return true;
        }
        logDebug("Not empty");
        // The open command carries row 0. Each row then goes in its own command, and the close
        // command carries the row count. For example, 3 rows give open, rows 0, 1 and 2, then
        // close with currentRow 3.
        steps << objectCommand(position, 0, [table](const StepOutputs& out, const ConversionObject& o, int) {
            (table ? mInstrument_BuildCRCommand : mInstrument_BuildCLCommand)(out.code, out.payload,
                                                                             out.expectedReply, o);
        });
        for (int row = 0; row < rows; ++row) {
            steps << debugLine(QString("Sending value %1").arg(row))
                  << objectCommand(position, row, [table](const StepOutputs& out, const ConversionObject& o, int r) {
                         (table ? mInstrument_BuildCSCommand : mInstrument_BuildCMCommand)(out.code, out.payload,
                                                                                          out.expectedReply, o, r);
                     });
        }
        steps << debugLine("Table values sent") << debugLine("Closing table")
              << objectCommand(position, rows, [table](const StepOutputs& out, const ConversionObject& o, int) {
                     (table ? mInstrument_BuildCTCommand : mInstrument_BuildCNCommand)(out.code, out.payload,
                                                                                      out.expectedReply, o);
                 });
        insertNext(steps);
        return true;
    });
    return {check};
}

// The object is looked up again when its command is built, under the data
// lock: the page never hands the handler a pointer to keep.
SequencedHandler::Step LoggerFamilyHandler::objectCommand(
    int position, int row, const std::function<void(const StepOutputs&, const ConversionObject&, int)>& build)
{
    return command([this, position, row, build](const StepOutputs& out) {
        LoggerFamilyConfiguration* record = readBack();
        // The cursors are set as the command is built, so they name the object and row of the
        // command being sent.
        record->currentObject = quint8(position);
        record->currentRow = quint32(row);
        const ConversionObject* object = edited()->conversionObjectAt(position);
        // A default object stands in when the position is missing, so the builder always receives
        // a reference.
        const ConversionObject empty;
        build(out, object ? *object : empty, row);
    });
}

SequencedHandler::Step LoggerFamilyHandler::conversionReads(ObjectRange_t range, bool emptyFirst,
                                                            const std::function<Steps(int)>& before)
{
    return work([this, range, emptyFirst, before] {
        int first = 0;
        int end = 0;
        {
            QMutexLocker locker(m_instrument->dataMutex());
            const LoggerFamilyConfiguration* record = readBack();
            // The range is chosen here. For example, with 5 tables and 3 scripts, TABLES covers
            // positions 0–4, SCRIPTS covers 5–7 and ALL_OBJECTS covers 0–7.
            first = range == SCRIPTS ? record->tableCount : 0;
            end = range == TABLES ? record->tableCount : record->tableCount + record->scriptCount;
            // The end is also capped at the list's size, so a count larger than the built set
            // reads no missing position.
            end = qMin(end, record->conversionObjects.size());
        }
        Steps steps;
        for (int position = first; position < end; ++position) {
            // The caller's steps for a position run before that object's own steps.
            if (before)
                steps << before(position);
            if (emptyFirst) {
                steps << work([this, position] {
                    {
                        QMutexLocker locker(m_instrument->dataMutex());
                        if (ConversionObject* object = readBack()->conversionObjectAt(position))
                            object->clearItems();
                    }
                    logDebug(QString("Get lookup table information for %1").arg(position));
                    return true;
                });
            }
            // rowReads is a work step, so the object's size is read only after the header command
            // has run.
            steps << headerRead(position) << rowReads(position);
        }
        insertNext(steps);
        return true;
    });
}

SequencedHandler::Step LoggerFamilyHandler::headerRead(int position)
{
    return command([this, position](const StepOutputs& out) {
        LoggerFamilyConfiguration* record = readBack();
        record->currentObject = quint8(position);
        record->currentRow = 0;
        // Positions below tableCount are tables, addressed by their position. The rest are
        // scripts, addressed by position minus tableCount: position 6 with 5 tables is script 1.
        if (position < record->tableCount)
            mInstrument_BuildCECommand(out.code, out.payload, out.expectedReply, position);
        else
            mInstrument_BuildCHCommand(out.code, out.payload, out.expectedReply, position - record->tableCount);
    });
}

SequencedHandler::Step LoggerFamilyHandler::rowReads(int position)
{
    return work([this, position] {
        int rows = 0;
        {
            QMutexLocker locker(m_instrument->dataMutex());
            // The number of rows is the object's size field, not its item count; a missing object
            // reads no rows.
            if (const ConversionObject* object = readBack()->conversionObjectAt(position))
                rows = object->size;
        }
        Steps steps;
        for (int row = 0; row < rows; ++row) {
            steps << command([this, position, row](const StepOutputs& out) {
                LoggerFamilyConfiguration* record = readBack();
                record->currentObject = quint8(position);
                record->currentRow = quint32(row);
                if (position < record->tableCount)
                    mInstrument_BuildCFCommand(out.code, out.payload, out.expectedReply, position, row);
                else
                    mInstrument_BuildCICommand(out.code, out.payload, out.expectedReply,
                                               position - record->tableCount, row);
            });
        }
        insertNext(steps);
        return true;
    });
}

SequencedHandler::Step LoggerFamilyHandler::prepareConversionSets()
{
    return work([this] {
        const bool remote = isRemote();
        // Firmware below 146 gets 3 scripts and firmware 146 or above gets 5.
        const int scripts = firmwareNumber() < LOGGER_FIVE_SCRIPTS_FIRMWARE ? LOGGER_SCRIPT_COUNT_OLD_FIRMWARE
                                                                            : LOGGER_SCRIPT_COUNT;
        QMutexLocker locker(m_instrument->dataMutex());
        for (LoggerFamilyConfiguration* record : {readBack(), edited()}) {
            // A remote instrument keeps the counts its records already hold; only the objects are
            // rebuilt.
            if (!remote) {
                record->tableCount = LOGGER_TABLE_COUNT;
                record->scriptCount = quint8(scripts);
            }
            // Resetting deletes the objects of both records and makes empty ones, all while the
            // data lock is held.
            record->resetConversionObjects();
        }
        return true;
    });
}

// --- steps ---

SequencedHandler::Step LoggerFamilyHandler::forEachReadBackChannel(IndexBuilder build)
{
    return work([this, build] {
        int count = 0;
        {
            QMutexLocker locker(m_instrument->dataMutex());
            // A negative channelCount gives no steps, and a count above 255 is capped at 255.
            count = qBound(0, int(readBack()->channelCount), 255);
        }
        Steps steps;
        for (int channel = 0; channel < count; ++channel)
            steps << indexRead(build, channel);
        insertNext(steps);
        return true;
    });
}

SequencedHandler::Step LoggerFamilyHandler::read(Builder build)
{
    return command(build);
}

SequencedHandler::Step LoggerFamilyHandler::indexRead(IndexBuilder build, int index)
{
    // The index is bound now, while the byte arrays are supplied when the command runs.
    return command([build, index](const StepOutputs& out) { build(out.code, out.payload, out.expectedReply, index); });
}

SequencedHandler::Step LoggerFamilyHandler::editedWrite(
    void (*build)(QByteArray*, QByteArray*, QByteArray*, const LoggerFamilyConfiguration&)) const
{
    // edited() is resolved when the command is built, not when the step is made, so it sees
    // whichever record the instrument holds at that moment.
    return command(
        [this, build](const StepOutputs& out) { build(out.code, out.payload, out.expectedReply, *edited()); });
}

SequencedHandler::Step LoggerFamilyHandler::debugLine(const QString& text) const
{
    return work([this, text] {
        logDebug(text);
        return true;
    });
}

void LoggerFamilyHandler::logDebug(const QString& text) const
{
    // The family's debugSource is passed as the message's file, with this function's line and
    // name; noquote prints the text without surrounding quotes.
    QMessageLogger(m_debugSource, __LINE__, Q_FUNC_INFO).debug().noquote() << text;
}
