/*
 * Keeps a working copy of the water-use display layout in a tree of top-level instruments and
 * groups of instruments. refreshConfigurationObjects builds it from the controller's config
 * entries, and it is written back only when Apply runs. The list of available instruments is
 * rebuilt from the controller's tables on each refresh, and it feeds the tree through the add
 * button or a double click. Apply clears the controller's groups, stores the tree, syncs the
 * groups, stores the options and then applies the change. The controller's settingsChanged signal
 * reloads the whole page. Both list and tree items carry their kind and source code in two data
 * roles.
 */
#include "w_klvwuconfigurationcontainer.h"

#include "DataView/TevData/tevdata.h"
#include "Helper/prompt.h"
#include "Helper/utility.h"
#include "klvdata/klvwutable.h"
#include "klvwuclass.h"
#include "mytreewidget.h"
#include "ui_w_klvwuconfigurationcontainer.h"
#include "w_klvwaterusageparameterdialog.h"

#include <QDragEnterEvent>
#include <QMimeData>
#include <QPainter>

namespace {
// Role holding the item kind, myTreeWidget::instrumentKind or groupKind; storeEntries uses it to
// keep only the instrument children of a group.
constexpr int KindRole = Qt::UserRole;
// Role holding the instrument's source code, copied from the list item into the tree item and
// passed to the controller on Apply.
constexpr int CodeRole = Qt::UserRole + 1;
// Longest tree item text in characters; a name of 350 characters keeps its first 300.
constexpr int LongestName = 300;
const QString groupIcon = QStringLiteral(":/new/buttonIcons/Resources/icon_Restore.png");

// Swatch colour by where an instrument's data set lives; any other value, including the -1 used
// for a table without a data set, gives grey.
QColor locationColour(int location)
{
    switch (location) {
    case DV::LocalRepository:
        return QColor(111, 219, 99);
    case DV::LocalManual:
        return QColor(195, 144, 83);
    case DV::OnlineSql:
        return QColor(107, 218, 255);
    default:
        return QColor(Qt::gray);
    }
}
} // namespace

w_klvWuConfigurationContainer::w_klvWuConfigurationContainer(QWidget* parent, KlvWuClass* wuController)
    : QWidget(parent)
    , ui(new Ui::w_klvWuConfigurationContainer)
    , controller(wuController)
{
    ui->setupUi(this);
    setAcceptDrops(true);
    // The tree is created without a parent; adding it to the layout reparents it under the
    // layout's widget, which then owns it.
    treeWidget = new myTreeWidget();
    ui->layoutTreeWidget->addWidget(treeWidget);
    treeWidget->setDragEnabled(true);
    treeWidget->setDragDropMode(QAbstractItemView::DragDrop);
    treeWidget->setHeaderHidden(true);
    ui->chk_opt_autoUpdateEnable->setChecked(false);
    // The auto-update controls and the hourly line-plot option are hidden, and auto-update starts
    // unchecked; loadOptions still sets their values from the settings.
    for (QWidget* hidden : {static_cast<QWidget*>(ui->chk_opt_autoUpdateEnable),
                            static_cast<QWidget*>(ui->spin_opt_AutoUpdateTime),
                            static_cast<QWidget*>(ui->lblAutoUpdateMinutes),
                            static_cast<QWidget*>(ui->chk_opt_showHourlyUsageAsLinePlot)})
        hidden->hide();
    {
        // Signals are blocked because adding the first item would make it current and run
        // on_cmb_unitAreaSelector_currentIndexChanged; index -1 leaves no unit selected until
        // loadAreaAndSpecies picks the stored one.
        const QSignalBlocker blocker(ui->cmb_unitAreaSelector);
        for (int i = 0; i < controller->areaUnitCount(); ++i)
            ui->cmb_unitAreaSelector->addItem(controller->areaUnitSingular(i));
        ui->cmb_unitAreaSelector->setCurrentIndex(-1);
    }
    connect(treeWidget, &QTreeWidget::itemChanged, this, &w_klvWuConfigurationContainer::mTreeWidgetitemChanged);
    connect(treeWidget, &QTreeWidget::itemDoubleClicked, this,
            &w_klvWuConfigurationContainer::mTreeWidgetItemDoubleClicked);
    // Any settings change in the controller rebuilds the page and drops tree edits not yet
    // applied.
    connect(controller, &KlvWuClass::settingsChanged, this, &w_klvWuConfigurationContainer::loadSettings);
}

w_klvWuConfigurationContainer::~w_klvWuConfigurationContainer()
{
    delete ui;
}

