/*
 * Runs a throwaway MariaDB server for tests. start() sets the folder, socket and reader password,
 * then gets certificates and a data folder copied from a shared template. It launches mariadbd as
 * a child tied to this process, polls until a root connection over the socket opens, and creates
 * the reading user. Launching and waiting are tried up to five times, with a fresh data copy after
 * each failure. All SQL runs on one named QSqlDatabase connection that waitUntilReady opens and
 * stop() removes; stop() also ends the child and deletes the folder.
 */
#include "mariadbserver.h"

#include "testsupport.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTcpServer>
#include <QThread>
#include <QUuid>

#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace testsupport {

namespace {

// Folders searched by program() when PATH holds no such program.
const QStringList ServerFolders{QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin"),
                                QStringLiteral("/usr/libexec")};
// Small logs and buffers: a test server holds a few tables.
const QStringList InnoDbOptions{QStringLiteral("--innodb-log-file-size=8M")};
// Rows bound per INSERT statement in insertRows; for example 1200 rows go as three statements of
// 500, 500 and 200.
constexpr int RowsPerInsert = 500;

// Empty when neither PATH nor ServerFolders holds the program; launch() reports that as not found.
QString program(const QString& name)
{
    QString path = QStandardPaths::findExecutable(name);
    if (path.isEmpty())
        path = QStandardPaths::findExecutable(name, ServerFolders);
    return path;
}

// When the effective user id is 0, mariadb-install-db and mariadbd are both given --user=root.
bool runningAsRoot()
{
    return geteuid() == 0;
}

// A backquoted identifier with each backquote doubled, so a`b becomes `a``b`.
QString quotedName(const QString& name)
{
    return QLatin1Char('`') + QString(name).replace(QLatin1Char('`'), QStringLiteral("``")) + QLatin1Char('`');
}

// A single-quoted SQL text with backslashes and single quotes escaped by a backslash, so it's
// becomes 'it\'s'.
QString quotedText(const QString& text)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('\''), QStringLiteral("\\'"));
    return QLatin1Char('\'') + escaped + QLatin1Char('\'');
}

// Copies every file, hidden ones included, and makes its subfolders under to; empty folders are
// not copied. False at the first folder or copy that fails; QFile::copy does not overwrite, so the
// target should start empty.
bool copyFolder(const QString& from, const QString& to)
{
    QDirIterator it(from, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    const QDir source(from);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString target = to + QLatin1Char('/') + source.relativeFilePath(file);
        if (!QDir().mkpath(QFileInfo(target).absolutePath()) || !QFile::copy(file, target))
            return false;
    }
    return true;
}

// Listening on port 0 lets the system pick a free port; the probe closes when it goes out of
// scope, so the port is free only at that moment. 0 when listening fails.
int freePort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

// The template data folder of the build tree, installed once.
bool ensureTemplate(QString* templateFolder, QString* error)
{
    // The server takes relative folders from its own working folder.
    const QString base = QDir(binaryDir()).absoluteFilePath(QStringLiteral("mariadb-template"));
    *templateFolder = base + QStringLiteral("/data");
    // Making base also makes its parent, where the lock file sits beside it.
    QDir().mkpath(base);
    QLockFile lock(base + QStringLiteral(".lock"));
    // Lock files are not judged stale by age, so a slow installation keeps its lock while other
    // processes wait up to ten minutes in tryLock.
    lock.setStaleLockTime(0);
    if (!lock.tryLock(600000)) {
        *error = QStringLiteral("the template lock stays taken");
        return false;
    }
    // The mysql folder marks a finished template; it only gets there through the rename below, so
    // a half-built install is never taken. The lock is released when this function returns.
    if (QFileInfo::exists(*templateFolder + QStringLiteral("/mysql")))
        return true;
    const QString building = base + QStringLiteral("/building");
    // Clears what an interrupted installation left behind.
    QDir(building).removeRecursively();
    QStringList args{QStringLiteral("--no-defaults"), QStringLiteral("--datadir=") + building,
                     QStringLiteral("--auth-root-authentication-method=normal"), QStringLiteral("--skip-test-db")};
    args += InnoDbOptions;
    if (runningAsRoot())
        args << QStringLiteral("--user=root");
    QProcess install;
    install.setProcessChannelMode(QProcess::MergedChannels);
    install.start(program(QStringLiteral("mariadb-install-db")), args);
    // Five minutes for the installation; on failure the merged output becomes the reason, and the
    // process is killed in case it is still running after the timeout.
    if (!install.waitForFinished(300000) || install.exitStatus() != QProcess::NormalExit || install.exitCode() != 0) {
        *error = QStringLiteral("mariadb-install-db failed: ") + QString::fromLocal8Bit(install.readAll());
        install.kill();
        install.waitForFinished(10000);
        return false;
    }
    // Clears a template folder without a mysql folder so that the rename has nothing in its way.
    QDir(*templateFolder).removeRecursively();
    if (!QDir().rename(building, *templateFolder)) {
        *error = QStringLiteral("the template folder cannot be moved into place");
        return false;
    }
    return true;
}

