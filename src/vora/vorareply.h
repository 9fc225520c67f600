#ifndef TEV_VORA_VORAREPLY_H
#define TEV_VORA_VORAREPLY_H

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <functional>

class QDialog;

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

// Ends a dialog's request once its reply came: the dialog is accepted when
// the service agreed; otherwise its inputs are enabled again and the reason
// is shown under failureTitle.
void finishDialogRequest(QDialog* dialog, const QByteArray& data, const QString& failureTitle,
                         const std::function<void(bool)>& setInputsEnabled);

#endif
