/*
 * Creates a RenderArea at construction and passes the spin box, check box and probe button values
 * on to it. Each value goes through unchanged except the spacer value. The three probe buttons all
 * call applyCheckedProbe. That method reads the probe table for whichever button is checked and
 * sends that type's four values to the drawing.
 */
#include "w_treecrosssection.h"

#include "renderarea.h"
#include "ui_w_treecrosssection.h"

namespace {
// One probe type's geometry. The point count is stored as a double beside the lengths and
// spacings, so all four go to setProbeParameters together.
struct ProbeType
{
    double points;
    double bodyLength;
    double firstSpacing;
    double spacing;
};
const ProbeType probeA{2, 3.5, 1.25, 1.5};
const ProbeType probeB{8, 9.7, 2.0, 1.0};
const ProbeType probeC{8, 6.2, 2.0, 0.5};
} // namespace

w_treeCrossSection::w_treeCrossSection(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::w_treeCrossSection)
{
    ui->setupUi(this);
    // The drawing starts with type A. Its point count is converted to int for this constructor, so
    // 2.0 becomes 2.
    area = new RenderArea(this, int(probeA.points), probeA.firstSpacing, probeA.spacing, probeA.bodyLength);
    ui->layoutDrawing->addWidget(area);
    ui->frameManualControl->hide();
}

w_treeCrossSection::~w_treeCrossSection()
{
    delete ui;
}

void w_treeCrossSection::on_doubleSpinBox_valueChanged(double value)
{
    // The spin box value is divided by ten before it reaches the drawing; for example, 15 becomes
    // 1.5.
    area->setSpacer(value / 10.0);
}

void w_treeCrossSection::on_spinBox_StemDiameter_valueChanged(double value)
{
    area->setStemDiameter(value);
}

void w_treeCrossSection::on_spinBox_BarkDepth_valueChanged(double value)
{
    area->setBarkThickness(value);
}

void w_treeCrossSection::on_spinBox_SapwoodDepth_valueChanged(double value)
{
    area->setSapwoodDepth(value);
}

void w_treeCrossSection::on_chk_HideThermistors_clicked()
{
    area->setThermistorOption(ui->chk_HideThermistors->isChecked());
}

void w_treeCrossSection::on_optProbeA_clicked()
{
    applyCheckedProbe();
}

void w_treeCrossSection::on_optProbeB_clicked()
{
    applyCheckedProbe();
}

void w_treeCrossSection::on_optProbeC_clicked()
{
    applyCheckedProbe();
}

void w_treeCrossSection::applyCheckedProbe()
{
    const ProbeType* probe = nullptr;
    if (ui->optProbeA->isChecked())
        probe = &probeA;
    else if (ui->optProbeC->isChecked())
        probe = &probeC;
    else if (ui->optProbeB->isChecked())
        probe = &probeB;
    // When no probe button is checked, the pointer stays null and the drawing keeps its current
    // probe.
    if (probe)
        area->setProbeParameters(probe->points, probe->bodyLength, probe->firstSpacing, probe->spacing);
}