// Starts the program with the arguments; the child is killed as soon as this
// process ends, so no server outlives a test that crashed.
pid_t spawnTiedToParent(const QString& path, const QStringList& arguments, const QString& logPath)
{
    // storage keeps the byte arrays alive so the pointers in argv stay valid until execv; all of
    // this is built before fork, since the child may only make async-signal-safe calls.
    std::vector<QByteArray> storage;
    storage.push_back(QFile::encodeName(path));
    for (const QString& argument : arguments)
        storage.push_back(argument.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& text : storage)
        argv.push_back(text.data());
    argv.push_back(nullptr);
    const QByteArray log = QFile::encodeName(logPath);
    // Read before fork so the child can tell whether its parent is still the one that started it.
    const pid_t parent = getpid();
    const pid_t child = fork();
    // The parent gets the child's pid, or -1 when fork failed; launch() treats any pid <= 0 as a
    // failure.
    if (child != 0)
        return child;
    // Only async-signal-safe calls from here on.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent ended before prctl took effect, the death signal would never come, so the
    // child leaves at once.
    if (getppid() != parent)
        _exit(127);
    // The server's stdout and stderr are appended to the log; when the file cannot be opened they
    // stay those of the parent.
    const int out = open(log.constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (out >= 0) {
        dup2(out, STDOUT_FILENO);
        dup2(out, STDERR_FILENO);
    }
    // Standard input comes from /dev/null, not from the test's input.
    const int nothing = open("/dev/null", O_RDONLY);
    if (nothing >= 0)
        dup2(nothing, STDIN_FILENO);
    // execv only returns on failure; exit code 127 then shows in waitUntilReady as mariadbd having
    // ended, and _exit skips the exit handlers of the copied parent.
    execv(argv[0], argv.data());
    _exit(127);
}

// Non-blocking: true only on the call that collects the ended child; a pid already collected gives
// false.
bool hasExited(pid_t pid)
{
    int status = 0;
    return waitpid(pid, &status, WNOHANG) == pid;
}

// Polls every 20 ms; false when the child is still running after the given time.
bool waitForExit(pid_t pid, int milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds) {
        if (hasExited(pid))
            return true;
        QThread::msleep(20);
    }
    return false;
}

} // namespace

// The UUID gives each object its own connection name, so servers in one process never share a
// QSqlDatabase connection.
MariaDbServer::MariaDbServer()
    : connectionName(QStringLiteral("tev-test-admin-") + QUuid::createUuid().toString(QUuid::Id128))
{
}

MariaDbServer::~MariaDbServer()
{
    stop();
}

