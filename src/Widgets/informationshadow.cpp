/*
 * Gives the widget a small drop shadow, offset equally right and down, as a graphics effect
 * parented to the widget.
 */
#include "informationshadow.h"

#include <QGraphicsDropShadowEffect>
#include <QWidget>

namespace {
constexpr qreal ShadowOffset = 2;
constexpr qreal ShadowBlurRadius = 3;
} // namespace

void applyInformationShadow(QWidget* widget)
{
    auto* shadow = new QGraphicsDropShadowEffect(widget);
    shadow->setOffset(ShadowOffset, ShadowOffset);
    shadow->setBlurRadius(ShadowBlurRadius);
    widget->setGraphicsEffect(shadow);
}
