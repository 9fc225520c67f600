#ifndef TEV_VORA_VORACONFIRMREQUEST_H
#define TEV_VORA_VORACONFIRMREQUEST_H

#include "vora/voraapirequest.h"

#include <QDialog>

namespace Ui {
class VoraConfirmRequest;
}

// Confirms the removal of a hub (kind 0) or of a further user (kind 1) with a
// user name and password typed again, and sends the removal. The typed
// credentials prove this one request only; the window keeps its own. The
// dialog closes accepted once the service removed the hub or user, and
// reports a refusal itself.
class VoraConfirmRequest : public QDialog
{
    Q_OBJECT
public:
    enum Kind { Hub = 0, User = 1 };

    VoraConfirmRequest(const QString& name, int kind, VoraApiRequest* api, QWidget* parent = nullptr);
    ~VoraConfirmRequest() override;

private slots:
    void handle_textChanged(const QString& text);
    void on_buttonBox_accepted();
    void on_buttonBox_rejected();
    void handle_replied(int request, VoraApiRequest::Operation operation, const QByteArray& data);

private:
    QString failureTitle() const;
    void setInputsEnabled(bool enabled);

    Ui::VoraConfirmRequest* ui;
    VoraApiRequest* api;
    int kind;
    // The removal request awaited; 0 when none.
    int removalRequest = 0;
    QString name;
};

#endif
