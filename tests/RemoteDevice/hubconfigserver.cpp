/*
 * Plays the hub-configuration web service for tests by installing itself as the HTTPS server's
 * handler. Each request to Path is parsed into a Logged record, checked against the account's
 * enciphered password and appended to log. It is then answered by the reply builder chosen from
 * the method and the "object" query item. The reply is always built first, so recorded uploads and
 * pending flags take effect even when a configured fault then replaces the body, the status or the
 * delivery. Instruments are found through a cached index of hub and list positions that is checked
 * on every use and rebuilt when stale, so tests may edit accounts directly.
 */
#include "hubconfigserver.h"

#include "Helper/stringcipher.h"
#include "RemoteDevice/twowaycommsapi.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

const char* const HubConfigServer::Path = "/plovadrine/config/v0/index.php";

namespace {

// Builds the envelope every answer uses. The "data" member is left out when empty, so an empty
// "data" object only comes from the EmptyData fault.
QByteArray envelope(bool success, const QString& message, const QJsonObject& data = QJsonObject())
{
    QJsonObject object{{"success", success}, {"message", message}};
    if (!data.isEmpty())
        object.insert("data", data);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QByteArray refuse(const QString& message)
{
    return envelope(false, message);
}

// Converts to UTC and writes no zone designator, so 08:00 UTC reads as "...T08:00:00".
QString dateText(const QDateTime& date)
{
    return date.toUTC().toString("yyyy-MM-ddTHH:mm:ss");
}

// timestampExtracted is left out for a null extracted time; serial, name and pending are always
// present.
QJsonObject instrumentJson(const HubConfigServer::Instrument& instrument)
{
    QJsonObject object{{"serialNumber", instrument.serial}, {"name", instrument.name}, {"pending", instrument.pending}};
    if (!instrument.extracted.isNull())
        object.insert("timestampExtracted", dateText(instrument.extracted));
    return object;
}

QJsonObject hubJson(const HubConfigServer::Hub& hub)
{
    QJsonArray instruments;
    for (const HubConfigServer::Instrument& instrument : hub.instruments)
        instruments.append(instrumentJson(instrument));
    return QJsonObject{{"serialNumber", hub.serial},
                       {"name", hub.name},
                       {"timestampLastConnected", dateText(hub.lastConnected)},
                       {"instruments", instruments}};
}

} // namespace

// Returns the first item with that name, so a repeated query key yields its first value; a missing
// key gives a null QString.
QString HubConfigServer::Logged::value(const QString& name) const
{
    for (const auto& item : items) {
        if (item.first == name)
            return item.second;
    }
    return QString();
}

// The handler lambda holds this, so this object must outlive any request the server still passes
// on.
HubConfigServer::HubConfigServer(TestHttpsServer* server, const QString& key)
    : m_key(key)
{
    server->setHandler([this](const TestHttpsServer::Request& request) { return handle(request); });
}

QString HubConfigServer::cipher(const QString& password) const
{
    return EncryptString(password, m_key);
}

// onUpload is kept. The instrument index is dropped because its positions belong to the old
// accounts.
void HubConfigServer::reset()
{
    accounts.clear();
    log.clear();
    uploads.clear();
    faults.clear();
    nextFaults.clear();
    delaysMs.clear();
    delayFor = nullptr;
    m_instrumentIndex.clear();
}

// Inserting under an existing user replaces that account. The stored cipher is what
// checkAuthorization compares with the secret the client sends.
void HubConfigServer::addAccount(const QString& user, const QString& password, const QList<Hub>& hubs)
{
    accounts.insert(user, Account{user, cipher(password), hubs});
}

HubConfigServer::Instrument* HubConfigServer::findInstrument(const QString& user, const QString& serial,
                                                             QString* hubSerial)
{
    auto account = accounts.find(user);
    if (account == accounts.end())
        return nullptr;
    // User and lower-cased serial joined by a newline, the same key indexInstruments builds.
    const QString key = user + QLatin1Char('\n') + serial.toLower();
    // At most two tries. The cached position is used if it still points at an instrument with that
    // serial; otherwise the account is re-indexed once and the lookup repeated, and a serial still
    // missing gives null.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const QPair<int, int> place = m_instrumentIndex.value(key, qMakePair(-1, -1));
        // Bounds and serial are rechecked because tests may change accounts after the index was
        // built, leaving positions stale.
        if (place.first >= 0 && place.first < account->hubs.size()
            && place.second < account->hubs[place.first].instruments.size()) {
            Hub& hub = account->hubs[place.first];
            Instrument& instrument = hub.instruments[place.second];
            if (instrument.serial.compare(serial, Qt::CaseInsensitive) == 0) {
                if (hubSerial)
                    *hubSerial = hub.serial;
                return &instrument;
            }
        }
        if (attempt == 0)
            indexInstruments(*account);
    }
    return nullptr;
}

