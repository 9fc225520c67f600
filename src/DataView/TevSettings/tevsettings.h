#ifndef TEV_DATAVIEW_TEVSETTINGS_TEVSETTINGS_H
#define TEV_DATAVIEW_TEVSETTINGS_TEVSETTINGS_H

#include <QObject>

// The stored view of a data set. A data set only asks it to be written, saved,
// loaded or removed; what is kept and where is the settings store's business.
class TevSettings : public QObject
{
    Q_OBJECT
public:
    explicit TevSettings(QObject* parent = nullptr)
        : QObject(parent)
    {
    }

    bool isWriteRequired() const { return writeRequired; }
    bool isRemoved() const { return removed; }

    void markWriteRequired() { setWriteRequired(true); }
    // False while there is nothing that can keep the settings.
    virtual bool save() { return false; }
    virtual bool load() { return false; }
    virtual void remove() { removed = true; }

signals:
    void writeRequiredChanged(bool writeRequired);

protected slots:
    void setWriteRequired(bool required)
    {
        if (writeRequired == required)
            return;
        writeRequired = required;
        emit writeRequiredChanged(required);
    }

private:
    bool writeRequired = false;
    bool removed = false;
};

// The view settings of one data set.
class TevSingleViewSettings : public TevSettings
{
    Q_OBJECT
public:
    using TevSettings::TevSettings;
};

#endif
