#ifndef TEV_WIDGETS_INSTRUMENTACTIONBUTTON_H
#define TEV_WIDGETS_INSTRUMENTACTIONBUTTON_H

#include <QString>

class QPushButton;

// Shows on an action button what a data tab asks for: a text made of a
// label, ":::" and a tip gives the trimmed label as the button's text and
// the trimmed tip as its tool tip; a text without ":::" clears the tool tip.
// A new label makes the button at least as wide as the label.
void showInstrumentAction(QPushButton* button, const QString& text, bool enabled);

#endif
