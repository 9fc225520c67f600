#ifndef TEV_WIDGETS_INFORMATIONSHADOW_H
#define TEV_WIDGETS_INFORMATIONSHADOW_H

class QWidget;

// The drop shadow under the explanatory texts at the top of the instrument
// dialogs.
void applyInformationShadow(QWidget* widget);

#endif
