#include "remotedeviceapi.h"

// The upload of a remote instrument's requests is filled in with the remote
// instrument windows; until then nothing is wrapped or uploaded.

void RemoteDeviceAPI::addInstrumentRequest()
{
}

QByteArray RemoteDeviceAPI::wrapCommand(const QByteArray& code, QByteArray& payload, const QByteArray& expected,
                                        bool flag, int b, int c)
{
    Q_UNUSED(code)
    Q_UNUSED(payload)
    Q_UNUSED(expected)
    Q_UNUSED(flag)
    Q_UNUSED(b)
    Q_UNUSED(c)
    return QByteArray();
}
