// Times a whole water-use refresh of 30 sap flow meter files (three years of
// 10-minute rows each, 157,680 rows) in five groups of two species with a
// running median of 15, imports included, beside importing the same files
// alone, one after the other as the refresh does. Each runs in a child
// process of its own, so that its peak memory is its own.
#include "DataView/TevData/tevdata.h"
#include "DataView/TevSettings/tevsettingsmanager.h"
#include "DataView/klvWaterView/klvdata/klvwugroup.h"
#include "DataView/klvWaterView/klvdata/klvwutable.h"
#include "DataView/klvWaterView/klvwuclass.h"
#include "DataView/tevimport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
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
    std::printf("%.3f %.1f %.3f\n", clock.nsecsElapsed() / 1e9, peakResidentMb(),
                processorSeconds() - processorBefore);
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
    double litres = 0;
    for (const KlvWuGroup* group : controller.getGroups())
        litres += group->dailyPerTree.runningTotal;
    std::printf("%.3f %.1f %.1f %.3f %.3f %.0f %.3f %.3f\n", total, before, peakResidentMb(), filtering, processing,
                litres, groupsStart, processorSeconds() - processorBefore);
    return 0;
}

QList<double> runChild(const QString& mode)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {mode});
    if (!child.waitForFinished(3600000) || child.exitCode() != 0) {
        std::printf("%s run failed: %s\n", qPrintable(mode), child.readAllStandardOutput().constData());
        return {};
    }
    QList<double> figures;
    const QList<QByteArray> words = child.readAllStandardOutput().trimmed().split('\n').last().split(' ');
    for (const QByteArray& word : words)
        figures.append(word.toDouble());
    return figures;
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
    std::printf("%d sap flow meter files of %d rows (10 minutes, three years), %d groups of two species,"
                " running median of %d\n",
                FileCount, RowsPerFile, GroupCount, MedianWindow);
    const QList<double> alone = runChild("import");
    const QList<double> refresh = runChild("refresh");
    if (alone.size() < 3 || refresh.size() < 8)
        return 1;
    std::printf("\nimport of the files alone:        %8.3f s, peak resident %.0f MB\n", alone[0], alone[1]);
    std::printf("whole refresh, imports included:  %8.3f s, peak resident %.0f MB (%.0f MB before it)\n",
                refresh[0], refresh[2], refresh[1]);
    std::printf("  imports %.3f s, filters %.3f s, instrument tables %.3f s, group tables %.3f s\n", refresh[3],
                refresh[4] - refresh[3], refresh[6] - refresh[4], refresh[0] - refresh[6]);
    std::printf("refresh / import alone:           %8.2f  (goal: at most %.1f)\n", refresh[0] / alone[0], Goal);
    // On a machine shared with other work the wall times swing; the
    // processor time each took swings less.
    std::printf("processor time: import alone %.3f s, refresh %.3f s (%.2f)\n", alone[2], refresh[7],
                refresh[7] / alone[2]);
    std::printf("memory growth of the refresh over the import alone: %.0f MB\n", refresh[2] - alone[1]);
    std::printf("water use of the five groups, per tree, summed: %.0f L\n", refresh[5]);
    return 0;
}
