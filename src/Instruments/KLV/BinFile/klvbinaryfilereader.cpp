/*
 * Scans a KLV binary file for start markers and checks each record's end marker against the length
 * its point count gives. It decodes header fields by the layout its version byte selects and lists
 * the records behind a mutex for a table view. readBinaryFile drives it: it resets the results,
 * loops findMarker and readRecordAt until the end or a stop, then computes the skipped-byte
 * percentage and emits finished(). Bytes between good records count as skipped. The table
 * accessors only tryLock the list, so they return empty values while the scan holds it.
 */
#include "klvbinaryfilereader.h"

#include "Helper/utility.h"
#include "klvbinfilebuffer.h"

#include <QColor>
#include <QDebug>
#include <QFile>
#include <QMutexLocker>

#include <cstring>

namespace KlvBin {
// Compared with memcmp and searched for as raw bytes, so each holds exactly MARKER_LENGTH bytes
// and has no terminator.
const char START_MARKER[MARKER_LENGTH] = {char(0xFF), char(0xAA), char(0xFE), char(0xCD)};
const char END_MARKER[MARKER_LENGTH] = {char(0xAB), char(0xCD), char(0xEF), char(0xFF)};

namespace {
// Every layout puts the time after the 4-byte marker, the version byte at 4 and the point count at
// 5–6, so time spans bytes 7 to 13.
constexpr int TIME_OFFSET = 7;
// These widths match the layout gaps. In LAYOUT_16 the name is at 38 and 38 + 28 gives the serial
// at 66. Then 66 + 8 = 74 for the comment, 74 + 28 = 102 for the firmware and 102 + 8 = 110 for
// the points.
constexpr int LONG_TEXT_LENGTH = 28;
constexpr int SHORT_TEXT_LENGTH = 8;

// The keys with which the instrument scrambles its four text fields. They
// are this program's own choice: the firmware's keys are not known here, so
// the texts of files from real instruments do not read back as written.
constexpr quint8 UNIT_NAME_KEY = 0x4B;
constexpr quint8 UNIT_SERIAL_KEY = 0x6E;
constexpr quint8 UNIT_COMMENT_KEY = 0x2D;
constexpr quint8 FIRMWARE_REVISION_KEY = 0x93;

//                                  time battery supply  temp  current name serial comment firmware
const KlvBinLayout LAYOUT_14 = {14, {TIME_OFFSET, -1, -1, -1, -1, 18, 46, -1, -1}, 54};
// pointsOffset is also the header length. The end marker lies at pointsOffset + 17·N from the
// record's first byte.
const KlvBinLayout LAYOUT_15 = {15, {TIME_OFFSET, 14, 18, -1, -1, 26, 54, -1, -1}, 62};
// Version 16 has the longest header at 110 bytes, which sets LONGEST_HEADER.
const KlvBinLayout LAYOUT_16 = {16, {TIME_OFFSET, 14, 18, 26, 30, 38, 66, 74, 102}, 110};
} // namespace

// Returns pointers to static layouts, so records keep them without owning them. Any version byte
// other than 14, 15 or 16 yields nullptr.
const KlvBinLayout* layoutOfVersion(int version)
{
    switch (version) {
    case 14:
        return &LAYOUT_14;
    case 15:
        return &LAYOUT_15;
    case 16:
        return &LAYOUT_16;
    default:
        return nullptr;
    }
}

int textLength(KlvBinField_t field)
{
    switch (field) {
    case KLV_BIN_UNIT_NAME:
    case KLV_BIN_UNIT_COMMENT:
        return LONG_TEXT_LENGTH;
    case KLV_BIN_UNIT_SERIAL:
    case KLV_BIN_FIRMWARE_REVISION:
        return SHORT_TEXT_LENGTH;
    default:
        return 0;
    }
}

quint8 scramblingKey(KlvBinField_t field)
{
    switch (field) {
    case KLV_BIN_UNIT_NAME:
        return UNIT_NAME_KEY;
    case KLV_BIN_UNIT_SERIAL:
        return UNIT_SERIAL_KEY;
    case KLV_BIN_UNIT_COMMENT:
        return UNIT_COMMENT_KEY;
    case KLV_BIN_FIRMWARE_REVISION:
        return FIRMWARE_REVISION_KEY;
    default:
        return 0;
    }
}
} // namespace KlvBin

