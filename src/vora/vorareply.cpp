/*
 * Classifies a service body into a VoraReply and supplies the two helpers the dialogs share:
 * filtering replies by request id, and closing a dialog on success or warning on failure.
 */
#include "vorareply.h"

#include "Helper/prompt.h"

#include <QDialog>
#include <QJsonDocument>

namespace {
// What the dialogs say when the service could not be understood or reached.
QString serverErrorText()
{
    return QStringLiteral("Server error, please ensure you are connected to the internet and try again.\n\n"
                          "If problem persists, please contact Tevrand.");
}
} // namespace

VoraReply VoraReply::read(const QByteArray& data)
{
    VoraReply reply;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError)
        return reply;
    // From here json is true, even for an array or an empty object, which both keep kind
    // ServerError.
    reply.json = true;
    reply.object = document.object();
    if (reply.object.isEmpty())
        return reply;
    reply.message = reply.object.value(QStringLiteral("message")).toString();
    reply.kind = reply.object.value(QStringLiteral("success")).toBool() ? Succeeded : Refused;
    return reply;
}

bool isAwaitedReply(int request, int* awaited)
{
    // Id 0 never matches, and clearing awaited ignores a repeat: with awaited 5, request 5 gives
    // true, and then 5 again gives false.
    if (request == 0 || request != *awaited)
        return false;
    *awaited = 0;
    return true;
}

void finishDialogRequest(QDialog* dialog, const QByteArray& data, const QString& failureTitle,
                         const std::function<void(bool)>& setInputsEnabled)
{
    const VoraReply reply = VoraReply::read(data);
    if (reply.kind == VoraReply::Succeeded) {
        dialog->accept();
        return;
    }
    setInputsEnabled(true);
    prompt::warning(dialog, failureTitle, reply.kind == VoraReply::ServerError ? serverErrorText() : reply.message);
}
