// A stand-in for the maker's hub-configuration service, to try the device
// chooser's "Ruvor Odo Link" tab by hand: the service of the tests on an
// HTTPS server on 127.0.0.1, holding one account with two hubs and a TZP, a
// KLV, a GWN logger and a weather station behind them. It writes the
// program's settings for it (in the settings of the XDG folders it runs
// with, so give it and the program the same scratch ones), prints "ready",
// then one line for every upload it receives (the instrument and the bytes
// in hexadecimal), and serves until it is stopped. It writes only into
// folders that it makes itself or that are empty, never over a settings
// file, and never into the user's keyring.
//   XDG_CONFIG_HOME=... XDG_DATA_HOME=... hubconfig-stand-in --folder DIR
// Account: user "anna", password "orchard 4".
#include "DDComms/ddabstractapirequest.h"
#include "Helper/utility.h"
#include "RemoteDevice/twowaycommsapi.h"
#include "httpsserver.h"
#include "hubconfigserver.h"
#include "scratchfolders.h"

#include <QCoreApplication>
#include <cstdio>

namespace {

const char* const apiKey = "StandInKey0123456789";

HubConfigServer::Instrument instrument(const QString& serial, const QString& name, int daysAgo)
{
    HubConfigServer::Instrument made;
    made.serial = serial;
    made.name = name;
    made.extracted = QDateTime::currentDateTimeUtc().addDays(-daysAgo);
    return made;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QString folder = scratch::prepareStandIn(app, QStringLiteral("Where the server keeps its files."));
    TestCertificates certificates;
    TestHttpsServer https;
    scratch::startHttps(folder, &certificates, &https);
    HubConfigServer service(&https, apiKey);
    const QDateTime connected = QDateTime::currentDateTimeUtc().addSecs(-3600);
    service.addAccount("anna", "orchard 4",
                       {HubConfigServer::Hub{"HUB00001", "Orchard", connected,
                                             {instrument("TZP10001", "Orchard psychrometer", 1),
                                              instrument("KLV10001", "Orchard sap flow", 2)}},
                        HubConfigServer::Hub{"HUB00002", "Hillside", connected.addSecs(-600),
                                             {instrument("GWN10001", "Hillside logger", 3),
                                              instrument("YRL10001", "Hillside weather", 4)}}});
    service.onUpload = [](const HubConfigServer::Upload& upload) {
        std::printf("upload %s %s %s\n", qPrintable(upload.parentHub), qPrintable(upload.instrumentSerial),
                    upload.data.toHex(' ').constData());
        std::fflush(stdout);
    };

    setGeneralSetting(DDAbstractApiRequest::CA_FILE_SETTING, certificates.caPath);
    setGeneralSetting(DDAbstractApiRequest::KEY_SETTING, apiKey);
    setGeneralSetting(TwoWayCommsApi::HOST_SETTING, https.hostAndPort());
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}
