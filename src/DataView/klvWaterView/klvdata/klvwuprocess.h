#ifndef TEV_DATAVIEW_KLVWATERVIEW_KLVDATA_KLVWUPROCESS_H
#define TEV_DATAVIEW_KLVWATERVIEW_KLVDATA_KLVWUPROCESS_H

#include <QObject>

class QThread;
class KlvWuGroup;
class KlvWuTable;

// Runs one unit of water-use work on its own thread: the computation of one
// instrument's table or the display tables of one group. The controller
// makes one per unit, moves it to its thread, and on finished() stops the
// thread and deletes both.
class KlvWuProcess : public QObject
{
    Q_OBJECT
public:
    KlvWuProcess(KlvWuTable* table, QThread* thread);
    KlvWuProcess(KlvWuGroup* group, QThread* thread);

    QThread* workerThread() const { return thread; }
    KlvWuTable* getTable() const { return table; }
    KlvWuGroup* getGroup() const { return group; }

signals:
    void finished(KlvWuProcess* obj);

public slots:
    void calculate();

private:
    QThread* thread = nullptr;
    KlvWuTable* table = nullptr;
    KlvWuGroup* group = nullptr;
};

#endif
