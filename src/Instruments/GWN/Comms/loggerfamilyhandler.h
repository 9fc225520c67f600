#ifndef TEV_INSTRUMENTS_GWN_COMMS_LOGGERFAMILYHANDLER_H
#define TEV_INSTRUMENTS_GWN_COMMS_LOGGERFAMILYHANDLER_H

#include "Communications/sequencedhandler.h"

#include <memory>

class ConversionObject;
class LoggerFamilyConfiguration;

// The requests (request type 3) that the logger and the gauge serve alike;
// each family numbers its own from 6 on.
enum LoggerRequest_t {
    LOGGER_REQUEST_START_MEASUREMENT = 0,
    LOGGER_REQUEST_READ_RESULTS = 1,
    LOGGER_REQUEST_WRITE_MEASUREMENT = 2,
    LOGGER_REQUEST_WRITE_CHANNELS = 3,
    LOGGER_REQUEST_UPLOAD_CONVERSIONS = 4,
    LOGGER_REQUEST_WRITE_ADVANCED = 5
};

// What the logger's and the gauge's command handlers have in common: the
// requests 0 to 5, the channel loops, the reads of the conversion objects
// and their upload. The families add their load and live sequences, their
// own writes and requests, and the records they work on.
class LoggerFamilyHandler : public SequencedHandler
{
    Q_OBJECT
public:
    // debugSource names the family's handler in the upload's debug lines.
    LoggerFamilyHandler(c_Instrument* instrument, const char* debugSource,
                        std::unique_ptr<LoggerFamilyConfiguration> blankReadBack,
                        std::unique_ptr<LoggerFamilyConfiguration> blankEdited);
    ~LoggerFamilyHandler() override;

    // The shared writes: measurement, channels, conversion objects and
    // advanced settings; the families add their own.
    bool changesSettings(int request) const override;

protected:
    using IndexBuilder = void (*)(QByteArray*, QByteArray*, QByteArray*, int);

    Steps requestSteps(int request) final;
    // The family's requests from 6 on; nothing for a number it does not know.
    virtual Steps familyRequestSteps(int request) = 0;
    // "CP" and "CX" from the family's edited record.
    virtual Step modeWrite() = 0;
    virtual Step channelCountWrite() = 0;

    // The read-back and edited records of the family; blank records of the
    // handler's own when the window made none (the parsers never fill them).
    LoggerFamilyConfiguration* readBack() const;
    LoggerFamilyConfiguration* edited() const;

    static Step read(Builder build);
    static Step indexRead(IndexBuilder build, int index);
    Step editedWrite(void (*build)(QByteArray*, QByteArray*, QByteArray*, const LoggerFamilyConfiguration&)) const;
    // Work that sets the table and script counts of both records (unless
    // the instrument is remote: then they stay) and rebuilds their objects.
    Step prepareConversionSets();
    enum ObjectRange_t { TABLES, SCRIPTS, ALL_OBJECTS };
    // Reads of the read-back objects of the range: each header, then as
    // many rows as it announced; `before` gives steps to run before each
    // object. emptyFirst empties each object before its header is asked for,
    // and logs the read.
    Step conversionReads(ObjectRange_t range, bool emptyFirst,
                         const std::function<Steps(int position)>& before = nullptr);
    // One command per read-back channel (channelCount), counted when this
    // step runs.
    Step forEachReadBackChannel(IndexBuilder build);
    Steps measurementWriteSteps();
    Steps loggingWriteSteps();

private:
    Steps channelsWriteSteps();
    Steps advancedWriteSteps();
    Steps uploadSteps();
    Steps uploadObject(int position);
    Step headerRead(int position);
    Step rowReads(int position);
    Step objectCommand(int position, int row,
                       const std::function<void(const StepOutputs&, const ConversionObject&, int row)>& build);
    Step debugLine(const QString& text) const;
    void logDebug(const QString& text) const;

    const char* m_debugSource;
    std::unique_ptr<LoggerFamilyConfiguration> m_blankReadBack;
    std::unique_ptr<LoggerFamilyConfiguration> m_blankEdited;
};

#endif
