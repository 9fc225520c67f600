/*
 * Keeps the water-use model in step with the data viewer's data sets. scanAvailableSensors deletes
 * the last scan and looks over every data set the import object holds. It makes a table for each
 * data set with an inner or outer channel and an overlay for each with the water potential
 * channel. It then builds one group per config entry, trims the groups to their entries and starts
 * a refresh. Settings are kept per user id: switching account saves the old user's settings before
 * loading the new user's, and settings not yet in the store are loaded once the store announces
 * them.
 */
#include "klvwuclass.h"

#include "DataView/TevData/tevdata.h"
#include "DataView/TevData/tevsql.h"
#include "DataView/TevSettings/tevsettingsmanager.h"
#include "DataView/TevSettings/tevsingleviewsettings.h"
#include "DataView/tevimport.h"
#include "Helper/utility.h"
#include "klvdata/klvwugroup.h"
#include "klvdata/klvwuoverlay.h"
#include "klvdata/klvwuprocess.h"
#include "klvdata/klvwutable.h"

#include <QDebug>
#include <algorithm>
#include <QRandomGenerator>

namespace {
const QString WaterPotentialChannel = QStringLiteral("Corrected Water Potential (MPa)");
// Source codes stored in entry ids through makeEntryId and read back by entryIdCode: CSV-backed
// data sets (repository or manual) and cloud data sets.
constexpr int CsvSource = 1;
constexpr int CloudSource = 3;

// Whether an instrument id names the table: its first 8 characters are the
// table's serial number.
bool idMatches(const QString& id, const KlvWuTable* table)
{
    return id.trimmed().left(8) == table->serialNumber();
}

// Unreadable or empty text reads as 0 rather than failing.
double numberOrZero(const QString& text)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok ? value : 0.0;
}
} // namespace

KlvWuClass::KlvWuClass(TevImport* importer, TevSettingsManager* manager, QObject* parent)
    : QObject(parent)
    , import(importer)
    , settingsManager(manager)
{
    if (import) {
        // Data sets listed and read before this view was made count as read.
        dataSetsRead = !import->isImporting() && !import->getDataSets().isEmpty();
        // Each finished import marks the data sets as read and rescans, which rebuilds tables and
        // groups and restarts the refresh.
        connect(import, &TevImport::finished, this, [this] {
            dataSetsRead = true;
            scanAvailableSensors();
        });
    }
    // Queued: the store may announce its data while it holds its own lock.
    if (settingsManager)
        connect(settingsManager, &TevSettingsManager::dataAvailableChanged, this,
                &KlvWuClass::loadSettingsNowAvailable, Qt::QueuedConnection);
    // Each unit is index;;singular;;plural; parts 1 and 2 are read as names, and the index order
    // matches areaFactor's cases.
    areaUnits << QStringLiteral("0;;hectare;;hectares") << QStringLiteral("1;;square kilometer;;square kilometers")
              << QStringLiteral("2;;acre;;acres") << QStringLiteral("3;;square mile;;square miles");
}

KlvWuClass::~KlvWuClass()
{
    // The refresh is ended before the tables go, so no worker is left computing one.
    abortRefresh();
    deleteScanResults();
    deleteConfigEntries();
}

QString KlvWuClass::settingsKeyFor(const QString& userId)
{
    // "-1" stands for no cloud user and keeps a fixed key; any other id is passed through
    // klvWuSafeKeyPart and appended.
    if (userId == QLatin1String("-1"))
        return QStringLiteral("klvwu_displaysettings");
    return QStringLiteral("klvwu_display_settings_") + klvWuSafeKeyPart(userId);
}

void KlvWuClass::updateAndLoadSettings()
{
    const QString userId = import ? import->getUserId() : QStringLiteral("-1");
    if (settings) {
        // With the same user, the loaded settings stay and nothing is rescanned.
        if (settings->identity().getName() == userId) {
            qDebug() << "did not update settings" << settings->identity().getKey();
            return;
        }
        qDebug() << "saving settings" << settings->identity().getKey();
        // The old user's settings are written out before the object is replaced, so switching
        // account does not lose them.
        settings->markWriteRequired();
        settings->save();
        delete settings;
    }
    settings = new c_tevKlvWuSettings(settingsKeyFor(userId), settingsManager, this);
    if (userId != QLatin1String("-1"))
        settings->identity().setName(userId);
    qDebug() << "reading settings" << settings->identity().getKey();
    settings->setHolder(this);
    // Awaited only when the load failed and the store still reports the file pending;
    // loadSettingsNowAvailable then retries.
    settingsAwaited = !settings->load() && settings->isLoadPending();
    scanAvailableSensors();
}

