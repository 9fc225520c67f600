// Combo boxes, user settings, tree widgets, widget helpers and numbers.
// The device checks are in utility_checks.cpp.

#include "utility.h"

#include "secretstore.h"

#include "fit.h"

#include <QBrush>
#include <QComboBox>
#include <QDebug>
#include <QFontMetrics>
#include <QPalette>
#include <QSet>
#include <QSettings>
#include <QTabWidget>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <QWidget>

namespace {

const char* const SETTINGS_GROUP = "general";

// The value part of an option-list entry read as a decimal integer, 0 when it does
// not convert.
int entryValue(const QString& entry)
{
    return getComboBoxEntryPart(entry, 0).toInt();
}

} // namespace

// ---------------------------------------------------------------------------
// Option lists and combo boxes

QString getComboBoxEntryPart(QString entry, int part)
{
    const QStringList parts = entry.split(QStringLiteral(";;"), Qt::KeepEmptyParts);
    if (part < 0 || part >= parts.size())
        return QString();
    return parts.at(part);
}

void fillComboBox(QComboBox* comboBox, const QStringList* options)
{
    if (comboBox == nullptr)
        return;
    comboBox->clear();
    if (options == nullptr)
        return;
    for (const QString& entry : *options)
        comboBox->addItem(getComboBoxEntryPart(entry, 1));
}

int getComboBoxEntryValue(const QStringList* options, QString label, int defaultValue)
{
    if (options == nullptr)
        return defaultValue;
    for (const QString& entry : *options) {
        if (getComboBoxEntryPart(entry, 1) == label)
            return entryValue(entry);
    }
    return defaultValue;
}

QString getComboBoxEntryText(const QStringList* options, int value, QString defaultLabel)
{
    if (options == nullptr)
        return defaultLabel;
    for (const QString& entry : *options) {
        if (entryValue(entry) == value)
            return getComboBoxEntryPart(entry, 1);
    }
    return defaultLabel;
}

void setComboBoxSelectionData(QComboBox* comboBox, int value, QString defaultText)
{
    if (comboBox == nullptr)
        return;
    // An item without user data counts as value 0.
    for (int i = 0; i < comboBox->count(); ++i) {
        if (comboBox->itemData(i).toInt() == value) {
            comboBox->setCurrentIndex(i);
            return;
        }
    }
    // A box that cannot be edited selects the item with exactly this text,
    // if there is one, and otherwise keeps its selection.
    comboBox->setCurrentText(defaultText);
}

int getComboBoxSelectionData(QComboBox* comboBox, int defaultValue)
{
    if (comboBox == nullptr)
        return defaultValue;
    const int index = comboBox->currentIndex();
    qDebug() << "current index" << index;
    if (index < 0)
        return defaultValue;
    return comboBox->itemData(index).toInt();
}

// ---------------------------------------------------------------------------
// User settings

// QSettings writes the group "general" into the file as "[%General]", which
// it reads back as the group "General", and it reads a "[general]" section
// written by hand as keys outside any group. A value is looked up under each
// of these names, so that it survives the next start however it was written.
QStringList generalSettingNames(const QString& key)
{
    return {QString::fromLatin1(SETTINGS_GROUP) + QLatin1Char('/') + key, QStringLiteral("General/") + key, key};
}

QString getGeneralSetting(QString key, QString defaultValue)
{
    if (secretstore::isSecretKey(key)) {
        const QString secret = secretstore::value(key);
        return secret.isEmpty() ? defaultValue : secret;
    }
    QSettings settings(USER_SETTINGS_ORGANISATION, USER_SETTINGS_APPLICATION);
    for (const QString& name : generalSettingNames(key)) {
        if (settings.contains(name))
            return settings.value(name).toString();
    }
    return defaultValue;
}

