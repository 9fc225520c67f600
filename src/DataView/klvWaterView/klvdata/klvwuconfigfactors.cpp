/*
 * Turns one sap flow meter's stem and wood parameters into ring radii, ring areas and a
 * sap-velocity factor, and converts the stored parameters to and from a QVariantMap.
 * calculateAreas derives the radii, clamps them into the sapwood and takes each ring area as the
 * difference of two disc areas; ringFlowRate then multiplies those areas, or the override areas,
 * by a sap velocity. The constructor runs calculateAreas once on the defaults. After any stored
 * field changes, including a load through fromVariant, calculateAreas must run again before the
 * derived fields or ringFlowRate are used.
 */
#include "klvwuconfigfactors.h"

#include "klvwurecords.h"

#include <QVariantMap>

namespace {
constexpr double Pi = 3.141592653589793;
// The measured outer ring ends this far inside the stem surface, and the
// inner ring is this thick (cm).
constexpr double OuterRingDepth = 2.0;
constexpr double InnerRingWidth = 1.5;
// Specific heat of water and of dry wood (J/kg/K) and the reference
// diffusivity (cm^2/s) of the sap-velocity factor.
constexpr double WaterHeat = 4182.0;
constexpr double WoodHeat = 1200.0;
constexpr double ReferenceDiffusivity = 0.0025;
// cm^3/hr to L/hr.
constexpr double LitresPerCubicCm = 0.001;

double discArea(double radius)
{
    return radius * radius * Pi;
}

double notNegative(double value)
{
    return value < 0.0 ? 0.0 : value;
}
} // namespace

// Indices outside 0 to 10 give 1.0, which leaves the sap-velocity factor without a wound term.
double woundCorrectionCoefficient(int index)
{
    static const double coefficients[] = {1.7283, 1.7853, 1.8568, 1.9216, 1.9891, 2.0594,
                                          2.1326, 2.1825, 2.3176, 2.4813, 2.6383};
    if (index < 0 || index > 10)
        return 1.0;
    return coefficients[index];
}

KlvWuConfigFactors::KlvWuConfigFactors()
{
    calculateAreas();
}

void KlvWuConfigFactors::calculateAreas()
{
    // With the defaults (stemd 30, barkt 0.01, sapwooddepth 5, probeSpacer 0), this gives stem
    // radius 15, under-bark 14.99, sapwood width 5 and heartwood 9.99. The outer ring radius is
    // 14.99, the inner 13 and the remainder 11.5.
    stemRadius = stemd * 0.5;
    underBarkRadius = stemRadius - barkt;
    // Sapwood can be no deeper than the wood under the bark; at that limit the heartwood radius is
    // 0.
    sapwoodWidth = underBarkRadius < sapwooddepth ? underBarkRadius : sapwooddepth;
    heartwoodRadius = underBarkRadius - sapwoodWidth;
    woundCoefficient = woundCorrectionCoefficient(factorwoundidx);
    outerRingRadius = underBarkRadius;
    // The spacer is in mm, hence / 10. A 10 mm spacer on a 15 cm radius gives 1 - 2 + 15 = 14.
    innerRingRadius = probeSpacer / 10.0 - OuterRingDepth + stemRadius;
    remainderRadius = innerRingRadius - InnerRingWidth;
    // Clamping must come before the areas are taken. For example, a 40 mm spacer gives an inner
    // radius of 17, which is cut back to 14.99.
    clampRingsToSapwood();

    outerDiscArea = discArea(outerRingRadius);
    innerDiscArea = discArea(innerRingRadius);
    remainderDiscArea = discArea(remainderRadius);
    heartwoodArea = discArea(heartwoodRadius);
    // With the defaults above, the areas are about 175.0 (outer), 115.4 (inner) and 102.0
    // (remainder) cm^2.
    outerArea = notNegative(outerDiscArea - innerDiscArea);
    innerArea = notNegative(innerDiscArea - remainderDiscArea);
    remainderArea = notNegative(remainderDiscArea - heartwoodArea);

    const double dry = factorswdryweight / 1000.0;
    const double fresh = factorswfreshweigh / 1000.0;
    const double volume = factorswfreshVolume / 1000000.0;
    // A sample without dry weight or volume has no density; its velocities
    // count as no flow rather than as numbers that poison every total.
    if (!(dry > 0.0) || !(volume > 0.0)) {
        sapVelocityFactor = 0.0;
        return;
    }
    // With the default weights, density is 0.0005 / 0.000001 = 500 and moisture is (0.001 -
    // 0.0005) / 0.0005 = 1. The factor is then 500 x 5382 / 4182000 x 1.7283, about 1.112.
    const double density = dry / volume;
    const double moisture = (fresh - dry) / dry;
    sapVelocityFactor = density * (moisture * WaterHeat + WoodHeat) / (WaterHeat * 1000.0)
        * ((factork / ReferenceDiffusivity) * woundCoefficient);
}

// Keeps each ring radius between the heartwood and under-bark radii. Remainder starts 1.5 below
// inner and gets the same clamps, so it never ends above inner. The under-bark radius is at or
// below the heartwood radius only when the sapwood width is 0 or less, and then the outer ring
// collapses onto the heartwood.
void KlvWuConfigFactors::clampRingsToSapwood()
{
    if (innerRingRadius > underBarkRadius)
        innerRingRadius = underBarkRadius;
    if (remainderRadius > underBarkRadius)
        remainderRadius = underBarkRadius;
    if (underBarkRadius <= heartwoodRadius)
        outerRingRadius = heartwoodRadius;
    if (innerRingRadius <= heartwoodRadius)
        innerRingRadius = heartwoodRadius;
    if (remainderRadius <= heartwoodRadius)
        remainderRadius = heartwoodRadius;
}