void KlvWuClass::loadSettingsNowAvailable(bool available)
{
    // After a successful load settingsAwaited is cleared, so later announcements load nothing; a
    // failed retry leaves it set for the next one.
    if (!available || !settings || !settingsAwaited)
        return;
    qDebug() << "reading settings once stored" << settings->identity().getKey();
    if (!settings->load())
        return;
    settingsAwaited = false;
    scanAvailableSensors();
}

void KlvWuClass::reloadSettings()
{
    updateAndLoadSettings();
}

void KlvWuClass::useLiveAccount()
{
    updateAndLoadSettings();
}

void KlvWuClass::clearAccount()
{
    if (import)
        import->closeSqlConnection();
    updateAndLoadSettings();
}

void KlvWuClass::setCachedAccount(QString userName, QString userId)
{
    // cachedUserId is set before the cached data sets are read and the rescan runs, since
    // takesDataSet matches offline cloud data sets against it.
    Q_UNUSED(userName)
    cachedUserId = userId;
    if (import) {
        QList<TevData*> cached;
        import->importCachedData(&cached);
    }
    updateAndLoadSettings();
}

void KlvWuClass::setDateRange(QDateTime from, QDateTime to)
{
    fromDate = from;
    toDate = to;
}

void KlvWuClass::setDateRangeAndRefresh(QDateTime from, QDateTime to)
{
    setDateRange(from, to);
    // With no tables there is nothing to compute; the range is kept for the next refresh.
    if (!tables.isEmpty())
        startRefresh();
}

void KlvWuClass::importCsvFiles(QStringList paths)
{
    if (!import)
        return;
    QList<TevData*> collected;
    for (const QString& path : qAsConst(paths)) {
        TevData* data = import->importCsv(path, true);
        collected.append(data);
        // The file name is remembered so the scan that finds its table gives it a config entry and
        // a place on importList.
        pendingCsvFiles.append(data->getFilename());
    }
    if (collected.isEmpty())
        return;
    emit refreshProgress(-1);
    emit stageChanged(QStringLiteral("Importing CSV files"));
    import->collectInitialMeta(&collected);
}

// Started straight in the water-use mode, the viewer has not listed the
// repository: without this its instruments would stay out of the view until
// the general view had been shown once.
void KlvWuClass::importRepositoryIfAbsent()
{
    if (!import)
        return;
    const QList<TevData*> held = import->getDataSets();
    const bool listed = std::any_of(held.cbegin(), held.cend(),
                                    [](TevData* data) { return data->location() == DV::LocalRepository; });
    if (listed)
        return;
    QList<TevData*> added;
    import->importRepository(&added);
    if (added.isEmpty())
        return;
    emit refreshProgress(-1);
    emit stageChanged(QStringLiteral("Importing CSV files"));
    import->collectInitialMeta(&added);
}

KlvWuViewSettings KlvWuClass::currentViewSettings() const
{
    KlvWuViewSettings content;
    // Entries are copied by value, so the blob holds no pointers into this object.
    for (const KlvWuConfigEntry* entry : configEntries)
        content.entries.append(*entry);
    content.display = displaySettings;
    content.species = species;
    return content;
}

void KlvWuClass::takeViewSettings(const KlvWuViewSettings& content)
{
    // Groups are not rebuilt here; the rescan that follows a settings load builds them from the
    // new entries.
    deleteConfigEntries();
    for (const KlvWuConfigEntry& entry : content.entries)
        configEntries.append(new KlvWuConfigEntry(entry));
    displaySettings = content.display;
    species = content.species;
}

void KlvWuClass::deleteConfigEntries()
{
    qDeleteAll(configEntries);
    configEntries.clear();
}

void KlvWuClass::deleteScanResults()
{
    qDeleteAll(groups);
    groups.clear();
    importList.clear();
    qDeleteAll(tables);
    tables.clear();
    qDeleteAll(overlays);
    overlays.clear();
}

void KlvWuClass::scanAvailableSensors()
{
    // Tables are about to go: no worker may still compute one.
    if (refreshing)
        abortRefresh();
    // The order matters: tables must exist before groups take them, and groups must be trimmed
    // before the refresh imports importList.
    deleteScanResults();
    if (import) {
        const QList<TevData*> dataSets = import->getDataSets();
        for (TevData* data : dataSets)
            scanDataSet(data);
    }
    buildGroupsFromEntries();
    syncGroups();
    startRefresh();
}