bool MariaDbServer::start(QString* error, const QString& parentFolder)
{
    // Lets callers pass no error pointer; the helpers can then always write to *error.
    QString reason;
    if (!error)
        error = &reason;
    const QString base = QDir(parentFolder.isEmpty() ? QDir::tempPath() : parentFolder).absolutePath();
    // Twelve hex digits of a UUID make a folder name of its own for each start.
    folder = base + QStringLiteral("/mariadb-") + QUuid::createUuid().toString(QUuid::Id128).left(12);
    dataFolder = folder + QStringLiteral("/data");
    socket = folder + QStringLiteral("/server.sock");
    // A socket's path must fit in 108 bytes.
    if (QFile::encodeName(socket).size() > 100)
        socket = QStringLiteral("/tmp/tevdb-") + QUuid::createUuid().toString(QUuid::Id128).left(16) + ".sock";
    // The reader's password is a fresh UUID of 32 hex digits.
    password = QUuid::createUuid().toString(QUuid::Id128);
    // Certificates come first: ones given through useCertificates are kept when their authority
    // file exists, otherwise they are made under folder/pki.
    if (!prepareCertificates(error) || !prepareDataFolder(error))
        return false;
    // The free port may be taken by another test before the server binds it.
    for (int attempt = 0; attempt < 5; ++attempt) {
        // On success the reading user is created over the admin connection.
        if (launch(error) && waitUntilReady(error))
            return createReader(error);
        // The failed child is ended and a fresh copy of the template data is made before the next
        // try.
        stop();
        if (!prepareDataFolder(error))
            return false;
    }
    // After five failed tries the error holds the reason of the last one.
    return false;
}

bool MariaDbServer::prepareCertificates(QString* error)
{
    if (QFileInfo::exists(certificates.caPath))
        return true;
    return certificates.create(folder + QStringLiteral("/pki"), error);
}

bool MariaDbServer::prepareDataFolder(QString* error)
{
    QString templateFolder;
    if (!ensureTemplate(&templateFolder, error))
        return false;
    // Removed first because copyFolder does not overwrite, so each try starts from an untouched
    // copy of the template.
    QDir(dataFolder).removeRecursively();
    if (!QDir().mkpath(dataFolder) || !copyFolder(templateFolder, dataFolder)) {
        *error = QStringLiteral("the data folder cannot be made at ") + dataFolder;
        return false;
    }
    return true;
}

bool MariaDbServer::launch(QString* error)
{
    // The served copies are made from the start certificates on each launch.
    if (!copyServed(certificates.certificatePath, certificates.keyPath, error))
        return false;
    // Picked just before the launch; a clash shows up as the server ending, and start() then tries
    // again.
    tcpPort = freePort();
    const QString server = program(QStringLiteral("mariadbd"));
    if (server.isEmpty() || tcpPort == 0) {
        *error = QStringLiteral("mariadbd not found or no free port");
        return false;
    }
    // TLS files point at the served copies, so presentCertificate() can swap them; the admin
    // connects over the socket, clients over TCP on 127.0.0.1.
    QStringList args{QStringLiteral("--no-defaults"),
                     QStringLiteral("--datadir=") + dataFolder,
                     QStringLiteral("--socket=") + socket,
                     QStringLiteral("--port=") + QString::number(tcpPort),
                     QStringLiteral("--bind-address=127.0.0.1"),
                     QStringLiteral("--pid-file=") + folder + QStringLiteral("/server.pid"),
                     QStringLiteral("--log-error=") + serverLog(),
                     QStringLiteral("--skip-log-bin"),
                     QStringLiteral("--skip-name-resolve"),
                     QStringLiteral("--innodb-buffer-pool-size=128M"),
                     QStringLiteral("--innodb-flush-log-at-trx-commit=0"),
                     QStringLiteral("--max-allowed-packet=256M"),
                     QStringLiteral("--ssl-ca=") + certificates.caPath,
                     QStringLiteral("--ssl-cert=") + servedCertificate(),
                     QStringLiteral("--ssl-key=") + servedKey()};
    args += InnoDbOptions;
    if (runningAsRoot())
        args << QStringLiteral("--user=root");
    // stdout.log takes the console output; --log-error writes server.log, which waitUntilReady
    // quotes.
    pid = spawnTiedToParent(server, args, folder + QStringLiteral("/stdout.log"));
    if (pid <= 0) {
        *error = QStringLiteral("mariadbd could not be started");
        return false;
    }
    return true;
}