namespace {
using namespace KlvBin;

// Index i here, the texts array in fillFields and the TextCache slots all refer to the same field,
// so the three orders must agree.
constexpr KlvBinField_t TEXT_FIELDS[] = {KLV_BIN_UNIT_NAME, KLV_BIN_UNIT_SERIAL, KLV_BIN_UNIT_COMMENT,
                                         KLV_BIN_FIRMWARE_REVISION};
constexpr int TEXT_FIELD_COUNT = int(sizeof TEXT_FIELDS / sizeof TEXT_FIELDS[0]);
// Size of the stack copy of a header; it must be at least every layout's pointsOffset, because
// memcpy copies that many bytes.
constexpr int LONGEST_HEADER = 110;

// The instrument's clock reading as it stands: year, month, day, hour,
// minute and second, invalid when any part is out of range (a year needs
// four digits). It is kept without a time zone, so that it reads back as
// the instrument wrote it and no record costs a look at the computer's zone.
QDateTime timeFromBytes(const char* bytes)
{
    // Reads a byte as 0–255, so a stored 0xFF month gives 255 and is rejected as invalid rather
    // than read as −1.
    const auto part = [bytes](int at) { return int(quint8(bytes[at])); };
    const int year = GetShortFromBytes(bytes);
    const QDate date(year, part(2), part(3));
    const QTime time(part(4), part(5), part(6));
    // QDate accepts years above 9999, so the four-digit limit needs its own check.
    if (year > 9999 || !date.isValid() || !time.isValid())
        return QDateTime();
    return QDateTime(date, time, Qt::UTC);
}

float floatFromBytes(const char* bytes)
{
    // fromRawData wraps the bytes without copying them; the wrapper lives only for this call.
    return GetFloatFromBytes(QByteArray::fromRawData(bytes, FLOAT_LENGTH), 0, 0.0f);
}

QString textFromScrambledBytes(const char* bytes, int length, quint8 key)
{
    // Large enough for the longest field of 28 bytes.
    char plain[64];
    int used = 0;
    for (; used < length; ++used) {
        // Byte i is XORed with (i + key) & 0xFF. For example, with the serial key 0x6E, byte 3 is
        // XORed with 0x71.
        plain[used] = char(quint8(bytes[used]) ^ quint8((used + key) & 0xFF));
        // Stops at the first decoded NUL; a field without one uses all length bytes.
        if (plain[used] == '\0')
            break;
    }
    return QString::fromUtf8(plain, used);
}

QString numberText(const KlvBinRecord& record, KlvBinField_t field, float value)
{
    // 'g' with 3 significant digits: 3.7512 shows as "3.75" and 12.0 as "12".
    return record.has(field) ? QString::number(double(value), 'g', 3) : QStringLiteral("unknown");
}

QString textOrUnknown(const KlvBinRecord& record, KlvBinField_t field, const QString& text)
{
    return record.has(field) ? text : QStringLiteral("unknown");
}

QVariant displayText(const KlvBinRecord& record, int column)
{
    if (column < 0 || column >= klvBinaryFileReader::COLUMN_COUNT)
        return QVariant();
    // Damaged records and those of unknown versions both have complete false, so every column of
    // their row reads "--".
    if (!record.complete)
        return QStringLiteral("--");
    switch (column) {
    case 0:
        return record.time.date().toString(Qt::TextDate);
    case 1:
        return record.time.time().toString(Qt::TextDate);
    case 2:
        return numberText(record, KLV_BIN_BATTERY_VOLTAGE, record.batteryVoltage);
    case 3:
        return numberText(record, KLV_BIN_SUPPLY_VOLTAGE, record.supplyVoltage);
    case 4:
        return numberText(record, KLV_BIN_SUPPLY_CURRENT, record.supplyCurrent);
    case 5:
        return numberText(record, KLV_BIN_BATTERY_TEMPERATURE, record.batteryTemperature);
    case 6:
        return QString::number(record.pointCount);
    case 7:
        return textOrUnknown(record, KLV_BIN_UNIT_SERIAL, record.unitSerial);
    case 8:
        return textOrUnknown(record, KLV_BIN_FIRMWARE_REVISION, record.firmwareRevision);
    case 9:
        return textOrUnknown(record, KLV_BIN_UNIT_NAME, record.unitName);
    case 10:
        return textOrUnknown(record, KLV_BIN_UNIT_COMMENT, record.unitComment);
    default:
        return QVariant();
    }
}

QVariant levelColour(float value, float low, float warning)
{
    // Thresholds compare with <, so for the battery (3.5, 3.9) a value of 3.7 is orange and
    // exactly 3.9 is green.
    if (value < low)
        return QColor("lightcoral");
    if (value < warning)
        return QColor("orange");
    return QColor("lightgreen");
}

QVariant backgroundColour(const KlvBinRecord& record, int column)
{
    if (column < 0 || column >= klvBinaryFileReader::COLUMN_COUNT)
        return QVariant();
    // Incomplete rows are red in all columns; complete rows colour only columns 2 and 3, and only
    // when the version has that field.
    if (!record.complete)
        return QColor("red");
    if (column == 2 && record.has(KLV_BIN_BATTERY_VOLTAGE))
        return levelColour(record.batteryVoltage, 3.5f, 3.9f);
    if (column == 3 && record.has(KLV_BIN_SUPPLY_VOLTAGE))
        return levelColour(record.supplyVoltage, 10.0f, 15.0f);
    return QVariant();
}
} // namespace

