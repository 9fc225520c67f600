/*
 * Provides two Qt models over TevData sets: a table of one set's filtered rows, and the side list
 * of data sets. The table model asks the data set only through non-waiting calls, so a busy data
 * set shows an empty table rather than blocking the GUI. The list model owns every
 * cTevInstrumentListEntry in entries and keeps in visible, in the same order, only those that pass
 * the location categories and the owner text. refreshRows() rebuilds visible after any filter,
 * mode or text change. Each list row is drawn as text, a strip coloured by location, and a tool
 * tip.
 */
#include "tevmodel.h"

#include "DataView/TevSettings/tevsingleviewsettings.h"
#include "Helper/globals.h"
#include "Helper/plaintext.h"
#include "tevcombined.h"
#include "tevdata.h"
#include "tevsql.h"

#include <QBrush>
#include <QDebug>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QSize>

cTevTableModel::cTevTableModel(TevData* data, QObject* parent)
    : QAbstractTableModel(parent)
    , dataSet(data)
{
}

// The table is flat, so child indexes have no rows; qMax turns any negative count from the data
// set into zero rows.
int cTevTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : qMax(0, dataSet->tryTableRowCount());
}

int cTevTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : qMax(0, dataSet->tryTableColumnCount());
}

// Only display text is served, read cell by cell from the data set.
QVariant cTevTableModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid())
        return QVariant();
    return dataSet->getTableValue(index.row(), index.column());
}

// Vertical headers number rows from 1. Horizontal section 0 is the date-time, and section s shows
// the channel at tableColumns()[s - 1]. For example, section 3 gives column 2, and if
// tableColumns()[2] is 5 with channelNames()[5] "A12:Temp", the header reads "A12" over "Temp".
QVariant cTevTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    if (orientation == Qt::Vertical)
        return section + 1;
    if (section == 0)
        return QStringLiteral("Date/Time");
    // tryLock rather than lock, so a header repaint never waits on a worker; while it is held the
    // header is empty.
    if (!dataSet->dataMutex()->tryLock())
        return QVariant();
    QVariant name;
    const int column = section - 1;
    if (column >= 0 && column < dataSet->tableColumns().size()) {
        const int channel = dataSet->tableColumns().at(column);
        // A name of the form serial:channel shows on two lines.
        if (channel >= 0 && channel < dataSet->channelNames().size())
            name = QString(dataSet->channelNames().at(channel)).replace(QLatin1Char(':'), QLatin1Char('\n'));
    }
    dataSet->dataMutex()->unlock();
    return name;
}

// Cells can be selected but never edited.
Qt::ItemFlags cTevTableModel::flags(const QModelIndex&) const
{
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
}

namespace {

const QString LockImage = QStringLiteral(":/DV/icons/Resources/lock_small.png");
constexpr int StripWidth = 10;
constexpr int StripHeight = 80;

// False when the data set has no view settings.
bool hasServerId(TevData* data)
{
    return data->viewSettings() && data->viewSettings()->identity().hasServerId();
}

// A combined view takes the online colour when its settings carry a server id, else the local one;
// a location outside the switch is grey.
QColor locationColour(TevData* data)
{
    switch (data->location()) {
    case DV::LocalRepository:
        return DATA_COLOUR_LOCAL;
    case DV::LocalManual:
        return DATA_COLOUR_MANUAL;
    case DV::OnlineSql:
        return DATA_COLOUR_ONLINE;
    case DV::CombinedView:
        return hasServerId(data) ? DATA_COLOUR_ONLINE : DATA_COLOUR_LOCAL;
    }
    return QColor(Qt::gray);
}

// A cloud table without a connection is shown cross-hatched inside a frame.
void markOffline(QPixmap* strip)
{
    QPainter painter(strip);
    painter.setPen(QPen(Qt::darkGray, 2));
    painter.setBrush(QBrush(Qt::black, Qt::DiagCrossPattern));
    // The rectangle is inset by one pixel so the 2-pixel pen stays inside the 10 by 80 strip.
    painter.drawRect(QRect(1, 1, StripWidth - 2, StripHeight - 2));
}

} // namespace

cTevInstrumentListModel::cTevInstrumentListModel(int listMode, QObject* parent)
    : QAbstractListModel(parent)
    , listMode(listMode)
{
}

// Only entries is deleted, because visible holds the same pointers.
cTevInstrumentListModel::~cTevInstrumentListModel()
{
    qDeleteAll(entries);
}

int cTevInstrumentListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : visible.size();
}

QHash<int, QByteArray> cTevInstrumentListModel::roleNames() const
{
    return {{GlobalIndexRole, "globalidx"}, {SelectedRole, "selected"}};
}

// Checks only the upper bound; callers test row < 0 themselves.
bool cTevInstrumentListModel::refuses(int row) const
{
    if (row < visible.size())
        return false;
    qDebug() << "index too big, branch out";
    return true;
}

// Local and manual data pass on their category alone. Cloud data also needs view settings whose
// owner name equals a non-empty filter text.
bool cTevInstrumentListModel::passesFilter(TevData* data) const
{
    switch (data->location()) {
    case DV::LocalRepository:
        return locationFilter.contains(FilterLocal);
    case DV::LocalManual:
        return locationFilter.contains(FilterManual);
    case DV::OnlineSql:
        return locationFilter.contains(FilterOnline) && data->viewSettings() && !filterText.isEmpty()
            && data->viewSettings()->identity().getName() == filterText;
    case DV::CombinedView:
        return combinedPasses(data);
    }
    return false;
}

// An empty owner passes the owner test. The online or local category is then chosen by the server
// id, and FilterNoData lets through combined views whose data is not available.
bool cTevInstrumentListModel::combinedPasses(TevData* data) const
{
    TevSingleViewSettings* settings = data->viewSettings();
    if (!settings)
        return false;
    const QString owner = settings->identity().getName();
    if (!owner.isEmpty() && owner != filterText)
        return false;
    const bool online = settings->identity().hasServerId();
    const bool passed = (online && locationFilter.contains(FilterOnline)) || (!online && locationFilter.contains(FilterLocal));
    if (!passed)
        return false;
    return locationFilter.contains(FilterNoData) || static_cast<TevCombined*>(data)->isDataAvailable();
}

// With no category switched on, the list shows no rows.
void cTevInstrumentListModel::refreshRows()
{
    emit layoutAboutToBeChanged();
    visible.clear();
    if (!locationFilter.isEmpty()) {
        for (cTevInstrumentListEntry* entry : qAsConst(entries)) {
            if (passesFilter(entry->data))
                visible.append(entry);
        }
    }
    emit layoutChanged();
}

// The entry is kept even when filtered out, so a later filter change can show it. Its selection
// flag is set only when it is shown.
void cTevInstrumentListModel::addData(int globalIndex, TevData* data, bool selected)
{
    if (contains(data))
        return;
    auto* entry = new cTevInstrumentListEntry{globalIndex, data, false};
    entries.append(entry);
    if (!passesFilter(data))
        return;
    visible.append(entry);
    entry->selected = selected;
    const QModelIndex row = index(visible.size() - 1);
    emit dataChanged(row, row);
}

// Walking backwards keeps takeAt() from shifting entries not yet checked. Every entry for the data
// set goes, and refreshRows() drops the deleted pointers from visible.
void cTevInstrumentListModel::removeData(TevData* data)
{
    for (int i = entries.size() - 1; i >= 0; --i) {
        if (entries.at(i)->data == data)
            delete entries.takeAt(i);
    }
    refreshRows();
}

// The list of the start-up import closes up behind a removed data set, so
// every entry behind it, shown or not, moves up by one.
void cTevInstrumentListModel::removeAt(const QModelIndex& index)
{
    if (refuses(index.row()) || index.row() < 0)
        return;
    cTevInstrumentListEntry* removed = visible.takeAt(index.row());
    // The entry leaves both lists before it is deleted. For example, removing global index 2 turns
    // 3 into 2 and 4 into 3.
    entries.removeOne(removed);
    for (cTevInstrumentListEntry* entry : qAsConst(entries)) {
        if (entry->globalIndex > removed->globalIndex)
            --entry->globalIndex;
    }
    delete removed;
    emit layoutChanged();
}

void cTevInstrumentListModel::clear()
{
    qDeleteAll(entries);
    entries.clear();
    visible.clear();
}

void cTevInstrumentListModel::clearSelection()
{
    for (cTevInstrumentListEntry* entry : qAsConst(visible))
        entry->selected = false;
    emit layoutChanged();
}

// Selection is single: every shown row is cleared before this one is set.
void cTevInstrumentListModel::setActive(const QModelIndex& index, bool active)
{
    if (refuses(index.row()) || index.row() < 0)
        return;
    clearSelection();
    visible.at(index.row())->selected = active;
    emit dataChanged(index, index);
}