// The server reads its certificate and key from copies of its own, which
// presentCertificate() replaces.
bool MariaDbServer::copyServed(const QString& certificate, const QString& key, QString* error)
{
    // Each target is removed first because QFile::copy does not overwrite an existing file.
    for (const auto& copy : {qMakePair(certificate, servedCertificate()), qMakePair(key, servedKey())}) {
        QFile::remove(copy.second);
        if (!QFile::copy(copy.first, copy.second)) {
            *error = QStringLiteral("%1 cannot be copied to %2").arg(copy.first, copy.second);
            return false;
        }
    }
    return true;
}

bool MariaDbServer::presentCertificate(const QString& certificate, const QString& key, QString* error)
{
    QString reason;
    // FLUSH SSL makes the server read its TLS files again; it runs on the admin connection, so the
    // server must already be running.
    const bool presented = copyServed(certificate, key, &reason) && execute({QStringLiteral("FLUSH SSL")}, &reason);
    if (!presented && error)
        *error = reason;
    return presented;
}

QString MariaDbServer::serverLog() const
{
    return folder + QStringLiteral("/server.log");
}

bool MariaDbServer::waitUntilReady(QString* error)
{
    QElapsedTimer clock;
    clock.start();
    // Two minutes scaled by timeScale(); a scale of 3 gives 360000 ms.
    const qint64 limit = 120000LL * timeScale();
    while (clock.elapsed() < limit) {
        // pid becomes -1 because the child has been collected, so stop() sends it no signal; the
        // last 2000 bytes of the server log become the reason.
        if (hasExited(pid)) {
            pid = -1;
            *error = QStringLiteral("mariadbd ended: ") + QString::fromLocal8Bit(readFile(serverLog()).right(2000));
            return false;
        }
        // The socket file can exist before the server accepts, so opening is retried every 100 ms
        // with one connection made once and reused.
        if (QFileInfo::exists(socket)) {
            QSqlDatabase db = QSqlDatabase::contains(connectionName)
                ? QSqlDatabase::database(connectionName, false)
                : QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), connectionName);
            db.setConnectOptions(QStringLiteral("UNIX_SOCKET=") + socket);
            db.setUserName(QStringLiteral("root"));
            if (db.open())
                return true;
        }
        QThread::msleep(100);
    }
    *error = QStringLiteral("mariadbd did not answer in time");
    return false;
}

bool MariaDbServer::createReader(QString* error)
{
    return execute({QStringLiteral("CREATE DATABASE IF NOT EXISTS `plovadrine`"),
                    QStringLiteral("CREATE USER '%1'@'127.0.0.1' IDENTIFIED BY %2")
                        .arg(readerUser(), quotedText(password)),
                    QStringLiteral("GRANT SELECT ON *.* TO '%1'@'127.0.0.1'").arg(readerUser())},
                   error);
}

void MariaDbServer::stop()
{
    // The connection is closed and removed before the server is ended; the handle from database()
    // is a temporary gone by removeDatabase.
    if (QSqlDatabase::contains(connectionName)) {
        QSqlDatabase::database(connectionName, false).close();
        QSqlDatabase::removeDatabase(connectionName);
    }
    if (pid > 0) {
        // SIGTERM allows a clean shutdown for up to a minute, then SIGKILL and ten more seconds.
        kill(pid, SIGTERM);
        if (!waitForExit(pid, 60000)) {
            kill(pid, SIGKILL);
            waitForExit(pid, 10000);
        }
        pid = -1;
    }
    if (!folder.isEmpty()) {
        // A socket made under /tmp because the path was too long lies outside folder and is
        // removed on its own.
        if (!socket.startsWith(folder))
            QFile::remove(socket);
        QDir(folder).removeRecursively();
    }
}

// Every statement runs on one QSqlQuery of the admin connection; the error quotes at most 200
// characters of the failing statement.
bool MariaDbServer::execute(const QStringList& statements, QString* error)
{
    QSqlDatabase db = QSqlDatabase::database(connectionName, false);
    QSqlQuery query(db);
    for (const QString& statement : statements) {
        if (!query.exec(statement)) {
            if (error)
                *error = statement.left(200) + QStringLiteral(": ") + query.lastError().text();
            return false;
        }
    }
    return true;
}

