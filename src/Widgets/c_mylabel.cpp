/*
 * Makes a QLabel act like a link: entering it restyles the font by hover style and shows the tool
 * tip at the cursor, leaving restores a plain font, and any mouse release emits clicked().
 */
#include "c_mylabel.h"

#include <QCursor>
#include <QToolTip>

namespace {
constexpr int hoverBoldUnderlined = 0;
constexpr int hoverUnderlined = 1;
} // namespace

c_myLabel::c_myLabel(QWidget* parent, int hoverStyle)
    : QLabel(parent)
    , hoverStyle(hoverStyle)
{
}

void c_myLabel::mouseReleaseEvent(QMouseEvent*)
{
    emit clicked();
}

void c_myLabel::enterEvent(QEvent*)
{
    QFont hoverFont = font();
    // Any other style value keeps the font as it was.
    if (hoverStyle == hoverBoldUnderlined) {
        hoverFont.setWeight(QFont::Bold);
        hoverFont.setUnderline(true);
    } else if (hoverStyle == hoverUnderlined) {
        hoverFont.setUnderline(true);
    }
    setFont(hoverFont);
    QToolTip::showText(QCursor::pos(), toolTip());
}

void c_myLabel::leaveEvent(QEvent*)
{
    QFont normalFont = font();
    // Leaving always sets normal weight and no underline, whatever the font was before entering.
    normalFont.setWeight(QFont::Normal);
    normalFont.setUnderline(false);
    setFont(normalFont);
}
