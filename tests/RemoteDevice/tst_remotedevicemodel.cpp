// The hubs and instruments of a hub-configuration account read from a list
// answer, and the four-column table of its instruments: one row per unit
// serial in any letter case, the roles the chooser reads, the pending marks.
// Runs with TZ=Europe/Berlin, so UTC times of the service read one or two
// hours later.
#include "RemoteDevice/remotedeviceobject.h"
#include "RemoteDevice/remotedevicetablemodel.h"

#include <QAbstractItemModelTester>
#include <QIcon>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Builds list answers as JSON with small helpers, reads them through RemDevAccount::addAccount,
// and checks both the parsed RemDevHub and RemDevInstrument values and the RemoteDeviceTableModel
// built from the account's hubs. The model is rebuilt by setHubs, which is announced as a reset,
// and updated in place by setInstrumentPending, which changes one cell.
// RemDevAccount::setInstrumentPending changes only the account, so a model sees that change only
// after setHubs is called with the account's hubs again. Icons are compared as rendered images,
// and every time is checked against the test's Berlin time zone.
QJsonObject instrument(const QString& serial, const QString& name, const QJsonValue& extracted = QJsonValue(),
                       bool pending = false)
{
    QJsonObject object{{"serialNumber", serial}, {"name", name}, {"pending", pending}};
    // The extraction time is added only when one is given, so by default an instrument has no such
    // member; pending is always written.
    if (!extracted.isNull())
        object.insert("timestampExtracted", extracted);
    return object;
}

QJsonObject hub(const QString& serial, const QJsonArray& instruments)
{
    // Every hub gets the same last-connected time, given without a zone, and the name "Hub "
    // followed by its serial.
    return QJsonObject{{"serialNumber", serial},
                       {"name", "Hub " + serial},
                       {"timestampLastConnected", "2026-03-02T08:00:00"},
                       {"instruments", instruments}};
}

QJsonObject list(const QJsonArray& hubs)
{
    return QJsonObject{{"hubs", hubs}};
}

RemDevAccount account(const QJsonArray& hubs)
{
    RemDevAccount account;
    account.addAccount(list(hubs));
    return account;
}

QImage imageOf(const QVariant& decoration)
{
    // Renders the icon at 30x30 so that two icons can be compared pixel by pixel.
    return decoration.value<QIcon>().pixmap(30, 30).toImage();
}

} // namespace

class tst_RemoteDeviceModel : public QObject
{
    Q_OBJECT

private slots:
    void accountReadsEveryMember();
    void missingOrUnreadableMembersReadEmpty();
    void serviceTimesReadAsUtc_data();
    void serviceTimesReadAsUtc();
    void listWithoutHubsEmptiesTheAccount_data();
    void listWithoutHubsEmptiesTheAccount();
    void duplicateSerialsShowOnceUnderTheFirstHub();
    void columnsAndHeaders();
    void serialRolesOnEveryColumn();
    void outsideIndexesAndOtherRolesAreEmpty();
    void pendingMarkChoosesTheIcon();
    void accountPendingMatchesSerialsInAnyCase();
    void rowPendingChangesOneCell();
    void rebuildIsAnnouncedAsAReset();
    void modelKeepsItsContract();
};

void tst_RemoteDeviceModel::accountReadsEveryMember()
{
    const RemDevAccount read = account(
        {hub("HUB00001", {instrument("TZP10001", "North", "2026-01-15T10:30:00", true)})});
    QCOMPARE(read.hubs().size(), 1);
    const RemDevHub& first = read.hubs().first();
    QCOMPARE(first.serialNumber, QString("HUB00001"));
    QCOMPARE(first.name, QString("Hub HUB00001"));
    // The hub's 08:00, read as UTC, is 09:00 in Berlin in winter.
    QCOMPARE(first.timestampLastConnected, QDateTime(QDate(2026, 3, 2), QTime(9, 0)));
    QCOMPARE(first.instruments.size(), 1);
    const RemDevInstrument& only = first.instruments.first();
    QCOMPARE(only.serialNumber, QString("TZP10001"));
    QCOMPARE(only.name, QString("North"));
    // 10:30 UTC is 11:30 in Berlin in winter.
    QCOMPARE(only.timestampExtracted, QDateTime(QDate(2026, 1, 15), QTime(11, 30)));
    QCOMPARE(only.timestampExtracted.timeSpec(), Qt::LocalTime);
    QVERIFY(only.pending);
}