// The text fields of a unit rarely change from one record to the next: a
// record whose stored bytes equal the last ones shares the last text rather
// than holding a copy of its own.
struct klvBinaryFileReader::TextCache
{
    // Per text slot, the raw stored bytes of the last decoded value and the text decoded from
    // them.
    QByteArray stored[TEXT_FIELD_COUNT];
    QString text[TEXT_FIELD_COUNT];

    QString textOf(int index, const char* bytes, int length, quint8 key)
    {
        // The size check comes first, so memcmp never reads past a shorter stored array. The empty
        // initial arrays make the first call decode.
        if (stored[index].size() != length || std::memcmp(stored[index].constData(), bytes, size_t(length)) != 0) {
            stored[index] = QByteArray(bytes, length);
            text[index] = textFromScrambledBytes(bytes, length, key);
        }
        return text[index];
    }
};

// The text cache starts empty and is replaced after every scan.
klvBinaryFileReader::klvBinaryFileReader(QObject* parent, QString path)
    : QObject(parent), m_path(std::move(path)), m_bufferSize(cKlvBinFileBuffer::DEFAULT_SIZE),
      m_textCache(std::make_unique<TextCache>())
{
}

klvBinaryFileReader::~klvBinaryFileReader() = default;

void klvBinaryFileReader::stop()
{
    // Atomic, so another thread may set it. The scan loop tests it before each marker search.
    m_stopRequested = true;
}

void klvBinaryFileReader::readBinaryFile()
{
    // Set before the list is cleared, so rowCount answers 0 without locking for the whole scan.
    m_busy = true;
    resetResults();
    QFile file(m_path);
    const bool opened = file.open(QIODevice::ReadOnly);
    // An unopened file gets size 0, which computePercentage turns into 100 %.
    const qint64 size = opened ? file.size() : 0;
    qDebug() << __FILE__ << __LINE__ << Q_FUNC_INFO << "file size" << size << (opened ? "" : "(not opened)");
    if (opened) {
        cKlvBinFileBuffer buffer(&file, size, m_bufferSize);
        scan(buffer);
        // A failed read marks the file unread even when the scan was stopped.
        m_fileRead = !buffer.readFailed();
        if (!m_stopRequested)
            emit progressChanged(100);
    }
    // Drops the texts decoded from this file; records keep their own QString copies.
    m_textCache = std::make_unique<TextCache>();
    m_busy = false;
    computePercentage(opened, size);
    emit finished();
}

void klvBinaryFileReader::resetResults()
{
    {
        // Only the list needs the lock; the counters are read after finished().
        QMutexLocker locker(&m_listMutex);
        m_records.clear();
    }
    m_completed = 0;
    m_skipped = 0;
    m_unreadable = 0;
    m_listedUnreadable = 0;
    m_unlisted = 0;
    m_skippedBytes = 0;
    m_unreadablePercentage = 0.0f;
    m_fileRead = false;
    // −1 ensures a first progress of 0 is still emitted.
    m_lastProgress = -1;
}

