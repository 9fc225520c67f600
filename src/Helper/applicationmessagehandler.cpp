/*
 * Keeps an ordered list of heap-allocated messages that the handler owns and deletes. addMessage
 * and clearMessages take the mutex themselves. The reading calls and removeFirstMessage leave
 * locking to the caller's lock()/unlock().
 */
#include "applicationmessagehandler.h"

#include <QDateTime>
#include <QMutexLocker>

ApplicationMessageHandler::ApplicationMessageHandler(QObject* parent, bool addTimeStamp, qint64 maxMessages)
    : QObject(parent), m_addTimeStamp(addTimeStamp), m_maxMessages(maxMessages)
{
}

ApplicationMessageHandler::~ApplicationMessageHandler()
{
    // Every message still held is deleted with the handler.
    clearMessages();
}

void ApplicationMessageHandler::setMaxMessages(qint64 maxMessages)
{
    m_maxMessages = maxMessages;
}

void ApplicationMessageHandler::addMessage(QString text, int type)
{
    QMutexLocker locker(&m_mutex);
    auto* message = new ApplicationMessage;
    message->type = type;
    message->text = m_addTimeStamp ? QDateTime::currentDateTime().toString() + ": " + text : text;
    m_messages.append(message);
    // A maximum of 0 leaves the log unbounded. Otherwise the oldest message is deleted once the
    // count exceeds it; with a maximum of 3, the fourth add drops the first message.
    if (m_maxMessages != 0 && m_messages.size() > m_maxMessages)
        delete m_messages.takeFirst();
}

int ApplicationMessageHandler::messageCount() const
{
    return m_messages.size();
}

ApplicationMessage* ApplicationMessageHandler::messageAt(int index) const
{
    return m_messages.at(index);
}

ApplicationMessage* ApplicationMessageHandler::firstMessage() const
{
    return m_messages.first();
}

void ApplicationMessageHandler::removeFirstMessage()
{
    // On an empty log this does nothing.
    if (!m_messages.isEmpty())
        delete m_messages.takeFirst();
}

void ApplicationMessageHandler::clearMessages()
{
    QMutexLocker locker(&m_mutex);
    while (!m_messages.isEmpty())
        delete m_messages.takeLast();
}

void ApplicationMessageHandler::lock()
{
    m_mutex.lock();
}

void ApplicationMessageHandler::unlock()
{
    m_mutex.unlock();
}

// LogClass ignores its name, and writeToLog discards every message.
LogClass::LogClass(QString, QObject* parent) : QObject(parent) {}

void LogClass::writeToLog(QString) {}
