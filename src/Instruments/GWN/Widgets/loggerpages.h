#ifndef TEV_INSTRUMENTS_GWN_WIDGETS_LOGGERPAGES_H
#define TEV_INSTRUMENTS_GWN_WIDGETS_LOGGERPAGES_H

#include <QMutexLocker>
#include <QObject>
#include <QString>

#include <functional>

class LoggerFamilyConfiguration;
class QCheckBox;
class QComboBox;
class QSpinBox;
class QWidget;
class c_Instrument;

// What the logger's and the gauge's configuration pages show and store
// alike. The callers hold the instrument's data lock around the record.

// The measurement intervals, each entry's value its item data; "Live" only
// for an instrument the program talks to itself (not remote).
void fillLoggerMeasurementModes(QComboBox* box, bool remote);

struct LoggerSamplingControls
{
    QSpinBox* settlingTime;
    QSpinBox* averagePoints;
    QSpinBox* pointSpacing;
};
void showLoggerSampling(const LoggerFamilyConfiguration& readBack, const LoggerSamplingControls& controls);
void saveLoggerSampling(const LoggerSamplingControls& controls, LoggerFamilyConfiguration* edited);

struct LoggerLoggingControls
{
    QCheckBox* rawMillivolts;
    QCheckBox* internalBattery;
    QCheckBox* externalSupply;
};
void showLoggerLogging(const LoggerFamilyConfiguration& readBack, const LoggerLoggingControls& controls);
// Only the three options' bits are set; every other bit is 0.
void saveLoggerLogging(const LoggerLoggingControls& controls, LoggerFamilyConfiguration* edited);

// The delayed-start dialog over a page; it keeps what the user chose in the
// instrument record, which the next measurement-options write sends.
void editLoggerDelayedStart(QWidget* page, c_Instrument* instrument);

// Asks for a configuration write and keeps the page's tool box and Update
// button disabled until it has been answered: a second write of the same
// page would race with the first.
void queueLoggerWrite(c_Instrument* instrument, int request, QWidget* toolBox, QWidget* updateButton);

// Said when Update is pressed for an instrument behind a hub: the settings
// are kept in the edited record, but nothing can send them yet.
QString loggerRemoteUpdateTitle();
QString loggerRemoteUpdateText();

// Update on the page of an instrument behind a hub: `save` copies the
// measurement and logging options into the edited record under the data
// lock, and the page says that they could not be sent.
QMutex* loggerDataMutex(c_Instrument* instrument);
template <typename Page>
void keepRemoteLoggerSettings(Page* page, c_Instrument* instrument, const std::function<void()>& save)
{
    {
        QMutexLocker locker(loggerDataMutex(instrument));
        save();
    }
    emit page->sig_netMapUpdate();
    emit page->sig_ConfigurationUpdateBox(loggerRemoteUpdateTitle(), loggerRemoteUpdateText());
}

#endif
