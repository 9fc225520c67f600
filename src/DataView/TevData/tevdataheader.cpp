/*
 * Frees a header section's channel descriptions and, once its column map is filled, builds a flat
 * channel-to-column table when that stays compact.
 */
#include "tevdataheader.h"

TevDataHeader::TevDataHeader(TevData* owner)
    : owner(owner)
{
}

TevDataHeader::~TevDataHeader()
{
    qDeleteAll(channelDescriptions);
}

void TevDataHeader::finishColumns()
{
    columnTable.clear();
    if (columnMap.isEmpty())
        return;
    const int size = columnMap.lastKey() + 1;
    // Keys 0 to 99 in ten entries give size 100 ≤ 4*10+64 = 104, so a table is built; a key of 200
    // gives 201 > 104, so the map alone is used.
    if (columnMap.firstKey() < 0 || size > 4 * columnMap.size() + 64)
        return;
    columnTable.fill(-1, size);
    for (auto it = columnMap.constBegin(); it != columnMap.constEnd(); ++it)
        columnTable[it.key()] = it.value();
}
