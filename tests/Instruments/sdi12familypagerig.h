#ifndef TEV_TESTS_INSTRUMENTS_SDI12FAMILYPAGERIG_H
#define TEV_TESTS_INSTRUMENTS_SDI12FAMILYPAGERIG_H

// The configuration page of one of the SDI-12 module's two families
// offscreen, on a record without a line, answered through the prompt
// interface, with the requests it queued.

#include "scriptedprompt.h"
#include "testsupport.h"

#include "Communications/instrument.h"
#include "Communications/requestobject.h"

#include <QDir>
#include <QFile>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPair>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QtTest>

#include <memory>

namespace sdi12family {

template <typename Ui, typename Record>
struct ConfigurationPageRig
{
    ScriptedPrompt prompt;
    Record r;
    std::unique_ptr<Ui> page;

    ConfigurationPageRig(int connectionKind, bool administrator, int firmware) : r(connectionKind, firmware)
    {
        r.connection.administrator = administrator;
        // No cache of an earlier test: the loaded instrument matches.
        QFile::remove(r.readBack().defaultCachePath());
    }

    // The configuration requests the page queued; -1 for any other.
    QList<int> requests()
    {
        QList<int> list;
        for (const testsupport::QueuedRequest& q : testsupport::takeQueuedRequests(r.instrument)) {
            if (q.type != REQUEST_TYPE_FAMILY || q.signal != REQUEST_SIGNAL_CONFIGURATION_PAGES)
                list << -1;
            else
                list << q.request;
        }
        return list;
    }

    // The requests the page queued, each with where it stands in a write.
    QList<QPair<int, WritePart>> requestsInWrites()
    {
        QList<QPair<int, WritePart>> list;
        for (const auto& queued : r.instrument.takeAllRequests())
            list << qMakePair(queued->request, queued->writePart);
        return list;
    }

    template <typename T>
    T* get(const char* name) const
    {
        return testsupport::child<T>(page.get(), name);
    }

    QString status() const { return get<QLabel>("lbl_ChannelConfiguration_Status")->text(); }

    static void selectRows(QTableWidget* table, const QList<int>& rows)
    {
        table->clearSelection();
        for (int row : rows)
            table->selectionModel()->select(table->model()->index(row, 0),
                                            QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
};

// The rows of "Save current configuration" under a typed name.
inline void addSaveNameRows()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("existing"); // a file of the name with ".cfg" is there already
    QTest::addColumn<int>("answer");    // to the question whether to replace it; none: Return
    QTest::addColumn<QString>("saved"); // the file written; empty for none
    const int none = QMessageBox::NoButton;
    QTest::newRow("typed without .cfg") << "station" << false << none << "station.cfg";
    QTest::newRow("typed with .cfg") << "station.cfg" << false << none << "station.cfg";
    QTest::newRow("typed with .CFG") << "station.CFG" << false << none << "station.CFG";
    QTest::newRow("replacing a file") << "station" << true << int(QMessageBox::Yes) << "station.cfg";
    QTest::newRow("keeping a file") << "station" << true << int(QMessageBox::No) << "";
    QTest::newRow("Return keeps a file") << "station" << true << none << "";
}

// Saves the open page's configuration under the row's typed name, answering
// the question about an existing file as the row says: what is saved is
// listed by the load dialog's filter, and a file the user keeps is kept.
template <typename Page>
void saveUnderTypedName(Page& p)
{
    QFETCH(QString, typed);
    QFETCH(bool, existing);
    QFETCH(int, answer);
    QFETCH(QString, saved);
    QTemporaryDir folder;
    const QString existingPath = folder.filePath("station.cfg");
    if (existing)
        QVERIFY(testsupport::writeFile(existingPath, "kept"));
    if (answer != QMessageBox::NoButton)
        p.prompt.buttons.enqueue(QMessageBox::StandardButton(answer));
    p.prompt.fileNames.enqueue(folder.filePath(typed));
    testsupport::click(p.page.get(), "btn_admin_SaveCurrentConfiguration");
    QStringList questions;
    for (const ScriptedPrompt::Message& m : qAsConst(p.prompt.messages)) {
        if (m.title == "Save Configuration")
            questions << m.text;
    }
    QCOMPARE(questions, existing ? QStringList{existingPath + " already exists. Do you want to replace it?"}
                                 : QStringList());
    const QString output = p.template get<QTextBrowser>("txt_admin_OutputWindow")->toPlainText();
    const QStringList files = QDir(folder.path()).entryList(QDir::Files);
    if (saved.isEmpty()) {
        QCOMPARE(files, QStringList{"station.cfg"});
        QCOMPARE(testsupport::readFile(existingPath), QByteArray("kept"));
        QVERIFY2(!output.contains("Writing"), qPrintable(output));
        return;
    }
    QCOMPARE(files, QStringList{saved});
    QCOMPARE(QDir(folder.path()).entryList({"*.cfg"}, QDir::Files), files);
    QVERIFY(testsupport::readFile(folder.filePath(saved)).startsWith("# Tevrand Instrument Configuration File"));
    QCOMPARE(output, "Writing config file to: " + folder.filePath(saved) + "\nConfiguration file written");
}

} // namespace sdi12family

#endif