void tst_RemoteDeviceModel::missingOrUnreadableMembersReadEmpty()
{
    // An empty instrument object and a time that cannot be parsed: members that are missing or
    // unreadable read as empty values rather than failing.
    const RemDevAccount read = account({hub("HUB00001", {QJsonObject{}, instrument("TZP10002", "B", "yesterday")})});
    const QList<RemDevInstrument>& instruments = read.hubs().first().instruments;
    QCOMPARE(instruments.size(), 2);
    QVERIFY(instruments.at(0).serialNumber.isEmpty());
    QVERIFY(instruments.at(0).name.isEmpty());
    QVERIFY(!instruments.at(0).timestampExtracted.isValid());
    QVERIFY(!instruments.at(0).pending);
    QVERIFY(!instruments.at(1).timestampExtracted.isValid());

    RemoteDeviceTableModel model(read.hubs());
    QCOMPARE(model.rowCount(), 2);
    // An invalid extraction time shows as an empty Last Sync cell.
    QCOMPARE(model.data(model.index(1, RemoteDeviceTableModel::ColumnLastSync)).toString(), QString());
}

void tst_RemoteDeviceModel::serviceTimesReadAsUtc_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDateTime>("local");
    QTest::newRow("no zone") << "2026-01-15T10:30:00" << QDateTime(QDate(2026, 1, 15), QTime(11, 30));
    QTest::newRow("Z") << "2026-01-15T10:30:00Z" << QDateTime(QDate(2026, 1, 15), QTime(11, 30));
    QTest::newRow("milliseconds") << "2026-07-15T10:30:00.250" << QDateTime(QDate(2026, 7, 15), QTime(12, 30, 0, 250));
    // 10:30 at +03:00 is 07:30 UTC, which is 08:30 in Berlin in winter, so an explicit offset is
    // kept rather than read as UTC.
    QTest::newRow("offset kept") << "2026-01-15T10:30:00+03:00" << QDateTime(QDate(2026, 1, 15), QTime(8, 30));
    // A date alone is read as midnight UTC, which is 01:00 local in winter.
    QTest::newRow("date only") << "2026-01-15" << QDateTime(QDate(2026, 1, 15), QTime(1, 0));
    QTest::newRow("not a time") << "15.01.2026 10:30" << QDateTime();
    QTest::newRow("empty") << "" << QDateTime();
}

void tst_RemoteDeviceModel::serviceTimesReadAsUtc()
{
    QFETCH(QString, text);
    QFETCH(QDateTime, local);
    const QDateTime read = remoteDeviceTimeFromJson(text);
    // Validity is compared first; the value and the local time spec are checked only for valid
    // rows.
    QCOMPARE(read.isValid(), local.isValid());
    if (local.isValid()) {
        QCOMPARE(read, local);
        QCOMPARE(read.timeSpec(), Qt::LocalTime);
    }
}

void tst_RemoteDeviceModel::listWithoutHubsEmptiesTheAccount_data()
{
    QTest::addColumn<QJsonObject>("object");
    QTest::newRow("empty object") << QJsonObject();
    QTest::newRow("no hubs member") << QJsonObject{{"other", 1}};
    QTest::newRow("empty hubs") << list({});
    QTest::newRow("hubs not an array") << QJsonObject{{"hubs", "HUB00001"}};
}

void tst_RemoteDeviceModel::listWithoutHubsEmptiesTheAccount()
{
    QFETCH(QJsonObject, object);
    RemDevAccount read = account({hub("HUB00001", {instrument("TZP10001", "A")})});
    QCOMPARE(read.instrumentCount(), 1);
    // Reading a second list replaces the hubs instead of adding to them, so an answer without a
    // usable hubs array empties an account that had one instrument.
    read.addAccount(object);
    QVERIFY(read.hubs().isEmpty());
    QCOMPARE(read.instrumentCount(), 0);
    RemoteDeviceTableModel model(read.hubs());
    QCOMPARE(model.rowCount(), 0);
}

