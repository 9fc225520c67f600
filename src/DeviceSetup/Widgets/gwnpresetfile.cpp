/*
 * Reads and writes the six named divider presets as a small comma-separated file and converts
 * between a tick pattern string and a bit mask. Loading is lenient: it warns about lines it cannot
 * use and keeps the rest. Saving always writes all six lines, including the empty ones, in a
 * single atomic replacement. The pattern helpers let the dialog store a selection as text and
 * apply it again.
 */
#include "DeviceSetup/Widgets/gwnpresetfile.h"

#include "Helper/filewriting.h"
#include "Helper/globals.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
const QString FIELD_SEPARATOR = QStringLiteral(",");
const QString LINE_END = QStringLiteral("\r\n");

// The preset index (0-5) a line's first field names, -1 for none.
int presetIndexOf(const QString& field)
{
    const QString trimmed = field.trimmed();
    for (int n = 1; n <= GWN_PRESET_COUNT; ++n) {
        // Only the exact text "1" to "6" matches, so "01" or "7" gives -1 and the line is skipped.
        if (trimmed == QString::number(n))
            return n - 1;
    }
    return -1;
}

void warn(QStringList* warnings, const QString& text)
{
    if (warnings)
        *warnings << text;
}
} // namespace

QString gwnPresetFilePath()
{
    return gDataFolder + QStringLiteral("GWNCombo.csv");
}

GwnPresets loadGwnPresets(const QString& path, QStringList* warnings)
{
    GwnPresets presets;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return presets;
    // Splitting on LF alone works because trimmed() below strips the CR of each CRLF line end.
    const QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
    for (int i = 0; i < lines.size(); ++i) {
        const QString line = lines.at(i).trimmed();
        // The text after the final CRLF is empty and ends the loop silently; an empty line
        // anywhere else is warned about and skipped.
        if (line.isEmpty() && i == lines.size() - 1)
            break; // the end of the last line
        // A fourth field is ignored; a comma inside a name would push the pattern into the wrong
        // field.
        const QStringList parts = line.split(FIELD_SEPARATOR);
        const int index = parts.size() < 3 ? -1 : presetIndexOf(parts.at(0));
        if (index < 0) {
            warn(warnings, QStringLiteral("line %1 skipped: %2").arg(i + 1).arg(line));
            continue;
        }
        // Assigns by number, so a later line with the same number replaces an earlier one.
        presets[size_t(index)] = GwnPreset{parts.at(1), parts.at(2)};
    }
    return presets;
}

bool saveGwnPresets(const QString& path, const GwnPresets& presets, QString* errorText)
{
    QString content;
    for (int n = 1; n <= GWN_PRESET_COUNT; ++n) {
        const GwnPreset& preset = presets[size_t(n - 1)];
        content += QString::number(n) + FIELD_SEPARATOR + preset.name + FIELD_SEPARATOR + preset.pattern + LINE_END;
    }
    // Creates the data folder first, so the first save works when the folder does not yet exist.
    QDir().mkpath(QFileInfo(path).absolutePath());
    return writeFileAtomically(path, content.toUtf8(), errorText);
}

bool isValidGwnPresetName(const QString& name)
{
    return !name.contains(FIELD_SEPARATOR) && !name.contains('\n') && !name.contains('\r');
}

QString gwnPatternFromMask(unsigned mask)
{
    QString pattern;
    for (int bit = 0; bit < GWN_DIVIDER_INPUTS; ++bit)
        pattern += (mask & (1u << bit)) ? '1' : '0';
    return pattern;
}

int gwnMaskFromPattern(const QString& pattern)
{
    if (pattern.size() != GWN_DIVIDER_INPUTS)
        return -1;
    int mask = 0;
    for (int bit = 0; bit < GWN_DIVIDER_INPUTS; ++bit) {
        // Any character other than '1' counts as 0: "1x10000000" gives mask 5.
        if (pattern.at(bit) == '1')
            mask |= 1 << bit;
    }
    return mask;
}
