#ifndef TEV_VORA_VORAEDITHUB_H
#define TEV_VORA_VORAEDITHUB_H

#include "vora/voraapirequest.h"

#include <QDialog>

namespace Ui {
class VoraEditHub;
}

// Adds a hub (serial, key, time zone) to the account, or changes the time
// zone of one it has; closes accepted once the service took the change.
// The hub key is private: it is shown masked.
class VoraEditHub : public QDialog
{
    Q_OBJECT
public:
    // Add mode.
    VoraEditHub(VoraApiRequest* api, QWidget* parent = nullptr);
    // Edit mode for the hub given; a zone not in the list leaves the empty
    // entry chosen.
    VoraEditHub(VoraApiRequest* api, const QString& serial, const QString& key, const QString& timezone,
                QWidget* parent = nullptr);
    ~VoraEditHub() override;

private slots:
    void handle_replied(int request, VoraApiRequest::Operation operation, const QByteArray& data);
    void on_btn_OK_clicked();
    void on_btn_Cancel_clicked();

private:
    void fillTimezoneList();
    void setControlsEnabled(bool enabled);
    QString failureTitle() const;

    Ui::VoraEditHub* ui;
    VoraApiRequest* api;
    // The hub request awaited; 0 when none.
    int hubRequest = 0;
    bool editMode;
};

#endif
