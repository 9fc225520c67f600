#ifndef TEV_TESTS_INSTRUMENTS_SDI12FAMILYPAGERIG_H
#define TEV_TESTS_INSTRUMENTS_SDI12FAMILYPAGERIG_H

// The configuration page of one of the SDI-12 module's two families
// offscreen, on a record without a line, answered through the prompt
// interface, with the requests it queued.

#include "scriptedprompt.h"
#include "testsupport.h"

#include "Communications/requestobject.h"

#include <QFile>
#include <QItemSelectionModel>
#include <QLabel>
#include <QTableWidget>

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

} // namespace sdi12family

#endif
