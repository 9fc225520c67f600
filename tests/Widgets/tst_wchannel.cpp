/*
 * Unit tests for the wChannel tile, which shows a reading filled in through its public fields and
 * redrawn by UpdateDisplay. They check the form's starting texts and the value's number formatting
 * under the default locale. Other tests cover dashes for invalid readings, holding the last value,
 * and the interval line. The rest cover the gradient tinting, plain-text labels and the font and
 * height fitting. Each test starts from the C locale set in init, and cleanup sets it back after
 * tests that change it.
 */
#include "Widgets/wchannel.h"

#include "testsupport.h"

#include <QLabel>
#include <QtTest>

class tst_wChannel : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void formStartsWithItsOwnTexts();
    void validReadingShowsThreeDecimals();
    void dualTileWithInvalidReadingShowsDashesOnce();
    void holdLastValue_data();
    void holdLastValue();
    void intervalLine_data();
    void intervalLine();
    void colourTintsTheGradient();
    void channelNameIsPlainText();
    void fontFitting();

private:
    // Finds a QLabel of the tile by object name.
    static QLabel* label(wChannel& tile, const char* name) { return testsupport::child<QLabel>(&tile, name); }
};

void tst_wChannel::init()
{
    // With the C locale the value's decimal separator is a point, which is what most of the
    // expected texts below assume.
    QLocale::setDefault(QLocale::c());
}

void tst_wChannel::cleanup()
{
    // Tests such as validReadingShowsThreeDecimals change the process-wide default locale, so it
    // is put back here before the next test runs.
    QLocale::setDefault(QLocale::c());
}

void tst_wChannel::formStartsWithItsOwnTexts()
{
    wChannel tile(nullptr);
    QCOMPARE(tile.objectName(), QStringLiteral("wChannel"));
    QCOMPARE(tile.windowTitle(), QStringLiteral("Frame"));
    QCOMPARE(tile.minimumSize(), QSize(200, 120));
    QCOMPARE(label(tile, "labelChannelName")->text(), QStringLiteral("Channel Name"));
    QCOMPARE(label(tile, "labelChannelDisplay")->text(), QStringLiteral("Value"));
    QCOMPARE(label(tile, "labelChannelDisplay_Unit")->text(), QStringLiteral("unit String"));
    // Before any UpdateDisplay, the labels still carry the form's placeholder texts.
    QCOMPARE(label(tile, "labelNextMeasurement")->text(), QStringLiteral("(interval), next at: hh:mm:ss"));
    QVERIFY(label(tile, "labelChannelImage"));
    // The starting style sheet's grey also shows up in the test below; SetColor replaces it.
    QVERIFY(tile.styleSheet().contains(QStringLiteral("rgba(205, 205, 205, 255)")));
}

void tst_wChannel::validReadingShowsThreeDecimals()
{
    // A decimal-comma locale shows that the value follows the default locale: 12.5 becomes
    // "12,500", with three decimals.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    wChannel tile(nullptr);
    tile.channelName = QStringLiteral("Temperature");
    tile.unit = QStringLiteral("°C");
    tile.value = 12.5;
    tile.isValid = true;
    tile.UpdateDisplay();

    QCOMPARE(label(tile, "labelChannelName")->text(), QStringLiteral("Temperature"));
    QCOMPARE(label(tile, "labelChannelDisplay")->text(), QStringLiteral("12,500"));
    QCOMPARE(label(tile, "labelChannelDisplay_Unit")->text(), QStringLiteral("°C"));
    // A valid reading is drawn in the darker grey; invalid ones use rgb(176, 176, 176), as the
    // tests below expect.
    QCOMPARE(label(tile, "labelChannelDisplay")->styleSheet(), QStringLiteral("color: rgb(76, 76, 76);"));
}

void tst_wChannel::dualTileWithInvalidReadingShowsDashesOnce()
{
    wChannel tile(nullptr);
    tile.isDual = true;
    tile.unit = QStringLiteral("mm");
    tile.secondUnit = QStringLiteral("um");
    tile.value = 1.0;
    tile.secondValue = 2.0;
    tile.isValid = false;
    tile.UpdateDisplay();
    // For a dual tile with an invalid reading, a single "- - " replaces both values, while the
    // unit line still joins both units as "mm / um".
    QCOMPARE(label(tile, "labelChannelDisplay")->text(), QStringLiteral("- - "));
    QCOMPARE(label(tile, "labelChannelDisplay_Unit")->text(), QStringLiteral("mm / um"));

    tile.isValid = true;
    tile.UpdateDisplay();
    // Once valid, both values appear with three decimals, joined by " / ".
    QCOMPARE(label(tile, "labelChannelDisplay")->text(), QStringLiteral("1.000 / 2.000"));
}

void tst_wChannel::holdLastValue_data()
{
    QTest::addColumn<bool>("hold");
    QTest::addColumn<QString>("afterInvalid");
    QTest::newRow("held") << true << "12.500";
    // Holding the last value keeps the text of the last valid reading, here "12.500", after an
    // invalid one; without it the dashes appear.
    QTest::newRow("not held") << false << "- - ";
}