bool KlvWuClass::takesDataSet(TevData* data, int* sourceCode) const
{
    // The source code is written before deciding, so a refused cloud data set still leaves
    // CloudSource set. Local data sets are always taken. A cloud data set is taken only with a
    // connection while connected, or, offline, with a cache whose owner is the non-empty
    // cachedUserId.
    switch (data->location()) {
    case DV::LocalRepository:
    case DV::LocalManual:
        *sourceCode = CsvSource;
        return true;
    case DV::OnlineSql: {
        *sourceCode = CloudSource;
        auto* cloud = qobject_cast<TevSql*>(data);
        if (!cloud)
            return false;
        if (import && import->isSqlConnected())
            return cloud->connection() != nullptr;
        const QString owner = cloud->viewSettings() ? cloud->viewSettings()->identity().getName() : QString();
        return cloud->hasCache() && !owner.isEmpty() && owner == cachedUserId;
    }
    default:
        return false;
    }
}

void KlvWuClass::scanDataSet(TevData* data)
{
    int sourceCode = 0;
    if (!data || !takesDataSet(data, &sourceCode))
        return;
    QStringList names;
    {
        // The lock is held only while the names are copied; matching runs on the copy.
        QMutexLocker locker(data->dataMutex());
        names = data->channelNames();
    }
    int outerIndex = -1;
    int innerIndex = -1;
    bool waterPotential = false;
    for (int i = 0; i < names.size(); ++i) {
        // Names are trimmed and lowercased before comparing; if a channel name appears twice, the
        // last index wins.
        const QString name = names[i].trimmed().toLower();
        if (name == KlvWuOuterChannel)
            outerIndex = i;
        else if (name == KlvWuInnerChannel)
            innerIndex = i;
        waterPotential = waterPotential || name == WaterPotentialChannel.toLower();
    }
    // One data set may get both an overlay and a table.
    if (waterPotential)
        addOverlayFor(data);
    if (innerIndex >= 0 || outerIndex >= 0)
        addTableFor(data, sourceCode, innerIndex, outerIndex);
}

void KlvWuClass::addOverlayFor(TevData* data)
{
    // A data set listed twice still gets one overlay.
    for (const KlvWuTzpOverlay* overlay : qAsConst(overlays)) {
        if (overlay->dataSet == data)
            return;
    }
    auto* overlay = new KlvWuTzpOverlay(data, this);
    overlay->addChannel(WaterPotentialChannel);
    overlays.append(overlay);
    // Qt::UniqueConnection keeps repeated scans from connecting a slot twice, which would run each
    // completion handler twice.
    connect(data, &TevData::filterFinished, this, &KlvWuClass::filterDataComplete, Qt::UniqueConnection);
    connect(data, &TevData::importFinished, this, &KlvWuClass::importGenericInstrumentComplete,
            Qt::UniqueConnection);
    connect(data, QOverload<int>::of(&TevData::progress), this, &KlvWuClass::importProgressChanged,
            Qt::UniqueConnection);
}

void KlvWuClass::addTableFor(TevData* data, int sourceCode, int innerIndex, int outerIndex)
{
    for (const KlvWuTable* table : qAsConst(tables)) {
        if (table->dataSet() == data)
            return;
    }
    auto* table = new KlvWuTable(data->getInstrumentName(), data->getComment(), data->getSerialNumber(), sourceCode,
                                 data, settingsManager, this);
    if (innerIndex >= 0)
        table->addInnerSeries();
    if (outerIndex >= 0)
        table->addOuterSeries();
    tables.append(table);
    // Example: importCsvFiles queued a file's name. The scan that finds its table adds a CSV entry
    // under the table's display name, puts the table on importList and drops the name, so later
    // scans do not add the entry again.
    const int pending = pendingCsvFiles.indexOf(data->getFilename());
    if (pending >= 0) {
        findOrAddConfigEntry(table->displayName(), CsvSource);
        if (!importList.contains(table))
            importList.append(table);
        pendingCsvFiles.removeAt(pending);
    }
    connect(data, &TevData::filterFinished, this, &KlvWuClass::filterDataComplete, Qt::UniqueConnection);
    connect(data, &TevData::importFinished, this, &KlvWuClass::importKlvDataComplete, Qt::UniqueConnection);
    connect(data, QOverload<int>::of(&TevData::progress), this, &KlvWuClass::importProgressChanged,
            Qt::UniqueConnection);
    connect(data, QOverload<QString, int, int>::of(&TevData::stage), this,
            QOverload<QString, int, int>::of(&KlvWuClass::importProgressStage), Qt::UniqueConnection);
}

