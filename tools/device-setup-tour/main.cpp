// Opens the device setup window for a serial port, connects, and walks
// through every page pressing its buttons in the order an operator would,
// so that the window can be looked at against a simulated factory unit
// (tools/instrument-sim --factory-boards 1). Message boxes and dialogs are
// answered by the tour (their texts go to standard output); the screen is
// saved as PNG files in the output folder at each stop. Last, the window is
// closed while it is connected; the program ends when it has closed.
// It saves presets and preferences like the program does: run it through
// tools/screenshot-device-setup.sh, which gives it folders of its own.
//   device-setup-tour --port /dev/pts/3 --out FOLDER [--prefix factory2-]
#include "DeviceSetup/Comms/chdeviceconfiguration.h"
#include "DeviceSetup/instrumentconfigwindow.h"
#include "Helper/globals.h"
#include "Helper/prompt.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCommandLineParser>
#include <QDeadlineTimer>
#include <QDialog>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTextStream>
#include <QThread>

#include <functional>

namespace {
// Shared by TourPrompt and Tour, so the answers to boxes appear in one stream on standard output,
// interleaved with the presses and screenshots.
QTextStream out(stdout);

// Answers every question as the operator's default and says what it was.
class TourPrompt : public Prompt
{
public:
    // No box is ever shown. The default button is returned when there is one; otherwise Ok if it
    // is offered, else NoButton. For example, Yes|No with default No answers No, and Ok alone with
    // no default answers Ok. "\r\n" becomes " / " so that each box stays on one output line.
    QMessageBox::StandardButton message(QWidget*, QMessageBox::Icon, const QString& title, const QString& text,
                                        QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton defaultButton) override
    {
        out << "  box \"" << title << "\": " << QString(text).replace("\r\n", " / ") << "\n";
        out.flush();
        if (defaultButton != QMessageBox::NoButton)
            return defaultButton;
        return buttons.testFlag(QMessageBox::Ok) ? QMessageBox::Ok : QMessageBox::NoButton;
    }
    // The file and folder choosers answer with an empty string, as a cancelled chooser would.
    QString openFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString saveFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString existingFolder(QWidget*, const QString&, const QString&) override { return {}; }
    // Every text request is accepted with "Tour", and ok is set only when a pointer is given.
    QString text(QWidget*, const QString&, const QString&, QLineEdit::EchoMode, const QString&, bool* ok) override
    {
        if (ok)
            *ok = true;
        return QStringLiteral("Tour");
    }
    // This does not block the way QDialog::exec does. The dialog is shown, onDialog handles it at
    // once, and then the result is read. The QPointer covers a handler whose click deletes the
    // dialog; in that case 0 is returned. With no handler, the dialog stays shown and its current
    // result is returned immediately.
    int exec(QDialog* dialog) override
    {
        QPointer<QDialog> shown(dialog);
        dialog->show();
        if (onDialog)
            onDialog(dialog);
        return shown ? shown->result() : 0;
    }

    // Must be set before the press that opens a dialog, because the dialog is executed inside
    // click() and the handler runs from there. It is cleared again once that press is done.
    std::function<void(QDialog*)> onDialog;
};

// Drives the window through the object names of its controls. app.exec is never called; every wait
// pumps events through settle, so the steps run strictly in order from main.
class Tour
{
public:
    Tour(instrumentConfigWindow* window, QString folder, QString prefix)
        : m_window(window), m_folder(std::move(folder)), m_prefix(std::move(prefix))
    {
    }

    // A missing name ends the whole run through qFatal, so a renamed control stops the tour rather
    // than silently skipping a step.
    template <class T>
    T* get(const char* name) const
    {
        T* found = m_window->findChild<T*>(QString::fromLatin1(name));
        if (!found)
            qFatal("no control %s", name);
        return found;
    }

