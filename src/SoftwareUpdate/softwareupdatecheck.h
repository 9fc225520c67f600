#ifndef TEV_SOFTWAREUPDATE_SOFTWAREUPDATECHECK_H
#define TEV_SOFTWAREUPDATE_SOFTWAREUPDATECHECK_H

#include "installerlauncher.h"
#include "softwareupdateinformation.h"

#include <QObject>
#include <QString>

class QWidget;
class WebFileDownload;

// The device chooser's update check: fetches the update information, offers
// a newer release in the update dialog and, once its installer has been
// downloaded and verified and the user agrees, opens the installer. An
// automatic check speaks only when there is a newer release; a manual one
// also says that there is none, that it failed, or that updates are not
// configured.
class cSoftwareUpdateCheck : public QObject
{
    Q_OBJECT

public:
    // Messages and the update dialog are shown over the window.
    explicit cSoftwareUpdateCheck(QWidget* window);

    // The launcher is not owned; null goes back to the desktop services.
    void setInstallerLauncher(InstallerLauncher* launcher);
    void setTransferTimeout(int milliseconds);

    // Where the verified installer was stored; empty until a download succeeds.
    QString installerPath() const { return m_installerPath; }
    bool isRunning() const { return m_running; }

public slots:
    // Starts an automatic check unless one runs.
    void checkForUpdate();
    // "Check for update now".
    void checkForUpdateNow();

signals:
    // The installer has been opened: the chooser writes its XML options and
    // quits with exit code 0.
    void installerStarted();

private slots:
    void updateFileDownloadComplete(WebFileDownload* sender, bool OK, QString ErrorMessage);

private:
    bool startInformationDownload();
    void reportNotConfigured();
    void reportFailure(const QString& errorMessage);
    void offerRelease();
    void startInstaller();
    void finishCheck();

    QWidget* m_window;
    bool m_running = false;
    bool m_manual = false;
    SoftwareUpdateInformation m_information;
    QString m_installerPath;
    DesktopInstallerLauncher m_desktopLauncher;
    InstallerLauncher* m_launcher;
    int m_transferTimeout;
};

#endif
