#ifndef TEV_TESTS_SIM_SIMFAMILIES_H
#define TEV_TESTS_SIM_SIMFAMILIES_H

#include "simfamilypart.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace tevsim {

class SimSdCard;

// How a tool makes a family's simulated commands: by the family's name
// ("TZP") or by the model code its instruments report. A family adds its
// entry to the table in simfamilies.cpp.
struct SimFamilyOptions
{
    SimSdCard* card = nullptr; // the instrument's card, or none
    bool live = false;         // start measuring live where the family can
    bool lively = false;       // live values that change with time
};

struct SimFamilyEntry
{
    QString name;
    QByteArray modelCode;
    std::function<std::unique_ptr<SimFamilyPart>(const SimFamilyOptions&)> create;
    // The application processor's firmware text ("ag"); empty: the default.
    QByteArray appFirmware;
};

QList<SimFamilyEntry> simFamilies();
// nullptr-like (no create) when none matches; names compare in any case.
SimFamilyEntry simFamilyNamed(const QString& name);
SimFamilyEntry simFamilyForModel(const QByteArray& modelCode);

} // namespace tevsim

#endif
