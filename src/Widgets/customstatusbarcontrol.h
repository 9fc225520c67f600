#ifndef TEV_WIDGETS_CUSTOMSTATUSBARCONTROL_H
#define TEV_WIDGETS_CUSTOMSTATUSBARCONTROL_H

#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>

class QFrame;
class QLabel;
class QStatusBar;

// One entry of an instrument window's status bar. The widgets are made
// without a parent; the status bar takes them over when they are added.
struct StatusBarItem
{
    bool added = false;
    bool reservedFlag = false;
    bool isSpacer = false;
    QLabel* textLabel = nullptr;
    QLabel* iconLabel = nullptr;
    QFrame* separator = nullptr;
    int width = -1;
    QString sampleText;
    QString name;
    QString text;
    bool textChanged = false;
    QString iconPath;
    bool iconChanged = false;
};

// The model of an instrument window's status bar: pages change texts and icons
// at any time, the window applies the changes in one update pass. Items are
// never removed; they live as long as the control.
class CustomStatusBarControl : public QObject
{
    Q_OBJECT
public:
    explicit CustomStatusBarControl(QObject* parent);
    ~CustomStatusBarControl() override;

    void lock();
    void unlock();

    // Does not take the lock: callers that add items while the status bar
    // may be updated hold it.
    StatusBarItem* addItem(const QString& name, int width, const QString& sampleText, bool reservedFlag,
                           bool clickable);
    void setItemText(StatusBarItem* item, const QString& text, const QString& unused);
    void setItemIcon(StatusBarItem* item, const QString& iconPath);

    // The window's update pass: adds new entries to the status bar, or shows
    // the pending text and icon changes of entries added before. Takes the lock.
    void updateStatusBar(QStatusBar* statusBar);

    const QList<StatusBarItem*>& items() const { return itemList; }

private:
    QMutex mutex;
    QList<StatusBarItem*> itemList;

    static void addToStatusBar(StatusBarItem* item, QStatusBar* statusBar);
    static void applyChanges(StatusBarItem* item);
};

// Fills the instrument tool-tip template with the instrument's texts, escaped
// so that nothing an instrument reports can turn into markup.
QString instrumentInformationToolTip(const QString& heading, const QString& appSerial, const QString& comSerial,
                                     const QString& appFirmware, const QString& comFirmware);

#endif
