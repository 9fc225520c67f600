#ifndef TEV_WIDGETS_WCHANNEL_H
#define TEV_WIDGETS_WCHANNEL_H

#include <QColor>
#include <QFrame>
#include <QString>

namespace Ui {
class wChannel;
}

// The tile of one live channel (or of two shown side by side) on a data tab.
// The owner writes the public fields and calls UpdateDisplay(); the tile only
// displays them. An invalid reading shows as dashes in grey.
class wChannel : public QFrame
{
    Q_OBJECT
public:
    explicit wChannel(QWidget* parent);
    ~wChannel() override;

    QString channelName;
    double value = 0.0;
    double secondValue = 0.0;
    QString unit;
    QString secondUnit;
    QString intervalText;
    QString nextMeasurementText;
    bool isDisabled = false;
    bool showInterval = false;
    bool isDual = false;
    bool isValid = false;
    bool holdLastValue = false;

    void UpdateDisplay();
    void SetColor(const QColor& colour);
    void SetIcon(const QString& path);

public slots:
    void ResizeFont();
    float GetFontSize();
    void SetFontSize(float newFontSize);
    void AdjustMinimumHeight();

private:
    bool valueShownOnce = false;
    bool styledValidity = false;
    QColor tileColour;
    Ui::wChannel* ui;

    void updateIntervalLine();
    QString valueText();
    void restyle(bool valid);
};

#endif
