/*
 * Describes the psychrometer family to the instrument window and registers it. registerTzpFamily
 * registers the family's reply handlers first, then hands the window registry a description of the
 * family. The description holds the channel count and factories for the configuration record, the
 * data tab and the configuration page. It also holds connectTzpPages, which wires the two pages to
 * each other, to the worker and to the window after they are made.
 */
#include "Instruments/TZP/tzpfamily.h"

#include "Communications/instrument.h"
#include "Instruments/TZP/Comms/chtzp.h"
#include "Instruments/TZP/Comms/tzpconfiguration.h"
#include "Instruments/TZP/Widgets/w_datatabui_tzp.h"
#include "Instruments/TZP/Widgets/w_tzpconfigurationui.h"
#include "instrumentwindow.h"
#include "instrumentwindowfamilies.h"

#include <QWidget>

namespace {

// Beyond the connections every family has: the request progress for the
// cooling-curve download, the page actions both ways, and the page and tab
// switches.
void connectTzpPages(const FamilyPageContext& context)
{
    QWidget* data = context.dataTab;
    QWidget* configuration = context.configurationPage;
    // A context without a worker gets no progress connection; the page links below are made either
    // way.
    if (context.worker) {
        QObject::connect(context.worker, SIGNAL(sig_requestProgressChanged(int,QString,double)), data,
                         SLOT(sl_RequestProgressChanged(int,QString,double)));
    }
    // The action signals run both ways, so an action raised on either page reaches the other's
    // sl_Action. These string-based connections are matched at run time, so a renamed or retyped
    // slot only shows up as a failed-connection warning.
    QObject::connect(configuration, SIGNAL(sig_Action(int,QString)), data, SLOT(sl_Action(int,QString)));
    QObject::connect(data, SIGNAL(sig_Action(int,QString)), configuration, SLOT(sl_Action(int,QString)));
    QObject::connect(data, SIGNAL(sig_ChangeConfigurationPage(int)), configuration, SLOT(sl_ChangePage(int)));
    // Either page may ask the window to switch its active tab.
    for (QWidget* page : {configuration, data}) {
        QObject::connect(page, SIGNAL(sig_ChangeMainWindowTab(int)), context.window,
                         SLOT(sl_ChangeActiveTab(int)));
    }
}

InstrumentWindowFamily tzpWindowFamily()
{
    InstrumentWindowFamily family;
    family.channelCount = TZP_CHANNEL_COUNT;
    family.createRecord = [](c_Instrument* instrument) -> QObject* { return new TZPConfiguration(instrument); };
    family.createDataTab = [](const FamilyPageContext& context) -> QWidget* {
        return new w_DataTabUI_TZP(context.window, context.instrument, context.statusBar);
    };
    family.createConfigurationPage = [](const FamilyPageContext& context) -> QWidget* {
        return new w_TZPConfigurationUI(context.window, context.instrument);
    };
    family.connectFurther = connectTzpPages;
    return family;
}

} // namespace

void registerTzpFamily()
{
    registerTzpHandlers();
    registerInstrumentWindowFamily(DEVICE_TYPE_TZP, tzpWindowFamily());
}
