#ifndef TEV_DATAVIEW_PLOT_W_FILTERPROGRESS_H
#define TEV_DATAVIEW_PLOT_W_FILTERPROGRESS_H

#include <QDialog>

class plotFilter;

namespace Ui {
class w_filterProgress;
}

// The small "Filtering" window shown while the plot view's filter workers
// run. Closing it stops no worker.
class w_filterProgress : public QDialog
{
    Q_OBJECT
public:
    explicit w_filterProgress(QWidget* parent);
    ~w_filterProgress() override;

public slots:
    void clearProgress();
    void addFilterObject(plotFilter* filterObject);
    void stop();

signals:
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    Ui::w_filterProgress* ui;
};

#endif