// Walks hubs and instruments from last to first so that, when a serial repeats, the earliest hub
// and instrument is inserted last and wins; a serial on hubs 0 and 2 maps to hub 0. Stale keys are
// never removed here; findInstrument's checks catch them.
void HubConfigServer::indexInstruments(const Account& account)
{
    for (int hub = account.hubs.size() - 1; hub >= 0; --hub) {
        const QList<Instrument>& instruments = account.hubs.at(hub).instruments;
        for (int index = instruments.size() - 1; index >= 0; --index)
            m_instrumentIndex.insert(account.user + QLatin1Char('\n') + instruments.at(index).serial.toLower(),
                                     qMakePair(hub, index));
    }
}

QList<HubConfigServer::Logged> HubConfigServer::requestsOf(Operation operation) const
{
    QList<Logged> found;
    for (const Logged& logged : log) {
        if (logged.operation == operation)
            found.append(logged);
    }
    return found;
}

// Serials are the prefix plus firstNumber + index in upper-case hex, padded to four digits: prefix
// "T", firstNumber 10 and count 2 give "T000A" and "T000B". Numbers above 0xFFFF give more digits
// because rightJustified does not truncate. Each instrument's extracted time is one minute after
// the previous one.
HubConfigServer::Hub HubConfigServer::makeHub(const QString& serial, const QString& instrumentPrefix, int count,
                                              int firstNumber)
{
    Hub hub{serial, "Hub " + serial, QDateTime(QDate(2026, 3, 2), QTime(8, 0), Qt::UTC), {}};
    for (int index = 0; index < count; ++index) {
        Instrument instrument;
        instrument.serial = instrumentPrefix + QString::number(firstNumber + index, 16).toUpper().rightJustified(4, '0');
        instrument.name = "Instrument " + instrument.serial;
        instrument.extracted = QDateTime(QDate(2026, 3, 1), QTime(12, 0).addSecs(60 * index), Qt::UTC);
        hub.instruments.append(instrument);
    }
    return hub;
}

// Method and object must both match, so GET with object "extract" is Unknown and gets a refusal.
HubConfigServer::Operation HubConfigServer::operationOf(const QByteArray& method, const QString& object)
{
    if (method == "GET" && object == "instruments")
        return Operation::List;
    if (method == "GET" && object == "instrument")
        return Operation::Instrument;
    if (method == "POST" && object == "instrument")
        return Operation::Upload;
    if (method == "POST" && object == "extract")
        return Operation::Extract;
    return Operation::Unknown;
}

// Without readable Basic credentials, user stays empty and authorized stays false. Otherwise
// authorized needs an existing account whose stored cipher equals the sent secret exactly.
void HubConfigServer::checkAuthorization(const QByteArray& header, Logged* request) const
{
    QString secret;
    if (!TestHttpsServer::basicCredentials(header, &request->user, &secret))
        return;
    request->authorized = accounts.contains(request->user) && accounts.value(request->user).cipher == secret;
}

// A queued one-time fault is taken before the lasting one; with neither, the result is None.
// operator[] adds an empty queue for the operation, which changes no result.
HubConfigServer::Fault HubConfigServer::faultFor(Operation operation)
{
    QList<Fault>& once = nextFaults[operation];
    if (!once.isEmpty())
        return once.takeFirst();
    return faults.value(operation, Fault::None);
}

TestHttpsServer::Response HubConfigServer::handle(const TestHttpsServer::Request& request)
{
    const int mark = request.path.indexOf('?');
    // A path other than Path, whatever its query, gets 404 and leaves no trace in log.
    if (request.path.left(mark) != QLatin1String(Path))
        return {404, "Not Found", true, -1};
    Logged logged;
    logged.method = request.method;
    logged.rawQuery = mark < 0 ? QString() : request.path.mid(mark + 1);
    logged.items = TestHttpsServer::formDecode(logged.rawQuery.toLatin1());
    logged.object = logged.value("object");
    logged.operation = operationOf(request.method, logged.object);
    logged.body = request.body;
    checkAuthorization(request.header("Authorization"), &logged);
    // Logged before answering, so unauthorized and refused requests appear in log as well.
    log.append(logged);

    TestHttpsServer::Response response{200, QByteArray(), true, -1};
    // delayFor, when set, overrides delaysMs; an operation without a delay gets 0.
    response.delayMs = delayFor ? delayFor(logged) : delaysMs.value(logged.operation);
    // The answer is built before the fault is chosen, so its side effects (the recorded upload,
    // the pending flags) happen even when a fault hides the reply.
    const QByteArray answered = answer(logged);
    switch (faultFor(logged.operation)) {
    case Fault::None: response.body = answered; break;
    case Fault::NotJson: response.body = "<html>Service unavailable</html>"; break;
    case Fault::EmptyObject: response.body = "{}"; break;
    case Fault::Refuse: response.body = refuse("The service refused the request."); break;
    case Fault::RefuseSilently: response.body = R"({"success":false})"; break;
    case Fault::EmptyData: response.body = R"({"success":true,"message":"OK","data":{}})"; break;
    case Fault::HttpError:
        response.status = 500;
        response.body = refuse("Internal error");
        break;
    case Fault::DropMidReply:
        response.body = answered;
        // The body is cut after half its bytes, for example after 40 of 80.
        response.dropAfter = answered.size() / 2;
        break;
    case Fault::NeverAnswer: response.neverAnswer = true; break;
    }
    return response;
}