// A category is added once; switching it off removes every copy.
void cTevInstrumentListModel::setLocationFilter(int category, bool on)
{
    if (on && !locationFilter.contains(category))
        locationFilter.append(category);
    else if (!on)
        locationFilter.removeAll(category);
    refreshRows();
}

// The list mode decides which rows are read-only, so the rows are rebuilt to redraw.
void cTevInstrumentListModel::setListMode(int mode)
{
    listMode = mode;
    refreshRows();
}

void cTevInstrumentListModel::setFilterText(const QString& text)
{
    filterText = text;
    refreshRows();
}

bool cTevInstrumentListModel::contains(TevData* data) const
{
    for (const cTevInstrumentListEntry* entry : entries) {
        if (entry->data == data)
            return true;
    }
    return false;
}

// Null for any row outside the shown rows.
TevData* cTevInstrumentListModel::getData(int row) const
{
    return row >= 0 && row < visible.size() ? visible.at(row)->data : nullptr;
}

// Only combined views can be unavailable; every other data set counts as available.
bool cTevInstrumentListModel::isRowAvailable(int row) const
{
    TevData* data = getData(row);
    if (!data)
        return false;
    if (data->location() == DV::CombinedView)
        return static_cast<TevCombined*>(data)->isDataAvailable();
    return true;
}

// Data with a server id is read-only unless the list mode is EditingListMode (3).
bool cTevInstrumentListModel::isReadOnly(TevData* data) const
{
    return hasServerId(data) && listMode != EditingListMode;
}

QVariant cTevInstrumentListModel::data(const QModelIndex& index, int role) const
{
    const int row = index.row();
    if (row < 0 || refuses(row))
        return QVariant();
    cTevInstrumentListEntry* entry = visible.at(row);
    // Availability is worked out once and shared by the font, background and foreground roles.
    const bool available = isRowAvailable(row);
    switch (role) {
    case Qt::DisplayRole:
        return displayText(entry->data);
    case Qt::DecorationRole:
        return decoration(entry->data);
    case Qt::ToolTipRole:
        return toolTip(row);
    case Qt::FontRole: {
        QFont font(QStringLiteral("Calibri"), 12, QFont::Normal);
        font.setItalic(entry->data->location() == DV::CombinedView && !available);
        return font;
    }
    case Qt::BackgroundRole:
        // Grey for unavailable data wins over selection; a selected row is green.
        if (!available)
            return QBrush(QColor(220, 220, 220, 255), Qt::SolidPattern);
        return QBrush(entry->selected ? QColor(10, 120, 10, 200) : QColor(Qt::white), Qt::SolidPattern);
    case Qt::ForegroundRole:
        return available ? QColor(Qt::black) : DATA_COLOUR_NO_DATA;
    case Qt::SizeHintRole:
        return QSize(-1, StripHeight);
    case GlobalIndexRole:
        return entry->globalIndex;
    default:
        return QVariant();
    }
}

// Three lines when there is a serial number, two without.
QString cTevInstrumentListModel::displayText(TevData* data) const
{
    if (!data->getSerialNumber().isEmpty())
        return QStringLiteral("%1\n%2\n%3").arg(data->getSerialNumber(), data->getInstrumentName(), data->getComment());
    return QStringLiteral("%1\n%2").arg(data->getInstrumentName(), data->getComment());
}

QPixmap cTevInstrumentListModel::decoration(TevData* data) const
{
    QPixmap strip(StripWidth, StripHeight);
    strip.fill(locationColour(data));
    // qobject_cast yields null for anything that is not a TevSql, so only cloud tables can be
    // marked offline.
    const auto* cloud = qobject_cast<const TevSql*>(data);
    if (cloud && !cloud->connection())
        markOffline(&strip);
    if (data->location() == DV::CombinedView && isReadOnly(data)) {
        QPainter painter(&strip);
        // The lock sits near the foot of the 80-pixel strip, and only for read-only combined
        // views.
        painter.drawImage(QPoint(1, 65), QImage(LockImage));
    }
    return strip;
}

QString cTevInstrumentListModel::toolTip(int row) const
{
    if (!isRowAvailable(row))
        return QStringLiteral("Data currently not available.");
    // The location is a file's path or a view's name: shown as written.
    TevData* data = getData(row);
    QString text = data->getLocationText();
    if (isReadOnly(data))
        text += QStringLiteral("\nRead only.");
    return plainTextToolTip(text);
}
