#ifndef TEV_DATAVIEW_TEVDATA_DVTYPES_H
#define TEV_DATAVIEW_TEVDATA_DVTYPES_H

#include <QMetaType>

namespace DV {
// Where a data set comes from.
enum DataLocation {
    LocalRepository = 0,
    LocalManual = 1,
    OnlineSql = 2,
    CombinedView = 4,
};
} // namespace DV

Q_DECLARE_METATYPE(DV::DataLocation)

#endif
