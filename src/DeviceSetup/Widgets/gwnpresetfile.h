#ifndef TEV_DEVICESETUP_WIDGETS_GWNPRESETFILE_H
#define TEV_DEVICESETUP_WIDGETS_GWNPRESETFILE_H

// The named tick patterns of the voltage-divider dialog and their file,
// "GWNCombo.csv" in the data folder: six lines "<number>,<name>,<pattern>",
// each ending with CR LF, no header. The pattern is empty or ten characters
// "0"/"1", character i standing for input i+1. The file is UTF-8.

#include <QString>
#include <QStringList>

#include <array>

constexpr int GWN_PRESET_COUNT = 6;
constexpr int GWN_DIVIDER_INPUTS = 10;

struct GwnPreset
{
    QString name;
    QString pattern;
};

using GwnPresets = std::array<GwnPreset, GWN_PRESET_COUNT>;

// Where the presets are kept.
QString gwnPresetFilePath();

// The presets the file holds; all empty when it cannot be read. A line with
// fewer than three fields, or whose first field (trimmed) is not 1 to 6, is
// skipped and named in warnings; a later line of the same number wins.
GwnPresets loadGwnPresets(const QString& path, QStringList* warnings = nullptr);

// Writes the six lines as one replacement of the file; false, with the reason
// in errorText, when it could not be written (the old file then stays whole).
bool saveGwnPresets(const QString& path, const GwnPresets& presets, QString* errorText = nullptr);

// A preset name must not hold the field separator or a line break, which
// would shift the fields of the file.
bool isValidGwnPresetName(const QString& name);

// The pattern of a tick selection (bit n-1 for input n) and back; a pattern
// that is not exactly ten characters gives -1.
QString gwnPatternFromMask(unsigned mask);
int gwnMaskFromPattern(const QString& pattern);

#endif
