// The channel list and marker table models of the customise dialog.
#include "DataView/Plot/channellistmodel.h"
#include "DataView/Plot/markertablemodel.h"

#include <QtTest>

// Each private slot runs as its own QTest case, and the _data slots feed rows to their namesakes.
class tst_PlotModels : public QObject
{
    Q_OBJECT

private slots:
    void channelListShowsDisplayNames();
    void channelListRowPastTheEnd();
    void channelListIsNotEditable();
    void markerTimeCell_data();
    void markerTimeCell();
    void markerNote_data();
    void markerNote();
    void markerHeadersAndAlignment();
    void markerAtIsTheListsOwnMarker();
};

void tst_PlotModels::channelListShowsDisplayNames()
{
    // Only displayName is set; the model shows it and hands back the record itself.
    PlottableSettings a, b, c;
    a.displayName = QStringLiteral("Air temperature");
    b.displayName = QStringLiteral("Sap flow");
    c.displayName = QStringLiteral("Battery");
    // The model is built from pointers, and plottableAt returns the same address (&c), not a copy.
    ChannelListModel model({&a, &b, &c}, nullptr);
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.data(model.index(1), Qt::DisplayRole).toString(), QStringLiteral("Sap flow"));
    QVERIFY(!model.data(model.index(1), Qt::ToolTipRole).isValid());
    QCOMPARE(model.plottableAt(model.index(2)), &c);
    // Rows are selectable and enabled but not editable; channelListIsNotEditable checks that
    // setData refuses as well.
    QCOMPARE(int(model.flags(model.index(0))), int(Qt::ItemIsSelectable | Qt::ItemIsEnabled));
}

void tst_PlotModels::channelListRowPastTheEnd()
{
    PlottableSettings a, b, c;
    ChannelListModel model({&a, &b, &c}, nullptr);
    // An index of another model, as a view might hand over.
    ChannelListModel longer({&a, &b, &c, &a}, nullptr);
    // ignoreMessage must be set before each call, and an expected message that never appears fails
    // the test.
    QTest::ignoreMessage(QtDebugMsg, "index too big, branch out");
    QCOMPARE(model.plottableAt(longer.index(3)), nullptr);
    QTest::ignoreMessage(QtDebugMsg, "index too big, branch out");
    QVERIFY(!model.data(longer.index(3), Qt::DisplayRole).isValid());
}

void tst_PlotModels::channelListIsNotEditable()
{
    PlottableSettings a;
    a.displayName = QStringLiteral("before");
    ChannelListModel model({&a}, nullptr);
    // setData returns false and the record keeps its old name.
    QVERIFY(!model.setData(model.index(0), QStringLiteral("after"), Qt::EditRole));
    QCOMPARE(a.displayName, QStringLiteral("before"));
}

void tst_PlotModels::markerTimeCell_data()
{
    QTest::addColumn<int>("style");
    QTest::addColumn<bool>("hasTime");
    QTest::newRow("point") << int(MarkerSettings::Point) << true;
    QTest::newRow("value threshold") << int(MarkerSettings::ValueThreshold) << false;
    QTest::newRow("time threshold") << int(MarkerSettings::TimeThreshold) << true;
    // Style 7 is none of the named kinds, and its time cell stays empty, as for a value threshold.
    QTest::newRow("unknown style") << 7 << false;
}

void tst_PlotModels::markerTimeCell()
{
    QFETCH(int, style);
    QFETCH(bool, hasTime);
    const QDateTime time(QDate(2024, 3, 1), QTime(12, 30));
    // One marker with the given style, note "m", this time and value 4.0; column 0 is its time
    // cell.
    QList<MarkerSettings> markers{MarkerSettings(style, QStringLiteral("m"), time, 4.0)};
    MarkerTableModel model(&markers, nullptr);
    const QVariant cell = model.data(model.index(0, 0), Qt::DisplayRole);
    QCOMPARE(cell.isValid(), hasTime);
    if (hasTime) {
        // The time cell holds a QDateTime rather than text, so the view can format and sort it as
        // a date.
        QCOMPARE(cell.userType(), int(QMetaType::QDateTime));
        QCOMPARE(cell.toDateTime(), time);
    }
}

void tst_PlotModels::markerNote_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("shortNotes");
    QTest::addColumn<QString>("shown");
    // Short notes end at the first newline and gain "..."; a one-line note is shown unchanged
    // either way.
    QTest::newRow("two lines, short") << "first\nsecond" << true << "first...";
    QTest::newRow("two lines, whole") << "first\nsecond" << false << "first\nsecond";
    QTest::newRow("one line, short") << "only" << true << "only";
    QTest::newRow("one line, whole") << "only" << false << "only";
}

void tst_PlotModels::markerNote()
{
    QFETCH(QString, text);
    QFETCH(bool, shortNotes);
    QFETCH(QString, shown);
    QList<MarkerSettings> markers{MarkerSettings(MarkerSettings::Point, text, QDateTime::currentDateTime(), 0)};
    MarkerTableModel model(&markers, nullptr);
    // A new model starts with short notes on.
    QVERIFY(model.isShowingShortNotes());
    model.setShortNotes(shortNotes);
    QCOMPARE(model.data(model.index(0, 1), Qt::DisplayRole).toString(), shown);
}

void tst_PlotModels::markerHeadersAndAlignment()
{
    QList<MarkerSettings> markers;
    // Three markers with notes "0" to "2" and values 0 to 2.
    for (int i = 0; i < 3; ++i)
        markers.append(MarkerSettings(MarkerSettings::Point, QString::number(i), QDateTime::currentDateTime(), i));
    MarkerTableModel model(&markers, nullptr);
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.columnCount(), 2);
    QCOMPARE(model.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Time"));
    QCOMPARE(model.headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Note"));
    // There are only two columns, so column 2 has no header.
    QVERIFY(!model.headerData(2, Qt::Horizontal, Qt::DisplayRole).isValid());
    // The vertical header counts from one, so row 2 reads "3".
    QCOMPARE(model.headerData(2, Qt::Vertical, Qt::DisplayRole).toString(), QStringLiteral("3"));
    QVERIFY(!model.headerData(0, Qt::Horizontal, Qt::ToolTipRole).isValid());
    QCOMPARE(model.data(model.index(1, 1), Qt::TextAlignmentRole).toInt(), int(Qt::AlignLeft | Qt::AlignVCenter));
    QVERIFY(!model.data(model.index(1, 1), Qt::ToolTipRole).isValid());
    // A marker read without points shows no time.
    markers[0].setPoints({});
    QVERIFY(!model.data(model.index(0, 0), Qt::DisplayRole).isValid());
}

void tst_PlotModels::markerAtIsTheListsOwnMarker()
{
    QList<MarkerSettings> original{MarkerSettings(MarkerSettings::Point, QStringLiteral("a"), QDateTime(), 1)};
    // The working copy shares its list with the caller's until it changes.
    QList<MarkerSettings> working = original;
    MarkerTableModel model(&working, nullptr);
    // markerAt returns a pointer into the model's own list, so writing through it changes working.
    MarkerSettings* marker = model.markerAt(model.index(0, 0));
    QVERIFY(marker);
    marker->setText(QStringLiteral("changed"));
    QCOMPARE(working.first().text(), QStringLiteral("changed"));
    // original still reads "a", so the write did not reach the list that working shared with it.
    QCOMPARE(original.first().text(), QStringLiteral("a"));
    // An invalid index gives null rather than a marker.
    QCOMPARE(model.markerAt(QModelIndex()), nullptr);
}

QTEST_MAIN(tst_PlotModels)
#include "tst_plotmodels.moc"
