#ifndef TEV_WIDGETS_USERSCRIPTING_USERSCRIPTFILE_H
#define TEV_WIDGETS_USERSCRIPTING_USERSCRIPTFILE_H

#include <QString>

// The user-script file (".uscr"): the line "<User Script>", then the
// conversion object's name and unit when the editor that writes it has boxes
// for them, then the script text. Each editor reads the layout it writes.
class UserScriptFile
{
public:
    enum Status_t { Ok = 0, OpenError = 1, FormatError = 2 };

    static const char* const Header;
    // Larger files are no user scripts; they are refused before reading.
    static constexpr qint64 MaxFileSize = 1024 * 1024;

    QString name;
    QString unit;
    QString script;

    Status_t read(const QString& path, bool withName, bool withUnit);
    // Written through a temporary file: a failed write leaves an existing
    // file as it was.
    bool write(const QString& path, bool withName, bool withUnit) const;
};

#endif
