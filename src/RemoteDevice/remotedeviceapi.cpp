/*
 * Tracks each call made to the web client by the number the call returns, together with the kind
 * of request and, for uploads, the instrument's request code. Answers arrive through handleReply
 * by that number and are read in readAnswer according to the kind; numbers not tracked are
 * ignored. request() follows the newest remembered entry in m_inFlight. A keep-alive timer
 * refreshes the list while logged in and idle. A logout or a new login drops every pending request
 * and reports any upload among them as failed.
 */
#include "remotedeviceapi.h"

#include "RemoteDevice/twowaycommsapi.h"
#include "vora/vorareply.h"

#include <QJsonObject>
#include <QTimer>

RemoteDeviceAPI::RemoteDeviceAPI(QObject* parent)
    : RemoteDeviceAPI(TwoWayCommsApi::configuredKey(), TwoWayCommsApi::configuredHost(), parent)
{
}

RemoteDeviceAPI::RemoteDeviceAPI(const QString& key, const QString& host, QObject* parent)
    : QObject(parent)
    , m_client(new TwoWayCommsApi(key, host, this))
    , m_keepAliveTimer(new QTimer(this))
{
    connectClient();
    connect(m_keepAliveTimer, &QTimer::timeout, this, &RemoteDeviceAPI::keepAlive);
    // The timer runs from construction, but keepAlive sends nothing until logged in.
    m_keepAliveTimer->start(KeepAliveIntervalMs);
}

void RemoteDeviceAPI::connectClient()
{
    // The client's plain readyRead() and apiNetworkError() name no request;
    // every answer is taken through the signals that do.
    connect(m_client, &TwoWayCommsApi::replied, this, &RemoteDeviceAPI::handleReply);
    connect(m_client, &TwoWayCommsApi::failed, this, &RemoteDeviceAPI::handleFailure);
}

QString RemoteDeviceAPI::username() const
{
    return m_client->getUsername();
}

void RemoteDeviceAPI::setKeepAliveInterval(int milliseconds)
{
    m_keepAliveTimer->start(milliseconds);
}

int RemoteDeviceAPI::keepAliveInterval() const
{
    return m_keepAliveTimer->interval();
}

void RemoteDeviceAPI::login(const QString& user, const QString& password)
{
    // Pending answers from an earlier login are dropped first, so they cannot change the state of
    // the new one.
    forgetRequestsInFlight();
    setLoginState(LoggingIn);
    m_client->setCredentials(user, password);
    // The instrument list doubles as the login check: a successful answer sets LoggedIn, and a
    // refusal sets CredentialsRefused.
    track(m_client->getInstruments(), LoginList);
}

void RemoteDeviceAPI::logout()
{
    setLoginState(LoggedOut);
    m_client->clearCredentials();
    forgetRequestsInFlight();
}

void RemoteDeviceAPI::keepAlive()
{
    // Skipped while any remembered request is pending, so a refresh never overlaps a login or an
    // upload.
    if (m_request != Idle || m_loginState != LoggedIn)
        return;
    track(m_client->getInstruments(), KeepAliveList);
    // The next refresh a whole interval after this one.
    m_keepAliveTimer->start();
}

void RemoteDeviceAPI::getInstrument(const QString& serial)
{
    track(m_client->getInstrument(serial), InstrumentConfiguration);
}

void RemoteDeviceAPI::forceExtract(const QString& parentHubSerial, const QString& instrumentSerial, bool remember)
{
    if (m_loginState != LoggedIn)
        return;
    // With remember false the request is tracked as Idle: its answer is still read, but it does
    // not show in request().
    track(m_client->forceExtract(parentHubSerial, instrumentSerial), remember ? ExtractRequest : Idle);
}

void RemoteDeviceAPI::uploadConfiguration(const QString& parentHubSerial, const QString& instrumentSerial,
                                          const QByteArray& data, int requestCode)
{
    m_requestCode = requestCode;
    if (m_loginState != LoggedIn) {
        // After a logout nothing goes out under the old login; the page is
        // told at once, once the caller has returned.
        QTimer::singleShot(0, this, [this, requestCode] { reportUploadFailed(requestCode); });
        return;
    }
    // The request code is stored with the tracked entry, so the answer reports the right code even
    // if another upload starts in the meantime.
    track(m_client->updateInstrument(parentHubSerial, instrumentSerial, data), ConfigurationUpload, requestCode);
}

void RemoteDeviceAPI::reportUploadFailed(int requestCode)
{
    emit configurationUpdated(false, requestCode);
}

void RemoteDeviceAPI::track(int number, Request kind, int requestCode)
{
    // A number the client reuses replaces its earlier entry.
    m_inFlight.insert(number, Sent{kind, requestCode});
    updateRequestFromFlight();
}

