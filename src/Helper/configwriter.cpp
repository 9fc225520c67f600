/*
 * Turns named sections of key/value text into a line-based file and back. Setters store each value
 * as a prefix character plus payload, and getters convert that text back. cConfigWriter formats
 * all sections into one UTF-8 text that is written atomically. Its reads parse a bounded regular
 * file line by line into new sections, appended after any it already holds. cConfigWriterAsync
 * starts a WorkerThread only so that its started signal triggers the read, and it tears the thread
 * down when finished arrives.
 */
#include "configwriter.h"

#include "filewriting.h"

#include "utility.h"
#include "workerthread.h"

#include <QFile>
#include <QTextStream>
#include <QThread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Every line, the blank ones included, ends in CR LF; the reader trims each line, so it also takes
// files with LF alone.
const QString kLineEnd = QStringLiteral("\r\n");
const QString kHeader = QStringLiteral("# Tevrand Instrument Configuration File");
// Key of the line that opens a section, with the section's name as its value; isValidKey refuses
// it as an entry key.
const QString kSectionKey = QStringLiteral("-section");
const QChar kTextPrefix = QLatin1Char('!');
const QChar kHexPrefix = QLatin1Char('x');

bool holdsLineBreak(const QString& text)
{
    return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
}

QString hexValueText(const QByteArray& bytes)
{
    return kHexPrefix + ByteArrayToHexString(bytes);
}

constexpr qint64 kReadChunk = 64 * 1024;

// Opens the file once and reads at most one byte more than the limit, so a
// file that grows while it is read cannot keep the read going. Only a
// regular file is taken: a FIFO or a device can deliver bytes without end,
// and the open does not wait for a FIFO's writer.
cConfigWriter::ReadStatus readBoundedRegularFile(const QString& path, QByteArray* bytes)
{
    using Status = cConfigWriter::ReadStatus;
    // O_NONBLOCK keeps the open from waiting on a FIFO with no writer; the fstat check then
    // refuses anything but a regular file before any read.
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        return Status::Unreadable;
    struct stat info {};
    QFile file;
    // Until QFile has adopted the descriptor it is closed here by hand; after that,
    // AutoCloseHandle closes it with the QFile.
    if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)
        || !file.open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(descriptor);
        return Status::Unreadable;
    }
    // Each read asks for at most what is left to reach the limit plus one byte. With the limit
    // minus 10 bytes already read, it asks for 11. Reaching limit + 1 ends the loop and marks the
    // file TooLarge.
    while (bytes->size() <= CONFIG_FILE_SIZE_LIMIT) {
        const QByteArray chunk = file.read(qMin(kReadChunk, CONFIG_FILE_SIZE_LIMIT + 1 - bytes->size()));
        if (chunk.isEmpty())
            break;
        bytes->append(chunk);
    }
    // A read error reports Unreadable even when some bytes arrived; readConfig only parses on
    // Read.
    if (file.error() != QFileDevice::NoError)
        return Status::Unreadable;
    return bytes->size() > CONFIG_FILE_SIZE_LIMIT ? Status::TooLarge : Status::Read;
}

} // namespace

// ---------------------------------------------------------------------------
// cConfigSection

cConfigSection::cConfigSection(const QString& name) : m_name(name) {}

bool cConfigSection::isValidKey(const QString& key)
{
    // A colon would split the key when read back, and a key starting with '#' or equal to the
    // section key would be read as a comment or a section line.
    if (key.contains(QLatin1Char(':')) || holdsLineBreak(key))
        return false;
    const QString trimmed = key.trimmed();
    return !trimmed.startsWith(QLatin1Char('#')) && trimmed != kSectionKey;
}

bool cConfigSection::store(const QString& key, const QString& valueText)
{
    if (!isValidKey(key))
        return false;
    // A repeated key replaces the earlier value, so the last set wins.
    m_entries.insert(key, valueText);
    return true;
}

bool cConfigSection::setString(const QString& key, const QString& value)
{
    // A line break would end the entry early and let the rest of the text
    // pose as entries or sections of its own; such texts go in hexadecimal,
    // which getString reads back as UTF-8.
    if (holdsLineBreak(value))
        return store(key, hexValueText(value.toUtf8()));
    return store(key, kTextPrefix + value);
}

bool cConfigSection::setUChar(const QString& key, quint8 value)
{
    // Numbers and booleans are stored as decimal or literal text after '!'; setUShort with 300
    // stores "!300".
    return store(key, kTextPrefix + QString::number(value));
}

bool cConfigSection::setUShort(const QString& key, quint16 value)
{
    return store(key, kTextPrefix + QString::number(value));
}

bool cConfigSection::setUInt(const QString& key, quint32 value)
{
    return store(key, kTextPrefix + QString::number(value));
}

bool cConfigSection::setInt(const QString& key, qint32 value)
{
    return store(key, kTextPrefix + QString::number(value));
}

