#ifndef TEV_VORA_VORAREPLY_H
#define TEV_VORA_VORAREPLY_H

#include <QByteArray>
#include <QJsonObject>
#include <QString>

// The answer of the customer-account service, {"success", "message",
// "data"}, as the pages and dialogs read it.
struct VoraReply
{
    enum Kind {
        // Not JSON, no object or an empty one: nothing the service said.
        ServerError,
        // "success" false or missing, with the service's "message".
        Refused,
        Succeeded,
    };

    Kind kind = ServerError;
    // The body was a JSON document (maybe an empty object).
    bool json = false;
    QString message;
    QJsonObject object;

    static VoraReply read(const QByteArray& data);
};

// True when request is the one awaited (not 0); the wait then ends.
bool isAwaitedReply(int request, int* awaited);

// What the dialogs say when the service could not be understood or reached.
QString voraServerErrorText();

#endif