double KlvWuConfigFactors::ringFlowRate(int kind, double sapVelocity) const
{
    // The area in cm^2 times the velocity in cm/hr gives cm^3/hr, and x 0.001 gives L/hr. For
    // example, an inner area of 115.4 at 10 cm/hr gives 1.154 L/hr. The remainder ring takes the
    // full velocity only for method 0.
    switch (kind) {
    case InnerRing:
        return (override ? orAreaI : innerArea) * sapVelocity * LitresPerCubicCm;
    case OuterRing:
        return (override ? orAreaO : outerArea) * sapVelocity * LitresPerCubicCm;
    case RemainderRing: {
        const double area = override ? orAreaR : remainderArea;
        const double share = method == 0 ? 1.0 : 0.5;
        return area * sapVelocity * share * LitresPerCubicCm;
    }
    default:
        return 0.0;
    }
}

bool KlvWuConfigFactors::hasFilter() const
{
    return filtMinEnabled || filtMaxEnabled || filtSmoothingEnabled;
}

QVariant KlvWuConfigFactors::toVariant(const KlvWuConfigFactors& f)
{
    QVariantMap map;
    map["snum"] = f.snum;
    map["name"] = f.name;
    map["stemd"] = f.stemd;
    map["barkt"] = f.barkt;
    map["needleout"] = f.needleout;
    map["needlein"] = f.needlein;
    map["sapwoodp"] = f.sapwoodp;
    map["sapwooddepth"] = f.sapwooddepth;
    map["probeSpacer"] = f.probeSpacer;
    map["factork"] = f.factork;
    map["factorwoundidx"] = f.factorwoundidx;
    map["factorswfreshweigh"] = f.factorswfreshweigh;
    map["factorswdryweight"] = f.factorswdryweight;
    map["factorswfreshVolume"] = f.factorswfreshVolume;
    map["method"] = f.method;
    map["filtMinEnabled"] = f.filtMinEnabled;
    map["filtMinValue"] = f.filtMinValue;
    map["filtMaxEnabled"] = f.filtMaxEnabled;
    map["filtMaxValue"] = f.filtMaxValue;
    map["filtSmoothingEnabled"] = f.filtSmoothingEnabled;
    map["filtSmoothingType"] = f.filtSmoothingType;
    map["filtSmoothingAmount"] = f.filtSmoothingAmount;
    map["speciesKey"] = f.speciesKey;
    map["showAdvancedOptions"] = f.showAdvancedOptions;
    map["override"] = f.override;
    map["orAreaO"] = f.orAreaO;
    map["orAreaI"] = f.orAreaI;
    map["orAreaR"] = f.orAreaR;
    map["offsetOuter"] = f.offsetOuter;
    map["offsetInner"] = f.offsetInner;
    map["showLinkedInstrumet"] = f.showLinkedInstrumet;
    map["linkedInstrument"] = f.linkedInstrument;
    return map;
}

using klvwumap::readIfPresent;

void KlvWuConfigFactors::fromVariant(const QVariant& variant, KlvWuConfigFactors& f)
{
    // Fields read through value() become 0, false or empty when their key is absent, because
    // QMap::value returns an invalid QVariant. The derived fields still reflect the previous
    // values.
    const QVariantMap map = variant.toMap();
    f.snum = map.value("snum").toString();
    f.name = map.value("name").toString();
    f.stemd = map.value("stemd").toDouble();
    f.barkt = map.value("barkt").toDouble();
    f.needleout = map.value("needleout").toDouble();
    f.needlein = map.value("needlein").toDouble();
    f.sapwoodp = map.value("sapwoodp").toDouble();
    readIfPresent(map, "sapwooddepth", f.sapwooddepth);
    readIfPresent(map, "factork", f.factork);
    readIfPresent(map, "factorwoundidx", f.factorwoundidx);
    readIfPresent(map, "factorswfreshweigh", f.factorswfreshweigh);
    readIfPresent(map, "factorswdryweight", f.factorswdryweight);
    readIfPresent(map, "factorswfreshVolume", f.factorswfreshVolume);
    readIfPresent(map, "filtMinEnabled", f.filtMinEnabled);
    readIfPresent(map, "filtMinValue", f.filtMinValue);
    readIfPresent(map, "filtMaxEnabled", f.filtMaxEnabled);
    readIfPresent(map, "filtMaxValue", f.filtMaxValue);
    readIfPresent(map, "filtSmoothingEnabled", f.filtSmoothingEnabled);
    readIfPresent(map, "filtSmoothingType", f.filtSmoothingType);
    klvwumap::readSmoothingAmount(map, "filtSmoothingAmount", f.filtSmoothingAmount);
    readIfPresent(map, "showAdvancedOptions", f.showAdvancedOptions);
    readIfPresent(map, "speciesKey", f.speciesKey);
    readIfPresent(map, "method", f.method);
    f.override = map.value("override").toBool();
    f.orAreaO = map.value("orAreaO").toDouble();
    f.orAreaI = map.value("orAreaI").toDouble();
    f.orAreaR = map.value("orAreaR").toDouble();
    f.offsetOuter = map.value("offsetOuter").toDouble();
    f.offsetInner = map.value("offsetInner").toDouble();
    readIfPresent(map, "probeSpacer", f.probeSpacer);
    readIfPresent(map, "showLinkedInstrumet", f.showLinkedInstrumet);
    readIfPresent(map, "linkedInstrument", f.linkedInstrument);
}
