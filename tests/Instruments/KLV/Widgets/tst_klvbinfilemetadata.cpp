// The .bin metadata dialog through its form: a file read to its summary and
// table, the read started once, and the dialog closed or destroyed while a
// large file is still being read.
#include "Instruments/KLV/BinFile/klvbinaryfilereader.h"
#include "Instruments/KLV/Widgets/w_klvbinfilemetadata.h"
#include "../BinFile/klvbinfixtures.h"
#include "testsupport.h"

#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <memory>

using namespace klvbinfixtures;
using testsupport::child;

namespace {
constexpr int READ_TIMEOUT_MS = 30000;

// Holds the reader on its own thread at its first progress past 0 % until
// the test lets it go, so the test acts while the read is surely running.
struct ReadHold
{
    std::atomic<bool> reached{false};
    QSemaphore release;
    QList<int> progress;

    void attach(klvBinaryFileReader* reader)
    {
        QObject::connect(
            reader, &klvBinaryFileReader::progressChanged, reader,
            [this](int value) {
                progress.append(value);
                if (value > 0 && !reached.exchange(true))
                    release.tryAcquire(1, READ_TIMEOUT_MS);
            },
            Qt::DirectConnection);
    }
};
} // namespace

class tst_klvBinFileMetadata : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void showsSummaryAndTable();
    void staysOnTheScreen();
    void readsOnceAcrossShows();
    void okWaitsForTheRead();
    void fileThatCannotBeRead();
    void closedWhileReading();
    void destroyedWhileReading();

private:
    QString largeSparseFile(const QString& name, qint64 size = qint64(64) << 20);
    static bool waitUntilRead(w_klvBinFileMetadata& dialog);
    QTemporaryDir m_temporary;
};

void tst_klvBinFileMetadata::initTestCase()
{
    QVERIFY(m_temporary.isValid());
}

// A file of zeros that takes no room on disk but as long to read as any.
QString tst_klvBinFileMetadata::largeSparseFile(const QString& name, qint64 size)
{
    const QString path = m_temporary.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || !file.resize(size))
        qFatal("cannot make %s", qPrintable(path));
    return path;
}

bool tst_klvBinFileMetadata::waitUntilRead(w_klvBinFileMetadata& dialog)
{
    auto* ok = child<QPushButton>(&dialog, "btn_OK");
    auto* table = child<QTableView>(&dialog, "tableView");
    return QTest::qWaitFor([ok, table] { return ok->isEnabled() && table->model(); }, READ_TIMEOUT_MS);
}

void tst_klvBinFileMetadata::showsSummaryAndTable()
{
    Record damaged;
    damaged.damagedEnd = true;
    const QByteArray good = recordBytes(16, 2);
    const QByteArray bytes = good + good + good + recordBytes(16, 0) + recordBytes(damaged);
    const QString path = m_temporary.filePath("five.bin");
    QVERIFY(testsupport::writeFile(path, bytes));

    w_klvBinFileMetadata dialog(nullptr, path);
    QCOMPARE(dialog.windowTitle(), QString("KLV .bin file metadata"));
    auto* table = child<QTableView>(&dialog, "tableView");
    QVERIFY(!table->model());
    dialog.show();
    QVERIFY(waitUntilRead(dialog));

    // The damaged record's bytes lie outside good records.
    const QString percentage = QString::number(double(float(148 * 100.0 / bytes.size())), 'g', 6);
    QCOMPARE(child<QLabel>(&dialog, "lbl_FileOverview")->text(),
             "Number of completed measurements: 3 Number of skipped measurements: 1 "
             "Number of unreadable measurements: 1 Unreadable file: " +
                 percentage + "%");
    QVERIFY(child<QProgressBar>(&dialog, "progressBar")->isHidden());

    const QAbstractItemModel* model = table->model();
    QCOMPARE(model->rowCount(), 5);
    QCOMPARE(model->columnCount(), 11);
    QCOMPARE(model->headerData(6, Qt::Horizontal).toString(), QString("Number of Temperature Points"));
    QCOMPARE(model->headerData(4, Qt::Vertical).toString(), QString("5"));
    QVERIFY(!model->headerData(0, Qt::Horizontal, Qt::ToolTipRole).isValid());
    QCOMPARE(model->data(model->index(0, 9)).toString(), QString("Orchard KLV 7"));
    QCOMPARE(model->data(model->index(3, 6)).toString(), QString("0"));
    QCOMPARE(model->data(model->index(0, 2), Qt::BackgroundRole).value<QColor>(), QColor("orange"));
    QCOMPARE(model->data(model->index(4, 0)).toString(), QString("--"));
    QCOMPARE(model->data(model->index(4, 0), Qt::BackgroundRole).value<QColor>(), QColor("red"));
    QVERIFY(!model->data(model->index(0, 0), Qt::ToolTipRole).isValid());
    // Columns are as wide as their texts.
    QVERIFY(table->columnWidth(9) >= table->fontMetrics().horizontalAdvance("Orchard KLV 7"));
}