QByteArray HubConfigServer::answer(const Logged& request)
{
    // Credentials are checked before the query, so a request without them is refused whatever it
    // asks for.
    if (!request.authorized)
        return refuse("Invalid credentials");
    // The object comes first in every query the service accepts.
    if (request.items.isEmpty() || request.items.first().first != "object")
        return refuse("No object");
    // Reached only with the object as first item. The operation, though, was chosen in handle from
    // the object wherever it stood, so a query with the object second is logged under its
    // operation yet refused.
    switch (request.operation) {
    // An authorized request always names an existing account, so value finds it here.
    case Operation::List: return listReply(accounts.value(request.user));
    case Operation::Instrument: return instrumentReply(request);
    case Operation::Upload: return uploadReply(request);
    case Operation::Extract: return extractReply(request);
    case Operation::Unknown: break;
    }
    return refuse("Unknown request");
}

QByteArray HubConfigServer::listReply(const Account& account) const
{
    QJsonArray hubs;
    for (const Hub& hub : account.hubs)
        hubs.append(hubJson(hub));
    return envelope(true, "INSTRUMENTS", QJsonObject{{"hubs", hubs}});
}

// The extract bytes go out as a Latin-1 string, one character per byte, so bytes 0x80 to 0xff
// become U+0080 to U+00FF.
QByteArray HubConfigServer::instrumentReply(const Logged& request)
{
    QString hubSerial;
    const Instrument* instrument = findInstrument(request.user, request.value("serial"), &hubSerial);
    if (!instrument)
        return refuse("No such instrument");
    return envelope(true, "INSTRUMENT",
                    QJsonObject{{"instrument_serial", instrument->serial},
                                {"instrument_name", instrument->name},
                                {"parenthub_serial", hubSerial},
                                {"posted_pending", instrument->postedPending},
                                {"extract_data", QString::fromLatin1(instrument->extract.constData(), instrument->extract.size())}});
}

QByteArray HubConfigServer::uploadReply(const Logged& request)
{
    Upload upload;
    upload.user = request.user;
    upload.body = request.body;
    QJsonParseError error;
    const QJsonObject object = QJsonDocument::fromJson(request.body, &error).object();
    const QString text = object.value("instrument_data").toString();
    bool bytes = false;
    upload.data = TwoWayCommsApi::bytesFromByteString(text, &bytes);
    // Well formed needs a JSON parse without error, an "instrument_data" member and a byte string
    // that bytesFromByteString accepts.
    upload.wellFormed = error.error == QJsonParseError::NoError && object.contains("instrument_data") && bytes;
    upload.parentHub = object.value("parenthub_serial").toString();
    upload.instrumentSerial = object.value("instrument_serial").toString();
    // Recorded and passed to onUpload before any check, so malformed uploads and uploads for
    // unknown instruments still appear in uploads.
    uploads.append(upload);
    if (onUpload)
        onUpload(upload);
    if (!upload.wellFormed)
        return refuse("Malformed upload");
    QString hubSerial;
    Instrument* instrument = findInstrument(request.user, upload.instrumentSerial, &hubSerial);
    // The instrument must exist and sit on the named parent hub, compared without regard to case.
    if (!instrument || hubSerial.compare(upload.parentHub, Qt::CaseInsensitive) != 0)
        return refuse("No such instrument");
    // An accepted upload sets both flags, while an extract sets only pending.
    instrument->postedPending = true;
    instrument->pending = true;
    return envelope(true, "UPLOADED");
}

QByteArray HubConfigServer::extractReply(const Logged& request)
{
    const QString serial = request.value("instrument_serial");
    const QString parentHub = request.value("parenthub_serial");
    QString hubSerial;
    Instrument* instrument = findInstrument(request.user, serial, &hubSerial);
    if (!instrument || hubSerial.compare(parentHub, Qt::CaseInsensitive) != 0)
        return refuse("No such instrument");
    // postedPending stays as the last upload left it.
    instrument->pending = true;
    return envelope(true, "EXTRACT",
                    QJsonObject{{"parentHubSerialNumber", hubSerial}, {"instrumentSerialNumber", instrument->serial}});
}