bool cConfigSection::setBool(const QString& key, bool value)
{
    return store(key, kTextPrefix + QLatin1String(value ? "true" : "false"));
}

bool cConfigSection::setFloat(const QString& key, float value)
{
    QByteArray bytes;
    GetByteArrayFromFloat(value, bytes);
    return store(key, hexValueText(bytes));
}

bool cConfigSection::setByteArray(const QString& key, const QByteArray& value)
{
    return store(key, hexValueText(value));
}

void cConfigSection::getString(const QString& key, QString* value) const
{
    // An absent key or empty stored text leaves the output as it was, as does text under any other
    // prefix.
    const QString text = m_entries.value(key);
    if (!m_entries.contains(key) || text.isEmpty())
        return;
    if (text.at(0) == kTextPrefix)
        *value = text.mid(1);
    else if (text.at(0) == kHexPrefix)
        *value = QString::fromUtf8(GetByteArrayFromHexString(text.mid(1)));
}

bool cConfigSection::readUnsigned(const QString& key, quint64* value) const
{
    const QString text = m_entries.value(key);
    // Only '!' entries convert; an absent key gives empty text, which fails the prefix test.
    if (!text.startsWith(kTextPrefix))
        return false;
    bool ok = false;
    const quint64 number = text.midRef(1).toULongLong(&ok, 10);
    if (ok)
        *value = number;
    return ok;
}

void cConfigSection::getUChar(const QString& key, quint8* value) const
{
    quint64 number = 0;
    // Narrowing keeps the low bits: stored "!300" read with getUChar gives 44.
    if (readUnsigned(key, &number))
        *value = quint8(number);
}

void cConfigSection::getUShort(const QString& key, quint16* value) const
{
    quint64 number = 0;
    if (readUnsigned(key, &number))
        *value = quint16(number);
}

void cConfigSection::getUInt(const QString& key, quint32* value) const
{
    quint64 number = 0;
    if (readUnsigned(key, &number))
        *value = quint32(number);
}

void cConfigSection::getInt(const QString& key, qint32* value) const
{
    const QString text = m_entries.value(key);
    if (!text.startsWith(kTextPrefix))
        return;
    bool ok = false;
    // Parsed as a signed int, so "!-12" gives -12; text outside the int range fails and leaves the
    // output unchanged.
    const int number = text.midRef(1).toInt(&ok, 10);
    if (ok)
        *value = number;
}

// Accepts both the decimal '!' form and the hexadecimal form that setFloat writes.
void cConfigSection::getFloat(const QString& key, float* value) const
{
    const QString text = m_entries.value(key);
    if (text.startsWith(kTextPrefix)) {
        bool ok = false;
        const float number = text.midRef(1).toFloat(&ok);
        if (ok)
            *value = number;
    } else if (text.startsWith(kHexPrefix)) {
        // A short payload is not a float; reading past it would be.
        const QByteArray bytes = GetByteArrayFromHexString(text.mid(1));
        if (bytes.size() >= 4)
            *value = GetFloatFromConstBytes(bytes);
    }
}

// Unlike the other getters, a present key whose text has neither prefix sets the output to an
// empty array.
void cConfigSection::getByteArray(const QString& key, QByteArray* value) const
{
    if (!m_entries.contains(key))
        return;
    const QString text = m_entries.value(key);
    if (text.startsWith(kTextPrefix))
        *value = text.mid(1).toUtf8();
    else if (text.startsWith(kHexPrefix))
        *value = GetByteArrayFromHexString(text.mid(1));
    else
        *value = QByteArray();
}

void cConfigSection::getBool(const QString& key, bool* value) const
{
    const QString text = m_entries.value(key);
    if (text.startsWith(kTextPrefix))
        *value = text.midRef(1) == QLatin1String("true");
}

// ---------------------------------------------------------------------------
// cConfigWriter

cConfigWriter::cConfigWriter(QObject* parent, const QString& fileName) : QObject(parent), m_fileName(fileName) {}

cConfigWriter::~cConfigWriter()
{
    clearSections();
}

cConfigSection* cConfigWriter::addSection(const QString& name)
{
    if (holdsLineBreak(name))
        return nullptr;
    auto* section = new cConfigSection(name);
    m_sections.append(section);
    return section;
}

QList<cConfigSection*> cConfigWriter::getSections(const QString& name, const QString& key, const QString& value)
{
    // The result is also kept in m_lastResult until the next call or clearSections. Names are
    // compared trimmed, so " radio " matches a section named "radio".
    m_lastResult.clear();
    const QString wanted = name.trimmed();
    for (cConfigSection* section : qAsConst(m_sections)) {
        if (section->name().trimmed() != wanted)
            continue;
        if (!key.isEmpty() && !section->hasKey(key))
            continue;
        if (!key.isEmpty() && !value.isEmpty() && section->valueText(key) != value)
            continue;
        m_lastResult.append(section);
    }
    return m_lastResult;
}

