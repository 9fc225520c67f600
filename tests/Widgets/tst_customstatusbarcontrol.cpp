/*
 * Exercises the status bar helper, which builds one icon label, one text label and one separator
 * per item and places them on a QStatusBar. Items are created with addItem. setItemText and
 * setItemIcon set an item's changed flags only when the new value differs. updateStatusBar adds
 * the widgets on its first call and draws pending text or icons on later calls. The clickable
 * label class is tested on its own for hover styling and clicks, and the tooltip helper for
 * escaping the texts it puts into HTML.
 */
#include "Widgets/c_mylabel.h"
#include "Widgets/customstatusbarcontrol.h"

#include "Helper/globals.h"
#include "Helper/utility.h"

#include <QFrame>
#include <QLabel>
#include <QMainWindow>
#include <QSignalSpy>
#include <QStatusBar>
#include <QtTest>

class tst_CustomStatusBarControl : public QObject
{
    Q_OBJECT

private slots:
    void addItemBuildsHiddenIconTextAndSeparator();
    void widthFromSampleTextOrGiven();
    void textShowsFromTheSecondPass();
    void emptyIconPathKeepsOldIconAndStaysChanged();
    void unchangedValuesAreNotDrawnAgain();
    void spacerEntry();
    void entriesShowPlainText();
    void clickableLabelHover();
    void clickableLabelClicksOnRelease();
    void instrumentToolTipEscapesInstrumentTexts();
};

namespace {
// Writes a 4 by 4 PNG of one colour to path, so an icon can be loaded from a file and its colour
// checked at pixel 0,0 afterwards.
QPixmap solidPixmap(const QString& path, QColor colour)
{
    QPixmap pixmap(4, 4);
    pixmap.fill(colour);
    pixmap.save(path, "PNG");
    return pixmap;
}
} // namespace

void tst_CustomStatusBarControl::addItemBuildsHiddenIconTextAndSeparator()
{
    CustomStatusBarControl control(nullptr);
    // Width 100 is given, the fourth argument sets reservedFlag, and the fifth, false here, gives
    // a plain QLabel rather than a clickable one.
    StatusBarItem* item = control.addItem(QStringLiteral("InternalBattery"), 100, QStringLiteral("99.99"), true, false);

    QCOMPARE(control.items().size(), 1);
    QCOMPARE(control.items().first(), item);
    QCOMPARE(item->name, QStringLiteral("InternalBattery"));
    QVERIFY(item->reservedFlag);
    QVERIFY(!item->added);
    QVERIFY(!item->isSpacer);
    QCOMPARE(item->iconLabel->size(), QSize(20, 20));
    // The icon label stays hidden until an icon has been set and drawn.
    QVERIFY(item->iconLabel->isHidden());
    QVERIFY(item->iconLabel->hasScaledContents());
    QVERIFY(!qobject_cast<c_myLabel*>(item->textLabel));
    QCOMPARE(item->textLabel->text(), QString());
    QCOMPARE(item->separator->size(), QSize(3, 20));
    QCOMPARE(item->separator->frameShape(), QFrame::NoFrame);
    QCOMPARE(item->separator->frameShadow(), QFrame::Raised);

    // With the fifth argument true, the text label is a c_myLabel.
    StatusBarItem* clickable = control.addItem(QStringLiteral("TimeAndDate"), -1, QStringLiteral("x"), false, true);
    QVERIFY(qobject_cast<c_myLabel*>(clickable->textLabel));
}

