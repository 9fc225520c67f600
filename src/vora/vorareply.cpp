#include "vorareply.h"

#include <QJsonDocument>

VoraReply VoraReply::read(const QByteArray& data)
{
    VoraReply reply;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError)
        return reply;
    reply.json = true;
    reply.object = document.object();
    if (reply.object.isEmpty())
        return reply;
    reply.message = reply.object.value(QStringLiteral("message")).toString();
    reply.kind = reply.object.value(QStringLiteral("success")).toBool() ? Succeeded : Refused;
    return reply;
}

QString voraServerErrorText()
{
    return QStringLiteral("Server error, please ensure you are connected to the internet and try again.\n\n"
                          "If problem persists, please contact Tevrand.");
}

bool isAwaitedReply(int request, int* awaited)
{
    if (request == 0 || request != *awaited)
        return false;
    *awaited = 0;
    return true;
}
