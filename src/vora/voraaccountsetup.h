#ifndef TEV_VORA_VORAACCOUNTSETUP_H
#define TEV_VORA_VORAACCOUNTSETUP_H

#include "vora/voraapirequest.h"

#include <QFrame>

namespace Ui {
class VoraAccountSetup;
}

// Registers a new account with its first hub: the administrator's user name
// and password, an e-mail address, the hub's serial and key and optionally
// its time zone. On success it hands the new credentials to its host, which
// logs in with them.
class VoraAccountSetup : public QFrame
{
    Q_OBJECT
public:
    VoraAccountSetup(VoraApiRequest* api, QWidget* parent = nullptr);
    ~VoraAccountSetup() override;

signals:
    void accountCreated(QString username, QString password);
    void cancel();

private slots:
    void on_btn_OK_clicked();
    void handle_replied(int request, VoraApiRequest::Operation operation, const QByteArray& data);
    void anyTextChanged(const QString& str);
    void returnPressed();

private:
    void fillTimezoneList();
    // The first complaint about the entries; empty when they pass.
    QString checkEntries();
    void setEditable(bool editable);

    Ui::VoraAccountSetup* ui;
    VoraApiRequest* api;
    // The registration request awaited; 0 when none.
    int createRequest = 0;
};

#endif
