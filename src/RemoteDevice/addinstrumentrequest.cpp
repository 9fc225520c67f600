/*
 * Turns one queued configuration request for an instrument behind a hub into the bytes the web
 * service uploads. prepare creates a fresh handler of the instrument's family. runWithoutLink
 * drives that handler step by step as if every command had been answered, and wrapCommand frames
 * each command it asks to send. RemoteDeviceAPI::addInstrumentRequest takes the request off the
 * instrument's queue, builds the upload and posts it, or reports failure through
 * configurationUpdated.
 */
#include "RemoteDevice/addinstrumentrequest.h"

#include "Communications/requestobject.h"
#include "RemoteDevice/remotedeviceapi.h"

#include "Communications/familyhandlerregistry.h"
#include "Communications/instrument.h"
#include "Communications/instrumenthandler.h"

#include <QDebug>
#include <QMutexLocker>
#include <QTimer>

#include <memory>

namespace remoteupload {

namespace {
constexpr int WORD = 4;
constexpr int HEADER_AND_TRAILER = 7; // length, code, length character; control, expected reply
constexpr int CONTROL_FLAG_BIT = 0x80;

QString failure(int result)
{
    switch (result) {
    case STEP_FAILED: return QStringLiteral("the request failed");
    case STEP_START_OVER: return QStringLiteral("the request asked for the connection to start over");
    case STEP_GIVE_UP: return QStringLiteral("the request gave the connection up");
    case STEP_NOT_HANDLED: return QStringLiteral("the handler does not serve the request");
    default: return QStringLiteral("the request ended with step result %1").arg(result);
    }
}

Upload failed(const QString& why)
{
    Upload upload;
    upload.error = why;
    return upload;
}
} // namespace

QByteArray wrapCommand(const QByteArray& code, QByteArray* payload, const QByteArray& expected, bool flag,
                       int controlHigh, int controlLow)
{
    // Pads to the next multiple of 4: 5 bytes get 3 zeros, 8 bytes get none. The outer % WORD
    // turns a would-be 4 into 0.
    const int padding = (WORD - payload->size() % WORD) % WORD;
    // Checked before appending, so a rejected payload stays as it was. For example, 246 bytes pad
    // to 248 and fit, while 249 bytes pad to 252 and are refused.
    if (payload->size() + padding > MAX_PAYLOAD)
        return QByteArray();
    payload->append(QByteArray(padding, '\0'));
    const int padded = payload->size();
    QByteArray wrapped;
    wrapped.reserve(padded + HEADER_AND_TRAILER + code.size() + expected.size());
    // The length byte counts the padded payload plus seven: 8 payload bytes give 15, and the
    // 248-byte maximum gives 255, the most one byte holds.
    wrapped.append(char(padded + HEADER_AND_TRAILER));
    wrapped.append(code);
    // Length character: 8 payload bytes are 2 words, giving 0x32.
    wrapped.append(char(0x30 + padded / WORD));
    wrapped.append(*payload);
    // Bit 7 carries the flag, controlHigh fills the upper nibble and controlLow the lower one.
    // With the upload's values (false, 7, 2) the byte is 0x72.
    wrapped.append(char(((flag ? CONTROL_FLAG_BIT : 0) | (controlHigh << 4) | controlLow) & 0xFF));
    wrapped.append(expected);
    return wrapped;
}

bool hasRemoteHandler(int deviceType)
{
    // The families whose handlers know the paths of an instrument behind a hub.
    switch (deviceType) {
    case DEVICE_TYPE_TZP:
    case DEVICE_TYPE_KLV:
    case DEVICE_TYPE_GWN:
    case DEVICE_TYPE_YRL: return true;
    default: return false;
    }
}

Upload runWithoutLink(InstrumentHandler* handler, int request)
{
    Upload upload;
    QByteArray code, payload, address, expected;
    unsigned int packetType = 0;
    int timeoutMs = 0, acceptWrongReply = 0, retries = 0;
    // Every step passes REPLY_RECEIVED, as though the previous command had been answered. The same
    // variables carry the handler's outputs from one step to the next.
    for (int step = 0; step < STEP_LIMIT; ++step) {
        const int result = handler->handleRequest(REPLY_RECEIVED, request, &code, &payload, &address, &expected,
                                                  &packetType, &timeoutMs, &acceptWrongReply, &retries);
        if (result == STEP_CALL_AGAIN)
            continue;
        // Any result other than send or finished fails the whole upload, so a partial set of
        // commands is never returned.
        if (result != STEP_SEND) {
            if (result != STEP_FINISHED)
                return failed(failure(result));
            upload.ok = true;
            return upload;
        }
        const QByteArray wrapped =
            wrapCommand(code, &payload, expected, UPLOAD_FLAG, UPLOAD_CONTROL_HIGH, UPLOAD_CONTROL_LOW);
        if (wrapped.isEmpty())
            return failed(QStringLiteral("the command %1 carries %2 payload bytes, more than a hub forwards")
                              .arg(QString::fromLatin1(code.toHex()))
                              .arg(payload.size()));
        // Commands are concatenated in the order prepared; commandCount is used only in the log.
        upload.bytes.append(wrapped);
        ++upload.commandCount;
    }
    return failed(QStringLiteral("the request did not end within %1 steps").arg(STEP_LIMIT));
}

Upload prepare(c_Instrument* instrument, int request)
{
    int deviceType;
    {
        QMutexLocker locker(instrument->dataMutex());
        // Only the device type is copied under the lock; the lock is not held while the handler
        // runs.
        deviceType = instrument->deviceType;
    }
    if (!hasRemoteHandler(deviceType))
        return failed(QStringLiteral("device type %1 cannot be configured through a hub").arg(deviceType));
    // The handler is owned here and deleted when prepare returns, so no state carries over from
    // one request to the next.
    const std::unique_ptr<InstrumentHandler> handler(createFamilyHandler(deviceType, instrument));
    if (!handler)
        return failed(QStringLiteral("no command handler for device type %1").arg(deviceType));
    return runWithoutLink(handler.get(), request);
}

} // namespace remoteupload

