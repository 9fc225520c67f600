#ifndef TEV_DATAVIEW_WIDGETS_CTEVTOTHEWEB_H
#define TEV_DATAVIEW_WIDGETS_CTEVTOTHEWEB_H

#include <QObject>
#include <QStringList>

// The remembered online-account credentials: user names, their saved
// passwords and accounts, and the last user, kept in "WebConfig.xml" in the
// "Config Files" folder of the data folder. The passwords in the file are
// enciphered under this installation's own pass phrase; the file is written
// for the user only. The lists are parallel: entry i of each belongs to user
// name i.
class cTevToTheWebXml : public QObject
{
    Q_OBJECT
public:
    explicit cTevToTheWebXml(QObject* parent = nullptr);

    // True when an element was read.
    bool read();
    // False when the file could not be written.
    bool write();
    static QString filePath();

    QStringList userNames;
    // Plain in memory; empty where the password was not saved.
    QStringList passwords;
    QStringList accounts;
    QString userName;
    QString password;

public slots:
    void handle_Initialise();

private:
    QString passPhrase() const;

    bool readFlag = false;
};

#endif
