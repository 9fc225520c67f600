// Times a large hub-configuration account through the remote-device API,
// the account records and the table model, against the service of the
// tests on 127.0.0.1: an account of 30 hubs x 20 instruments (600 rows) and
// one of 300 x 20 (6,000 rows, about 1 MB of JSON) is logged in and listed,
// then every instrument's configuration is requested ("request all"), the
// service answering each extract request late and out of order. Each
// accepted extract marks its row pending. Printed per size: the list, the
// request-all wall time, and the time spent in the account and the model
// (the part that must stay linear), with the ratio 6,000 / 600 of each (goal
// below 15) and the load average. For comparison, the cost of rebuilding
// the whole table after every extract answer is estimated from one
// rebuild. Each size is checked to list every instrument and to mark every
// row pending after "request all". Exit status: 1 when a check fails, 2
// when the goal is missed, 0 otherwise. Settings and files go to a
// temporary folder.
#include "DDComms/ddabstractapirequest.h"
#include "Helper/utility.h"
#include "RemoteDevice/remotedeviceapi.h"
#include "RemoteDevice/remotedeviceobject.h"
#include "RemoteDevice/remotedevicetablemodel.h"
#include "benchsupport.h"
#include "verdict.h"
#include "httpsserver.h"
#include "hubconfigserver.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <cstdio>

namespace {

const char* const kKey = "BenchKey0123456789ab";
constexpr int InstrumentsPerHub = 20;
// The account and model time at ten times the rows, at most this many
// times that at the smaller size: linear, with room for the machine.
constexpr double kModelRatioGoal = 15.0;

struct Figures
{
    int rows = 0;
    qint64 listBytes = 0;
    double listMs = 0;
    double requestAllMs = 0;
    double modelMs = 0;
    double rebuildMs = 0;
    // Rows that show the pending mark after "request all": every row when
    // each extract answer reached its row.
    int pendingRows = 0;
};

QList<HubConfigServer::Hub> makeAccount(int hubCount)
{
    QList<HubConfigServer::Hub> hubs;
    for (int hub = 0; hub < hubCount; ++hub) {
        HubConfigServer::Hub made = HubConfigServer::makeHub(QStringLiteral("HUB%1").arg(hub, 5, 10, QLatin1Char('0')),
                                                             "TZP1", InstrumentsPerHub, hub * InstrumentsPerHub);
        for (int row = 0; row < made.instruments.size(); ++row) {
            HubConfigServer::Instrument& instrument = made.instruments[row];
            instrument.name =
                QStringLiteral("Psychrometer %1, orchard block %2, row %3, north slope").arg(instrument.serial).arg(hub).arg(row + 1);
        }
        hubs.append(made);
    }
    return hubs;
}

Figures run(HubConfigServer& service, const QString& host, int hubCount)
{
    Figures figures;
    service.reset();
    service.addAccount("anna", "orchard 4", makeAccount(hubCount));
    // Every extract answered 20 to 50 ms late, so answers overtake each
    // other.
    service.delayFor = [](const HubConfigServer::Logged& logged) {
        return logged.operation == HubConfigServer::Operation::Extract
            ? 20 + int(qHash(logged.value("instrument_serial")) % 31)
            : 0;
    };

    RemoteDeviceAPI api(kKey, host);
    RemDevAccount account;
    RemoteDeviceTableModel model(account.hubs());
    QElapsedTimer modelWork;
    qint64 modelNs = 0;
    int extracts = 0;
    QObject::connect(&api, &RemoteDeviceAPI::listReady, [&](const QJsonObject& list) {
        modelWork.start();
        account.addAccount(list);
        model.setHubs(account.hubs());
        modelNs += modelWork.nsecsElapsed();
        figures.listBytes = QJsonDocument(list).toJson(QJsonDocument::Compact).size();
    });
    QObject::connect(&api, &RemoteDeviceAPI::forceExtractSuccessChanged,
                     [&](const QString& hub, const QString& instrument, bool success) {
                         modelWork.start();
                         account.setInstrumentPending(hub, instrument, success);
                         model.setInstrumentPending(hub, instrument, success);
                         modelNs += modelWork.nsecsElapsed();
                         ++extracts;
                     });

    QElapsedTimer wall;
    wall.start();
    api.login("anna", "orchard 4");
    if (!benchsupport::waitUntil([&] { return model.rowCount() > 0 && api.request() == 0; }, 60000)) {
        std::fprintf(stderr, "the list did not come\n");
        return figures;
    }
    figures.listMs = wall.nsecsElapsed() / 1e6;
    figures.rows = model.rowCount();

    wall.restart();
    for (const RemDevHub& hub : account.hubs()) {
        for (const RemDevInstrument& instrument : hub.instruments)
            api.forceExtract(hub.serialNumber, instrument.serialNumber, true);
    }
    const int expected = account.instrumentCount();
    if (!benchsupport::waitUntil([&] { return extracts == expected; }, 600000))
        std::fprintf(stderr, "only %d of %d extract answers came\n", extracts, expected);
    figures.requestAllMs = wall.nsecsElapsed() / 1e6;
    figures.modelMs = modelNs / 1e6;
    for (int r = 0; r < model.rowCount(); ++r)
        figures.pendingRows += model.row(r).pending ? 1 : 0;

    QElapsedTimer rebuild;
    rebuild.start();
    model.setHubs(account.hubs());
    figures.rebuildMs = rebuild.nsecsElapsed() / 1e6;
    return figures;
}

// Every instrument of the account listed and every row marked pending
// after "request all": each extract answer reached its row.
void check(benchsupport::Verdict& verdict, const Figures& figures, int hubCount)
{
    const int instruments = hubCount * InstrumentsPerHub;
    verdict.check(figures.rows == instruments, QByteArray::number(figures.rows) + " rows listed of "
                                                   + QByteArray::number(instruments) + " instruments");
    verdict.check(figures.pendingRows == figures.rows, QByteArray::number(figures.pendingRows) + " of "
                                                           + QByteArray::number(figures.rows)
                                                           + " rows marked pending after request all");
}

void print(const Figures& figures)
{
    std::printf("%5d of %d rows marked pending after request all\n", figures.pendingRows, figures.rows);
    std::printf("%5d rows, list %7.0f KB: list %7.1f ms, request all %8.1f ms, account and model %7.2f ms "
                "(one rebuild %6.2f ms; a rebuild after every extract answer would take about %9.0f ms)\n",
                figures.rows, figures.listBytes / 1024.0, figures.listMs, figures.requestAllMs, figures.modelMs,
                figures.rebuildMs, figures.rebuildMs * figures.rows);
}

} // namespace

