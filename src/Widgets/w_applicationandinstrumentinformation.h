#ifndef TEV_WIDGETS_W_APPLICATIONANDINSTRUMENTINFORMATION_H
#define TEV_WIDGETS_W_APPLICATIONANDINSTRUMENTINFORMATION_H

#include <QFrame>
#include <QString>

namespace Ui {
class w_ApplicationAndInstrumentInformation;
}

// The identification texts of an instrument as its record stores them; the
// two dates are day, month and four-digit year without separators.
struct InstrumentIdentityTexts
{
    QString unitSerialNumber;
    QString comSerialNumber;
    QString comFirmwareVersion;
    QString comFirmwareReleaseDate;
    QString appSerialNumber;
    QString appFirmwareVersion;
    QString appFirmwareReleaseDate;
};

// What the information page reads of an instrument. The communications thread
// writes these texts from replies, so an implementation copies them under the
// instrument's data lock.
class InstrumentIdentitySource
{
public:
    virtual ~InstrumentIdentitySource() = default;
    virtual InstrumentIdentityTexts identityTexts() const = 0;
};

// The page that states the application's version and the connected
// instrument's serial numbers and firmware versions.
class w_ApplicationAndInstrumentInformation : public QFrame
{
    Q_OBJECT
public:
    // instrument is not owned and may be null (the instrument rows keep
    // their placeholders).
    w_ApplicationAndInstrumentInformation(QWidget* parent, const InstrumentIdentitySource* instrument);
    ~w_ApplicationAndInstrumentInformation() override;

public slots:
    void LoadInformation();

private:
    Ui::w_ApplicationAndInstrumentInformation* ui;
    const InstrumentIdentitySource* instrument;

    void showInstrument(const InstrumentIdentityTexts& texts);
};

#endif
