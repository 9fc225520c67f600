// Times a whole water-use refresh of 30 sap flow meter files (three years of
// 10-minute rows each, 157,680 rows) in five groups of two species with a
// running median of 15, imports included, beside importing the same files
// alone, one after the other as the refresh does. Each runs in a child
// process of its own, so that its peak memory is its own; the two alternate
// for several runs and the verdict is on the medians of the runs. Both
// sides must read every row of every file, and every refresh must give the
// same litres per group, those this refresh gave before its memory was
// trimmed; anything else ends the run with status 1 and no verdict. A
// missed goal ends it with status 2.
//
// Usage: water_use [runs]   (default 3)
#include "DataView/TevData/tevdata.h"
#include "DataView/TevSettings/tevsettingsmanager.h"
#include "DataView/klvWaterView/klvdata/klvwugroup.h"
#include "DataView/klvWaterView/klvdata/klvwutable.h"
#include "DataView/klvWaterView/klvwuclass.h"
#include "DataView/tevimport.h"
#include "benchsupport.h"
#include "verdict.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QMutexLocker>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <cmath>
#include <cstdio>
#include <sys/resource.h>

namespace {
constexpr int FileCount = 30;
constexpr int RowsPerFile = 157680;
constexpr int GroupCount = 5;
constexpr int MedianWindow = 15;
constexpr double Goal = 1.5;
// The litres per tree of each group, summed over its days, as the refresh
// computed them before its memory was trimmed (394,711 L in all).
const double ExpectedLitres[GroupCount] = {78942.207512645851, 78942.254550027996, 78942.05322004245,
                                          78941.941719892071, 78942.244350749097};

QString workDir()
{
    return QStringLiteral(TEV_BENCH_WORK_DIR);
}

QString serialOf(int file)
{
    return QStringLiteral("SFM1W%1").arg(file, 3, 10, QLatin1Char('0'));
}

QString pathOf(int file)
{
    return workDir() + "/files/" + serialOf(file) + ".csv";
}

// A day's sap flow: none at night, a hump by day, some noise.
QByteArray makeFile(int file)
{
    QByteArray text = "Instrument Name:,Tree " + QByteArray::number(file) + "\r\nComment:,bench stand\r\n";
    text += "Date,Time,Temp (C),Uncorrected Out (cm/hr),Uncorrected In (cm/hr)\r\n";
    text.reserve(RowsPerFile * 48);
    QDateTime time(QDate(2021, 1, 1), QTime(0, 0), Qt::LocalTime);
    for (int row = 0; row < RowsPerFile; ++row, time = time.addSecs(600)) {
        const double hour = time.time().hour() + time.time().minute() / 60.0;
        const double day = std::max(0.0, std::sin((hour - 6) / 12 * M_PI));
        const double noise = ((row * 7919 + file * 104729) % 1000) / 1000.0 - 0.5;
        text += time.toString("dd/MM/yyyy,hh:mm:ss").toLatin1() + ",20.5,"
            + QByteArray::number(1 + 12 * day + noise, 'f', 3) + ","
            + QByteArray::number(0.5 + 8 * day + noise * 0.5, 'f', 3) + "\r\n";
    }
    return text;
}

void makeFiles()
{
    QDir().mkpath(workDir() + "/files");
    for (int file = 0; file < FileCount; ++file) {
        QFile out(pathOf(file));
        if (out.exists() && out.size() > 0)
            continue;
        if (!out.open(QIODevice::WriteOnly) || out.write(makeFile(file)) < 0) {
            std::printf("cannot write %s\n", qPrintable(pathOf(file)));
            std::exit(1);
        }
    }
}

double peakResidentMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

// Processor seconds of every thread of the process so far.
double processorSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

QList<TevData*> addFiles(TevImport* import)
{
    QList<TevData*> list;
    for (int file = 0; file < FileCount; ++file)
        list.append(import->importCsv(pathOf(file), true));
    return list;
}

// One line per file for the parent: the rows the data set holds.
void printRows(const QList<TevData*>& list)
{
    for (TevData* data : list) {
        QMutexLocker locker(data->dataMutex());
        std::printf("rows %s %d\n", qPrintable(QFileInfo(data->getFilename()).fileName()),
                    data->isDataLoaded() ? data->rowCount() : -1);
    }
}

bool waitFor(QObject* sender, const char* signal, int seconds)
{
    QSignalSpy spy(sender, signal);
    return spy.count() > 0 || spy.wait(seconds * 1000);
}

// The files' full import, one after another.
int runImportAlone()
{
    TevSettingsManager manager;
    TevImport import(QDir(workDir()), &manager);
    const QList<TevData*> list = addFiles(&import);
    QElapsedTimer clock;
    clock.start();
    const double processorBefore = processorSeconds();
    for (TevData* data : list) {
        QSignalSpy spy(data, &TevData::importFinished);
        QString message;
        if (!data->startImport(&message, QDateTime(), QDateTime(), nullptr) || !spy.wait(600000)) {
            std::printf("import failed: %s\n", qPrintable(message));
            return 1;
        }
    }
    const double seconds = clock.nsecsElapsed() / 1e9;
    const double processor = processorSeconds() - processorBefore;
    printRows(list);
    std::printf("%.3f %.1f %.3f\n", seconds, peakResidentMb(), processor);
    return 0;
}

void configure(KlvWuClass* controller)
{
    controller->getSpecies() = {{"Oak", "400", "oak"}, {"Pine", "250", "pine"}};
    const QList<KlvWuTable*> tables = controller->getTables();
    const int perGroup = tables.size() / GroupCount;
    for (int g = 0; g < GroupCount; ++g) {
        QStringList ids;
        QVector<int> codes;
        for (int i = g * perGroup; i < (g + 1) * perGroup; ++i) {
            KlvWuTable* table = tables[i];
            table->factors.speciesKey = i % 2 ? "pine" : "oak";
            table->factors.filtSmoothingEnabled = true;
            table->factors.filtSmoothingType = 1;
            table->factors.filtSmoothingAmount = MedianWindow;
            ids.append(table->displayName());
            codes.append(1);
        }
        controller->addGroupEntry(QStringLiteral("Group %1").arg(g + 1), ids, codes);
    }
}

// Metadata first (as the data viewer has it before the view opens), then
// the timed refresh with every full import in it.
int runRefresh()
{
    TevSettingsManager manager;
    TevImport import(QDir(workDir()), &manager);
    KlvWuClass controller(&import, &manager);
    controller.setDateRange(QDateTime(QDate(2020, 1, 1), QTime(0, 0)), QDateTime(QDate(2030, 1, 1), QTime(0, 0)));
    QList<TevData*> list = addFiles(&import);
    import.collectInitialMeta(&list);
    if (!waitFor(&controller, SIGNAL(refreshComplete()), 600) || controller.getTables().size() != FileCount) {
        std::printf("metadata not read\n");
        return 1;
    }
    configure(&controller);
    const double before = peakResidentMb();
    QElapsedTimer clock;
    // When each stage began: the second "Processing tables" starts the
    // group tables.
    QHash<QString, double> stageStart;
    double groupsStart = 0;
    QObject::connect(&controller, &KlvWuClass::stageChanged, &controller, [&](const QString& stage) {
        if (!stageStart.contains(stage))
            stageStart.insert(stage, clock.nsecsElapsed() / 1e9);
        else if (stage == "Processing tables" && controller.isProcessing() && groupsStart == 0)
            groupsStart = clock.nsecsElapsed() / 1e9;
    });
    QSignalSpy done(&controller, &KlvWuClass::refreshComplete);
    const double processorBefore = processorSeconds();
    clock.start();
    controller.applyConfigurationChange(true);
    if (!QTest::qWaitFor([&] { return done.count() > 0 && !controller.isRefreshing(); }, 1800000)) {
        std::printf("refresh did not end\n");
        return 1;
    }
    const double total = clock.nsecsElapsed() / 1e9;
    const double filtering = stageStart.value("Filtering data");
    const double processing = stageStart.value("Processing tables");
    const double processor = processorSeconds() - processorBefore;
    const double peak = peakResidentMb();
    double litres = 0;
    for (const KlvWuGroup* group : controller.getGroups()) {
        litres += group->dailyPerTree.runningTotal;
        std::printf("litres %s %.17g\n", qPrintable(group->getName().replace(' ', '_')),
                    group->dailyPerTree.runningTotal);
    }
    printRows(list);
    std::printf("%.3f %.1f %.1f %.3f %.3f %.0f %.3f %.3f\n", total, before, peak, filtering, processing, litres,
                groupsStart, processor);
    return 0;
}

// What a child printed: its figures (last line), the rows of each file and
// the litres of each group.
struct ChildRun
{
    QList<double> figures;
    QMap<QString, int> rows;
    QMap<QString, QByteArray> litres;
};

ChildRun runChild(const QString& mode)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {mode});
    if (!child.waitForFinished(3600000) || child.exitCode() != 0)
        benchsupport::endForDifferentWork(mode.toLatin1() + " run failed: " + child.readAllStandardOutput());
    ChildRun run;
    const QList<QByteArray> lines = child.readAllStandardOutput().trimmed().split('\n');
    for (const QByteArray& line : lines) {
        const QList<QByteArray> words = line.split(' ');
        if (words.value(0) == "rows" && words.size() == 3)
            run.rows.insert(QString::fromLatin1(words.at(1)), words.at(2).toInt());
        else if (words.value(0) == "litres" && words.size() == 3)
            run.litres.insert(QString::fromLatin1(words.at(1)), words.at(2));
    }
    for (const QByteArray& word : lines.last().split(' '))
        run.figures.append(word.toDouble());
    return run;
}