void RemoteDeviceAPI::handleReply(int number, const QByteArray& data)
{
    const auto found = m_inFlight.find(number);
    // Answers to forgotten or untracked numbers are dropped; this is how answers arriving after a
    // logout are discarded.
    if (found == m_inFlight.end())
        return;
    const Sent sent = found.value();
    m_inFlight.erase(found);
    readAnswer(sent, data);
    updateRequestFromFlight();
}

void RemoteDeviceAPI::handleFailure(int number)
{
    // Only failures of tracked requests count, and every one of them sets ServerError.
    if (m_inFlight.contains(number))
        handle_apiError();
}

void RemoteDeviceAPI::handle_packetAvailable(QByteArray data)
{
    // Read as kind Idle, so only the extract notice at the end of readAnswer can act on this body.
    readAnswer(Sent{}, data);
}

void RemoteDeviceAPI::readAnswer(const Sent& sent, const QByteArray& data)
{
    const VoraReply reply = VoraReply::read(data);
    if (reply.kind != VoraReply::Succeeded) {
        // A refusal changes the login state only when it answers a list request.
        if (reply.kind == VoraReply::Refused && (sent.kind == LoginList || sent.kind == KeepAliveList))
            setLoginState(CredentialsRefused);
        // A login answered with nothing readable is a server problem the
        // user hears of, not a login that waits for ever.
        if (reply.kind == VoraReply::ServerError && sent.kind == LoginList)
            setLoginState(ServerError);
        // Whatever went wrong, the page that waits for an upload learns it.
        if (sent.kind == ConfigurationUpload)
            reportUploadFailed(sent.requestCode);
        return;
    }
    const QJsonObject payload = reply.object.value(QStringLiteral("data")).toObject();
    switch (sent.kind) {
    case LoginList:
    case KeepAliveList:
        setLastRefreshed(QDateTime::currentDateTime());
        emit listReady(payload);
        // Any successful list answer, whether from login or keep-alive, sets LoggedIn. This
        // happens after listReady, so listeners get the list before the state change.
        setLoginState(LoggedIn);
        break;
    case InstrumentConfiguration: emit instrumentReady(payload); break;
    case ConfigurationUpload: emit configurationUpdated(true, sent.requestCode); break;
    case Idle:
    case ExtractRequest: break;
    }
    // The extract notice is taken from any successful answer by its message, whatever kind of
    // request asked for it.
    if (reply.message == QLatin1String("EXTRACT")) {
        emit forceExtractSuccessChanged(payload.value(QStringLiteral("parentHubSerialNumber")).toString(),
                                        payload.value(QStringLiteral("instrumentSerialNumber")).toString(), true);
        setLastRefreshed(QDateTime::currentDateTime());
    }
}

void RemoteDeviceAPI::handle_apiError()
{
    setLoginState(ServerError);
}

void RemoteDeviceAPI::setDownloadActive(bool downloadActive)
{
    if (m_downloadActive == downloadActive)
        return;
    m_downloadActive = downloadActive;
    emit downloadActiveChanged(downloadActive);
}

void RemoteDeviceAPI::setLoginState(int state)
{
    if (m_loginState == state)
        return;
    m_loginState = state;
    emit loginStateChanged(state);
}

void RemoteDeviceAPI::setRequest(int request)
{
    if (m_request == request)
        return;
    m_request = request;
    emit requestChanged(request);
}

void RemoteDeviceAPI::setLastRefreshed(const QDateTime& time)
{
    if (m_lastRefreshed == time)
        return;
    m_lastRefreshed = time;
    emit lastRefreshedChanged(time);
}

// The kind of the newest request still on its way; requests sent without
// being remembered do not count.
void RemoteDeviceAPI::updateRequestFromFlight()
{
    // Walks back from the last entry. For example, {3: ConfigurationUpload, 4: Idle} gives
    // ConfigurationUpload, and an empty map gives Idle.
    auto sent = m_inFlight.cend();
    while (sent != m_inFlight.cbegin()) {
        --sent;
        if (sent->kind != Idle) {
            setRequest(sent->kind);
            return;
        }
    }
    setRequest(Idle);
}

void RemoteDeviceAPI::forgetRequestsInFlight()
{
    // Copied and cleared before the failure signals are sent, so a request queued by a slot
    // reacting to them is neither forgotten nor reported with the old ones.
    const QMap<int, Sent> forgotten = m_inFlight;
    m_inFlight.clear();
    setRequest(Idle);
    for (const Sent& sent : forgotten) {
        if (sent.kind == ConfigurationUpload)
            reportUploadFailed(sent.requestCode);
    }
}