void setGeneralSetting(QString key, QString value)
{
    if (secretstore::isSecretKey(key)) {
        QString error;
        if (!secretstore::setValue(key, value, &error))
            qWarning().noquote() << QStringLiteral("The secret %1 was not kept: %2").arg(key, error);
        return;
    }
    QSettings settings(USER_SETTINGS_ORGANISATION, USER_SETTINGS_APPLICATION);
    settings.beginGroup(SETTINGS_GROUP);
    settings.setValue(key, value);
    settings.endGroup();
}

// ---------------------------------------------------------------------------
// Tree widgets: top-level items only, exact and case-sensitive comparison

bool isTextInTreeWidget(QString text, QTreeWidget* tree, int column)
{
    if (tree == nullptr)
        return false;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        if (tree->topLevelItem(i)->text(column) == text)
            return true;
    }
    return false;
}

bool isTreeWidgetItemTextDuplicate(QTreeWidgetItem* item, QTreeWidget* tree, int column)
{
    if (item == nullptr || tree == nullptr)
        return false;
    const QString text = item->text(column);
    int found = 0;
    bool foundItself = false;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* candidate = tree->topLevelItem(i);
        if (candidate->text(column) == text) {
            ++found;
            if (candidate == item)
                foundItself = true;
        }
    }
    if (found == 0)
        return false;
    if (found == 1 && foundItself)
        return false;
    return true;
}

QString getUniqueTreeWidgetItemText(QTreeWidgetItem* item, QTreeWidget* tree, int column)
{
    if (item == nullptr)
        return QString();
    const QString text = item->text(column);
    if (!isTreeWidgetItemTextDuplicate(item, tree, column))
        return text;
    // The texts in use, gathered once instead of searching the tree for
    // every candidate.
    QSet<QString> taken;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        taken.insert(tree->topLevelItem(i)->text(column));
    for (int n = 1; n <= 9999; ++n) {
        const QString candidate = text + QChar('_') + QString::number(n);
        if (!taken.contains(candidate))
            return candidate;
    }
    return text;
}

// ---------------------------------------------------------------------------
// Widgets and texts

void setWidgetBackgroundColor(QWidget* widget, QColor colour)
{
    if (widget == nullptr)
        return;
    QPalette palette = widget->palette();
    palette.setBrush(QPalette::All, QPalette::Window, QBrush(colour, Qt::SolidPattern));
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

void removeTabWidget(QTabWidget* tabWidget, QWidget* page)
{
    if (tabWidget == nullptr || page == nullptr)
        return;
    const int index = tabWidget->indexOf(page);
    if (index >= 0)
        tabWidget->removeTab(index);
}

int GetTextWidth(QFont font, QString text)
{
    return QFontMetrics(font).horizontalAdvance(text);
}

float GetFontPointSizeToFitWidth(QFont font, int width, QString text)
{
    const double pointSize = font.pointSizeF();
    const double textWidth = GetTextWidth(font, text);
    return float(double(width - 20) / (textWidth / pointSize));
}

// ---------------------------------------------------------------------------
// Numbers

void CalculateLinearRegression(const float* x, const float* y, int count, float* slope, float* intercept,
                               float* rSquared)
{
    const int n = (x == nullptr || y == nullptr) ? 0 : qMax(count, 0);
    QVector<double> xs(n);
    QVector<double> ys(n);
    for (int i = 0; i < n; ++i) {
        xs[i] = x[i];
        ys[i] = y[i];
    }
    double b = 0.0;
    double a = 0.0;
    linearLeastSquaresFit(&xs, &ys, &b, &a);
    const double r2 = calculateRSquared(xs, ys);

    if (slope != nullptr)
        *slope = float(b);
    if (intercept != nullptr)
        *intercept = float(a);
    if (rSquared != nullptr)
        *rSquared = float(r2);
}

void GetMinMaxFromVector(const QVector<double>& values, double* maximum, double* minimum)
{
    if (values.isEmpty())
        return;
    double largest = values.first();
    double smallest = values.first();
    for (const double value : values) {
        if (value > largest)
            largest = value;
        if (value < smallest)
            smallest = value;
    }
    if (maximum != nullptr)
        *maximum = largest;
    if (minimum != nullptr)
        *minimum = smallest;
}
