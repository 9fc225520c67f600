/*
 * Places a borrowed login frame in the dialog's layout and wires the frame's Cancel to reject. The
 * destructor disconnects the frame, takes it out of the layout, hides it and reparents it.
 */
#include "w_tevweblogin.h"

#include "ui_w_tevweblogin.h"

#include "w_loginframe.h"

w_tevweblogin::w_tevweblogin(QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::w_tevweblogin)
{
    ui->setupUi(this);
}

w_tevweblogin::~w_tevweblogin()
{
    if (loginFrame) {
        loginFrame->disconnect(this);
        ui->verticalLayout->removeWidget(loginFrame);
        loginFrame->hide();
        // Reparenting before ui is deleted keeps the frame from being destroyed along with the
        // dialog's children.
        loginFrame->setParent(parentWidget());
    }
    delete ui;
}

void w_tevweblogin::setLoginFrame(QWidget* frame)
{
    auto* login = qobject_cast<w_loginFrame*>(frame);
    if (loginFrame || !login)
        return;
    loginFrame = login;
    connect(login, &w_loginFrame::cancelPressed, this, &QDialog::reject);
    ui->verticalLayout->addWidget(login);
    login->resetAndShow();
}
