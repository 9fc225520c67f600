#ifndef TEV_WIDGETS_W_CHANNELNAMEEDITOR_H
#define TEV_WIDGETS_W_CHANNELNAMEEDITOR_H

#include <QDialog>
#include <QString>

namespace Ui {
class w_ChannelNameEditor;
}

// Renames a measurement channel and changes its unit. The new texts are
// written to the caller's variables only on OK; the caller sends them.
class w_ChannelNameEditor : public QDialog
{
    Q_OBJECT
public:
    w_ChannelNameEditor(QWidget* parent, QString currentName, QString defaultName, QString* newNameOut,
                        QString currentUnit, QString defaultUnit, QString* newUnitOut);
    ~w_ChannelNameEditor() override;

public slots:
    void on_btn_RestoreDefault_clicked();
    void on_btn_OK_clicked();
    void on_btn_Cancel_clicked();

private:
    Ui::w_ChannelNameEditor* ui;
    QString* newNameOut;
    QString* newUnitOut;
};

#endif
