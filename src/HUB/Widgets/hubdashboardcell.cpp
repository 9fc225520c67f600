/*
 * Builds one dashboard cell from its .ui form: a bold 18 pt word-wrapped title, a column of status
 * lines and a button row. Everything is coloured by a style sheet that setColour regenerates
 * whole. Each added button is followed by an expanding spacer after the initial one, so the row
 * reads spacer, button, spacer, button, spacer.
 */
#include "HUB/Widgets/hubdashboardcell.h"

#include "ui_hubdashboardcell.h"

#include <QPushButton>

namespace {
constexpr int kTitlePointSize = 18;
// darker(120) divides the colour's brightness by 1.2 for the hover background.
constexpr int kHoverDarkness = 120;

QString rgbText(const QColor& colour)
{
    // Only red, green and blue are written, so alpha is dropped. The trailing semicolon ends the
    // style declaration.
    return QStringLiteral("rgb(%1, %2, %3);").arg(colour.red()).arg(colour.green()).arg(colour.blue());
}

QString styleFor(const QColor& colour)
{
    const QString buttons = QStringLiteral(
        "QPushButton[flat=\"false\"]{border-style: none; border-width: 3px; border-color: grey; "
        "padding: 2px; padding-left: 4px; font-size: 14pt;}\n"
        "QPushButton[flat=\"false\"]:pressed{border-style: inset; border-color: black; "
        "border-top-width: 1px; border-right-width: 1px; border-bottom-width: 1px; border-left-width: 1px;}\n"
        "QPushButton[flat=\"false\"]:hover{background-color: %1}");
    return buttons.arg(rgbText(colour.darker(kHoverDarkness))) + QStringLiteral("\n")
           + QStringLiteral("QFrame{background-color:%2;}").arg(rgbText(colour));
}

QSpacerItem* buttonSpacer()
{
    return new QSpacerItem(20, 10, QSizePolicy::Expanding, QSizePolicy::Minimum);
}
} // namespace

HubDashboardCell::HubDashboardCell(const QString& title, QWidget* parent)
    : QFrame(parent)
    , ui(new Ui::HubDashboardCell)
{
    ui->setupUi(this);
    ui->lbl_Title->setText(title);
    ui->lbl_Title->setWordWrap(true);
    QFont font = ui->lbl_Title->font();
    font.setWeight(QFont::Bold);
    font.setPointSize(kTitlePointSize);
    ui->lbl_Title->setFont(font);
    setColour(QColor(Qt::gray));
    // This removes whatever the form placed in the button row and leaves a single spacer for
    // addButton to build on.
    clearButtons();
}

HubDashboardCell::~HubDashboardCell()
{
    delete ui;
}

void HubDashboardCell::setColour(const QColor& colour)
{
    m_colour = colour;
    // The whole sheet is replaced on each call, hover colour included.
    setStyleSheet(styleFor(colour));
}

void HubDashboardCell::addStatusLine(QWidget* line)
{
    line->setParent(this);
    ui->vlay_Labels->addWidget(line);
}

void HubDashboardCell::addButton(QPushButton* button)
{
    button->setParent(this);
    ui->hlay_Buttons->addWidget(button);
    ui->hlay_Buttons->addItem(buttonSpacer());
}

void HubDashboardCell::clearButtons()
{
    while (QLayoutItem* item = ui->hlay_Buttons->takeAt(0)) {
        // Spacer items have no widget, and deleting a null pointer does nothing.
        delete item->widget();
        delete item;
    }
    ui->hlay_Buttons->addItem(buttonSpacer());
}
