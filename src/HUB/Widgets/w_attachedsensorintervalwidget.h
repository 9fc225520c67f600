#ifndef TEV_HUB_WIDGETS_W_ATTACHEDSENSORINTERVALWIDGET_H
#define TEV_HUB_WIDGETS_W_ATTACHEDSENSORINTERVALWIDGET_H

#include <QFrame>

class QComboBox;

namespace Ui {
class IntervalWarmupWidget;
}

// The measurement schedule of a hub's SDI-12 bus: the measurement interval
// in minutes, the sensors' warm-up time in seconds and the always-on power
// mode. A value the lists do not offer is shown as it is and kept, so that
// saving one setting never changes another. GUI thread only.
class IntervalWarmupWidget : public QFrame
{
    Q_OBJECT
public:
    explicit IntervalWarmupWidget(QWidget* parent);
    ~IntervalWarmupWidget() override;

    // 0 while nothing is chosen.
    quint16 measurementInterval() const;
    void setMeasurementInterval(quint16 minutes);
    quint16 warmupTime() const;
    void setWarmupTime(quint16 seconds);
    bool alwaysOn() const;
    void setAlwaysOn(int value);
    void setAlwaysOnControlsVisible(bool visible);

private:
    static quint16 chosenValue(const QComboBox* box);
    static void choose(QComboBox* box, quint16 value);

    Ui::IntervalWarmupWidget* ui;
};

#endif