void klvBinaryFileReader::scan(cKlvBinFileBuffer& buffer)
{
    const qint64 size = buffer.fileSize();
    qint64 position = 0;
    while (position < size && !m_stopRequested) {
        reportProgress(position, size);
        // When no marker is found, the scan resumes at searchedTo. Every byte from position up to
        // the marker or that point counts as skipped.
        qint64 searchedTo = size;
        const qint64 marker = buffer.findMarker(position, START_MARKER, &searchedTo);
        const qint64 next = marker < 0 ? searchedTo : marker;
        m_skippedBytes += next - position;
        // readRecordAt always returns a position past the marker (marker + 4 at least), so the
        // loop always advances.
        position = marker < 0 ? searchedTo : readRecordAt(buffer, marker);
    }
}

qint64 klvBinaryFileReader::readRecordAt(cKlvBinFileBuffer& buffer, qint64 offset)
{
    auto record = std::make_unique<KlvBinRecord>();
    record->startOffset = offset;
    // A null result leaves the layout unknown.
    const char* version = buffer.bytesAt(offset + VERSION_OFFSET, 1);
    record->layout = version ? layoutOfVersion(quint8(*version)) : nullptr;
    if (!record->layout) {
        // A layout this reader does not know: listed, but not counted.
        appendUnreadable(std::move(record));
        // Resumes right after the start marker, so a record starting inside this one is still
        // found.
        return offset + MARKER_LENGTH;
    }

    const int headerLength = record->layout->pointsOffset;
    const char* header = buffer.bytesAt(offset, headerLength);
    if (!header)
        return damagedRecord(std::move(record), offset);
    char headerCopy[LONGEST_HEADER];
    // bytesAt is called again for the end marker before fillFields reads the header, so the header
    // is copied first rather than kept as a buffer pointer.
    std::memcpy(headerCopy, header, size_t(headerLength));
    record->pointCount = GetShortFromBytes(headerCopy + POINT_COUNT_OFFSET);
    // For example, a version 16 record with N = 3 at offset 1000 has its end marker at 1000 + 110
    // + 51 = 1161, and the scan resumes at 1165.
    record->endMarkerOffset = offset + headerLength + qint64(POINT_LENGTH) * record->pointCount;
    const char* endMarker = buffer.bytesAt(record->endMarkerOffset, MARKER_LENGTH);
    if (!endMarker || std::memcmp(endMarker, END_MARKER, MARKER_LENGTH) != 0)
        return damagedRecord(std::move(record), offset);

    record->complete = true;
    // A record with no points is complete and listed, but counts as skipped, not completed.
    if (record->pointCount > 0)
        ++m_completed;
    else
        ++m_skipped;
    fillFields(record.get(), headerCopy);
    const qint64 next = record->endMarkerOffset + MARKER_LENGTH;
    append(std::move(record));
    return next;
}

qint64 klvBinaryFileReader::damagedRecord(std::unique_ptr<KlvBinRecord> record, qint64 offset)
{
    // The scan picks up again right after this record's start marker, at
    // the next start marker it finds.
    ++m_unreadable;
    // The four marker bytes are the only ones charged to skipped here; the bytes after them are
    // scanned again.
    m_skippedBytes += MARKER_LENGTH;
    appendUnreadable(std::move(record));
    return offset + MARKER_LENGTH;
}

void klvBinaryFileReader::fillFields(KlvBinRecord* record, const char* header)
{
    const int* at = record->layout->offsets;
    // Read unconditionally, since every layout has a time offset.
    record->time = timeFromBytes(header + at[KLV_BIN_TIME]);
    if (record->has(KLV_BIN_BATTERY_VOLTAGE))
        record->batteryVoltage = floatFromBytes(header + at[KLV_BIN_BATTERY_VOLTAGE]);
    if (record->has(KLV_BIN_SUPPLY_VOLTAGE))
        record->supplyVoltage = floatFromBytes(header + at[KLV_BIN_SUPPLY_VOLTAGE]);
    if (record->has(KLV_BIN_BATTERY_TEMPERATURE))
        record->batteryTemperature = floatFromBytes(header + at[KLV_BIN_BATTERY_TEMPERATURE]);
    if (record->has(KLV_BIN_SUPPLY_CURRENT))
        record->supplyCurrent = floatFromBytes(header + at[KLV_BIN_SUPPLY_CURRENT]);

    QString* texts[TEXT_FIELD_COUNT] = {&record->unitName, &record->unitSerial, &record->unitComment,
                                        &record->firmwareRevision};
    for (int i = 0; i < TEXT_FIELD_COUNT; ++i) {
        const KlvBinField_t field = TEXT_FIELDS[i];
        if (record->has(field))
            *texts[i] = m_textCache->textOf(i, header + at[field], textLength(field), scramblingKey(field));
    }
}