// Over a device chooser at the top of the screen, and wider than a small
// screen, the window lies wholly on the screen, its frame included; once
// read it takes the width its columns need, as far as the screen allows.
void tst_klvBinFileMetadata::staysOnTheScreen()
{
    const QString path = m_temporary.filePath("placed.bin");
    QVERIFY(testsupport::writeFile(path, recordBytes(16, 2) + recordBytes(16, 3)));
    QWidget chooser;
    chooser.setGeometry(0, 0, 1177, 384);
    chooser.show();
    w_klvBinFileMetadata dialog(&chooser, path);
    dialog.show();
    const QRect available = chooser.screen()->availableGeometry();
    auto onScreen = [&] { return available.contains(dialog.frameGeometry()); };
    QVERIFY2(onScreen(), qPrintable(QString("%1,%2 %3x%4")
                                        .arg(dialog.x())
                                        .arg(dialog.y())
                                        .arg(dialog.frameGeometry().width())
                                        .arg(dialog.frameGeometry().height())));
    QVERIFY(waitUntilRead(dialog));
    QVERIFY(onScreen());
    auto* table = child<QTableView>(&dialog, "tableView");
    const QAbstractItemModel* model = table->model();
    for (int column = 0; column < model->columnCount(); ++column) {
        for (int row = 0; row < model->rowCount(); ++row) {
            const QString text = model->data(model->index(row, column)).toString();
            QVERIFY(table->columnWidth(column) > table->fontMetrics().horizontalAdvance(text));
        }
    }
    const int wanted = dialog.width() - table->viewport()->width() + table->horizontalHeader()->length();
    const int frameWidth = dialog.frameGeometry().width() - dialog.width();
    QCOMPARE(dialog.width(), qMin(wanted, available.width() - frameWidth));
}

void tst_klvBinFileMetadata::readsOnceAcrossShows()
{
    const QString path = m_temporary.filePath("once.bin");
    QVERIFY(testsupport::writeFile(path, recordBytes(16, 2)));
    w_klvBinFileMetadata dialog(nullptr, path);
    QSignalSpy reads(dialog.reader(), &klvBinaryFileReader::finished);
    dialog.show();
    dialog.hide();
    dialog.show();
    QVERIFY(waitUntilRead(dialog));
    dialog.hide();
    dialog.show();
    // Longer than the delay with which a read would start.
    QTest::qWait(300);
    QCOMPARE(reads.count(), 1);
}

void tst_klvBinFileMetadata::okWaitsForTheRead()
{
    const QString path = largeSparseFile("held.bin");
    w_klvBinFileMetadata dialog(nullptr, path);
    ReadHold hold;
    hold.attach(dialog.reader());
    dialog.show();
    QTRY_VERIFY_WITH_TIMEOUT(hold.reached, READ_TIMEOUT_MS);
    auto* ok = child<QPushButton>(&dialog, "btn_OK");
    QVERIFY(!ok->isEnabled());
    QVERIFY(child<QProgressBar>(&dialog, "progressBar")->isVisible());
    hold.release.release();
    QVERIFY(waitUntilRead(dialog));
    QVERIFY(child<QProgressBar>(&dialog, "progressBar")->isHidden());
    QCOMPARE(hold.progress.last(), 100);
    QTest::mouseClick(ok, Qt::LeftButton);
    QVERIFY(!dialog.isVisible());
    QFile::remove(path);
}

void tst_klvBinFileMetadata::fileThatCannotBeRead()
{
    w_klvBinFileMetadata dialog(nullptr, m_temporary.path());
    dialog.show();
    QVERIFY(waitUntilRead(dialog));
    QCOMPARE(child<QLabel>(&dialog, "lbl_FileOverview")->text(),
             QString("Number of completed measurements: 0 Number of skipped measurements: 0 "
                     "Number of unreadable measurements: 0 Unreadable file: 100%"));
    QCOMPARE(child<QTableView>(&dialog, "tableView")->model()->rowCount(), 0);
}

void tst_klvBinFileMetadata::closedWhileReading()
{
    const QString path = largeSparseFile("closed.bin");
    auto dialog = std::make_unique<w_klvBinFileMetadata>(nullptr, path);
    QPointer<klvBinaryFileReader> reader = dialog->reader();
    ReadHold hold;
    hold.attach(reader);
    QSignalSpy finished(reader.data(), &klvBinaryFileReader::finished);
    dialog->show();
    QTRY_VERIFY_WITH_TIMEOUT(hold.reached, READ_TIMEOUT_MS);

    // The title bar's close: the read ends without reaching the file's end.
    dialog->close();
    QVERIFY(!dialog->isVisible());
    hold.release.release();
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, READ_TIMEOUT_MS);
    QVERIFY(hold.progress.last() < 100);
    dialog.reset();
    QVERIFY(reader.isNull());
    QFile::remove(path);
}

void tst_klvBinFileMetadata::destroyedWhileReading()
{
    // Reading the rest of 16 GB takes seconds, far longer than freeing the
    // dialog right after the hold is let go.
    const QString path = largeSparseFile("destroyed.bin", qint64(16) << 30);
    auto dialog = std::make_unique<w_klvBinFileMetadata>(nullptr, path);
    QPointer<klvBinaryFileReader> reader = dialog->reader();
    ReadHold hold;
    hold.attach(reader);
    dialog->show();
    QTRY_VERIFY_WITH_TIMEOUT(hold.reached, READ_TIMEOUT_MS);
    // Let the read go on and free the dialog under it: the dialog stops the
    // reader and frees it only after its thread is done.
    hold.release.release();
    dialog.reset();
    QVERIFY(reader.isNull());
    QVERIFY(hold.progress.last() < 100);
    QFile::remove(path);
}

QTEST_MAIN(tst_klvBinFileMetadata)
#include "tst_klvbinfilemetadata.moc"
