#ifndef TEV_HUB_WIDGETS_HUBINFORMATIONWIDGET_H
#define TEV_HUB_WIDGETS_HUBINFORMATIONWIDGET_H

#include <QFrame>

class c_Instrument;

namespace Ui {
class HubInformationWidget;
}

// The information page of a connected hub: the application's version, the
// hub's serial number, firmware and type, and the module in each of its
// four expansion slots.
class HubInformationWidget : public QFrame
{
    Q_OBJECT
public:
    HubInformationWidget(QWidget* parent, c_Instrument* instrument);
    ~HubInformationWidget() override;

    // "Linkbox-A", "Linkbox-B", "Linkbox-C" by the model code in any case,
    // else "N/A".
    static QString hubTypeName(const QString& modelCode);

public slots:
    void LoadInformation();

private:
    Ui::HubInformationWidget* ui;
    c_Instrument* m_instrument;
};

#endif
