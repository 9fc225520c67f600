#ifndef TEV_INSTRUMENTS_KLV_BINFILE_KLVBINARYFILEREADER_H
#define TEV_INSTRUMENTS_KLV_BINFILE_KLVBINARYFILEREADER_H

#include <QDateTime>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QVariant>

#include <atomic>
#include <memory>
#include <vector>

class cKlvBinFileBuffer;

// The header values of a KLV .bin record that the reader collects. A record
// lies between a start marker FF AA FE CD and an end marker AB CD EF FF; its
// version byte decides where its fields lie (KlvBinLayout), and its N
// temperature points of 17 bytes each are counted, not decoded.
enum KlvBinField_t {
    KLV_BIN_TIME = 0,
    KLV_BIN_BATTERY_VOLTAGE,
    KLV_BIN_SUPPLY_VOLTAGE,
    KLV_BIN_BATTERY_TEMPERATURE,
    KLV_BIN_SUPPLY_CURRENT,
    KLV_BIN_UNIT_NAME,
    KLV_BIN_UNIT_SERIAL,
    KLV_BIN_UNIT_COMMENT,
    KLV_BIN_FIRMWARE_REVISION,
    KLV_BIN_FIELD_COUNT
};

// Where one version of the record keeps its fields: offsets from the first
// byte of the start marker, -1 for a field the version does not have.
struct KlvBinLayout
{
    int version;
    int offsets[KLV_BIN_FIELD_COUNT];
    int pointsOffset;
};

namespace KlvBin {
constexpr int MARKER_LENGTH = 4;
constexpr int VERSION_OFFSET = 4;
constexpr int POINT_COUNT_OFFSET = 5;
constexpr int TIME_LENGTH = 7;
constexpr int FLOAT_LENGTH = 4;
constexpr int POINT_LENGTH = 17;
extern const char START_MARKER[MARKER_LENGTH];
extern const char END_MARKER[MARKER_LENGTH];

// The layout of a version byte; nullptr for a version the reader does not
// know.
const KlvBinLayout* layoutOfVersion(int version);
// The stored length of a text field (0 for the other fields).
int textLength(KlvBinField_t field);
// The key of a text field's scrambling: byte i of the field is stored XORed
// with (i + key) mod 256.
quint8 scramblingKey(KlvBinField_t field);
} // namespace KlvBin

struct KlvBinRecord
{
    // Whether the record's version has the field; nothing is present while
    // the layout is unknown.
    bool has(KlvBinField_t field) const { return layout && layout->offsets[field] >= 0; }
    bool isLayoutKnown() const { return layout != nullptr; }

    int pointCount = 0;
    float batteryVoltage = 0.0f;
    float supplyVoltage = 0.0f;
    float batteryTemperature = 0.0f;
    float supplyCurrent = 0.0f;
    QDateTime time;
    QString unitName;
    QString unitSerial;
    QString unitComment;
    QString firmwareRevision;
    qint64 startOffset = 0;
    // Where N says the end marker lies; -1 when N could not be read.
    qint64 endMarkerOffset = -1;
    const KlvBinLayout* layout = nullptr;
    // The end marker was where N says.
    bool complete = false;
};

// Scans a KLV SD-card .bin file from start to end on a worker thread,
// collects the header values of every marked record, counts complete,
// empty and damaged records and measures how much of the file lies outside
// good records. The dialog shows the records through the table accessors,
// which only try the record list's lock, so the view never waits for the
// scan.
class klvBinaryFileReader : public QObject
{
    Q_OBJECT
public:
    static constexpr int COLUMN_COUNT = 11;
    // Damaged records and records of unknown versions past this many are
    // counted but not listed: a file of nothing but start markers holds one
    // every four bytes, and the list would take many times the file's size.
    static constexpr int MAXIMUM_LISTED_UNREADABLE = 10000;

    klvBinaryFileReader(QObject* parent, QString path);
    ~klvBinaryFileReader() override;

    // Asks a running scan to end soon; it then emits finished() without
    // reaching the file's end. Safe from any thread.
    void stop();
    bool isBusy() const { return m_busy; }

    // Table accessors. rowCount, data and background answer empty (0 rows,
    // an invalid QVariant) while the scan runs or holds the list.
    int rowCount() const;
    int columnCount() const { return COLUMN_COUNT; }
    QVariant headerData(int column) const;
    QVariant data(int row, int column) const;
    QVariant background(int row, int column) const;

    // Read after finished().
    int completedCount() const { return m_completed; }
    int skippedCount() const { return m_skipped; }
    int unreadableCount() const { return m_unreadable; }
    // Bytes that were not part of a good record (the whole file when it
    // could not be read), as a share of the file in percent.
    float unreadableFilePercentage() const { return m_unreadablePercentage; }
    qint64 skippedBytes() const { return m_skippedBytes; }
    // Damaged and unknown records left out of the list past its bound.
    int unlistedCount() const { return m_unlisted; }
    // False when the file could not be opened or a read of it failed.
    bool wasFileRead() const { return m_fileRead; }
    // A copy of one record, for callers other than the table.
    bool recordAt(int row, KlvBinRecord* copy) const;

    // The size of the scan's read buffer; small sizes let tests cross its
    // edges often.
    void setReadBufferSize(int bytes) { m_bufferSize = bytes; }

public slots:
    void readBinaryFile();

signals:
    void progressChanged(int progress);
    void finished();

private:
    struct TextCache;

    void resetResults();
    void scan(cKlvBinFileBuffer& buffer);
    qint64 readRecordAt(cKlvBinFileBuffer& buffer, qint64 offset);
    qint64 damagedRecord(std::unique_ptr<KlvBinRecord> record, qint64 offset);
    void fillFields(KlvBinRecord* record, const char* header);
    void append(std::unique_ptr<KlvBinRecord> record);
    void appendUnreadable(std::unique_ptr<KlvBinRecord> record);
    void reportProgress(qint64 position, qint64 size);
    void computePercentage(bool opened, qint64 size);
    const KlvBinRecord* lockedRecord(int row) const;

    QString m_path;
    int m_bufferSize;
    std::vector<std::unique_ptr<KlvBinRecord>> m_records;
    mutable QMutex m_listMutex;
    std::atomic<bool> m_busy{false};
    std::atomic<bool> m_stopRequested{false};
    int m_completed = 0;
    int m_skipped = 0;
    int m_unreadable = 0;
    int m_listedUnreadable = 0;
    int m_unlisted = 0;
    float m_unreadablePercentage = 0.0f;
    qint64 m_skippedBytes = 0;
    bool m_fileRead = false;
    int m_lastProgress = -1;
    std::unique_ptr<TextCache> m_textCache;
};

#endif
