#ifndef TEV_TESTS_INSTRUMENTS_GWN_LOGGERTESTSUPPORT_H
#define TEV_TESTS_INSTRUMENTS_GWN_LOGGERTESTSUPPORT_H

// A logger's or gauge's instrument record as the instrument window sets it
// up: twenty channels and the family's two configuration records.

#include "../familytestsupport.h"

#include "Communications/commsmessage.h"
#include "Communications/processcommsmessage.h"
#include "Instruments/GWN/Comms/gwnconfiguration.h"
#include "Instruments/ZOLT/Comms/zoltconfiguration.h"
#include "scriptedprompt.h"
#include "testsupport.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <type_traits>

namespace loggertest {

template <typename Record>
void addRecords(c_Instrument& instrument, int deviceType)
{
    familytest::addRecords<Record>(instrument, deviceType, LOGGER_CHANNEL_COUNT);
}

// An instrument of the family without a line, for builders, parsers,
// handlers and pages.
template <typename Record>
struct Rig : familytest::FamilyRecord<Record>
{
    using familytest::FamilyRecord<Record>::instrument;

    explicit Rig(int connectionKind = CONNECTION_DIRECT_USB, int firmwareNumber = 156)
        : familytest::FamilyRecord<Record>(connectionKind)
    {
        instrument.information.comFirmwareNumber = firmwareNumber;
        addRecords<Record>(instrument,
                           std::is_same<Record, GWNConfiguration>::value ? DEVICE_TYPE_GWN : DEVICE_TYPE_ZOLT);
    }

    // Dispatches a reply as the worker would.
    void receive(const QByteArray& code, const QByteArray& payload)
    {
        commsMessage message;
        message.code = code;
        message.payload = payload;
        message.length = quint8(payload.size());
        ProcessCommsMessage(&message, &instrument);
    }

    int logCount() { return instrument.communicationsLog()->messageCount(); }
};

using GwnRig = Rig<GWNConfiguration>;
using ZoltRig = Rig<ZOLTConfiguration>;

// Opens the delayed-start dialog of a configuration page whose window is
// deleted while the dialog is open, as when the window closes meanwhile.
// True when the dialog was asked once and went with the window.
template <typename Page, typename Record>
bool delayedStartDialogGoesWithItsWindow(Rig<Record>& r, ScriptedPrompt& prompt)
{
    QPointer<QWidget> window = new QWidget;
    auto* page = new Page(window, &r.instrument);
    QPointer<QDialog> shown;
    prompt.dialogs.enqueue([&](QDialog* dialog) {
        shown = dialog;
        delete window.data();
        return int(QDialog::Accepted);
    });
    testsupport::click(page, "btn_SuspendAndTimeDelay");
    return prompt.dialogCount == 1 && window.isNull() && shown.isNull();
}

using familytest::Queued;
using familytest::split;
using familytest::takeRequests;

} // namespace loggertest

#endif