void KlvWuClass::buildGroupsFromEntries()
{
    // e advances only when the entry stays; takeAt removes it in place, so the next entry moves
    // into index e.
    for (int e = 0; e < configEntries.size();) {
        KlvWuConfigEntry* entry = configEntries[e];
        const QString id = entryIdText(entry->name);
        // Cloud entries never count as missing here, since no table is looked up for them.
        if (entry->children.isEmpty() && entryIdCode(entry->name) != CloudSource && !findTable(id)) {
            if (dataSetsKnown())
                delete configEntries.takeAt(e);
            else
                ++e;
            continue;
        }
        ++e;
        QStringList members;
        for (const QString& child : qAsConst(entry->children)) {
            // A cloud child is listed even without a table, but takeMatchingTable then adds
            // nothing for it.
            if (entryIdCode(child) == CloudSource || findTable(entryIdText(child)))
                members.append(entryIdText(child));
        }
        // An id that already names a group adds no second group; the members of the first entry
        // with that id stand.
        bool exists = false;
        for (const KlvWuGroup* group : qAsConst(groups))
            exists = exists || group->getName() == id;
        if (exists)
            continue;
        auto* group = new KlvWuGroup(id, this);
        // A single instrument's group holds its own table; a group entry's group holds its
        // members' tables.
        if (entry->children.isEmpty())
            takeMatchingTable(id, group);
        for (const QString& member : qAsConst(members))
            takeMatchingTable(member, group);
        groups.append(group);
    }
}

// Settings are loaded before the viewer has read its data sets (a view
// opened straight in this mode): an instrument not found then is not read
// yet, not gone.
bool KlvWuClass::dataSetsKnown() const
{
    return import && dataSetsRead && !import->isImporting();
}

void KlvWuClass::takeMatchingTable(const QString& id, KlvWuGroup* group)
{
    KlvWuTable* table = findTable(id);
    if (!table)
        return;
    if (!importList.contains(table))
        importList.append(table);
    group->tables.append(table);
}

void KlvWuClass::syncGroups()
{
    // The first pass marks a group kept when some entry has its id. The second deletes unmarked
    // groups and trims each group of more than one table to its entry's children, comparing each
    // child id's first 8 characters with the table's serial number.
    for (KlvWuGroup* group : qAsConst(groups)) {
        group->kept = false;
        for (const KlvWuConfigEntry* entry : qAsConst(configEntries))
            group->kept = group->kept || group->getName() == entryIdText(entry->name);
    }
    for (int g = 0; g < groups.size();) {
        KlvWuGroup* group = groups[g];
        if (!group->kept) {
            delete groups.takeAt(g);
            continue;
        }
        ++g;
        // Groups of one table are skipped, so a single instrument's group is never trimmed against
        // its empty children.
        if (group->tables.size() <= 1)
            continue;
        const KlvWuConfigEntry* entry = nullptr;
        for (const KlvWuConfigEntry* candidate : qAsConst(configEntries)) {
            // The first entry with the group's id is used, as buildGroupsFromEntries made the
            // group from the first.
            if (!entry && entryIdText(candidate->name) == group->getName())
                entry = candidate;
        }
        for (int t = 0; t < group->tables.size();) {
            bool member = false;
            for (const QString& child : entry->children)
                member = member || entryIdText(child).left(8) == group->tables[t]->serialNumber();
            if (member)
                ++t;
            else
                group->tables.removeAt(t);
        }
    }
}

void KlvWuClass::clearGroups()
{
    qDeleteAll(groups);
    groups.clear();
    importList.clear();
    // Entries go with the groups; tables and overlays stay for the next entries.
    deleteConfigEntries();
}

KlvWuConfigEntry* KlvWuClass::addInstrumentEntry(QString id, int sourceCode)
{
    KlvWuTable* table = findTable(id);
    if (table) {
        if (!importList.contains(table))
            importList.append(table);
        findOrCreateGroup(id, table);
    }
    // The entry is added whether or not its table exists.
    return findOrAddConfigEntry(id, sourceCode);
}

KlvWuConfigEntry* KlvWuClass::addGroupEntry(QString name, QStringList ids, QVector<int> sourceCodes)
{
    // The group entry is stored by its plain name (code -1), each member as a source-coded id. A
    // missing table still gets its child id, and sourceCodes shorter than ids give code 0 through
    // value().
    KlvWuGroup* group = findOrCreateGroup(name, nullptr);
    KlvWuConfigEntry* entry = findOrAddConfigEntry(name, -1);
    for (int i = 0; i < ids.size(); ++i) {
        KlvWuTable* table = findTable(ids[i]);
        if (table) {
            if (!importList.contains(table))
                importList.append(table);
            if (!group->tables.contains(table))
                group->tables.append(table);
        }
        entry->children.append(makeEntryId(sourceCodes.value(i), ids[i]));
    }
    return entry;
}

