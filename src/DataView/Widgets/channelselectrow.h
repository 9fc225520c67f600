#ifndef TEV_DATAVIEW_WIDGETS_CHANNELSELECTROW_H
#define TEV_DATAVIEW_WIDGETS_CHANNELSELECTROW_H

#include <QString>

class QBoxLayout;
class QLabel;
class QWidget;

// The text label of a channel selector row: word-wrapped, left-aligned and
// vertically centred on a see-through background, put in at position 1 of
// the row's line (after its hidden check box).
QLabel* insertChannelRowLabel(QBoxLayout* line, const QString& text, QWidget* row);

#endif
