/*
 * Paints the colour square of a location filter button and reads or writes its checked state under
 * one shared preferences group.
 */
#include "listfilterbutton.h"

#include "Helper/utility.h"

#include <QPixmap>
#include <QPushButton>
#include <QSettings>

namespace {
const QLatin1String listGroup("dataviewlist/");
}

void paintFilterButton(QPushButton* button, const QColor& colour, bool checked)
{
    // A 16 by 16 pixel square, filled flat, serves as the button's icon.
    QPixmap square(16, 16);
    square.fill(checked ? colour : QColor(Qt::gray));
    button->setIcon(QIcon(square));
}

bool readListFilter(const char* key, bool defaultValue)
{
    QSettings settings(USER_SETTINGS_ORGANISATION, USER_SETTINGS_APPLICATION);
    // The key is prefixed with the group, so "FilterLocal" is stored as
    // "dataviewlist/FilterLocal"; an absent key yields defaultValue.
    return settings.value(listGroup + QLatin1String(key), defaultValue).toBool();
}

void writeListFilter(const char* key, bool checked)
{
    QSettings settings(USER_SETTINGS_ORGANISATION, USER_SETTINGS_APPLICATION);
    settings.setValue(listGroup + QLatin1String(key), checked);
}
