#ifndef TEV_DATAVIEW_WIDGETS_W_TABLECHANNELSELECT_H
#define TEV_DATAVIEW_WIDGETS_W_TABLECHANNELSELECT_H

#include <QFrame>
#include <QString>

class QLabel;
namespace Ui {
class w_TableChannelSelect;
}

// One channel's row of the table tab of the channel panel: a click toggles
// whether the table shows the channel.
class w_TableChannelSelect : public QFrame
{
    Q_OBJECT
public:
    w_TableChannelSelect(QString channelName, QString shownText, QWidget* parent);
    ~w_TableChannelSelect() override;

    QString channelName() const { return name; }
    bool isChecked() const;
    void setDisplayText(QString text);
    QString displayText() const { return shown; }

public slots:
    void handle_SetTableChecked(bool checked);

protected:
    void mousePressEvent(QMouseEvent* event) override;

private slots:
    void on_chbox_Table_stateChanged(int state);

private:
    void updateStyle();

    QString name;
    Ui::w_TableChannelSelect* ui;
    QLabel* label = nullptr;
    QString shown;
};

#endif
