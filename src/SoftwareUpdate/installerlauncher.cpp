/*
 * Hands the installer path to the desktop as a local-file URL.
 */
#include "installerlauncher.h"

#include <QDesktopServices>
#include <QUrl>

bool DesktopInstallerLauncher::open(const QString& path)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}
