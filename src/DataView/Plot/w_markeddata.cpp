/*
 * Edits a data set's marked-data rules in a dialog. The rules are copied into a working list that
 * a table model shows as start and end times. Selecting a row lists the data set's channels,
 * ticked as that rule hides them. Leaving a row writes the ticks back into the working copy. OK
 * replaces the caller's rules with new copies of the working ones, leaving out rules that hide
 * nothing; Cancel leaves the caller's rules untouched.
 */
#include "w_markeddata.h"

#include "ui_w_markeddata.h"
#include "w_flagchannelselect.h"

#include <QHeaderView>
#include <QSignalBlocker>

namespace {

constexpr int startColumn = 0;
constexpr int stopColumn = 1;
constexpr int columnTotal = 2;

// A rule with no channel ticked: it would hide nothing.
MarkedDataRule ruleForNoChannel(const MarkedDataRule& rule)
{
    MarkedDataRule none(rule.start, rule.stop);
    none.allChannels = false;
    return none;
}

// True only for rules made by ruleForNoChannel, since every constructor that takes no list or an
// empty list sets allChannels.
bool hidesNothing(const MarkedDataRule& rule)
{
    return !rule.allChannels && rule.channels.isEmpty();
}

} // namespace

MarkedDataTableModel::MarkedDataTableModel(QList<MarkedDataRule>* rules, QObject* parent)
    : QAbstractTableModel(parent)
    , rules(rules)
{
}

int MarkedDataTableModel::rowCount(const QModelIndex& parent) const
{
    // The table is flat, so only the invisible root has rows.
    return parent.isValid() ? 0 : rules->size();
}

int MarkedDataTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : columnTotal;
}

QVariant MarkedDataTableModel::data(const QModelIndex& index, int role) const
{
    // Only display text is given, and a row past the end of the working list yields an empty
    // value.
    if (role != Qt::DisplayRole || index.row() < 0 || index.row() >= rules->size())
        return QVariant();
    if (index.column() == startColumn)
        return rules->at(index.row()).start;
    if (index.column() == stopColumn)
        return rules->at(index.row()).stop;
    return QVariant();
}

QVariant MarkedDataTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    if (orientation == Qt::Vertical)
        return QString::number(section + 1);
    if (section == startColumn)
        return QStringLiteral("Start Time");
    if (section == stopColumn)
        return QStringLiteral("End Time");
    return QVariant();
}

w_MarkedData::w_MarkedData(MarkedDataRules* rules, QStringList channels, QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::w_MarkedData)
    , target(rules)
    , channelNames(channels)
{
    ui->setupUi(this);
    setWindowTitle(QStringLiteral("Edit marked data rules"));
    ui->btn_AddMarkedData->hide();
    // Rules are copied by value, so edits never reach target before OK.
    for (const MarkedDataRule* rule : qAsConst(*target))
        working.append(*rule);
    model = new MarkedDataTableModel(&working, this);
    QTableView* table = ui->tableView_MarkedDataList;
    table->setModel(model);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    // With single selection, a selection change has at most one row in each of the selected and
    // deselected ranges.
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->verticalHeader()->hide();
    table->resizeColumnsToContents();
    connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &w_MarkedData::handle_markerSelectionChanged);
}

w_MarkedData::~w_MarkedData()
{
    delete ui;
}

void w_MarkedData::handle_markerSelectionChanged(QItemSelection selected, QItemSelection deselected)
{
    // The first index of a row is enough because a whole row is selected, and -1 stands for
    // "none".
    const int newRow = selected.indexes().isEmpty() ? -1 : selected.indexes().first().row();
    const int previousRow = deselected.indexes().isEmpty() ? -1 : deselected.indexes().first().row();
    switchRule(previousRow, newRow);
}

void w_MarkedData::switchRule(int previousRow, int newRow)
{
    // The ticks shown still belong to the row being left, so they are stored before the list is
    // rebuilt for newRow.
    if (isRule(previousRow))
        storeTicks(previousRow);
    current = newRow;
    showRule(newRow);
}

void w_MarkedData::storeTicks(int row)
{
    bool all = false;
    const QStringList ticked = checkedChannels(ui->listWidget, &all);
    const MarkedDataRule& rule = working.at(row);
    // Example with channels A, B and C: ticking all three gives an all-channels rule, ticking A
    // and C gives a rule naming [A, C], and ticking none gives a rule that hides nothing.
    if (all)
        working[row] = MarkedDataRule(rule.start, rule.stop);
    else if (ticked.isEmpty())
        working[row] = ruleForNoChannel(rule);
    else
        working[row] = MarkedDataRule(rule.start, rule.stop, ticked);
}

void w_MarkedData::showRule(int row)
{
    ui->listWidget->clear();
    const bool shown = isRule(row);
    if (shown) {
        const MarkedDataRule& rule = working.at(row);
        // The rule's names are matched without regard to case, and an all-channels rule ticks
        // every item.
        for (const QString& channel : qAsConst(channelNames))
            addCheckableChannel(ui->listWidget, channel,
                                rule.allChannels || rule.channels.contains(channel, Qt::CaseInsensitive));
        // As in the channel dialog, moving to -1 first makes the move to row 0 count as a change.
        ui->listWidget->setCurrentRow(-1);
    }
    ui->listWidget->setCurrentRow(shown ? 0 : -1);
    enableRuleButtons(shown);
}

void w_MarkedData::enableRuleButtons(bool on)
{
    ui->btn_DeleteMarkedData->setEnabled(on);
    ui->btn_DeselectAll->setEnabled(on);
    ui->btn_SelectAll->setEnabled(on);
}

void w_MarkedData::on_btn_SelectAll_clicked()
{
    setAllChecked(ui->listWidget, true);
}

void w_MarkedData::on_btn_DeselectAll_clicked()
{
    setAllChecked(ui->listWidget, false);
}

// The deleted rule's ticks are not stored: the change of selection is
// silenced.
void w_MarkedData::on_btn_DeleteMarkedData_clicked()
{
    if (current == -1)
        return;
    QItemSelectionModel* selection = ui->tableView_MarkedDataList->selectionModel();
    // Without the blocker, clearSelection would call switchRule and store the list's ticks into a
    // row that is about to vanish.
    const QSignalBlocker blocker(selection);
    selection->clearSelection();
    ui->listWidget->clear();
    ui->listWidget->setCurrentRow(-1);
    // A full model reset is used around the removal, so the view drops its rows and its selection.
    model->beginRulesChange();
    if (isRule(current))
        working.removeAt(current);
    model->endRulesChange();
    current = -1;
    enableRuleButtons(false);
}

void w_MarkedData::on_buttonBox_accepted()
{
    // Clearing the selection calls switchRule, which stores the ticks of the row still open before
    // anything is copied.
    ui->tableView_MarkedDataList->selectionModel()->clearSelection();
    // target owns its rules, so the old ones are deleted before the working copies replace them.
    qDeleteAll(*target);
    target->clear();
    for (const MarkedDataRule& rule : qAsConst(working)) {
        // Each kept rule is a new heap copy that target now owns.
        if (!hidesNothing(rule))
            target->append(new MarkedDataRule(rule));
    }
}
