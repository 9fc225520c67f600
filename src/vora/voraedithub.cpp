/*
 * Runs the add-or-edit hub dialog. The add constructor leaves every field free, while the edit
 * constructor fills serial and key, locks them and preselects the zone. OK checks both lengths,
 * then sends addHub or updateHub and keeps the request number in hubRequest while the controls are
 * locked. The reply from the shared client goes to finishDialogRequest with a title that matches
 * the mode.
 */
#include "voraedithub.h"

#include "Helper/prompt.h"
#include "ui_voraedithub.h"
#include "vora/vorareply.h"
#include "vora/voratimezones.h"

VoraEditHub::VoraEditHub(VoraApiRequest* api, QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::VoraEditHub)
    , api(api)
    , editMode(false)
{
    ui->setupUi(this);
    setWindowTitle(tr("Add Hub"));
    fillTimezoneList();
    ui->cbox_Timezone->setToolTip(
        tr("Leave timezone blank if you do not want to overwrite this Hub's current timezone settings."));
    connect(api, &VoraApiRequest::replied, this, &VoraEditHub::handle_replied);
}

VoraEditHub::VoraEditHub(VoraApiRequest* api, const QString& serial, const QString& key, const QString& timezone,
                         QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::VoraEditHub)
    , api(api)
    , editMode(true)
{
    ui->setupUi(this);
    ui->lblTitle->setText(tr("Edit Hub"));
    setWindowTitle(tr("Edit Hub"));
    fillTimezoneList();
    ui->txt_SerialNumber->setText(serial);
    ui->txt_HubKey->setText(key);
    ui->txt_SerialNumber->setEnabled(false);
    ui->txt_HubKey->setEnabled(false);
    // The match is exact and case-sensitive, so "utc" would not pick "UTC"; with no match, the box
    // keeps the choice fillTimezoneBox left.
    const int zone = ui->cbox_Timezone->findText(timezone, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (zone >= 0)
        ui->cbox_Timezone->setCurrentIndex(zone);
    connect(api, &VoraApiRequest::replied, this, &VoraEditHub::handle_replied);
}

VoraEditHub::~VoraEditHub()
{
    delete ui;
}

void VoraEditHub::fillTimezoneList()
{
    fillTimezoneBox(ui->cbox_Timezone);
}

void VoraEditHub::on_btn_OK_clicked()
{
    // Lengths are checked on the text as typed, serial first; with an 8-character serial and a
    // 7-character key, only the key warning shows.
    if (ui->txt_SerialNumber->text().size() != 8) {
        prompt::warning(this, QStringLiteral("Invalid Hub Serial Number"),
                        QStringLiteral("Hub serial number must be 8 characters long."));
        return;
    }
    if (ui->txt_HubKey->text().size() != 8) {
        prompt::warning(this, QStringLiteral("Invalid Hub Key"), QStringLiteral("Hub key must be 8 characters long."));
        return;
    }
    setControlsEnabled(false);
    // Serial and key are sent upper-cased, so "ab12cd34" goes as "AB12CD34"; the time zone goes as
    // displayed, and is empty when the blank entry is chosen.
    const QString serial = ui->txt_SerialNumber->text().toUpper();
    const QString key = ui->txt_HubKey->text().toUpper();
    const QString timezone = ui->cbox_Timezone->currentText();
    hubRequest = editMode ? api->updateHub(serial, key, timezone) : api->addHub(serial, key, timezone);
}

void VoraEditHub::on_btn_Cancel_clicked()
{
    reject();
}

void VoraEditHub::handle_replied(int request, VoraApiRequest::Operation, const QByteArray& data)
{
    if (!isAwaitedReply(request, &hubRequest))
        return;
    finishDialogRequest(this, data, failureTitle(), [this](bool enabled) { setControlsEnabled(enabled); });
}

void VoraEditHub::setControlsEnabled(bool enabled)
{
    // In edit mode serial and key stay disabled whatever enabled says, since they name the hub
    // being changed.
    if (!editMode) {
        ui->txt_SerialNumber->setEnabled(enabled);
        ui->txt_HubKey->setEnabled(enabled);
    }
    ui->btn_Cancel->setEnabled(enabled);
    ui->btn_OK->setEnabled(enabled);
    ui->cbox_Timezone->setEnabled(enabled);
}

QString VoraEditHub::failureTitle() const
{
    return editMode ? QStringLiteral("Hub was not updated") : QStringLiteral("Hub was not added");
}
