/*
 * Draws one channel tile from the public fields its owner sets. UpdateDisplay writes the name,
 * interval line, value and unit, and restyles only when the validity has changed since the last
 * restyle. SetColor keeps the colour for the background gradient. The font helpers size the value
 * label's font from the label's current size.
 */
#include "wchannel.h"

#include "ui_wchannel.h"

#include "Helper/utility.h"

#include <QFontMetricsF>
#include <QPixmap>

namespace {
const QString invalidValueText = QStringLiteral("- - ");
const QString dualSeparator = QStringLiteral(" / ");
constexpr int fullMinimumHeight = 120;

QString channelValueText(double value)
{
    return GetStringFromDouble(value, 3, true);
}
} // namespace

wChannel::wChannel(QWidget* parent)
    : QFrame(parent)
    , ui(new Ui::wChannel)
{
    ui->setupUi(this);
}

wChannel::~wChannel()
{
    delete ui;
}

void wChannel::UpdateDisplay()
{
    if (ui->labelChannelName->text() != channelName)
        ui->labelChannelName->setText(channelName);
    updateIntervalLine();

    QString unitText = unit;
    if (isDual)
        unitText += dualSeparator + secondUnit;
    const QString shownValue = valueText();
    ui->labelChannelDisplay->setText(shownValue);
    ui->labelChannelDisplay_Unit->setText(unitText);

    // Both flags start false, so an invalid first reading does not restyle; a valid one does.
    if (isValid != styledValidity) {
        styledValidity = isValid;
        restyle(styledValidity);
    }
}

void wChannel::updateIntervalLine()
{
    if (!showInterval) {
        ui->labelNextMeasurement->hide();
        return;
    }
    if (ui->labelNextMeasurement->isHidden())
        ui->labelNextMeasurement->show();
    // For example, "10 min" and "12:30" give "(10 min), next at: 12:30".
    const QString text = isDisabled
                             ? QStringLiteral("Disabled")
                             : QStringLiteral("(") + intervalText + QStringLiteral("), next at: ") + nextMeasurementText;
    if (ui->labelNextMeasurement->text() != text)
        ui->labelNextMeasurement->setText(text);
}

QString wChannel::valueText()
{
    // With holdLastValue, once any value has been shown, an invalid reading shows the stored value
    // instead of dashes; valueShownOnce is never cleared.
    if (!isValid && !(valueShownOnce && holdLastValue))
        return invalidValueText;
    valueShownOnce = true;
    QString text = channelValueText(value);
    if (isDual)
        text += dualSeparator + channelValueText(secondValue);
    return text;
}

void wChannel::SetColor(const QColor& colour)
{
    tileColour = colour;
    restyle(styledValidity);
}

void wChannel::SetIcon(const QString& path)
{
    ui->labelChannelImage->setPixmap(QPixmap(path));
}

void wChannel::restyle(bool valid)
{
    const QString colourPattern = QStringLiteral("%1,%2,%3,%4");
    // The edge uses full alpha and the centre alpha 50, so the colour fades toward the middle.
    const QString edge = colourPattern.arg(tileColour.red()).arg(tileColour.green()).arg(tileColour.blue()).arg(255);
    const QString centre = colourPattern.arg(tileColour.red()).arg(tileColour.green()).arg(tileColour.blue()).arg(50);
    setStyleSheet(QStringLiteral("QFrame#wChannel{border: 0px solid darkgrey;border-radius: 12px;"
                                 "background-color: qradialgradient(spread:reflect, cx:0.5, cy:0.5, radius:0.8, "
                                 "fx:0.5, fy:0.5, stop:0 rgba(%1), stop:1 rgba(%2));}")
                      .arg(centre, edge));
    // Valid readings are dark grey, invalid ones light grey.
    const int grey = valid ? 76 : 176;
    ui->labelChannelDisplay->setStyleSheet(QStringLiteral("color: rgb(%1, %2, %3);").arg(grey).arg(grey).arg(grey));
}

float wChannel::GetFontSize()
{
    const QString sample = isDual ? QStringLiteral("99999999.999 / 99999999.999") : QStringLiteral("99999999.999");
    const QFont font = ui->labelChannelDisplay->font();
    const QFontMetricsF metrics(font);
    const double pointSize = font.pointSizeF();
    // The current point size is scaled by how far the label (less margins) exceeds the line height
    // and the widest sample's width, taking the smaller so both fit: 108 px high with 25 px lines
    // at 10 pt gives 40.
    const double heightFit = (ui->labelChannelDisplay->height() - 8) / metrics.height() * pointSize;
    const double widthFit = (ui->labelChannelDisplay->width() - 5) / metrics.horizontalAdvance(sample) * pointSize;
    return static_cast<float>(qMin(heightFit, widthFit));
}

void wChannel::SetFontSize(float newFontSize)
{
    // The negated test also rejects NaN.
    if (!(newFontSize > 0.0f))
        return;
    QFont font = ui->labelChannelDisplay->font();
    font.setPointSizeF(newFontSize);
    ui->labelChannelDisplay->setFont(font);
}

void wChannel::ResizeFont()
{
    const QString single = QStringLiteral("9999.999 WWWWWWWWWWWWWWWW");
    const QString sample = isDual ? single + dualSeparator + single : single;
    const QFont font = ui->labelChannelDisplay->font();
    // Width is taken as proportional to point size: a 520 px sample at 10 pt gives 52 px per
    // point, so a 540 px label gets (540 - 20) / 52 = 10 pt.
    const double pixelsPerPoint = QFontMetricsF(font).horizontalAdvance(sample) / font.pointSizeF();
    if (!(pixelsPerPoint > 0.0))
        return;
    SetFontSize(static_cast<float>((ui->labelChannelDisplay->width() - 20) / pixelsPerPoint));
}

void wChannel::AdjustMinimumHeight()
{
    // Without the interval line the tile may shrink by that label's height.
    if (showInterval)
        setMinimumHeight(fullMinimumHeight);
    else
        setMinimumHeight(fullMinimumHeight - ui->labelNextMeasurement->height());
}