KlvWuConfigEntry* KlvWuClass::findOrAddConfigEntry(QString text, int sourceCode)
{
    // Matching is on entryIdText, so an id stored under another source code is found and its code
    // stays.
    const QString id = entryIdText(text);
    for (KlvWuConfigEntry* entry : qAsConst(configEntries)) {
        if (entryIdText(entry->name) == id)
            return entry;
    }
    auto* entry = new KlvWuConfigEntry;
    // A negative source code stores the text as is, as group names are kept.
    entry->name = sourceCode >= 0 ? makeEntryId(sourceCode, text) : text;
    configEntries.append(entry);
    return entry;
}

KlvWuGroup* KlvWuClass::findOrCreateGroup(QString name, KlvWuTable* table)
{
    for (KlvWuGroup* group : qAsConst(groups)) {
        if (group->getName() == name)
            return group;
    }
    auto* group = new KlvWuGroup(name, this);
    if (table)
        group->tables.append(table);
    groups.append(group);
    return group;
}

KlvWuTable* KlvWuClass::findTable(QString id) const
{
    // The first table whose serial number equals the id's first 8 trimmed characters is returned;
    // ids sharing that prefix find the same table.
    for (KlvWuTable* table : tables) {
        if (idMatches(id, table))
            return table;
    }
    return nullptr;
}

KlvWuTzpOverlay* KlvWuClass::findOverlay(QString serial) const
{
    for (KlvWuTzpOverlay* overlay : overlays) {
        // Unlike findTable, this compares the whole serial number.
        if (overlay->dataSet && overlay->dataSet->getSerialNumber() == serial)
            return overlay;
    }
    return nullptr;
}

double KlvWuClass::areaFactor() const
{
    // A stored index that does not convert reads as 0, so it selects the first case; example: "1"
    // gives 1e12, and any other index gives 1.0.
    switch (displaySettings.unitOfAreaIdx.toInt()) {
    case 0:
        return 1e10;
    case 1:
        return 1e12;
    case 2:
        return 4046856400.0;
    case 3:
        return 2589988110000.0;
    default:
        return 1.0;
    }
}

double KlvWuClass::numberOfAreaUnits() const
{
    return numberOrZero(displaySettings.numUnitsOfArea);
}

QString KlvWuClass::areaUnitSingular(int i) const
{
    // Indexes outside the list give an empty string rather than failing.
    return i >= 0 && i < areaUnits.size() ? getComboBoxEntryPart(areaUnits[i], 1) : QString();
}

QString KlvWuClass::areaUnitPlural(int i) const
{
    return i >= 0 && i < areaUnits.size() ? getComboBoxEntryPart(areaUnits[i], 2) : QString();
}

QString KlvWuClass::selectedAreaUnitSingular() const
{
    bool ok = false;
    const int index = displaySettings.unitOfAreaIdx.toInt(&ok);
    // Unlike areaFactor, an unconvertible index yields an empty name, not the first unit's.
    return ok ? areaUnitSingular(index) : QString();
}

QString KlvWuClass::selectedAreaUnitPlural() const
{
    bool ok = false;
    const int index = displaySettings.unitOfAreaIdx.toInt(&ok);
    return ok ? areaUnitPlural(index) : QString();
}

double KlvWuClass::speciesValue(QString key) const
{
    // The first species with the key wins; an unknown key or unreadable stem count gives 0.
    for (const KlvWuSpecies& entry : species) {
        if (entry.key == key)
            return numberOrZero(entry.stemsperhectare);
    }
    return 0.0;
}

QString KlvWuClass::newSpeciesKey() const
{
    const QDateTime now = QDateTime::currentDateTime();
    QRandomGenerator generator(quint32(now.time().msec()));
    // The key is the current time as text followed by a number below 0x7fffffff from a generator
    // seeded with the current millisecond.
    return now.toString(QStringLiteral("yyyyMMddhhss")) + QString::number(generator.bounded(0x7fffffff));
}

QString KlvWuClass::periodText() const
{
    const QString format = QStringLiteral("ddd dd/MM/yyyy");
    // An invalid date gives an empty string on its side of " to ".
    return fromDate.toString(format) + QStringLiteral(" to ") + toDate.toString(format);
}
