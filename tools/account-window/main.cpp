// Opens the customer-account window on its own, as the device chooser's
// "Customer Account Management" does, so that it can be tried and looked
// at without the device chooser:
//   account-window
// It speaks to the service named by the settings (see tools/account-stand-in).
// The program ends when the window is closed.
#include "vora/voramainwindow.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(true);
    auto* window = new VoraMainWindow;
    window->show();
    return app.exec();
}