void tst_CustomStatusBarControl::widthFromSampleTextOrGiven()
{
    CustomStatusBarControl control(nullptr);
    const QString sample = QStringLiteral("Date: 99/99/9999 Time: 99:99 ");
    StatusBarItem* measured = control.addItem(QStringLiteral("TimeAndDate"), -1, sample, false, true);
    // Width -1 means the sample text's width in the label's font is measured and stored, and it
    // also becomes the label's maximum width.
    QCOMPARE(measured->width, GetTextWidth(measured->textLabel->font(), sample));
    QCOMPARE(measured->textLabel->maximumWidth(), measured->width);

    StatusBarItem* fixed = control.addItem(QStringLiteral("SDCardStatus"), 100, sample, false, false);
    QCOMPARE(fixed->textLabel->maximumWidth(), 100);
    QCOMPARE(fixed->textLabel->sizePolicy().horizontalPolicy(), QSizePolicy::Preferred);
    QCOMPARE(fixed->textLabel->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
}

void tst_CustomStatusBarControl::textShowsFromTheSecondPass()
{
    QMainWindow window;
    CustomStatusBarControl control(&window);
    StatusBarItem* item = control.addItem(QStringLiteral("ExternalSupply"), 200, QString(), false, false);
    control.setItemText(item, QStringLiteral("No external power"), QString());

    // The first pass only places the icon, text and separator on the status bar. The text waits,
    // so textChanged is still true.
    control.updateStatusBar(window.statusBar());
    QVERIFY(item->added);
    QCOMPARE(item->textLabel->parentWidget(), window.statusBar());
    QCOMPARE(item->separator->parentWidget(), window.statusBar());
    QCOMPARE(item->textLabel->text(), QString());
    QVERIFY(item->textChanged);

    // The second pass draws the pending text and clears the flag.
    control.updateStatusBar(window.statusBar());
    QCOMPARE(item->textLabel->text(), QStringLiteral("No external power"));
    QVERIFY(!item->textChanged);
}

void tst_CustomStatusBarControl::emptyIconPathKeepsOldIconAndStaysChanged()
{
    const QString red = QDir(QDir::tempPath()).filePath(QStringLiteral("red.png"));
    solidPixmap(red, Qt::red);
    QMainWindow window;
    CustomStatusBarControl control(&window);
    StatusBarItem* item = control.addItem(QStringLiteral("SDCardStatus"), 100, QString(), false, false);
    // A first pass adds the item before any icon is set.
    control.updateStatusBar(window.statusBar());

    control.setItemIcon(item, red);
    control.updateStatusBar(window.statusBar());
    QVERIFY(!item->iconLabel->isHidden());
    QVERIFY(!item->iconChanged);
    const QImage shown = item->iconLabel->pixmap(Qt::ReturnByValue).toImage();
    QCOMPARE(QColor(shown.pixel(0, 0)), QColor(Qt::red));

    // An empty path leaves the red icon on screen, and iconChanged stays set after the pass, so
    // the item keeps counting as changed.
    control.setItemIcon(item, QString());
    control.updateStatusBar(window.statusBar());
    QVERIFY(item->iconChanged);
    QCOMPARE(QColor(item->iconLabel->pixmap(Qt::ReturnByValue).toImage().pixel(0, 0)), QColor(Qt::red));
}

// Pages set every item on each pass of the instrument's values; only a value
// that differs marks the item for drawing.
void tst_CustomStatusBarControl::unchangedValuesAreNotDrawnAgain()
{
    const QString red = QDir(QDir::tempPath()).filePath(QStringLiteral("unchanged-red.png"));
    const QString green = QDir(QDir::tempPath()).filePath(QStringLiteral("unchanged-green.png"));
    solidPixmap(red, Qt::red);
    solidPixmap(green, Qt::green);
    QMainWindow window;
    CustomStatusBarControl control(&window);
    StatusBarItem* item = control.addItem(QStringLiteral("InternalBattery"), 100, QString(), false, false);
    control.setItemText(item, QStringLiteral("3.95 V"), QString());
    control.setItemIcon(item, red);
    control.updateStatusBar(window.statusBar());
    // Two passes are needed: the first adds the item and the second draws it.
    control.updateStatusBar(window.statusBar());
    QCOMPARE(item->textLabel->text(), QStringLiteral("3.95 V"));
    QVERIFY(!item->textChanged);
    QVERIFY(!item->iconChanged);

    // Setting the same text and the same icon path again leaves both flags clear, so the next pass
    // has nothing to draw.
    control.setItemText(item, QStringLiteral("3.95 V"), QString());
    control.setItemIcon(item, red);
    QVERIFY(!item->textChanged);
    QVERIFY(!item->iconChanged);

    // A different value sets its flag at once, before any pass.
    control.setItemText(item, QStringLiteral("3.94 V"), QString());
    control.setItemIcon(item, green);
    QVERIFY(item->textChanged);
    QVERIFY(item->iconChanged);
    control.updateStatusBar(window.statusBar());
    QCOMPARE(item->textLabel->text(), QStringLiteral("3.94 V"));
    QCOMPARE(QColor(item->iconLabel->pixmap(Qt::ReturnByValue).toImage().pixel(0, 0)), QColor(Qt::green));
    QFile::remove(red);
    QFile::remove(green);
}

void tst_CustomStatusBarControl::spacerEntry()
{
    QMainWindow window;
    CustomStatusBarControl control(&window);
    StatusBarItem* item = control.addItem(QStringLiteral("Spacer"), 10, QString(), false, false);
    item->isSpacer = true;
    control.setItemText(item, QStringLiteral("ignored"), QString());

    control.updateStatusBar(window.statusBar());
    QVERIFY(item->added);
    QCOMPARE(item->textLabel->parentWidget(), window.statusBar());
    // A spacer's text label ignores its horizontal size hint. Its text is never drawn, even on a
    // second pass after setItemText.
    QCOMPARE(item->textLabel->sizePolicy().horizontalPolicy(), QSizePolicy::Ignored);
    control.updateStatusBar(window.statusBar());
    QCOMPARE(item->textLabel->text(), QString());
}

void tst_CustomStatusBarControl::entriesShowPlainText()
{
    CustomStatusBarControl control(nullptr);
    StatusBarItem* item = control.addItem(QStringLiteral("DeviceInformation"), -1, QStringLiteral("SN"), false, true);
    // Plain text format keeps any markup in a value from being rendered.
    QCOMPARE(item->textLabel->textFormat(), Qt::PlainText);
}

void tst_CustomStatusBarControl::clickableLabelHover()
{
    // With mode 0, entering keeps the bold weight and adds an underline. Leaving resets to normal
    // weight with no underline, so the bold set beforehand is lost.
    c_myLabel label(nullptr, 0);
    QFont bold = label.font();
    bold.setWeight(QFont::Bold);
    label.setFont(bold);
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(&label, &enter);
    QCOMPARE(label.font().weight(), int(QFont::Bold));
    QVERIFY(label.font().underline());

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&label, &leave);
    QCOMPARE(label.font().weight(), int(QFont::Normal));
    QVERIFY(!label.font().underline());

    // Mode 1 underlines on enter but leaves the weight normal, while mode 7 adds no underline.
    c_myLabel underlineOnly(nullptr, 1);
    QApplication::sendEvent(&underlineOnly, &enter);
    QCOMPARE(underlineOnly.font().weight(), int(QFont::Normal));
    QVERIFY(underlineOnly.font().underline());

    c_myLabel unchanged(nullptr, 7);
    QApplication::sendEvent(&unchanged, &enter);
    QVERIFY(!unchanged.font().underline());
}

