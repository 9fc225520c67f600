#ifndef TEV_HELPER_PLAINTEXT_H
#define TEV_HELPER_PLAINTEXT_H

#include <QString>

class QLabel;

// Texts from outside the program (an instrument's replies, a file, a web
// service, the cloud database, a file name) are shown as they were written.
// Where Qt guesses a text's format, anything that looks like markup is drawn
// as rich text, and rich text loads what an <img> names: a name such as
// <img src="/dev/zero"> would have the window read gigabytes of that file
// each time it is drawn.

// Sets the label's text as plain text, whatever format the label had.
void setPlainLabelText(QLabel* label, const QString& text);

// Shows the text as plain text on the label's one line: whole where it fits,
// else cut at its end with an ellipsis; the label's tool tip holds it whole.
// The label follows its own resizes. Its width comes from its layout, never
// from the text it shows (its horizontal size policy becomes Ignored, its
// stretch stays): a text cut to the width would otherwise narrow the label
// that it was cut for. Called again, it shows the new text.
void setElidedPlainLabelText(QLabel* label, const QString& text);

// A tool tip that shows the text as written. Qt always guesses a tool tip's
// format, and an escaped text with no tag in it would be taken for plain text
// and show its entities; so the tip is rich text in which the text is
// escaped, its blanks and line breaks kept. Empty for an empty text: no tip.
QString plainTextToolTip(const QString& text);

#endif
