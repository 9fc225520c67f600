#ifndef TEV_REMOTEDEVICE_TWOWAYCOMMSAPI_H
#define TEV_REMOTEDEVICE_TWOWAYCOMMSAPI_H

#include "DDComms/ddabstractapirequest.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

class QNetworkReply;

// The client of the hub-configuration web service, which keeps the hubs of
// an account, the instruments behind them, what each hub last extracted from
// each instrument and the commands waiting for a hub to forward.
//
// Every request carries Basic authorization and puts "object" first in its
// query; every query value is percent-encoded, so that "+" and "&" in serials
// or names arrive as sent. No address with its query is written to a log.
//
// Each request returns its number; its answer comes once as replied(number,
// body), after failed(number) when it failed on the network, by HTTP status
// or TLS. The base's readyRead() and apiNetworkError() are emitted as well.
// A client without host or web-API key sends nothing and answers every
// request, on the next turn of the event loop, as failed with an empty body.
class TwoWayCommsApi : public DDAbstractApiRequest
{
    Q_OBJECT
public:
    static const char* const HOST_SETTING;
    static const char* const PATH;

    // The host of the settings ("name" or "name:port"); empty when none.
    static QString configuredHost();
    // What a user is told when the host or the web-API key has no value.
    static QString notConfiguredText();
    // The JSON text of an upload: the bytes travel as a string of one
    // character per byte (U+0000 to U+00FF).
    static QByteArray uploadBody(const QString& parentHub, const QString& instrumentSerial, const QByteArray& data);
    // The bytes of such a string; a character above U+00FF is no byte and
    // makes the result invalid (ok false).
    static QByteArray bytesFromByteString(const QString& text, bool* ok = nullptr);

    explicit TwoWayCommsApi(QObject* parent = nullptr);
    // For tests and tools: the key and the host given, not read from the
    // settings.
    TwoWayCommsApi(const QString& key, const QString& host, QObject* parent = nullptr);

    bool isAvailable() const { return isConfigured() && !m_host.isEmpty(); }

    int getInstruments();
    int getInstrument(const QString& serial);
    int updateInstrument(const QString& parentHub, const QString& instrumentSerial, const QByteArray& data);
    int forceExtract(const QString& parentHub, const QString& instrumentSerial);

    // Requests sent and not yet answered.
    int requestsInFlight() const { return m_pending.size(); }

signals:
    void replied(int request, QByteArray data);
    void failed(int request);

private:
    enum class Method { Get, Post };
    int send(Method method, const QList<QPair<QString, QString>>& items, const QByteArray& body = QByteArray());
    void answerNotConfigured(int number);
    void handleReplyRead(QNetworkReply* reply, const QByteArray& data);
    void handleReplyError(QNetworkReply* reply);

    QString m_host;
    int m_lastRequest = 0;
    QHash<QNetworkReply*, int> m_pending;
};

#endif