void tst_CustomStatusBarControl::clickableLabelClicksOnRelease()
{
    c_myLabel label(nullptr, 0);
    QSignalSpy clicks(&label, &c_myLabel::clicked);
    // clicked fires on the release of any button, here the right one; a press on its own adds no
    // click.
    QTest::mouseRelease(&label, Qt::RightButton);
    QCOMPARE(clicks.count(), 1);
    QTest::mousePress(&label, Qt::LeftButton);
    QCOMPARE(clicks.count(), 1);
}

void tst_CustomStatusBarControl::instrumentToolTipEscapesInstrumentTexts()
{
    const QString tip = instrumentInformationToolTip(QStringLiteral("KLV <b>1</b>"), QStringLiteral("A&B"),
                                                     QStringLiteral("<script>"), QStringLiteral("1.2"),
                                                     QStringLiteral("3'4\""));
    // Each of the five texts is HTML-escaped before it goes into the template. The characters <,
    // >, & and the double quote become entities, while the apostrophe is left as it is.
    QCOMPARE(tip, INSTRUMENT_INFO_HTML.arg(QStringLiteral("KLV &lt;b&gt;1&lt;/b&gt;"), QStringLiteral("A&amp;B"),
                                           QStringLiteral("&lt;script&gt;"), QStringLiteral("1.2"),
                                           QStringLiteral("3'4&quot;")));
    QVERIFY(!tip.contains(QStringLiteral("<script>")));
}

QTEST_MAIN(tst_CustomStatusBarControl)
#include "tst_customstatusbarcontrol.moc"
