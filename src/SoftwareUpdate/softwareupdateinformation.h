#ifndef TEV_SOFTWAREUPDATE_SOFTWAREUPDATEINFORMATION_H
#define TEV_SOFTWAREUPDATE_SOFTWAREUPDATEINFORMATION_H

#include <QObject>
#include <QString>

// What the update server's information file says about the latest release.
// The file holds one "key;value" entry a line; values of keys that a file
// does not name keep what an earlier file set, except the installer's hash
// and size.
class SoftwareUpdateInformation : public QObject
{
    Q_OBJECT

public:
    explicit SoftwareUpdateInformation(QObject* parent = nullptr);

    QString releaseVersion;
    QString releaseDate;
    // The installer's address.
    QString releaseUrl;
    // The release notes, one "\r\n"-terminated line each.
    QString releaseInformation;
    // The installer's SHA-256 as hexadecimal text; the installer is started
    // only when its download matches it.
    QString releaseSha256;
    // The installer's size in bytes; 0 when the file gives none (or none
    // that is a size). A download that grows beyond it is stopped.
    qint64 releaseSize = 0;

    // Reads an update-information file (local 8-bit text). A "release
    // information" line ends the entries: every later line is a release note.
    void parse(const QByteArray& bytes);

    // Whether the release is newer than this program's own version.
    bool isNewerRelease() const;

    // Whether the file's SHA-256 is the release's. False without a hash.
    bool matchesInstaller(const QString& path) const;
};

#endif