    // Processes events in slices of up to 20 ms, with 10 ms sleeps between them, so timers, serial
    // replies and repaints keep running. settle(150) returns after at least 150 ms.
    static void settle(int ms)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < ms) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(10);
        }
    }

    // The condition is checked before any settling, so one that is already true returns at once.
    // Otherwise it is polled about every 50 ms, and false is returned once more than ms have
    // passed (20 s by default).
    static bool waitFor(const std::function<bool()>& condition, int ms = 20000)
    {
        QElapsedTimer timer;
        timer.start();
        while (!condition()) {
            if (timer.elapsed() > ms)
                return false;
            settle(50);
        }
        return true;
    }

    // busy names a widget that is expected to be disabled while the unit answers. The next step
    // waits until that widget is enabled again; after 20 s the timeout is only noted, and the tour
    // goes on.
    void press(const char* name, const char* busy = nullptr)
    {
        auto* button = get<QAbstractButton>(name);
        out << "press " << name << " (" << button->text() << button->toolTip() << ")\n";
        out.flush();
        button->click();
        settle(150);
        if (busy && !waitFor([this, busy] { return get<QWidget>(busy)->isEnabled(); }))
            out << "  ! " << busy << " stayed disabled\n";
    }

    // Sets the field directly, with no key events, so textEdited is not emitted, only textChanged.
    void type(const char* name, const QString& text) { get<QLineEdit>(name)->setText(text); }

    // grabWindow(0) captures the whole primary screen, not only the window, which is why main
    // moves the window to the top-left corner. The 400 ms settle lets repaints finish first. With
    // out "shots", prefix "factory2-" and name "gwn", the file is shots/factory2-gwn.png.
    void shoot(const QString& name)
    {
        settle(400);
        const QString path = m_folder + "/" + m_prefix + name + ".png";
        QGuiApplication::primaryScreen()->grabWindow(0).save(path);
        out << "screenshot " << path << "\n";
        out.flush();
    }

    // Only a KeyPress is sent, straight to the window, with no matching release.
    void key(int key, Qt::KeyboardModifiers modifiers)
    {
        QKeyEvent press(QEvent::KeyPress, key, modifiers);
        QCoreApplication::sendEvent(m_window, &press);
        settle(150);
    }

    // Waits up to 5 s for the port to appear in the list by exact match, then selects it. The
    // connection counts as ready once frmOverallUnitSerialNumber is enabled, which is waited for
    // up to 20 s.
    bool connect(const QString& port)
    {
        auto* ports = get<QListWidget>("listOfPorts");
        if (!waitFor([ports, &port] { return !ports->findItems(port, Qt::MatchExactly).isEmpty(); }, 5000))
            return false;
        ports->setCurrentItem(ports->findItems(port, Qt::MatchExactly).first());
        return waitFor([this] { return get<QWidget>("frmOverallUnitSerialNumber")->isEnabled(); });
    }

    void serialPage(TourPrompt& prompt);
    void batteryPage();
    void switchmodePage();
    void radioPage();
    void gwnPage();

private:
    instrumentConfigWindow* m_window;
    QString m_folder;
    QString m_prefix;
};

void Tour::serialPage(TourPrompt& prompt)
{
    press("btn_PageSerialNumbering");
    // The first value is pressed without a busy wait; only the second press waits for
    // frmGCBOverall to be enabled again.
    type("txt_SN_NewGCBSerial", "12345G78");
    press("btn_SN_GCBSerialUpdate");
    type("txt_SN_NewGCBSerial", "1234abcd");
    press("btn_SN_GCBSerialUpdate", "frmGCBOverall");
    type("txt_SN_NewAPPSerial", "cafe0001");
    press("btn_SN_APPSerialUpdate", "frmAPPOverall");
    press("btn_SN_GCBRefresh", "frmGCBOverall");
    press("btn_SN_APPRefresh", "frmAPPOverall");
    press("btn_SN_UnitSerialSetCurrentYear");
    press("btn_SN_UnitSerialSetCurrentMonth");
    // Pressed twice so that manual entry ends as it began.
    press("btn_SN_UnitSerialToggleManualEntry");
    press("btn_SN_UnitSerialToggleManualEntry");
    press("btn_SN_UnitSerialUpdate", "frmOverallUnitSerialNumber");
    // The screenshot is taken while the dialog is shown, before its button is clicked.
    prompt.onDialog = [this](QDialog* dialog) {
        shoot("date-dialog");
        dialog->findChild<QPushButton*>("pushButton")->click();
    };
    press("btn_SN_UpdateDateTime", "frmBattDateTime");
    prompt.onDialog = [this](QDialog* dialog) {
        dialog->findChild<QCheckBox*>("chk_a10")->setChecked(true);
        shoot("divider-dialog");
        dialog->findChild<QPushButton*>("btn_Save")->click();
        dialog->findChild<QPushButton*>("btn_2")->click();
        dialog->findChild<QPushButton*>("btn_Ok")->click();
    };
    press("btn_SN_APPConfiguration");
    // Cleared so that a later dialog is only shown and gives its current result, rather than
    // running this page's handler again.
    prompt.onDialog = nullptr;
    press("btn_SN_UpdateBoardConfiguration", "frmAPPOverall");
    shoot("serial-numbering");
}

