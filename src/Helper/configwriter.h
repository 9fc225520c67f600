#ifndef TEV_HELPER_CONFIGWRITER_H
#define TEV_HELPER_CONFIGWRITER_H

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

class QThread;

// The most a configuration file may hold: a larger one is refused unread.
constexpr qint64 CONFIG_FILE_SIZE_LIMIT = 16 * 1024 * 1024;

// One named section of a configuration file: a map from key to stored value
// text. The stored text is one prefix character and a payload: "!" for text,
// decimal numbers and "true"/"false"; "x" for upper-case hexadecimal bytes
// (floats as their 4 bytes least significant first, byte arrays, and texts
// that hold a line break, which the line format could not carry otherwise).
//
// Getters leave their output untouched when the key is absent or the stored
// text does not convert (getByteArray gives an empty array in that case).
class cConfigSection
{
public:
    explicit cConfigSection(const QString& name);

    QString name() const { return m_name; }
    const QMap<QString, QString>& entries() const { return m_entries; }
    bool hasKey(const QString& key) const { return m_entries.contains(key); }
    QString valueText(const QString& key) const { return m_entries.value(key); }

    // A key holding a colon or a line break, or one the reader would take for
    // a comment or a section line, is refused: the setter stores nothing and
    // returns false.
    static bool isValidKey(const QString& key);

    bool setString(const QString& key, const QString& value);
    bool setUChar(const QString& key, quint8 value);
    bool setUShort(const QString& key, quint16 value);
    bool setUInt(const QString& key, quint32 value);
    bool setInt(const QString& key, qint32 value);
    bool setBool(const QString& key, bool value);
    bool setFloat(const QString& key, float value);
    bool setByteArray(const QString& key, const QByteArray& value);

    void getString(const QString& key, QString* value) const;
    void getUChar(const QString& key, quint8* value) const;
    void getUShort(const QString& key, quint16* value) const;
    void getUInt(const QString& key, quint32* value) const;
    // Reads what setInt wrote, negative values included.
    void getInt(const QString& key, qint32* value) const;
    void getFloat(const QString& key, float* value) const;
    void getByteArray(const QString& key, QByteArray* value) const;
    void getBool(const QString& key, bool* value) const;

private:
    friend class cConfigWriter;
    bool store(const QString& key, const QString& valueText);
    bool readUnsigned(const QString& key, quint64* value) const;

    QString m_name;
    QMap<QString, QString> m_entries;
};

// Reader and writer of one sectioned configuration file (UTF-8, CR LF line
// ends). The writer owns its sections.
class cConfigWriter : public QObject
{
    Q_OBJECT
public:
    cConfigWriter(QObject* parent, const QString& fileName);
    ~cConfigWriter() override;

    QString fileName() const { return m_fileName; }

    // Appends a new empty section and returns it; nullptr for a name holding a
    // line break, which would break the file's line structure.
    cConfigSection* addSection(const QString& name);
    // The sections, in list order, whose trimmed name equals the trimmed name
    // and, when key is not empty, that hold the key and, when value is not
    // empty too, whose stored value text for it equals value exactly.
    QList<cConfigSection*> getSections(const QString& name, const QString& key = QString(),
                                       const QString& value = QString());
    bool hasSections() const { return !m_sections.isEmpty(); }
    // Every section, in file order.
    const QList<cConfigSection*>& sections() const { return m_sections; }
    void clearSections();

    // What became of the last readConfig(). finished is emitted after every
    // read, so a page waiting for it looks here.
    enum class ReadStatus {
        Read,
        Unreadable, // missing, unreadable, or not a regular file
        TooLarge    // larger than CONFIG_FILE_SIZE_LIMIT
    };
    ReadStatus lastReadStatus() const { return m_lastReadStatus; }
    bool lastReadSucceeded() const { return m_lastReadStatus == ReadStatus::Read; }

    QThread* workerThread() const { return m_workerThread; }
    void setWorkerThread(QThread* thread) { m_workerThread = thread; }

public slots:
    // Replaces the file as a whole; on failure the old file stays as it was.
    // Emits finished and returns true on success; returns false without a
    // signal when the file cannot be written.
    bool writeConfig();
    // Appends the file's sections to the list. Only a regular file of at most
    // CONFIG_FILE_SIZE_LIMIT bytes is read; anything else adds nothing. Emits
    // finished in every case; returns false when nothing was read.
    bool readConfig();

signals:
    void finished(cConfigWriter* writer);

private:
    QString formatFile() const;
    void readText(const QByteArray& bytes);
    void readLine(const QString& line, cConfigSection** current);

    QThread* m_workerThread = nullptr;
    QString m_fileName;
    QList<cConfigSection*> m_sections;
    QList<cConfigSection*> m_lastResult;
    ReadStatus m_lastReadStatus = ReadStatus::Unreadable;
};

// Runs a read of a configuration file without blocking the caller and reports
// its end with complete(); the writer's sections then hold the file's content
// (check getConfigWriter()->lastReadSucceeded()).
class cConfigWriterAsync : public QObject
{
    Q_OBJECT
public:
    cConfigWriterAsync(QObject* parent, const QString& fileName);
    ~cConfigWriterAsync() override;

    cConfigWriter* getConfigWriter() const { return m_writer; }
    // Returns at once; the read runs from this object's event loop. A second
    // call while a read is under way is ignored.
    void startRead();

public slots:
    void processComplete(cConfigWriter* writer);

signals:
    void complete(cConfigWriterAsync* writerAsync);

private:
    void stopWorkerThread();

    cConfigWriter* m_writer;
};

#endif
