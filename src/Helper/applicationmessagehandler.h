#ifndef TEV_HELPER_APPLICATIONMESSAGEHANDLER_H
#define TEV_HELPER_APPLICATIONMESSAGEHANDLER_H

#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>

struct ApplicationMessage
{
    int type = 0;
    QString text;
};

// A bounded, time-stamped message log. Writers call addMessage() from any
// thread; readers take the log's lock with lock()/unlock() around their whole
// series of reads, since the reading calls do not lock by themselves.
class ApplicationMessageHandler : public QObject
{
    Q_OBJECT
public:
    ApplicationMessageHandler(QObject* parent, bool addTimeStamp, qint64 maxMessages);
    ~ApplicationMessageHandler() override;

    void setMaxMessages(qint64 maxMessages);
    void addMessage(QString text, int type = 0);

    int messageCount() const;
    ApplicationMessage* messageAt(int index) const;
    ApplicationMessage* firstMessage() const;
    void removeFirstMessage();
    void clearMessages();

    void lock();
    void unlock();

private:
    QList<ApplicationMessage*> m_messages;
    QMutex m_mutex;
    bool m_addTimeStamp;
    qint64 m_maxMessages;
};

// A log sink that keeps nothing.
class LogClass : public QObject
{
    Q_OBJECT
public:
    explicit LogClass(QString name, QObject* parent = nullptr);
public slots:
    void writeToLog(QString msg);
};

#endif