void tst_RemoteDeviceModel::duplicateSerialsShowOnceUnderTheFirstHub()
{
    const RemDevAccount read =
        account({hub("HUB00001", {instrument("TZP10001", "First copy"), instrument("KLV10001", "K")}),
                 hub("HUB00002", {instrument("tzp10001", "Second copy", QJsonValue(), true), instrument("GWN10001", "G")})});
    // instrumentCount counts every instrument, duplicates included, while the model keeps one row
    // per serial compared without case.
    QCOMPARE(read.instrumentCount(), 4);
    RemoteDeviceTableModel model(read.hubs());
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.row(0).unitSerial, QString("TZP10001"));
    // The first copy wins: its name, its hub and its pending mark false, although the second copy
    // is pending. Rows follow hub order, then instrument order.
    QCOMPARE(model.row(0).name, QString("First copy"));
    QCOMPARE(model.row(0).parentHubSerial, QString("HUB00001"));
    QVERIFY(!model.row(0).pending);
    QCOMPARE(model.row(1).unitSerial, QString("KLV10001"));
    QCOMPARE(model.row(2).unitSerial, QString("GWN10001"));
    QCOMPARE(model.row(2).parentHubSerial, QString("HUB00002"));
}

void tst_RemoteDeviceModel::columnsAndHeaders()
{
    const RemDevAccount read = account({hub("HUB00001", {instrument("TZP10001", "North", "2026-07-01T10:00:00")})});
    RemoteDeviceTableModel model(read.hubs());
    QCOMPARE(model.columnCount(), 4);
    // Column 0 holds only the pending icon, so its header is empty and its cells show no text.
    const QStringList headers{"", "Unit Serial", "Instrument Name", "Last Sync"};
    for (int column = 0; column < 4; ++column) {
        QCOMPARE(model.headerData(column, Qt::Horizontal).toString(), headers.at(column));
        QVERIFY(!model.headerData(column, Qt::Vertical).isValid());
        QVERIFY(!model.headerData(column, Qt::Horizontal, Qt::DecorationRole).isValid());
    }
    // A header past the last column is empty, as are vertical headers and header decorations.
    QVERIFY(!model.headerData(4, Qt::Horizontal).isValid());
    QVERIFY(!model.data(model.index(0, 0)).isValid());
    QCOMPARE(model.data(model.index(0, 1)).toString(), QString("TZP10001"));
    QCOMPARE(model.data(model.index(0, 2)).toString(), QString("North"));
    // Summer: UTC + 2.
    QCOMPARE(model.data(model.index(0, 3)).toString(),
             QLocale::system().toString(QDateTime(QDate(2026, 7, 1), QTime(12, 0)), QLocale::ShortFormat));
    for (int column = 1; column < 4; ++column)
        QVERIFY(!model.data(model.index(0, column), Qt::DecorationRole).isValid());
    // Cells are not editable.
    QCOMPARE(model.flags(model.index(0, 1)) & Qt::ItemIsEditable, Qt::ItemFlags());
}

void tst_RemoteDeviceModel::serialRolesOnEveryColumn()
{
    const RemDevAccount read = account({hub("HUB00007", {instrument("tzp1abcd", "x")})});
    RemoteDeviceTableModel model(read.hubs());
    // Qt::UserRole is 256, so the two serial roles are UserRole + 1 and + 2. They answer on every
    // column and keep the serial's letter case as sent.
    QCOMPARE(int(RemoteDeviceTableModel::UnitSerialRole), 257);
    QCOMPARE(int(RemoteDeviceTableModel::ParentHubSerialRole), 258);
    for (int column = 0; column < 4; ++column) {
        QCOMPARE(model.data(model.index(0, column), 257).toString(), QString("tzp1abcd"));
        QCOMPARE(model.data(model.index(0, column), 258).toString(), QString("HUB00007"));
    }
}

void tst_RemoteDeviceModel::outsideIndexesAndOtherRolesAreEmpty()
{
    const RemDevAccount read = account({hub("HUB00001", {instrument("TZP10001", "A")})});
    RemoteDeviceTableModel model(read.hubs());
    QVERIFY(!model.data(QModelIndex()).isValid());
    QVERIFY(!model.data(model.index(1, 1)).isValid());
    QVERIFY(!model.data(model.index(0, 1), Qt::ToolTipRole).isValid());
    QVERIFY(!model.data(model.index(0, 1), 259).isValid());
    // Valid parents have no children, so the model stays a flat table.
    QCOMPARE(model.rowCount(model.index(0, 0)), 0);
}

