#ifndef TEV_HELPER_SAFEPATH_H
#define TEV_HELPER_SAFEPATH_H

#include <QString>

// Names that come from an instrument, a server or a file and end up as file
// names. Such a name must never reach another folder, so it is reduced to a
// plain base name before it is joined to its folder.

// The name with every character outside [A-Za-z0-9._ -] removed, leading dots
// and surrounding blanks dropped. Empty when nothing usable is left.
QString GetSafeFileNameFromText(const QString& name);

// Whether the path, made absolute and cleaned, lies below the folder.
bool IsPathInsideFolder(const QString& folder, const QString& path);

// The folder joined with the safe form of the name; empty when the name has
// no safe form or the result would leave the folder.
QString GetSafePathFromFolderAndName(const QString& folder, const QString& name);

#endif