void tst_wChannel::holdLastValue()
{
    QFETCH(bool, hold);
    QFETCH(QString, afterInvalid);
    wChannel tile(nullptr);
    tile.holdLastValue = hold;
    tile.value = 12.5;
    tile.isValid = true;
    tile.UpdateDisplay();
    tile.isValid = false;
    tile.UpdateDisplay();

    QCOMPARE(label(tile, "labelChannelDisplay")->text(), afterInvalid);
    // In both rows the colour still turns to the invalid grey, so a held value stays marked as not
    // current.
    QCOMPARE(label(tile, "labelChannelDisplay")->styleSheet(), QStringLiteral("color: rgb(176, 176, 176);"));
}

void tst_wChannel::intervalLine_data()
{
    QTest::addColumn<bool>("showInterval");
    QTest::addColumn<bool>("disabled");
    QTest::addColumn<QString>("text");
    // When showInterval is set, the line reads "(interval text), next at: next time", and a
    // disabled channel shows "Disabled" in its place. When it is not set, the label is hidden and
    // keeps its placeholder.
    QTest::newRow("interval and next time") << true << false << "(10 min), next at: 12:40:00";
    QTest::newRow("disabled channel") << true << true << "Disabled";
    QTest::newRow("hidden") << false << false << "(interval), next at: hh:mm:ss";
}

void tst_wChannel::intervalLine()
{
    QFETCH(bool, showInterval);
    QFETCH(bool, disabled);
    QFETCH(QString, text);
    wChannel tile(nullptr);
    // Shown so that the label's isVisible() reflects its own hidden state.
    tile.show();
    tile.showInterval = showInterval;
    tile.isDisabled = disabled;
    tile.intervalText = QStringLiteral("10 min");
    tile.nextMeasurementText = QStringLiteral("12:40:00");
    tile.UpdateDisplay();

    QCOMPARE(label(tile, "labelNextMeasurement")->text(), text);
    QCOMPARE(label(tile, "labelNextMeasurement")->isVisible(), showInterval);
}

void tst_wChannel::colourTintsTheGradient()
{
    wChannel tile(nullptr);
    tile.SetColor(QColor(10, 20, 30));
    // The colour appears at alpha 50 in the gradient's centre and at 255 at its edge, inside a
    // rule scoped to the frame's object name.
    QCOMPARE(tile.styleSheet(),
             QStringLiteral("QFrame#wChannel{border: 0px solid darkgrey;border-radius: 12px;background-color: "
                            "qradialgradient(spread:reflect, cx:0.5, cy:0.5, radius:0.8, fx:0.5, fy:0.5, stop:0 "
                            "rgba(10,20,30,50), stop:1 rgba(10,20,30,255));}"));
    // Never valid yet: the value keeps the grey of an invalid reading.
    QCOMPARE(label(tile, "labelChannelDisplay")->styleSheet(), QStringLiteral("color: rgb(176, 176, 176);"));
}

void tst_wChannel::channelNameIsPlainText()
{
    wChannel tile(nullptr);
    tile.channelName = QStringLiteral("<b>probe</b>");
    tile.UpdateDisplay();
    // The name holds markup, and each label must show it as literal text rather than render it
    // bold.
    QCOMPARE(label(tile, "labelChannelName")->textFormat(), Qt::PlainText);
    QCOMPARE(label(tile, "labelChannelDisplay")->textFormat(), Qt::PlainText);
    QCOMPARE(label(tile, "labelNextMeasurement")->textFormat(), Qt::PlainText);
}

void tst_wChannel::fontFitting()
{
    wChannel tile(nullptr);
    tile.resize(400, 200);
    tile.show();
    // Font fitting depends on the labels' real sizes, so the test waits until the window is on
    // screen and laid out.
    QVERIFY(QTest::qWaitForWindowExposed(&tile));
    QLabel* value = label(tile, "labelChannelDisplay");

    const float single = tile.GetFontSize();
    QVERIFY(single > 0.0f);
    tile.isDual = true;
    // Two values must fit into the same width, so the size GetFontSize computes for a dual tile is
    // no larger than for a single one.
    const float dual = tile.GetFontSize();
    QVERIFY(dual > 0.0f);
    QVERIFY(dual <= single);

    tile.SetFontSize(7.5f);
    // SetFontSize sets the value label's point size directly.
    QCOMPARE(value->font().pointSizeF(), 7.5);

    tile.isDual = false;
    tile.ResizeFont();
    const qreal resized = value->font().pointSizeF();
    QVERIFY(resized > 0.0);
    tile.isDual = true;
    tile.ResizeFont();
    // ResizeFont applies the computed size, so switching to dual must shrink the label's font.
    QVERIFY(value->font().pointSizeF() < resized);

    tile.showInterval = true;
    tile.AdjustMinimumHeight();
    QCOMPARE(tile.minimumHeight(), 120);
    tile.showInterval = false;
    tile.AdjustMinimumHeight();
    // With the interval line shown, the minimum height is the form's 120; hidden, it drops by that
    // label's height.
    QCOMPARE(tile.minimumHeight(), 120 - label(tile, "labelNextMeasurement")->height());
}

QTEST_MAIN(tst_wChannel)
#include "tst_wchannel.moc"
