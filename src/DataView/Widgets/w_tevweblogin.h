#ifndef TEV_DATAVIEW_WIDGETS_W_TEVWEBLOGIN_H
#define TEV_DATAVIEW_WIDGETS_W_TEVWEBLOGIN_H

#include <QDialog>
#include <QPointer>

namespace Ui {
class w_tevweblogin;
}

// The dialog of the cloud login. It owns no login form: the data view
// container lends it its login frame, which goes back to the container when
// the dialog is destroyed. OK in the frame does not close it: the container
// closes it when the login has an outcome, and keeps it open after a
// refused password so that only the password is typed again.
class w_tevweblogin : public QDialog
{
    Q_OBJECT
public:
    explicit w_tevweblogin(QWidget* parent = nullptr);
    ~w_tevweblogin() override;

    // Only the first login frame lent counts.
    void setLoginFrame(QWidget* frame);

private:
    Ui::w_tevweblogin* ui;
    // The frame may go first, with the window that lent it.
    QPointer<QWidget> loginFrame;
};

#endif
