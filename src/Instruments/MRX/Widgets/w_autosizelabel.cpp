#include "Instruments/MRX/Widgets/w_autosizelabel.h"

#include "ui_w_autosizelabel.h"

w_AutoSizeLabel::w_AutoSizeLabel(QWidget* parent) : QFrame(parent), ui(new Ui::w_AutoSizeLabel)
{
    ui->setupUi(this);
}

w_AutoSizeLabel::~w_AutoSizeLabel()
{
    delete ui;
}

QString w_AutoSizeLabel::content() const
{
    return ui->lbl_Content->text();
}

QFont w_AutoSizeLabel::contentFont() const
{
    return ui->lbl_Content->font();
}

void w_AutoSizeLabel::setContent(QString expr)
{
    ui->lbl_Content->setText(expr);
}

void w_AutoSizeLabel::setColour(QColor colour)
{
    // Every live update hands each cell its colour again, mostly the same
    // one; a style sheet set anew restyles the cell even so.
    if (colour == m_colour && !styleSheet().isEmpty())
        return;
    m_colour = colour;
    setStyleSheet(QString("QLabel {background-color : rgb(%1, %2, %3);}")
                      .arg(colour.red())
                      .arg(colour.green())
                      .arg(colour.blue()));
}

void w_AutoSizeLabel::resizeFont(QFont Font)
{
    ui->lbl_Content->setFont(Font);
}
