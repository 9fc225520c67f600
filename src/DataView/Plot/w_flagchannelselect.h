#ifndef TEV_DATAVIEW_PLOT_W_FLAGCHANNELSELECT_H
#define TEV_DATAVIEW_PLOT_W_FLAGCHANNELSELECT_H

#include <QDialog>
#include <QStringList>

class QListWidget;

namespace Ui {
class w_flagchannelselect;
}

// Asks which channels a new marked-data rule hides, every channel ticked to
// start with.
class w_FlagChannelSelect : public QDialog
{
    Q_OBJECT
public:
    w_FlagChannelSelect(QStringList channels, QString text, QWidget* parent);
    ~w_FlagChannelSelect() override;

    // The ticked channels in list order, once the dialog was accepted.
    QStringList getSelectedChannels() const { return chosen; }

private slots:
    void on_buttonBox_accepted();
    void on_btn_SelectAll_clicked();
    void on_btn_DeselectAll_clicked();

private:
    Ui::w_flagchannelselect* ui;
    QStringList chosen;
};

// The list items of the marked-data dialogs: their check state is their
// meaning.
void addCheckableChannel(QListWidget* list, const QString& name, bool checked);
void setAllChecked(QListWidget* list, bool checked);
// The texts of the ticked items in list order; *all tells whether every
// item is ticked (an empty list counts as all).
QStringList checkedChannels(const QListWidget* list, bool* all = nullptr);

#endif
