#ifndef TEV_WIDGETS_W_APPLICATIONANDINSTRUMENTINFORMATION_H
#define TEV_WIDGETS_W_APPLICATIONANDINSTRUMENTINFORMATION_H

#include <QFrame>

class c_Instrument;
class DeviceInformation;

namespace Ui {
class w_ApplicationAndInstrumentInformation;
}

// The page that states the application's version and the connected
// instrument's serial numbers and firmware versions.
class w_ApplicationAndInstrumentInformation : public QFrame
{
    Q_OBJECT
public:
    // instrument is not owned and may be null (the instrument rows keep
    // their placeholders).
    w_ApplicationAndInstrumentInformation(QWidget* parent, c_Instrument* instrument);
    ~w_ApplicationAndInstrumentInformation() override;

public slots:
    void LoadInformation();

private:
    Ui::w_ApplicationAndInstrumentInformation* ui;
    c_Instrument* instrument;

    void showInstrument(const DeviceInformation& information);
};

#endif