void klvBinaryFileReader::append(std::unique_ptr<KlvBinRecord> record)
{
    QMutexLocker locker(&m_listMutex);
    m_records.push_back(std::move(record));
}

void klvBinaryFileReader::appendUnreadable(std::unique_ptr<KlvBinRecord> record)
{
    // Past the cap, records are only counted in m_unlisted; m_unreadable still counts every
    // damaged record.
    if (m_listedUnreadable >= MAXIMUM_LISTED_UNREADABLE) {
        ++m_unlisted;
        return;
    }
    ++m_listedUnreadable;
    append(std::move(record));
}

void klvBinaryFileReader::reportProgress(qint64 position, qint64 size)
{
    // The scan loop only calls this while position < size, so size is never 0. Position 512 of
    // 2048 gives 25, and equal percentages are not re-emitted.
    const int progress = int(position * 100 / size);
    if (progress == m_lastProgress)
        return;
    m_lastProgress = progress;
    emit progressChanged(progress);
}

void klvBinaryFileReader::computePercentage(bool opened, qint64 size)
{
    // A file that could not be opened is unreadable as a whole; bytes that
    // could not be read are counted with the skipped ones.
    if (!opened || size <= 0 || m_skippedBytes >= size)
        m_unreadablePercentage = 100.0f;
    else
        m_unreadablePercentage = float(double(m_skippedBytes) * 100.0 / double(size));
}

// --- table accessors ---------------------------------------------------------

const KlvBinRecord* klvBinaryFileReader::lockedRecord(int row) const
{
    // The caller must hold m_listMutex. Rows outside the list give nullptr.
    return row >= 0 && size_t(row) < m_records.size() ? m_records[size_t(row)].get() : nullptr;
}

int klvBinaryFileReader::rowCount() const
{
    // While busy, the lock is not even tried. Otherwise a held lock, for example by recordAt, also
    // gives 0 rows.
    if (m_busy || !m_listMutex.tryLock())
        return 0;
    const int rows = int(m_records.size());
    m_listMutex.unlock();
    return rows;
}

QVariant klvBinaryFileReader::headerData(int column) const
{
    // Titles follow the column order of displayText's switch.
    static const char* const titles[COLUMN_COUNT] = {"Date",
                                                     "Time",
                                                     "Battery (V)",
                                                     "External Supply (V)",
                                                     "External Supply (mA)",
                                                     "Battery (deg. C)",
                                                     "Number of Temperature Points",
                                                     "Unit Serial Number",
                                                     "Firmware Revision",
                                                     "Unit Name",
                                                     "Unit Comment"};
    if (column < 0 || column >= COLUMN_COUNT)
        return QVariant();
    return QString::fromLatin1(titles[column]);
}

QVariant klvBinaryFileReader::data(int row, int column) const
{
    if (!m_listMutex.tryLock())
        return QVariant();
    const KlvBinRecord* record = lockedRecord(row);
    const QVariant text = record ? displayText(*record, column) : QVariant();
    m_listMutex.unlock();
    return text;
}

QVariant klvBinaryFileReader::background(int row, int column) const
{
    if (!m_listMutex.tryLock())
        return QVariant();
    const KlvBinRecord* record = lockedRecord(row);
    const QVariant colour = record ? backgroundColour(*record, column) : QVariant();
    m_listMutex.unlock();
    return colour;
}

bool klvBinaryFileReader::recordAt(int row, KlvBinRecord* copy) const
{
    // Unlike the table accessors, this waits for the lock. The copy's layout pointer refers to a
    // static layout and stays valid.
    QMutexLocker locker(&m_listMutex);
    const KlvBinRecord* record = lockedRecord(row);
    if (record)
        *copy = *record;
    return record != nullptr;
}