// A null table gives an empty icon; otherwise the icon is a 15 by 30 pixmap in the colour of its
// data set's location.
QIcon w_klvWuConfigurationContainer::swatchOf(const KlvWuTable* table) const
{
    if (!table)
        return QIcon();
    QPixmap swatch(15, 30);
    swatch.fill(locationColour(table->dataSet() ? table->dataSet()->location() : -1));
    return QIcon(swatch);
}

// Instrument items can be selected and dragged, but they cannot be renamed or dropped onto; the
// icon comes from the table found by id and is empty when none matches.
QTreeWidgetItem* w_klvWuConfigurationContainer::makeInstrumentItem(const QString& id, int code) const
{
    auto* item = new QTreeWidgetItem({id});
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsEnabled);
    item->setData(0, KindRole, myTreeWidget::instrumentKind);
    item->setData(0, CodeRole, code);
    item->setIcon(0, swatchOf(controller->findTable(id)));
    return item;
}

// Group items can be renamed and take drops, so instruments can be dragged into them; a rename
// runs mTreeWidgetitemChanged.
QTreeWidgetItem* w_klvWuConfigurationContainer::makeGroupItem(const QString& name) const
{
    auto* item = new QTreeWidgetItem({name});
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled
                   | Qt::ItemIsEnabled);
    item->setData(0, KindRole, myTreeWidget::groupKind);
    item->setIcon(0, QIcon(groupIcon));
    return item;
}

void w_klvWuConfigurationContainer::refreshConfigurationObjects()
{
    ui->listOfAvailableKLVs->clear();
    for (const KlvWuTable* table : controller->getTables()) {
        auto* item = new QListWidgetItem(swatchOf(table), table->displayName());
        item->setData(KindRole, myTreeWidget::instrumentKind);
        item->setData(CodeRole, table->sourceCode());
        ui->listOfAvailableKLVs->addItem(item);
    }
    {
        // Signals are blocked so that inserting items does not run mTreeWidgetitemChanged, which
        // would cut or rename the stored names.
        const QSignalBlocker blocker(treeWidget);
        treeWidget->clear();
        for (const KlvWuConfigEntry* entry : controller->getConfigEntries()) {
            // An entry with no children is shown as a top-level instrument; an entry with children
            // A and B becomes a group holding instrument items A and B.
            if (entry->children.isEmpty()) {
                treeWidget->addTopLevelItem(makeInstrumentItem(entryIdText(entry->name), entryIdCode(entry->name)));
                continue;
            }
            QTreeWidgetItem* group = makeGroupItem(entryIdText(entry->name));
            for (const QString& child : entry->children)
                group->addChild(makeInstrumentItem(entryIdText(child), entryIdCode(child)));
            treeWidget->addTopLevelItem(group);
        }
        treeWidget->expandAll();
    }
    loadOptions();
}

// Tree, list and options are loaded first, then species and area, then the overlay smoothing,
// which loadOptions does not cover; the first toolbox page is shown last.
void w_klvWuConfigurationContainer::loadSettings()
{
    refreshConfigurationObjects();
    loadAreaAndSpecies();
    ui->chk_filt_tzpEnableSmoothing->setChecked(controller->getDisplaySettings().filtEnableTZPDataSmoothing);
    ui->spin_tzpSmoothingAmount->setValue(controller->getDisplaySettings().filtTZPDataSmoothingAmount);
    ui->toolBox->setCurrentIndex(0);
}

void w_klvWuConfigurationContainer::addInstrument(QListWidgetItem* item)
{
    // The current group is the target; a current instrument inside group G sends the new one into
    // G; with no current item, or a top-level current instrument, it goes to the top level.
    QTreeWidgetItem* target = treeWidget->currentItem();
    if (!target)
        target = treeWidget->invisibleRootItem();
    else if (!myTreeWidget::isGroup(target))
        target = target->parent() ? target->parent() : treeWidget->invisibleRootItem();
    // A name already in that folder is refused with a message and nothing is added, so each folder
    // holds one item per name.
    if (myTreeWidget::folderHasText(target, item->text())) {
        prompt::information(this, QStringLiteral("Unable to add instrument"),
                            QStringLiteral("Another instrument with the same name exists in the current folder."));
        return;
    }
    target->addChild(makeInstrumentItem(item->text(), item->data(CodeRole).toInt()));
    target->setExpanded(true);
}

void w_klvWuConfigurationContainer::on_btnGroupingAddInstrument_clicked()
{
    // Each selected item is added in turn; a name already present, including one added earlier in
    // this loop, is refused with its own message.
    for (QListWidgetItem* item : ui->listOfAvailableKLVs->selectedItems())
        addInstrument(item);
}

