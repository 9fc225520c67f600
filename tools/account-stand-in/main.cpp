// A stand-in for the maker's customer-account service, to try the account
// window by hand: the service of the tests on an HTTPS server on 127.0.0.1,
// holding one account with two hubs and two further users, and two more
// hubs that can be registered or added. It writes the program's settings
// for it (in the settings of the XDG folders it runs with, so give it and
// the window the same scratch ones), prints "ready" and serves until it is
// stopped. It writes only into folders that it makes itself or that are
// empty, never over a settings file, and never into the user's keyring.
//   XDG_CONFIG_HOME=... XDG_DATA_HOME=... account-stand-in --folder DIR
// Account: user "anna", password "orchard 4". Hubs to add: "HUB00003" with
// key "KEY00003", "HUB00004" with key "KEY00004".
#include "DDComms/ddabstractapirequest.h"
#include "Helper/utility.h"
#include "httpsserver.h"
#include "scratchfolders.h"
#include "vora/voraapirequest.h"
#include "voraserver.h"

#include <QCoreApplication>
#include <cstdio>

namespace {
const char* const apiKey = "StandInKey0123456789";
}

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QString folder = scratch::prepareStandIn(app, QStringLiteral("Where the server keeps its files."));
    TestCertificates certificates;
    TestHttpsServer https;
    scratch::startHttps(folder, &certificates, &https);
    VoraServer service(&https, apiKey);
    const QDateTime added(QDate::currentDate().addDays(-200), QTime(9, 0), Qt::UTC);
    service.addAccount("7", "anna", "orchard 4", "anna@example.org",
                       {VoraServer::Hub{"HUB00001", "KEY00001", "Europe/Berlin", added},
                        VoraServer::Hub{"HUB00002", "KEY00002", "Australia/Sydney", added.addDays(40)}});
    service.users["anna"].lastLogin = QDateTime::currentDateTimeUtc().addDays(-3);
    service.addSubuser("7", "bob", "bobs pass", "bob@example.org");
    service.addSubuser("7", "cleo", "cleos pass", "cleo@example.org");
    service.users["bob"].lastLogin = QDateTime::currentDateTimeUtc().addDays(-10);
    service.knownHubs.insert("HUB00003", "KEY00003");
    service.knownHubs.insert("HUB00004", "KEY00004");

    setGeneralSetting(DDAbstractApiRequest::CA_FILE_SETTING, certificates.caPath);
    setGeneralSetting(DDAbstractApiRequest::KEY_SETTING, apiKey);
    setGeneralSetting(VoraApiRequest::HOST_SETTING, https.hostAndPort());
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}
