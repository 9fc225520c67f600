#ifndef TEV_DATAVIEW_KLVWATERVIEW_W_TREECROSSSECTION_H
#define TEV_DATAVIEW_KLVWATERVIEW_W_TREECROSSSECTION_H

#include <QWidget>

class RenderArea;
namespace Ui {
class w_treeCrossSection;
}

// Hosts the stem cross-section drawing and the controls that drive it. The
// parameter editor calls the four geometry slots directly; the probe type
// and the hide option sit in a frame that stays hidden, so the drawing shows
// probe type A with obscured thermistors hidden.
class w_treeCrossSection : public QWidget
{
    Q_OBJECT
public:
    explicit w_treeCrossSection(QWidget* parent);
    ~w_treeCrossSection() override;

    RenderArea* renderArea() const { return area; }

public slots:
    void on_doubleSpinBox_valueChanged(double value);
    void on_spinBox_StemDiameter_valueChanged(double value);
    void on_spinBox_BarkDepth_valueChanged(double value);
    void on_spinBox_SapwoodDepth_valueChanged(double value);

private slots:
    void on_chk_HideThermistors_clicked();
    void on_optProbeA_clicked();
    void on_optProbeB_clicked();
    void on_optProbeC_clicked();

private:
    void applyCheckedProbe();

    Ui::w_treeCrossSection* ui;
    RenderArea* area = nullptr;
};

#endif