void cConfigWriter::clearSections()
{
    // Cleared first so the kept result holds no pointers to the sections deleted next.
    m_lastResult.clear();
    qDeleteAll(m_sections);
    m_sections.clear();
}

QString cConfigWriter::formatFile() const
{
    // Layout: the header line and a blank line. Then, for each section, a comment line, a
    // "-section:name" line, one tab-indented "key: value" line per entry in QMap's sorted key
    // order, and a blank line.
    QString text = kHeader + kLineEnd + kLineEnd;
    for (const cConfigSection* section : m_sections) {
        text += QStringLiteral("# section ") + section->name() + kLineEnd;
        text += kSectionKey + QLatin1Char(':') + section->name() + kLineEnd;
        const QMap<QString, QString>& entries = section->entries();
        for (auto entry = entries.cbegin(); entry != entries.cend(); ++entry)
            text += QLatin1Char('\t') + entry.key() + QStringLiteral(": ") + entry.value() + kLineEnd;
        text += kLineEnd;
    }
    return text;
}

bool cConfigWriter::writeConfig()
{
    // A failed write emits nothing, so a caller waiting on finished must use the return value.
    if (!writeFileAtomically(m_fileName, formatFile().toUtf8()))
        return false;
    emit finished(this);
    return true;
}

bool cConfigWriter::readConfig()
{
    QByteArray bytes;
    // Sections already held stay; the file's sections are appended after them.
    m_lastReadStatus = readBoundedRegularFile(m_fileName, &bytes);
    if (m_lastReadStatus == ReadStatus::Read)
        readText(bytes);
    // Reported either way, so that whoever waits for the read is not left waiting.
    emit finished(this);
    return lastReadSucceeded();
}

void cConfigWriter::readText(const QByteArray& bytes)
{
    QTextStream stream(bytes);
    stream.setCodec("UTF-8");
    cConfigSection* current = nullptr;
    QString line;
    while (stream.readLineInto(&line))
        readLine(line, &current);
}

// Lines are trimmed, comments and lines without a colon are skipped, and the split is at the first
// colon, so "\tgain: !12" gives key "gain" and value "!12". An empty section name sets current to
// null, which drops entries until the next section line; entries before any section line are
// dropped too.
void cConfigWriter::readLine(const QString& rawLine, cConfigSection** current)
{
    const QString line = rawLine.trimmed();
    if (line.startsWith(QLatin1Char('#')))
        return;
    const int colon = line.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return;
    const QString key = line.left(colon).trimmed();
    const QString value = line.mid(colon + 1).trimmed();
    if (key == kSectionKey) {
        *current = nullptr;
        if (!value.isEmpty()) {
            *current = new cConfigSection(value);
            m_sections.append(*current);
        }
    } else if (*current) {
        (*current)->m_entries.insert(key, value);
    }
}

// ---------------------------------------------------------------------------
// cConfigWriterAsync

cConfigWriterAsync::cConfigWriterAsync(QObject* parent, const QString& fileName)
    : QObject(parent), m_writer(new cConfigWriter(this, fileName))
{
}

cConfigWriterAsync::~cConfigWriterAsync()
{
    // Stops and deletes any worker thread still running before the object goes.
    stopWorkerThread();
}

void cConfigWriterAsync::startRead()
{
    // A set worker thread marks a read under way, so a second call returns at once.
    if (m_writer->workerThread())
        return;
    // Created without a parent; stopWorkerThread is the only place that deletes it.
    auto* thread = new WorkerThread(nullptr);
    m_writer->setWorkerThread(thread);
    // The writer stays in this object's thread, so the read is queued to its
    // event loop and runs after startRead() has returned.
    connect(thread, &QThread::started, m_writer, &cConfigWriter::readConfig);
    // Direct, so processComplete runs inside readConfig's emit of finished.
    connect(m_writer, &cConfigWriter::finished, this, &cConfigWriterAsync::processComplete, Qt::DirectConnection);
    thread->start(QThread::InheritPriority);
}

void cConfigWriterAsync::processComplete(cConfigWriter* writer)
{
    // Only the read this runner started ends here; a later writeConfig() of
    // the same writer also emits finished.
    disconnect(writer, &cConfigWriter::finished, this, &cConfigWriterAsync::processComplete);
    stopWorkerThread();
    emit complete(this);
}

void cConfigWriterAsync::stopWorkerThread()
{
    QThread* thread = m_writer->workerThread();
    if (!thread)
        return;
    // wait blocks until the thread's run has ended, so the QThread object is not deleted while it
    // still runs.
    thread->quit();
    thread->wait();
    delete thread;
    // Clearing the pointer lets a later startRead start another read.
    m_writer->setWorkerThread(nullptr);
}