// ---------------------------------------------------------------------------
// The web service's side: each request a remote window queues becomes one
// upload, or fails at once.

QByteArray RemoteDeviceAPI::wrapCommand(const QByteArray& code, QByteArray& payload, const QByteArray& expected,
                                        bool flag, int b, int c)
{
    return remoteupload::wrapCommand(code, &payload, expected, flag, b, c);
}

void RemoteDeviceAPI::addInstrumentRequest()
{
    // Only a signal from an instrument drives this; any other sender is ignored.
    auto* instrument = qobject_cast<c_Instrument*>(sender());
    if (!instrument)
        return;
    // Only the head of the queue is read, and the request lock is released before the upload is
    // built.
    instrument->lockRequests();
    const c_RequestObject* head = instrument->firstRequest();
    const int requestCode = head ? head->request : 0;
    instrument->unlockRequests();
    if (!head)
        return;
    const remoteupload::Upload upload = remoteupload::prepare(instrument, requestCode);
    // The request leaves the queue whatever happens to it: a request that
    // cannot be served never holds up the ones behind it.
    instrument->removeFirstRequest();
    if (!upload.ok) {
        qDebug() << __FILE__ << __LINE__ << Q_FUNC_INFO << "request" << requestCode << "not uploaded:" << upload.error;
        // Told once the page that queued the request has returned from it.
        QTimer::singleShot(0, this, [this, requestCode] { emit configurationUpdated(false, requestCode); });
        return;
    }
    QString parentHub, unitSerial;
    {
        QMutexLocker locker(instrument->dataMutex());
        parentHub = instrument->parentHubSerial;
        unitSerial = instrument->information.unitSerial;
    }
    qDebug() << __FILE__ << __LINE__ << Q_FUNC_INFO << "request" << requestCode << ":" << upload.commandCount
             << "commands," << upload.bytes.size() << "bytes";
    // The serials are copied under the data lock. The service's answer comes later through
    // configurationUpdated with this same request code.
    uploadConfiguration(parentHub, unitSerial, upload.bytes, requestCode);
}
