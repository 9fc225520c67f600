#ifndef TEV_DATAVIEW_TEVSETTINGS_VIEWSAPIREQUEST_H
#define TEV_DATAVIEW_TEVSETTINGS_VIEWSAPIREQUEST_H

#include "DDComms/ddabstractapirequest.h"

#include <QDateTime>

// The client of the views web API: lists, fetches, stores and deletes the
// saved views of the logged-in account, and asks for its instruments. The
// service's host is a setting with no value in the program; without it, or
// without the web-API key, the client is not available and sends nothing.
// Replies come through readyRead(QByteArray) as JSON text.
class ViewsApiRequest : public DDAbstractApiRequest
{
    Q_OBJECT
public:
    static const char* const HOST_SETTING;
    static const char* const PATH;
    static constexpr int DefaultTransferTimeoutMs = 30000;

    // The host of the settings ("name" or "name:port"); empty when none.
    static QString configuredHost();
    // What a user is told when the host or the web-API key has no value.
    static QString notConfiguredText();

    explicit ViewsApiRequest(QObject* parent = nullptr);
    // For tests: the key and the host given, not read from the settings.
    ViewsApiRequest(const QString& key, const QString& host, QObject* parent = nullptr);

    bool isAvailable() const { return isConfigured() && !host.isEmpty(); }
    // How long a request may go without an answer before it is ended.
    void setTransferTimeout(int milliseconds) { transferTimeoutMs = milliseconds; }

public slots:
    void getInstruments();
    void getViews();
    void getView(QString viewKey);
    void updateView(QByteArray viewBa, QString viewId, QDateTime dt, QString viewKey);
    void removeView(QString viewKey);

private:
    enum class Method { Get, Post, Delete };
    void send(Method method, const QUrlQuery& query, const QByteArray& body = QByteArray());

    QString host;
    int transferTimeoutMs = DefaultTransferTimeoutMs;
};

#endif
