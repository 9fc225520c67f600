#ifndef TEV_WIDGETS_W_MESSAGEVIEWER_H
#define TEV_WIDGETS_W_MESSAGEVIEWER_H

#include <QDialog>

class ApplicationMessageHandler;

namespace Ui {
class w_MessageViewer;
}

// Lists the messages of one of an instrument's message logs, oldest first,
// as they were when the dialog opened; the user can copy them.
class w_MessageViewer : public QDialog
{
    Q_OBJECT
public:
    // log may be null (empty view); the third argument is not used.
    w_MessageViewer(QWidget* parent, ApplicationMessageHandler* log, int unused = 0);
    ~w_MessageViewer() override;

public slots:
    void on_btn_OK_clicked();
    void on_btn_CopyToClipboard_clicked();

private:
    Ui::w_MessageViewer* ui;

    void showMessages(ApplicationMessageHandler* log);
};

#endif
