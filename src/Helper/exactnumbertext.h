#ifndef TEV_HELPER_EXACTNUMBERTEXT_H
#define TEV_HELPER_EXACTNUMBERTEXT_H

// Numbers a page shows for editing and reads back when the user saves: the
// text is in the user's own number format (the default locale, no group
// separators) and has just as many digits as it takes for the same float to
// read back from it, so that saving without a change sends exactly what the
// instrument reported.

#include <QString>

QString GetExactLocaleStringFromFloat(float value);
// False, and *value untouched, for a text that is not a number in the
// user's format (empty, letters, group separators, another decimal sign).
bool ReadFloatFromLocaleString(const QString& text, float* value);

#endif
