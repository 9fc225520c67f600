#ifndef TEV_DATAVIEW_KLVWATERVIEW_KLVDATA_KLVWUOVERLAY_H
#define TEV_DATAVIEW_KLVWATERVIEW_KLVDATA_KLVWUOVERLAY_H

#include "klvwurecords.h"

#include <QList>
#include <QString>
#include <QStringList>

class KlvWuClass;
class TevData;
class cTevPlotData;

// One channel of a psychrometer overlay: the data set's plot series and its
// filtered points.
struct KlvWuTzpOverlaySeries
{
    QString channel;
    // Looked up again at each load: the data set may have rebuilt it.
    cTevPlotData* plotData = nullptr;
    KlvWuBaseData points;
};

// A psychrometer data set whose water potential is drawn over the water use
// of the instruments linked to it.
class KlvWuTzpOverlay
{
public:
    KlvWuTzpOverlay(TevData* data, KlvWuClass* controller);
    ~KlvWuTzpOverlay();
    KlvWuTzpOverlay(const KlvWuTzpOverlay&) = delete;
    KlvWuTzpOverlay& operator=(const KlvWuTzpOverlay&) = delete;

    void addChannel(const QString& name);
    // A series record for each channel's plot series that has none yet;
    // stops at the first channel the data set has no series for.
    void collectSeries();
    // Filters each series: potentials outside -20 to 0 MPa are dropped, then
    // a running mean when the display settings ask for one.
    void loadSeries(bool smoothing, int smoothingAmount);
    void deleteSeries();

    QList<KlvWuTzpOverlaySeries*> series;
    bool used = false;
    bool imported = false;
    QString importText;
    QString displayText;
    QStringList channels;
    QStringList plotChannels;
    QList<int> axisNumbers;
    TevData* dataSet = nullptr;
    KlvWuClass* controller = nullptr;
};

#endif