// Every file read whole.
void checkRows(const ChildRun& run, const char* side)
{
    int whole = 0;
    for (int file = 0; file < FileCount; ++file)
        whole += run.rows.value(serialOf(file) + ".csv") == RowsPerFile;
    if (whole != FileCount || run.rows.size() != FileCount)
        benchsupport::endForDifferentWork(QByteArray(side) + " read " + QByteArray::number(whole) + " of "
                                          + QByteArray::number(FileCount) + " files whole");
}

// The same litres in every run, and those the refresh gave before.
void checkLitres(const ChildRun& run, const ChildRun& first)
{
    if (run.litres != first.litres || run.litres.size() != GroupCount)
        benchsupport::endForDifferentWork("the litres per group differ between runs");
    for (int g = 0; g < GroupCount; ++g) {
        const double litres = run.litres.value(QStringLiteral("Group_%1").arg(g + 1)).toDouble();
        if (std::fabs(litres - ExpectedLitres[g]) > 0.0005)
            benchsupport::endForDifferentWork("group " + QByteArray::number(g + 1) + " uses "
                                              + QByteArray::number(litres, 'f', 3) + " L, before "
                                              + QByteArray::number(ExpectedLitres[g], 'f', 3) + " L");
    }
}

} // namespace

int main(int argc, char** argv)
{
    // The settings store of the run stays in the work folder.
    qputenv("XDG_DATA_HOME", QFile::encodeName(QStringLiteral(TEV_BENCH_WORK_DIR) + "/home/data"));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(QStringLiteral(TEV_BENCH_WORK_DIR) + "/home/config"));
    QCoreApplication app(argc, argv);
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type != QtDebugMsg)
            std::fprintf(stderr, "%s\n", qPrintable(message));
    });
    const QString mode = argc > 1 ? QString::fromLatin1(argv[1]) : QString();
    if (mode == "import")
        return runImportAlone();
    if (mode == "refresh") {
        QDir(workDir() + "/home").removeRecursively();
        return runRefresh();
    }

    makeFiles();
    const int runs = benchsupport::repetitionsArgument(argc, argv, 3);
    std::printf("%d sap flow meter files of %d rows (10 minutes, three years), %d groups of two species,"
                " running median of %d; load average %.2f at the start\n",
                FileCount, RowsPerFile, GroupCount, MedianWindow, benchsupport::loadAverage());
    // Imports alone and refreshes alternate, so that both meet the same load.
    QVector<double> imports, refreshes, ratios, growths, importPeaks, refreshPeaks, processorRatios;
    ChildRun first;
    ChildRun refresh;
    for (int i = 0; i < runs; ++i) {
        const ChildRun alone = runChild("import");
        refresh = runChild("refresh");
        checkRows(alone, "the import alone");
        checkRows(refresh, "the refresh");
        if (alone.figures.size() < 3 || refresh.figures.size() < 8)
            benchsupport::endForDifferentWork("a run printed no figures");
        if (i == 0)
            first = refresh;
        checkLitres(refresh, first);
        imports.append(alone.figures[0]);
        refreshes.append(refresh.figures[0]);
        ratios.append(refresh.figures[0] / alone.figures[0]);
        importPeaks.append(alone.figures[1]);
        refreshPeaks.append(refresh.figures[2]);
        growths.append(refresh.figures[2] - alone.figures[1]);
        processorRatios.append(refresh.figures[7] / alone.figures[2]);
    }
    const QList<double>& last = refresh.figures;
    benchsupport::Verdict verdict;
    const double ratio = benchsupport::median(ratios);
    const double growth = benchsupport::median(growths);
    const double importPeak = benchsupport::median(importPeaks);
    std::printf("\nimport of the files alone:        %s, peak resident %s\n",
                benchsupport::spread(imports, "s", 3).constData(), benchsupport::spread(importPeaks, "MB").constData());
    std::printf("whole refresh, imports included:  %s, peak resident %s\n",
                benchsupport::spread(refreshes, "s", 3).constData(), benchsupport::spread(refreshPeaks, "MB").constData());
    std::printf("  last run: imports %.3f s, filters %.3f s, instrument tables %.3f s, group tables %.3f s\n", last[3],
                last[4] - last[3], last[6] - last[4], last[0] - last[6]);
    std::printf("refresh / import alone, per run:  %s   goal: at most %.1f -> %s\n",
                benchsupport::spread(ratios, "x", 2).constData(), Goal,
                verdict.judge("refresh within 1.5 x the import alone", ratio <= Goal));
    // On a machine shared with other work the wall times swing; the
    // processor time each took swings less.
    std::printf("processor time, refresh / import alone: %s\n", benchsupport::spread(processorRatios, "x", 2).constData());
    std::printf("memory growth of the refresh over the import alone: %s   goal: at most the import's own peak,"
                " %.0f MB -> %s\n",
                benchsupport::spread(growths, "MB").constData(), importPeak,
                verdict.judge("refresh memory growth within the import's peak", growth <= importPeak));
    std::printf("water use of the five groups, per tree, summed: %.0f L (the same per group in every run and as"
                " before)\n",
                last[5]);
    std::printf("load average %.2f at the end\n", benchsupport::loadAverage());
    return verdict.finish();
}
