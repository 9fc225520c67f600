/*
 * Keeps a list of status-bar entries, each an icon, a text label and a separator, whose values
 * pages may set at any time while the widgets change only in updateStatusBar. setItemText and
 * setItemIcon record the new value and a changed flag; updateStatusBar, under the control's mutex,
 * adds entries not yet in the status bar and applies recorded changes to the others. lock and
 * unlock expose that mutex to callers.
 */
#include "customstatusbarcontrol.h"

#include "c_mylabel.h"

#include "Helper/globals.h"
#include "Helper/utility.h"

#include <QFrame>
#include <QLabel>
#include <QPixmap>
#include <QStatusBar>

namespace {
constexpr int iconSize = 20;
constexpr int separatorWidth = 3;

QLabel* makeIconLabel()
{
    // Starts hidden and stays so until applyChanges sets a first pixmap.
    auto* label = new QLabel();
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    label->setFixedSize(iconSize, iconSize);
    label->setScaledContents(true);
    label->hide();
    return label;
}

QFrame* makeSeparator()
{
    auto* separator = new QFrame();
    separator->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    separator->setFixedSize(separatorWidth, iconSize);
    separator->setFrameStyle(QFrame::NoFrame | QFrame::Raised);
    separator->setLineWidth(1);
    separator->setMidLineWidth(1);
    return separator;
}
} // namespace

CustomStatusBarControl::CustomStatusBarControl(QObject* parent)
    : QObject(parent)
{
}

// The records are the control's; widgets not yet handed to a status bar are
// too.
CustomStatusBarControl::~CustomStatusBarControl()
{
    for (StatusBarItem* item : qAsConst(itemList)) {
        if (!item->added) {
            delete item->iconLabel;
            delete item->textLabel;
            delete item->separator;
        }
        delete item;
    }
}

void CustomStatusBarControl::lock()
{
    mutex.lock();
}

void CustomStatusBarControl::unlock()
{
    mutex.unlock();
}

StatusBarItem* CustomStatusBarControl::addItem(const QString& name, int width, const QString& sampleText,
                                               bool reservedFlag, bool clickable)
{
    auto* item = new StatusBarItem();
    item->name = name;
    item->width = width;
    item->sampleText = sampleText;
    item->reservedFlag = reservedFlag;
    itemList.append(item);

    item->iconLabel = makeIconLabel();
    // Widgets are made without a parent; they belong to the status bar only once addToStatusBar
    // adds them.
    item->textLabel = clickable ? new c_myLabel(nullptr, 0) : new QLabel();
    // Entries show instrument texts: never as markup.
    item->textLabel->setTextFormat(Qt::PlainText);
    // A negative width means measuring the sample text in the label's font, so the label never
    // grows past the width of that text.
    if (item->width < 0)
        item->width = GetTextWidth(item->textLabel->font(), item->sampleText);
    item->textLabel->setMaximumWidth(item->width);
    item->textLabel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    item->textLabel->setText(item->text);
    item->separator = makeSeparator();
    return item;
}

// Pages set their items on every pass of the instrument's values; only a
// value that differs from the shown one is drawn again.
void CustomStatusBarControl::setItemText(StatusBarItem* item, const QString& text, const QString&)
{
    // Before the entry is in a status bar every call marks a change, even with the same text.
    if (item->text == text && item->added)
        return;
    item->text = text;
    item->textChanged = true;
}

void CustomStatusBarControl::setItemIcon(StatusBarItem* item, const QString& iconPath)
{
    if (item->iconPath == iconPath && item->added)
        return;
    item->iconPath = iconPath;
    item->iconChanged = true;
}

void CustomStatusBarControl::updateStatusBar(QStatusBar* statusBar)
{
    QMutexLocker locker(&mutex);
    for (StatusBarItem* item : qAsConst(itemList)) {
        // A newly added entry is not updated in the same pass; changes recorded before it was
        // added stay flagged and are applied on the next call.
        if (!item->added) {
            addToStatusBar(item, statusBar);
            item->added = true;
        } else if (!item->isSpacer) {
            applyChanges(item);
        }
    }
}

void CustomStatusBarControl::addToStatusBar(StatusBarItem* item, QStatusBar* statusBar)
{
    if (item->isSpacer) {
        // The spacer takes the place of the entry's own widgets.
        delete item->iconLabel;
        delete item->textLabel;
        delete item->separator;
        item->iconLabel = nullptr;
        item->separator = nullptr;
        // The replacement label is parented to the status bar at once and ignores its size hint
        // horizontally, so it takes whatever room the layout leaves.
        item->textLabel = new QLabel(statusBar);
        item->textLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        statusBar->addWidget(item->textLabel);
        return;
    }
    statusBar->addWidget(item->iconLabel, 0);
    statusBar->addWidget(item->textLabel, 0);
    statusBar->addWidget(item->separator, 0);
}

void CustomStatusBarControl::applyChanges(StatusBarItem* item)
{
    if (item->textChanged) {
        item->textLabel->setText(item->text);
        item->textChanged = false;
    }
    // An empty path leaves the change flagged and the previous pixmap, or a still hidden label, in
    // place.
    if (item->iconChanged && !item->iconPath.isEmpty()) {
        item->iconLabel->setPixmap(QPixmap(item->iconPath));
        item->iconLabel->show();
        item->iconChanged = false;
    }
}

QString instrumentInformationToolTip(const QString& heading, const QString& appSerial, const QString& comSerial,
                                     const QString& appFirmware, const QString& comFirmware)
{
    // Every part is HTML-escaped before it goes into the template, so instrument texts cannot add
    // markup.
    return INSTRUMENT_INFO_HTML.arg(heading.toHtmlEscaped(), appSerial.toHtmlEscaped(), comSerial.toHtmlEscaped(),
                                    appFirmware.toHtmlEscaped(), comFirmware.toHtmlEscaped());
}
