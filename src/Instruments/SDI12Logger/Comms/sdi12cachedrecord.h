#ifndef TEV_INSTRUMENTS_SDI12LOGGER_COMMS_SDI12CACHEDRECORD_H
#define TEV_INSTRUMENTS_SDI12LOGGER_COMMS_SDI12CACHEDRECORD_H

#include "Instruments/SDI12Logger/Comms/configurationfilecheck.h"
#include "Instruments/SDI12Logger/Comms/sdi12recordparts.h"

#include <QList>
#include <QObject>
#include <QString>

class ConversionObject;
class InstrumentChannel;
class c_Instrument;
class cConfigWriter;
class cConfigWriterAsync;

// What the records of the SDI-12 logger and the weather station do alike
// with their configuration cache: where it lives, which model it belongs
// to, reading it whole through the family's two halves, and comparing it
// with the instrument in the background.
class Sdi12CachedRecord : public QObject
{
    Q_OBJECT
public:
    c_Instrument* instrument() const { return m_instrument; }
    QString cacheError() const { return m_cacheError; }
    QString defaultCachePath() const;

    // Opens and takes a file (an empty path means the default cache). The
    // family's open refuses, with nothing changed and cacheError() saying
    // why, a file that cannot be read, belongs to another model, is too
    // large or holds more than the record has room for.
    bool readConfigurationFile(bool full, const QString& path = QString());
    // Compares the default cache with the instrument in the background; ends
    // with configurationMatchComplete, or with nothing for a cache of another
    // model or one without its configuration section.
    void readConfigurationFileAsync();

    // The two halves of a family's readConfigurationFile, for a caller that
    // checks the file between them (open reads the file named by the
    // reader and refuses it as readConfigurationFile does, with cacheError()
    // saying why, taking nothing of it): whether it holds all it declares,
    // and the configured channels and defined conversion objects the device
    // has now (the read-back copy) and would have once the file was sent.
    virtual bool openConfigurationFile(cConfigWriter& file) = 0;
    virtual void takeConfigurationFile(cConfigWriter& file, bool full) = 0;
    virtual ConfigurationFileCheck checkWhole(cConfigWriter& file) const = 0;
    virtual ConfigurationCounts countsNow() const = 0;
    virtual ConfigurationCounts countsAfterSending(cConfigWriter& file) const = 0;

signals:
    void configurationMatchComplete(bool compareResult, QString message);

public slots:
    void configurationFileReadComplete(cConfigWriterAsync* configWriterAsync);

protected:
    // deviceName names the family in messages; texts are the family's
    // comparison texts.
    Sdi12CachedRecord(QObject* parent, c_Instrument* instrument, const QString& deviceName,
                      const CacheComparisonTexts& texts);

    QString modelCode() const;
    // The shared open with the family's room and the record's lists.
    bool openFile(cConfigWriter& file, const ConfigurationFileCapacity& room, const qint32& channelCount,
                  const QList<ConversionObject*>& objects);
    // The configured channels of the working or the read-back list and the
    // defined conversion objects; the caller holds the data lock.
    void writeChannelAndConversionSections(cConfigWriter& writer, bool workingChannels,
                                           const QList<ConversionObject*>& objects) const;

    c_Instrument* m_instrument;
    QString m_cacheError;

private:
    QString m_deviceName;
    CacheComparisonTexts m_texts;
};

#endif
