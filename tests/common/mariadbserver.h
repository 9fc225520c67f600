#ifndef TEV_TESTS_MARIADBSERVER_H
#define TEV_TESTS_MARIADBSERVER_H

#include "httpsserver.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <sys/types.h>

namespace testsupport {

// A throwaway MariaDB server for one test process: its own data folder,
// socket and free port on 127.0.0.1, the database "plovadrine" and a user
// that may only read. It speaks TLS with a certificate for 127.0.0.1 signed
// by an authority made for the run (its own, or one given before start). The server is killed when the process that started it
// ends, however it ends, and stopped by stop() or the destructor.
//
// The data folder is copied from a template that the first server of a
// build tree installs (mariadb-install-db) under a lock, so parallel tests
// pay for the installation once.
class MariaDbServer
{
public:
    // Rows of a hub table: a time and the texts of its value columns (an
    // empty text is stored as NULL).
    struct Row
    {
        QDateTime dateTime;
        QStringList values;
    };

    MariaDbServer();
    ~MariaDbServer();
    MariaDbServer(const MariaDbServer&) = delete;
    MariaDbServer& operator=(const MariaDbServer&) = delete;

    // Starts the server below folder (the temporary folder when empty);
    // false with the reason when it did not come up.
    bool start(QString* error, const QString& folder = QString());
    // The authority and server certificate to use instead of its own; call
    // before start().
    void useCertificates(const TestCertificates& given) { certificates = given; }
    // The PEM file of the authority that signed the server's certificate.
    QString caPath() const { return certificates.caPath; }
    // The authority and the certificate the server started with, for
    // signing others.
    const TestCertificates& startCertificates() const { return certificates; }
    // The server presents this certificate and key to the connections that
    // come from now on; false with the reason when it does not take them.
    bool presentCertificate(const QString& certificate, const QString& key, QString* error = nullptr);
    void stop();
    bool isRunning() const { return pid > 0; }

    QString host() const { return QStringLiteral("127.0.0.1"); }
    int port() const { return tcpPort; }
    QString socketPath() const { return socket; }
    QString readerUser() const { return QStringLiteral("tevreader"); }
    QString readerPassword() const { return password; }

    // Runs statements as the administrator; false (with the error of the
    // failing one) at the first that fails.
    bool execute(const QStringList& statements, QString* error = nullptr);
    // The first value of a statement's first row as a number, as the
    // administrator sees it; -1 when the statement fails or gives no row.
    qint64 count(const QString& statement);
    // A table of a hub schema (made when missing) with the columns `id`,
    // `DateAndTime` and the value columns, holding doubles.
    bool createHubTable(const QString& schema, const QString& table, const QStringList& valueColumns,
                        QString* error = nullptr);
    bool insertRows(const QString& schema, const QString& table, const QStringList& valueColumns,
                    const QList<Row>& rows, QString* error = nullptr);
    // Loads an instrument CSV file's rows (dd/MM/yyyy and hh:mm:ss in its
    // first two columns, then the value columns in order, after
    // headerLines lines) into the table.
    bool loadInstrumentCsv(const QString& schema, const QString& table, const QStringList& valueColumns,
                           const QString& csvPath, int headerLines, QString* error = nullptr);

private:
    bool prepareDataFolder(QString* error);
    bool prepareCertificates(QString* error);
    bool launch(QString* error);
    bool waitUntilReady(QString* error);
    bool createReader(QString* error);
    QString serverLog() const;
    QString servedCertificate() const { return folder + QStringLiteral("/served.pem"); }
    QString servedKey() const { return folder + QStringLiteral("/served.key"); }
    bool copyServed(const QString& certificate, const QString& key, QString* error);

    QString folder;
    QString dataFolder;
    QString socket;
    QString password;
    QString connectionName;
    TestCertificates certificates;
    int tcpPort = 0;
    pid_t pid = -1;
};

} // namespace testsupport

#endif
