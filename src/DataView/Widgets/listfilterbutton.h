#ifndef TEV_DATAVIEW_WIDGETS_LISTFILTERBUTTON_H
#define TEV_DATAVIEW_WIDGETS_LISTFILTERBUTTON_H

#include <QColor>

class QPushButton;

// The location filter buttons of the data-set lists: a small square in the
// location's colour while the filter shows it, grey otherwise, and the
// choice kept in the preferences group the lists share.
void paintFilterButton(QPushButton* button, const QColor& colour, bool checked);
bool readListFilter(const char* key, bool defaultValue);
void writeListFilter(const char* key, bool checked);

#endif
