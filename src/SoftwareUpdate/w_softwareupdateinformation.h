#ifndef TEV_SOFTWAREUPDATE_W_SOFTWAREUPDATEINFORMATION_H
#define TEV_SOFTWAREUPDATE_W_SOFTWAREUPDATEINFORMATION_H

#include <QDialog>
#include <QString>

class SoftwareUpdateInformation;
class WebFileDownload;

namespace Ui {
class w_SoftwareUpdateInformation;
}

// Shows the release notes of a newer release and downloads its installer
// into the data folder's "Temp/" folder. Accepted only when the installer has
// been downloaded and matches the release's SHA-256; the chooser's installer
// path is then set, and emptied in every other case. Only an HTTPS address
// is downloaded, and a download that grows beyond the release's size (or the
// downloader's limit) is stopped with a message.
class w_SoftwareUpdateInformation : public QDialog
{
    Q_OBJECT

public:
    w_SoftwareUpdateInformation(QWidget* parent, SoftwareUpdateInformation* information, QString* installerPath);
    ~w_SoftwareUpdateInformation() override;

    // The release notes as HTML: every note escaped, "-" lines as bold
    // headings that open a list, "*" lines as list items.
    static QString releaseNotesHtml(const QString& releaseInformation);
    // The installer's file name from its address; empty when the address
    // names no usable file.
    static QString installerFileName(const QString& releaseUrl);
    // What the user is told when a downloaded installer does not match.
    static QString unverifiedInstallerText(const QString& path);

signals:
    void cancelDownload();

public slots:
    void on_btnCancelUpdate_clicked();
    void fileDownloadProgressChanged(int Progress);
    void fileDownloadCompleted(WebFileDownload* sender, bool OK, QString ErrorMessage);
    void on_btnStartDownload_clicked();
    void on_btnCancelDownload_clicked();

private:
    void showReleaseNotes();
    QString prepareInstallerPath();
    void refuseDownload(const QString& reason);

    QString m_installerPath;
    Ui::w_SoftwareUpdateInformation* ui;
    SoftwareUpdateInformation* m_information;
    QString* m_chooserInstallerPath;
};

#endif