int main(int argc, char* argv[])
{
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
    qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    QCoreApplication app(argc, argv);
    qSetMessagePattern("%{if-warning}%{message}%{endif}%{if-critical}%{message}%{endif}");

    TestCertificates certificates;
    TestHttpsServer https;
    QString error;
    if (!certificates.create(home.path() + "/ca", &error) || !https.start(certificates)) {
        std::fprintf(stderr, "the HTTPS server did not start: %s\n", qPrintable(error));
        return 1;
    }
    setGeneralSetting(DDAbstractApiRequest::CA_FILE_SETTING, certificates.caPath);
    HubConfigServer service(&https, kKey);

    std::printf("load average before: %.2f\n", benchsupport::loadAverage());
    benchsupport::Verdict verdict;
    const Figures small = run(service, https.hostAndPort(), 30);
    print(small);
    check(verdict, small, 30);
    const Figures large = run(service, https.hostAndPort(), 300);
    print(large);
    check(verdict, large, 300);
    const double modelRatio = large.modelMs / qMax(small.modelMs, 0.001);
    std::printf("ratio 6,000 / 600 rows: request all %.1f, account and model %.1f (goal below %.0f for the "
                "account and model: %s)\n",
                large.requestAllMs / qMax(small.requestAllMs, 0.001), modelRatio, kModelRatioGoal,
                verdict.judge("account and model time at 6,000 rows below 15 times that at 600",
                              modelRatio < kModelRatioGoal));
    std::printf("load average after: %.2f\n", benchsupport::loadAverage());
    return verdict.finish();
}
