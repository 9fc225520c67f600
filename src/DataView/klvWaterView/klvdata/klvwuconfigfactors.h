#ifndef TEV_DATAVIEW_KLVWATERVIEW_KLVDATA_KLVWUCONFIGFACTORS_H
#define TEV_DATAVIEW_KLVWATERVIEW_KLVDATA_KLVWUCONFIGFACTORS_H

#include <QString>
#include <QVariant>

// Which ring of the sapwood a velocity stands for.
enum ringKind {
    InnerRing = 0,
    OuterRing = 1,
    RemainderRing = 2,
};

// The wound correction for a wound-diameter index 0 to 10; 1.0 for any other.
double woundCorrectionCoefficient(int index);

// The water-use parameters of one sap flow meter: the stem its probe sits in,
// the wood properties that turn a heat-pulse velocity into a sap velocity,
// and the filters applied to the raw velocities. From them follow the areas
// of the outer and inner measured rings and of the remaining sapwood, and
// the sap-velocity factor. Lengths in cm (the probe spacer in mm), areas in
// cm^2, velocities in cm/hr, rates in L/hr.
class KlvWuConfigFactors
{
public:
    KlvWuConfigFactors();

    // Recomputes every derived field from the stored ones.
    void calculateAreas();
    // Water use in L/hr of one ring for a sap velocity in cm/hr.
    double ringFlowRate(int kind, double sapVelocity) const;
    bool hasFilter() const;

    // The map form: every stored field under its own name.
    static QVariant toVariant(const KlvWuConfigFactors& factors);
    // Fills the stored fields from a map; the areas are not recomputed.
    static void fromVariant(const QVariant& variant, KlvWuConfigFactors& factors);

    QString snum;
    QString name;
    double stemd = 30.0;
    double barkt = 0.01;
    double needleout = 1.5;
    double needlein = 3.0;
    double sapwoodp = 0.0;
    double sapwooddepth = 5.0;
    double probeSpacer = 0.0;
    double factork = 0.0025;
    int factorwoundidx = 0;
    double factorswfreshweigh = 1.0;
    double factorswdryweight = 0.5;
    double factorswfreshVolume = 1.0;
    int method = 1;
    bool filtMinEnabled = false;
    double filtMinValue = 0.0;
    bool filtMaxEnabled = false;
    double filtMaxValue = 0.0;
    bool filtSmoothingEnabled = false;
    int filtSmoothingType = 0;
    int filtSmoothingAmount = 2;
    QString speciesKey;
    bool showAdvancedOptions = false;
    bool override = false;
    double orAreaO = 0.0;
    double orAreaI = 0.0;
    double orAreaR = 0.0;
    double offsetOuter = 0.0;
    double offsetInner = 0.0;
    bool showLinkedInstrumet = false;
    QString linkedInstrument;

    // Derived by calculateAreas().
    double stemRadius = 0.0;
    double underBarkRadius = 0.0;
    double sapwoodWidth = 0.0;
    double heartwoodRadius = 0.0;
    double outerRingRadius = 0.0;
    double innerRingRadius = 0.0;
    double remainderRadius = 0.0;
    double outerDiscArea = 0.0;
    double innerDiscArea = 0.0;
    double remainderDiscArea = 0.0;
    double heartwoodArea = 0.0;
    double outerArea = 0.0;
    double innerArea = 0.0;
    double remainderArea = 0.0;
    double woundCoefficient = 0.0;
    double sapVelocityFactor = 0.0;

private:
    void clampRingsToSapwood();
};

#endif