void Tour::batteryPage()
{
    press("btn_PageGCBBatteryMeasurementCalibration");
    press("btn_BATTCAL_ClearCalibration", "pageBatteryCalibration");
    press("btn_BATTCAL_CalculateCalibrationValue");
    type("txt_BATTCAL_MeasuredBatteryVoltage", "3.99");
    press("btn_BATTCAL_CalculateCalibrationValue");
    press("btn_BATTCAL_SendCalibrationValue", "pageBatteryCalibration");
    press("btn_BATTCAL_SaveCalibrationValue", "pageBatteryCalibration");
    press("btn_BATTTempCAL_ClearCalibration", "pageBatteryCalibration");
    type("txt_BATTTempCAL_MeasuredBatteryTemperature", "20.5");
    press("btn_BATTTempCAL_CalculateCalibrationValue");
    press("btn_BATTTempCAL_SendCalibrationValue", "pageBatteryCalibration");
    press("btn_BATTTempCAL_SaveCalibrationValue", "pageBatteryCalibration");
    shoot("battery");
}

void Tour::switchmodePage()
{
    press("btn_PageGCBSwitchmodeCalibration");
    // The word is pressed without a busy wait; only the number that follows waits for the page.
    type("txt_SWCAL_vOut", "twelve");
    press("btn_SWCAL_SetVOut");
    type("txt_SWCAL_vOut", "12");
    press("btn_SWCAL_SetVOut", "pageSwitchmodeCalibration");
    press("btn_SWCAL_SetMaxOutput", "pageSwitchmodeCalibration");
    type("txt_SWCAL_uAMeasurement", "28.8");
    press("btn_SWCAL_SetuAVal", "pageSwitchmodeCalibration");
    for (const char* step : {"btn_SWCAL_uAPlusPlus", "btn_SWCAL_uAPlus", "btn_SWCAL_uAMinus", "btn_SWCAL_uAMinusMinus"})
        press(step, "pageSwitchmodeCalibration");
    type("txt_SWCAL_MeasuredVoltage", "15.01");
    press("btn_SWCAL_SaveCalibration", "pageSwitchmodeCalibration");
    press("btn_SWCAL_RefreshCalibrationValues", "pageSwitchmodeCalibration");
    shoot("switchmode");
}

void Tour::radioPage()
{
    press("btn_PageGCBRFCalibration");
    press("btn_RFCAL_ToggleBroadcastMode");
    press("btn_RFCAL_RefreshFrequencySettings", "pageRFCalibration");
    type("txt_RFCAL_MeasuredFrequency", "2.4334");
    press("btn_RFCAL_CalculateFrequencyAdjustment");
    type("txt_RFCAL_MeasuredFrequency", "2.4331");
    press("btn_RFCAL_CalculateFrequencyAdjustment");
    press("btn_RFCAL_ChangeFrequencySetting", "pageRFCalibration");
    for (const char* step : {"btn_RFCAL_OfsetPlusPlus", "btn_RFCAL_OfsetPlus", "btn_RFCAL_OfsetMinus",
                             "btn_RFCAL_OfsetMinsMinus"})
        press(step, "pageRFCalibration");
    press("btn_RFCAL_SaveFrequencySettings", "pageRFCalibration");
    shoot("radio");
    // Toggled a second time so that broadcast mode is left as it was on arrival.
    press("btn_RFCAL_ToggleBroadcastMode");
}

