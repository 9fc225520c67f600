/*
 * Runs the table's computation if a table was given, else the group's display tables, and emits
 * finished with itself either way.
 */
#include "klvwuprocess.h"

#include "klvwugroup.h"
#include "klvwutable.h"

KlvWuProcess::KlvWuProcess(KlvWuTable* unit, QThread* workThread)
    : thread(workThread)
    , table(unit)
{
}

KlvWuProcess::KlvWuProcess(KlvWuGroup* unit, QThread* workThread)
    : thread(workThread)
    , group(unit)
{
}

void KlvWuProcess::calculate()
{
    if (table)
        table->calculate();
    else if (group)
        group->calculateDisplayTables();
    emit finished(this);
}