void tst_RemoteDeviceModel::pendingMarkChoosesTheIcon()
{
    const RemDevAccount read = account(
        {hub("HUB00001", {instrument("TZP10001", "A", QJsonValue(), true), instrument("TZP10002", "B")})});
    RemoteDeviceTableModel model(read.hubs());
    const QImage pending = imageOf(QIcon(RemoteDeviceTableModel::PendingIcon));
    const QImage synced = imageOf(QIcon(RemoteDeviceTableModel::SyncedIcon));
    QVERIFY(!pending.isNull());
    QVERIFY(!synced.isNull());
    QVERIFY(pending != synced);
    // Column 0's decoration is PendingIcon for a pending instrument and SyncedIcon otherwise.
    QCOMPARE(imageOf(model.data(model.index(0, 0), Qt::DecorationRole)), pending);
    QCOMPARE(imageOf(model.data(model.index(1, 0), Qt::DecorationRole)), synced);
}

void tst_RemoteDeviceModel::accountPendingMatchesSerialsInAnyCase()
{
    RemDevAccount read = account({hub("HUB00001", {instrument("TZP10001", "A")}),
                                  hub("HUB00002", {instrument("TZP10001", "A again"), instrument("KLV10001", "K")})});
    // An unknown hub matches nothing and returns a count of 0.
    QCOMPARE(read.setInstrumentPending("HUB09999", "TZP10001", true), 0);
    RemoteDeviceTableModel model(read.hubs());
    QVERIFY(!model.row(0).pending);

    // Matches hub and serial without case and returns 1. The copy of TZP10001 under the second hub
    // stays unchanged because its hub does not match.
    QCOMPARE(read.setInstrumentPending("hub00001", "tzp10001", true), 1);
    QVERIFY(read.hubs().at(0).instruments.at(0).pending);
    QVERIFY(!read.hubs().at(1).instruments.at(0).pending);
    // The model copied the hubs when it was built, so it sees the change only after setHubs. Row 1
    // is KLV10001, because the duplicate was dropped.
    model.setHubs(read.hubs());
    QVERIFY(model.row(0).pending);
    QVERIFY(!model.row(1).pending);
}

void tst_RemoteDeviceModel::rowPendingChangesOneCell()
{
    const RemDevAccount read = account({hub("HUB00001", {instrument("TZP10001", "A"), instrument("TZP10002", "B")}),
                                        hub("HUB00002", {instrument("TZP10002", "B again")})});
    RemoteDeviceTableModel model(read.hubs());
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    // The row of TZP10002 belongs to the first hub.
    QVERIFY(!model.setInstrumentPending("HUB00002", "TZP10002", true));
    QVERIFY(model.setInstrumentPending("HUB00001", "tzp10002", true));
    QVERIFY(!model.setInstrumentPending("HUB00001", "TZP10002", true));
    QVERIFY(!model.setInstrumentPending("HUB00001", "TZP19999", true));
    QCOMPARE(changed.size(), 1);
    // The one change touches only the icon cell of row 1, from (1, 0) to (1, 0), and does not
    // reset the model.
    QCOMPARE(changed.first().at(0).toModelIndex(), model.index(1, 0));
    QCOMPARE(changed.first().at(1).toModelIndex(), model.index(1, 0));
    QVERIFY(model.row(1).pending);
    QCOMPARE(reset.size(), 0);
}

void tst_RemoteDeviceModel::rebuildIsAnnouncedAsAReset()
{
    RemoteDeviceTableModel model(account({hub("HUB00001", {instrument("TZP10001", "A")})}).hubs());
    QSignalSpy aboutToReset(&model, &QAbstractItemModel::modelAboutToBeReset);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    // Replacing the hubs is announced as exactly one reset, even though it only adds a row.
    model.setHubs(account({hub("HUB00001", {instrument("TZP10001", "A"), instrument("TZP10002", "B")})}).hubs());
    QCOMPARE(aboutToReset.size(), 1);
    QCOMPARE(reset.size(), 1);
    QCOMPARE(model.rowCount(), 2);
}

void tst_RemoteDeviceModel::modelKeepsItsContract()
{
    RemoteDeviceTableModel model(account({hub("HUB00001", {instrument("TZP10001", "A")})}).hubs());
    // The tester checks the model's invariants across a rebuild with duplicates, a pending change
    // on the second hub's row and a rebuild with no hubs at all.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setHubs(account({hub("HUB00001", {instrument("TZP10001", "A"), instrument("tzp10001", "dup")}),
                           hub("HUB00002", {instrument("GWN10001", "G")})})
                      .hubs());
    model.setInstrumentPending("HUB00002", "GWN10001", true);
    model.setHubs({});
    QCOMPARE(model.rowCount(), 0);
}

QTEST_MAIN(tst_RemoteDeviceModel)
#include "tst_remotedevicemodel.moc"
