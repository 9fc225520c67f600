#ifndef TEV_COMMUNICATIONS_DEVICEIDMODEL_H
#define TEV_COMMUNICATIONS_DEVICEIDMODEL_H

#include <QColor>
#include <QList>
#include <QPair>
#include <QString>
#include <memory>
#include <vector>

// One output of a sensor or virtual device.
struct deviceIDChannel
{
    QString name;
    QString unit;
    // The raw unit of the measured signal ("mV", "pulses", ...), empty when none.
    QString thirdText;
    quint8 type = 0;
    // Their meaning depends on the type and the table.
    QString typeText1;
    QString typeText2;
    QString typeText3;
    QString typeText4;
    qint16 inputCode = -1;
    // The port or input the channel comes from ("A1", "SDI-12", "internal", ...).
    QString interface;
};

// One device of a device-ID table with a fixed number of channels.
class deviceIDDefinition
{
public:
    deviceIDDefinition(quint16 deviceId, int channelCount, const QString& name, quint8 category);

    quint16 deviceId() const { return m_deviceId; }
    QString name() const { return m_name; }
    quint8 category() const { return m_category; }

    void setChannel(int index, const QString& name, const QString& unit, const QString& thirdText, short inputCode,
                    const QString& interface);
    void setChannelTypeTexts(int index, quint8 type, const QString& text1, const QString& text2,
                             const QString& text3, const QString& text4);

    // "UNKNOWN" for a channel outside the range.
    QString channelName(int index) const;
    QString channelUnit(int index) const;
    QString channelThirdText(int index) const;
    QString channelInterface(int index) const;
    // Type text 1 to 4; "UNKNOWN" for any other number or a channel outside the range.
    QString channelTypeText(int index, int which) const;

    int channelCount() const { return int(m_channels.size()); }
    // Null outside the range.
    const deviceIDChannel* channelAt(int index) const;

private:
    deviceIDChannel* channel(int index);
    QString channelText(int index, QString deviceIDChannel::*field) const;

    quint16 m_deviceId;
    QString m_name;
    quint8 m_category;
    std::vector<std::unique_ptr<deviceIDChannel>> m_channels;
};

// Base of the device-ID tables of the families with configurable sensor
// inputs. A table's constructor runs buildDefinitions and then registerIds.
// Look-ups never fail: an unknown device gives empty texts, -1 for numbers
// and 0 for type codes; the first matching entry or pair wins.
class deviceIDModel
{
public:
    deviceIDModel() = default;
    virtual ~deviceIDModel();
    deviceIDModel(const deviceIDModel&) = delete;
    deviceIDModel& operator=(const deviceIDModel&) = delete;

    virtual void buildDefinitions();
    virtual QColor categoryColour(quint8 category) const;
    virtual QString categoryIcon(quint8 category) const;
    virtual void registerIds();

    int indexOfDevice(quint16 deviceId) const;
    int deviceCount() const { return int(m_entries.size()); }
    const deviceIDDefinition* deviceAt(int index) const;

    QString deviceName(quint16 deviceId) const;
    QString channelName(quint16 deviceId, int channel) const;
    QString channelUnit(quint16 deviceId, int channel) const;
    QString channelThirdText(quint16 deviceId, int channel) const;
    QString channelInterface(quint16 deviceId, int channel) const;
    QString channelTypeText(quint16 deviceId, int channel, int which) const;
    int channelTypeCode(quint16 deviceId, int channel) const;

    void addIndexedId(int deviceId, int number);
    void addFunctionId(int deviceId, int number);
    int deviceIdForIndex(int number) const;
    int indexForDeviceId(int deviceId) const;
    int deviceIdForFunction(int number) const;
    int functionForDeviceId(int deviceId) const;

protected:
    // For the tables' buildDefinitions and registerIds.
    void clearDefinitions();
    deviceIDDefinition* addDefinition(quint16 deviceId, int channelCount, const QString& name, quint8 category);
    void clearIds();

private:
    using IdPairs = QList<QPair<int, int>>;
    const deviceIDDefinition* findDevice(quint16 deviceId) const;
    static int numberForDeviceId(const IdPairs& pairs, int deviceId);
    static int deviceIdForNumber(const IdPairs& pairs, int number);

    std::vector<std::unique_ptr<deviceIDDefinition>> m_entries;
    IdPairs m_indexedIds;
    IdPairs m_functionIds;
};

#endif
