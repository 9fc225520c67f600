/*
 * Shows one legend entry as a name label with line samples in the curve's colour, and switches
 * between normal and selected styles. The style-sheet templates take the colour through
 * filledWithColour. A left click selects the entry and emits mouseClicked, and setSelected emits
 * selectionChanged only when the state actually changes.
 */
#include "w_legend.h"

#include "ui_w_legend.h"

#include <QFontMetrics>
#include <QMouseEvent>

namespace {
constexpr int sampleWidth = 50;
constexpr int widthMargin = 10;
} // namespace

w_Legend::w_Legend(QString name, bool onLeftAxis, bool active, QColor colour, QWidget* parent)
    : QFrame(parent)
    , ui(new Ui::w_Legend)
    , selectedStyleSheet(QStringLiteral("border-width: 2px; border-top-style: none; border-right-style: none; "
                                        "border-bottom-style: dot-dot-dash; border-left-style: none; "
                                        "border-color: blue;"))
    , normalStyleSheetTemplate(QStringLiteral("border-width: 1px; border-top-style: none; border-right-style: none; "
                                              "border-bottom-style: solid; border-left-style: none; "
                                              "border-color: rgb(%1, %2, %3);"))
    , channelName(name)
    , onLeftAxis(onLeftAxis)
    , colour(colour)
    , active(active)
{
    ui->setupUi(this);
    // An inactive entry gets an italic, grey name, set before the text is applied.
    if (!active) {
        QFont font = ui->lbl_AxisName->font();
        font.setItalic(true);
        ui->lbl_AxisName->setFont(font);
        ui->lbl_AxisName->setStyleSheet(QStringLiteral("QLabel { color : gray; }"));
    }
    ui->lbl_AxisName->setText(channelName);
    if (onLeftAxis)
        ui->lbl_AxisSide->hide();
    else
        ui->lbl_AxisSide->setText(QStringLiteral("R"));
    showLineSamples(filledWithColour(normalStyleSheetTemplate));
    ui->lbl_AxisSide->setStyleSheet(filledWithColour(QStringLiteral("color: rgb(%1,%2,%3);")));
    // Only the line samples show the colour, so the colour frame stays hidden.
    ui->frame_2_Colour->hide();
    // The width is the line sample's 50 pixels plus the name's text advance plus a 10-pixel
    // margin: a 60-pixel name needs 120.
    widthNeeded = sampleWidth + QFontMetrics(ui->lbl_AxisName->font()).horizontalAdvance(channelName) + widthMargin;
}

w_Legend::~w_Legend()
{
    delete ui;
}

QString w_Legend::filledWithColour(const QString& styleSheet) const
{
    // The placeholders %1, %2 and %3 take red, green and blue in turn: colour (255, 0, 0) gives
    // rgb(255, 0, 0).
    return styleSheet.arg(colour.red()).arg(colour.green()).arg(colour.blue());
}

void w_Legend::showLineSamples(const QString& styleSheet)
{
    ui->frame_1_line->setStyleSheet(styleSheet);
    ui->frame_2_line->setStyleSheet(styleSheet);
}

// A curve and its legend are connected both ways: the early return ends the
// exchange.
void w_Legend::setSelected(bool on)
{
    if (on == selected)
        return;
    selected = on;
    QFont font = ui->lbl_AxisName->font();
    if (selected) {
        font.setWeight(QFont::Bold);
        showLineSamples(selectedStyleSheet);
        ui->lbl_AxisSide->setStyleSheet(QStringLiteral("color:blue"));
    } else {
        font.setWeight(QFont::Normal);
        // Deselecting rebuilds the normal styles from the colour, undoing the blue selected look.
        showLineSamples(filledWithColour(normalStyleSheetTemplate));
        ui->lbl_AxisSide->setStyleSheet(filledWithColour(QStringLiteral("color: rgb(%1,%2,%3);")));
    }
    ui->lbl_AxisName->setFont(font);
    emit selectionChanged(selected);
}

void w_Legend::mousePressEvent(QMouseEvent* event)
{
    // Only a press of the left button alone selects the entry; other buttons and chords go to
    // QFrame.
    if (event->button() != Qt::LeftButton || event->buttons() != Qt::LeftButton) {
        QFrame::mousePressEvent(event);
        return;
    }
    // The entry is selected before mouseClicked is emitted, so a receiver already sees it
    // selected.
    setSelected(true);
    emit mouseClicked(this);
    event->accept();
}

void w_Legend::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The double click is accepted here and left to the receiver of mouseDoubleClicked.
    event->accept();
    emit mouseDoubleClicked(this);
}