// Only value(0) of the first row is read; a text that is not a number comes back as 0.
qint64 MariaDbServer::count(const QString& statement)
{
    QSqlQuery query(QSqlDatabase::database(connectionName, false));
    if (!query.exec(statement) || !query.next())
        return -1;
    return query.value(0).toLongLong();
}

// CREATE TABLE has no IF NOT EXISTS, so an existing table makes this fail. Each value column ends
// with ", " so the KEY clause follows; columns a and b give "`a` DOUBLE NULL, `b` DOUBLE NULL, ".
bool MariaDbServer::createHubTable(const QString& schema, const QString& table, const QStringList& valueColumns,
                                   QString* error)
{
    QString columns;
    for (const QString& column : valueColumns)
        columns += quotedName(column) + QStringLiteral(" DOUBLE NULL, ");
    return execute({QStringLiteral("CREATE DATABASE IF NOT EXISTS ") + quotedName(schema),
                    QStringLiteral("CREATE TABLE %1.%2 (`id` INT AUTO_INCREMENT PRIMARY KEY, `DateAndTime` DATETIME "
                                   "NULL, %3 KEY (`DateAndTime`)) ENGINE=InnoDB")
                        .arg(quotedName(schema), quotedName(table), columns)},
                   error);
}

bool MariaDbServer::insertRows(const QString& schema, const QString& table, const QStringList& valueColumns,
                               const QList<Row>& rows, QString* error)
{
    QStringList names{QStringLiteral("`DateAndTime`")};
    for (const QString& column : valueColumns)
        names.append(quotedName(column));
    QStringList marks;
    for (int i = 0; i < names.size(); ++i)
        marks.append(QStringLiteral("?"));
    // One "?" per column, DateAndTime included; two value columns give "(?,?,?)".
    const QString placeholders = QLatin1Char('(') + marks.join(',') + QLatin1Char(')');
    QSqlDatabase db = QSqlDatabase::database(connectionName, false);
    // Each batch is a single multi-row INSERT with its own prepared query.
    for (int first = 0; first < rows.size(); first += RowsPerInsert) {
        const int count = qMin(RowsPerInsert, rows.size() - first);
        QStringList groups;
        for (int i = 0; i < count; ++i)
            groups.append(placeholders);
        QSqlQuery query(db);
        query.prepare(QStringLiteral("INSERT INTO %1.%2 (%3) VALUES %4")
                          .arg(quotedName(schema), quotedName(table), names.join(','), groups.join(',')));
        for (int i = first; i < first + count; ++i) {
            query.addBindValue(rows.at(i).dateTime);
            for (int c = 0; c < valueColumns.size(); ++c) {
                const QString value = rows.at(i).values.value(c);
                // A null QVariant of type Double binds as SQL NULL.
                query.addBindValue(value.isEmpty() ? QVariant(QVariant::Double) : QVariant(value.toDouble()));
            }
        }
        if (!query.exec()) {
            if (error)
                *error = query.lastError().text();
            return false;
        }
    }
    return true;
}

bool MariaDbServer::loadInstrumentCsv(const QString& schema, const QString& table, const QStringList& valueColumns,
                                      const QString& csvPath, int headerLines, QString* error)
{
    QStringList targets{QStringLiteral("@d"), QStringLiteral("@t")};
    for (const QString& column : valueColumns)
        targets.append(quotedName(column));
    // The first two fields go to @d and @t, joined with a space and parsed day first into
    // DateAndTime; lines must end in CRLF. The server reads the file itself, so an absolute path
    // is given.
    return execute({QStringLiteral("LOAD DATA INFILE %1 INTO TABLE %2.%3 FIELDS TERMINATED BY ',' LINES TERMINATED "
                                   "BY '\\r\\n' IGNORE %4 LINES (%5) SET `DateAndTime` = "
                                   "STR_TO_DATE(CONCAT(@d, ' ', @t), '%d/%m/%Y %H:%i:%s')")
                        .arg(quotedText(QFileInfo(csvPath).absoluteFilePath()), quotedName(schema), quotedName(table),
                             QString::number(headerLines), targets.join(','))},
                   error);
}

} // namespace testsupport
