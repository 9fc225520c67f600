#ifndef TEV_HUB_COMMS_HUBCONFIGURATION_H
#define TEV_HUB_COMMS_HUBCONFIGURATION_H

#include "Widgets/customschedule.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPair>
#include <QString>
#include <QTime>

#include <array>
#include <memory>

class SDI12LoggerConfiguration;
class c_Instrument;

// The hub's mobile-network settings. The access-point password and the SIM
// PIN are secrets: they are never written to a log.
struct HubCellularSettings
{
    bool modemEnabled = false;
    QString accessPointName;
    QString accessPointUser;
    QString accessPointPassword;
    QString simPin;
    QString actionText = QStringLiteral(""); // sent with test, connect and disconnect
    QString imei;
    QString serverAddress;
    quint16 serverPort = 0;
};

// The hub's mobile-network status as its status reply gives it.
struct HubCellularStatus
{
    quint32 statusWord = 0; // bit 2 dial-out requested, bit 3 dial-out active
    quint16 value16 = 0;
    quint8 signalStrength = 0;
    QString statusText;
    // Reply bytes 20, 28, 32 and 24, in that order.
    std::array<quint32, 4> values{};
};

// The hub information of a node, carried by a ping reply.
struct HubInfoRecord
{
    static constexpr int kFlagBits = 32;
    static constexpr int kDiscoveryRunningFlag = 15;
    static constexpr int kFileSyncRunningFlag = 18;

    QDateTime lastUpdate;
    bool valid = false;
    float batteryVoltage = 0.0f;
    int sdCode = 9; // 0 OK, 1 and 5 unavailable variants, 2 in use, 3 no card, 4 unavailable, 9 none
    QString sdText;
    float secondFloat = 0.0f;
    bool nextFileSyncKnown = false;
    int nextFileSyncSeconds = -1;
    QTime nextFileSync;
    int nextCellularUploadSeconds = -1;
    QTime nextCellularUpload;
    std::array<quint32, 3> values{};
    QDateTime hubClock;       // the second value as a FAT time stamp
    QDateTime thirdValueTime; // the third value as a FAT time stamp
    quint32 flagWord = 0;
    QByteArray flagBytes;
    std::array<bool, kFlagBits> flags{}; // bits 0 to 27 and 31; 15 discovery running, 18 file sync running

    void reset();
    // Acts on 21, 25 or 33 bytes only; anything else leaves the record as it was.
    bool parse(const QByteArray& data);
};

// The extra information of a node, carried by the reply of push type 29.
struct HubNodeExtraInfo
{
    float batteryVoltage = 0.0f;
    float temperature = 0.0f;
    float externalSupply = 0.0f;
    float fourthValue = 0.0f;

    // Needs 16 bytes; fewer leave the record as it was.
    bool parse(const QByteArray& data);
};

// One radio link reported for a node.
struct HubNetworkLink
{
    QString sourceId;
    QString destinationId;
    QString name;
    QString serialNumber;
    QString modelCode;
    bool nodeLink = false;
    bool logging = false;
    int signalStrength = 0;
    QDateTime time;
    int flagBit0 = 0;
    bool lastDiscovered = false;
    int flagNumber = 0; // flag bits 4 to 6
    bool needsDetails = true;
    quint16 hash = 0;
    bool needsIdentity = true;

    QString lastDiscoveredText() const { return lastDiscovered ? QStringLiteral("Yes") : QStringLiteral("No"); }
};

// One node of the hub's radio network map. Copies copy the links.
struct HubNetworkNode
{
    QString id;
    QString secondText;
    QString name;
    QDateTime lastSeen;
    quint16 detailsHash = 0;
    QString addressWord1;
    QString addressWord2;
    float longitude = 0.0f;
    float latitude = 0.0f;
    bool needsDetails = false;
    bool detailsKnown = false;
    QList<HubNetworkLink> links;
    HubInfoRecord hubInfo;
    HubNodeExtraInfo extraInfo;

    // The link to the destination (ids compare in any case); nullptr when none.
    HubNetworkLink* linkTo(const QString& destinationId);
};

// Where a network-map read stands; the map replies move it on.
struct HubMapReadCursor
{
    bool morePages = false;
    bool linkPageContinues = false;
    QString lastNodeId;
    QByteArray linkCursor; // source and destination bytes of the last link of a full page
    int nodeIndex = 0;
    int linkIndex = 0;
};

// One push request the screens hand to the hub worker.
struct HubPushQueueEntry
{
    int type = 0;
    QByteArray payload;
};

// The model of one connected communication hub: its mobile-network settings
// and status, its two upload schedules, its module slots, its id and model,
// the network map read from it and the push requests waiting for the hub
// worker. The instrument holds two: the read-back one (written by the reply
// parsers under the instrument's data lock) and the one the pages edit. The
// push queue has a lock of its own.
class HubConfiguration : public QObject
{
    Q_OBJECT
public:
    static constexpr int kScheduleEntries = 48;
    static constexpr int kScheduleRowEntries = 8;
    static constexpr int kModuleSlots = 4;
    static constexpr int kNoModule = 9;
    static constexpr int kSdi12Module = 4;

    enum HubModel_t { MODEL_UNKNOWN = 0, MODEL_CELLULAR = 1, MODEL_D005 = 2, MODEL_D009 = 3, MODEL_OTHER = 4 };

    explicit HubConfiguration(c_Instrument* instrument);
    ~HubConfiguration() override;

    // Slot 1 to 4 takes the kind of the hub's module byte; others are ignored.
    void setModuleType(int moduleByte, int slot);
    int moduleKind(int slot) const;
    // "" for a slot outside 1..4.
    QString moduleName(int slot) const;
    bool hasModule(int kind) const;
    static QString moduleKindName(int kind);
    static int hubModelForCode(const QString& modelCode);

    void enqueuePushRequest(int type, const QByteArray& payload);
    // The caller checks first that the queue is not empty.
    HubPushQueueEntry takePushRequest();
    // The request takePushRequest() would take, left in the queue.
    HubPushQueueEntry firstPushRequest() const;
    bool hasPushRequest() const;
    // Whether a queued push request is of a type the test accepts.
    bool hasPushRequestWhere(bool (*accepts)(int type)) const;

    // The node with the id (any case); nullptr when none.
    HubNetworkNode* findNode(const QString& id);
    HubNetworkNode* nodeAt(int index);
    // The map's merge after a read: node-link serial numbers, the own node
    // and its counts.
    void mergeNetworkMap();

    SDI12LoggerConfiguration* sdi12Configuration() const { return m_sdi12; }

    HubMapReadCursor mapCursor;
    QList<HubNetworkNode> networkMap;
    HubNetworkNode ownNode;
    int discoveredCount = 0;
    int loggingCount = 0;
    HubCellularSettings cellularSettings;
    HubCellularStatus cellularStatus;
    CustomSchedule cellularSchedule{kScheduleEntries};
    CustomSchedule fileSyncSchedule{kScheduleEntries};
    QString hubId;
    int hubModel = MODEL_UNKNOWN;

private:
    SDI12LoggerConfiguration* m_sdi12; // a child
    mutable QMutex m_pushQueueMutex;
    QList<HubPushQueueEntry> m_pushQueue;
    std::array<int, kModuleSlots> m_moduleKinds;
};

// Gives the instrument a hub's two records, read-back and edited. The records
// take the instrument's data lock while they are made, so the caller must
// not hold it.
void addHubRecords(c_Instrument* instrument);

#endif
