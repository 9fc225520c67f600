#ifndef TEV_SOFTWAREUPDATE_INSTALLERLAUNCHER_H
#define TEV_SOFTWAREUPDATE_INSTALLERLAUNCHER_H

#include <QString>

// Opens a downloaded and verified installer. Behind an interface so that the
// update check can be exercised without starting anything.
class InstallerLauncher
{
public:
    virtual ~InstallerLauncher() = default;
    // True when the system took the file.
    virtual bool open(const QString& path) = 0;
};

// Hands the installer to the desktop services as a local file.
class DesktopInstallerLauncher : public InstallerLauncher
{
public:
    bool open(const QString& path) override;
};

#endif
