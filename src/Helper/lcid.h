#ifndef TEV_HELPER_LCID_H
#define TEV_HELPER_LCID_H

#include <QList>
#include <QObject>
#include <QString>

// One row of the locale table.
struct c_LCIDEntry
{
    QString description;
    QString languageCode;
    QString key;
    qint32 lcid = 0;
};

// The Windows locale identifiers instruments are told, keyed by the lower-case
// locale name ("en_au"). The table is fixed: built complete by the constructor
// and never changed afterwards. Some keys occur twice; the first row wins.
class c_LCID : public QObject
{
    Q_OBJECT
public:
    explicit c_LCID(QObject* parent = nullptr);
    ~c_LCID() override;

    // The LCID of the first row whose key equals key exactly; 0 when none does.
    int getLCID(QString key) const;

    int entryCount() const { return m_entries.size(); }
    const c_LCIDEntry& entryAt(int index) const { return *m_entries.at(index); }

private:
    void addEntry(QString description, QString languageCode, QString key, qint32 lcid);
    void addEntriesAToK();
    void addEntriesLToZ();

    QList<c_LCIDEntry*> m_entries;
};

#endif