void w_klvWuConfigurationContainer::on_listOfAvailableKLVs_itemDoubleClicked(QListWidgetItem* item)
{
    if (item)
        addInstrument(item);
}

void w_klvWuConfigurationContainer::on_btnGroupingAddGroup_clicked()
{
    // The default name is made unique before the group is inserted, with signals blocked so that
    // inserting it does not run mTreeWidgetitemChanged.
    QTreeWidgetItem* group = makeGroupItem(QStringLiteral("New group"));
    group->setText(0, getUniqueTreeWidgetItemText(group, treeWidget, 0));
    const QSignalBlocker blocker(treeWidget);
    treeWidget->addTopLevelItem(group);
}

void w_klvWuConfigurationContainer::on_btnGroupingRemoveGroup_clicked()
{
    // Deletes the current item, group or instrument, together with its children; with no current
    // item nothing happens.
    delete treeWidget->currentItem();
}

void w_klvWuConfigurationContainer::on_btnGroupingClearAll_clicked()
{
    // No is the default; Yes clears only the tree, and the controller keeps its configuration
    // until Apply.
    const QMessageBox::StandardButton answer
        = prompt::question(this, QStringLiteral("Remove All"),
                           QStringLiteral("This will clear your display configuration, do you wish to proceeed?"),
                           QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer == QMessageBox::Yes)
        treeWidget->clear();
}

void w_klvWuConfigurationContainer::mTreeWidgetitemChanged(QTreeWidgetItem* item, int column)
{
    if (!item)
        return;
    // Signals are blocked because the setText calls below would otherwise emit itemChanged and run
    // this slot again.
    const QSignalBlocker blocker(treeWidget);
    if (item->text(column).size() > LongestName)
        item->setText(column, item->text(column).left(LongestName));
    if (myTreeWidget::isGroup(item))
        item->setText(column, getUniqueTreeWidgetItemText(item, treeWidget, column));
}

void w_klvWuConfigurationContainer::mTreeWidgetItemDoubleClicked(QTreeWidgetItem* item, int column)
{
    if (!item)
        return;
    // The item's text is looked up as a table id; group names and unknown ids find no table and
    // open no dialog.
    KlvWuTable* table = controller->findTable(item->text(column));
    if (!table)
        return;
    prompt::execAndDelete(new w_klvWaterUsageParameterDialog(this, table));
}

// Top-level instruments become instrument entries; each group becomes a group entry with its
// instrument children's ids and codes in tree order. Children of any other kind are skipped, and a
// group left with no instruments is not stored.
void w_klvWuConfigurationContainer::storeEntries()
{
    for (int i = 0; i < treeWidget->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = treeWidget->topLevelItem(i);
        if (!myTreeWidget::isGroup(item)) {
            controller->addInstrumentEntry(item->text(0), item->data(0, CodeRole).toInt());
            continue;
        }
        QStringList ids;
        QVector<int> codes;
        for (int c = 0; c < item->childCount(); ++c) {
            const QTreeWidgetItem* child = item->child(c);
            if (child->data(0, KindRole).toString() != myTreeWidget::instrumentKind)
                continue;
            ids.append(child->text(0));
            codes.append(child->data(0, CodeRole).toInt());
        }
        if (!ids.isEmpty())
            controller->addGroupEntry(item->text(0), ids, codes);
    }
}

void w_klvWuConfigurationContainer::on_btnConfigurationApply_clicked()
{
    // Groups are cleared first so storeEntries starts from an empty set; options are stored before
    // applyConfigurationChange runs.
    controller->clearGroups();
    emit refreshStarted();
    storeEntries();
    controller->syncGroups();
    storeOptions();
    controller->applyConfigurationChange(true);
}

void w_klvWuConfigurationContainer::on_btnConfigurationCancel_clicked()
{
    emit configurationCancelled();
}

void w_klvWuConfigurationContainer::wuConfigurationChanged()
{
    emit refreshStarted();
    // Applies the controller's current configuration without storing the tree or the options.
    controller->applyConfigurationChange(false);
}

// The page takes no drop of files; other drags are let through to the tree.
void w_klvWuConfigurationContainer::dragEnterEvent(QDragEnterEvent* event)
{
    dragMoveEvent(event);
}

void w_klvWuConfigurationContainer::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->mimeData()->hasUrls())
        QWidget::dragMoveEvent(event);
    else
        event->acceptProposedAction();
}

// A drop on the page outside the tree changes nothing.
void w_klvWuConfigurationContainer::dropEvent(QDropEvent*)
{
}