void Tour::gwnPage()
{
    press("btn_PageGWNCalibration");
    press("btn_GWNCAL_SingeEndedMode", "frame_GWNCalibration");
    // The five values include "abc", and each one is captured. Then row 1, the second entry of
    // whatever list remains, is cleared before calculating.
    for (const char* reference : {"500", "100", "300", "abc", "200"}) {
        type("txt_GWNCAL_ReferenceVoltage", reference);
        press("btn_GWNCAL_point1Capture");
    }
    get<QListWidget>("list_GWNCalibrationPoints")->setCurrentRow(1);
    press("btn_GWNCAL_clearCalibrationPoint");
    press("btn_GWNCAL_Calculate");
    shoot("gwn");
    press("btn_GWNCAL_SaveCalibration", "pageGWNCalibration");
    press("btn_GWNCAL_clearAllCalibrationPoints");
    press("btn_GWNCAL_Calculate");
    press("btn_GWNCAL_EraseCalibration", "pageGWNCalibration");
    press("btn_GWNCAL_StopCalibration", "pageGWNCalibration");
    press("btn_GWNCAL_DifferentialMode", "frame_GWNCalibration");
    press("btn_GWNCAL_StopCalibration", "pageGWNCalibration");
}
} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("TEV Instrument");
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({"port", "The serial port of the unit.", "path"});
    parser.addOption({"out", "Folder for the screenshots.", "folder"});
    parser.addOption({"prefix", "Start of the screenshot names.", "text", "factory2-"});
    parser.process(app);
    if (!parser.isSet("port") || !parser.isSet("out"))
        parser.showHelp(2);
    initialiseDataFolders();
    registerDeviceSetupHandler();
    TourPrompt prompt;
    Prompt::install(&prompt);

    auto* window = new instrumentConfigWindow(nullptr, QString());
    // The window deletes itself once it really closes; alive then becomes null, which the final
    // wait relies on.
    window->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<instrumentConfigWindow> alive(window);
    // At the top-left corner because every screenshot grabs the whole primary screen.
    window->move(0, 0);
    window->show();
    Tour tour(window, parser.value("out"), parser.value("prefix"));
    const QString port = parser.value("port");
    // Lets the window build and list its ports before the first screenshot; this and the other
    // settles take the place of app.exec.
    Tour::settle(1500);
    tour.shoot("idle");
    if (!tour.connect(port)) {
        out << "the unit on " << port << " did not connect\n";
        return 1;
    }
    Tour::settle(2500); // live values
    tour.shoot("connected");
    tour.serialPage(prompt);
    tour.batteryPage();
    tour.switchmodePage();
    tour.radioPage();
    tour.gwnPage();
    tour.key(Qt::Key_QuoteLeft, Qt::ControlModifier);
    tour.shoot("shortcut-fill");
    tour.press("btn_PageSerialNumbering");
    tour.press("btn_SerialPortDisconnect");
    // The result is ignored: the "disconnected" screenshot is taken even if the connection is
    // still open after 20 s.
    Tour::waitFor([window] { return !window->isConnectionOpen(); });
    tour.shoot("disconnected");
    if (!tour.connect(port)) {
        out << "the unit did not connect again\n";
        return 1;
    }
    tour.press("btn_SN_ClearLog");
    tour.press("btn_SN_RefreshAll", "frmOverallUnitSerialNumber");
    Tour::settle(1500);
    tour.shoot("reconnected");
    out << "closing the window while it is connected\n";
    out.flush();
    // close() returns false when the window refuses its close event, which is expected while it is
    // connected. So a refusal is reported as normal, and the program then waits up to 20 s for the
    // window to be deleted.
    const bool closedAtOnce = window->close();
    out << (closedAtOnce ? "  ! the window closed at once\n" : "  the window waits for the connection to end\n");
    if (!Tour::waitFor([&alive] { return !alive; }, 20000)) {
        out << "  ! the window did not close\n";
        return 1;
    }
    out << "  closed after the connection ended\n";
    // Cleared before the local prompt goes out of scope, so that the installed pointer does not
    // outlive it.
    Prompt::install(nullptr);
    return 0;
}
