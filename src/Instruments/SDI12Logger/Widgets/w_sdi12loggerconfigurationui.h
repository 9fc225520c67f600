#ifndef TEV_INSTRUMENTS_SDI12LOGGER_WIDGETS_W_SDI12LOGGERCONFIGURATIONUI_H
#define TEV_INSTRUMENTS_SDI12LOGGER_WIDGETS_W_SDI12LOGGERCONFIGURATIONUI_H

#include "Communications/requestobject.h"
#include "Instruments/SDI12Logger/Widgets/w_datatabui_sdi12logger.h"

#include <QFrame>
#include <QString>

class ConversionObjectEditing;
class SDI12LoggerConfiguration;
class c_Instrument;
class w_SDI12ChannelSetup;
class w_SDI12Discovery;
class w_scheduleInterval;

namespace Ui {
class w_SDI12LoggerConfigurationUi;
}

// The SDI-12 logger's configuration page: the logger options (measurement
// interval and custom schedule, always-on power, data with CRC), the channel
// setup, the SDI-12 bus tools and, for an administrator on a connection that
// is not remote, the conversion objects and the saving and loading of whole
// configuration files. It never talks to the logger: it edits the
// instrument's records and working channel list and queues requests of the
// logger's handler, whose outcome the window passes to sl_RequestHandled.
// After each load it compares the instrument with the configuration cached
// on this computer and offers to restore the cache. Records and lists are
// read and written under the instrument's data lock, never held across a
// dialog; requests are queued after the lock is released.
class w_SDI12LoggerConfigurationUi : public QFrame, public Sdi12ChannelIntervalTexts
{
    Q_OBJECT
public:
    w_SDI12LoggerConfigurationUi(QWidget* parent, c_Instrument* instrument);
    ~w_SDI12LoggerConfigurationUi() override;

    // The caller holds the data lock.
    QString channelIntervalText(const InstrumentChannel& channel) const override;

    void showLoggerOptions();
    void storeLoggerOptions();
    void reloadWorkingConversionObjects();
    void refreshConversionObjectList();

    w_SDI12ChannelSetup* channelSetup() const { return m_channelSetup; }
    w_SDI12Discovery* busTools() const { return m_busTools; }

signals:
    void sig_ConfigurationUpdateBox(QString Title, QString Message);
    void sig_ConfigurationMismatchBox(QString Title, QString Message);
    void sig_ChangeMainWindowTab(int tab);

public slots:
    void sl_ConfigurationUpdateBox(QString Title, QString Message);
    void sl_ConfigurationMismatchBox(QString Title, QString Message);
    void sl_ConversionObjectUpdated_OK();
    void sl_ConversionObjectUpdated_Cancel();
    void on_list_ConversionObjects_itemSelectionChanged();
    void on_cmb_ConversionType_currentIndexChanged(int index);
    void on_btn_AdminConfigurationSave_clicked();
    void on_btn_AdminConfigurationUndo_clicked();
    void on_btn_ClearConversionObject_clicked();
    void on_btn_SaveLoggerOptions_clicked();
    void on_btn_admin_SaveCurrentConfiguration_clicked();
    void on_btn_admin_LoadConfigurationFromFile_2_clicked();
    void configurationLoaded();
    void sl_RequestHandled(bool OK, int Request);
    void sl_RequestProgressChanged(int request, QString message, double progress);
    void sl_CheckConfiguredChannelConfigurationComplete(bool compareResult, QString message);
    void sl_Action(int Action, QString Message);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private slots:
    // The tab widget is usable while neither the bus tools' configuration
    // mode request nor the channel write runs.
    void sl_BusToolsEnabledChanged(bool enabled);
    void sl_ChannelSetupEnabledChanged(bool enabled);

private:
    bool isAdministratorTabWanted() const;
    void updateTabsEnabled();
    // Before a channel write: older firmware's measurement types are
    // adjusted, then the cache is written from the working list.
    void prepareChannelUpdate();
    void restoreCachedConfiguration();
    void channelWriteFinished(bool OK);
    void adminWriteFinished(bool OK);
    void optionsWriteFinished(bool OK);
    void queueRequest(int request, WritePart part = WritePart::Whole);

    // Conversion objects and files (w_sdi12loggerconfigurationui_admin.cpp).
    void createConversionEditors();
    // Objects restored from a file or the cache are all written, so that
    // the logger holds what the file holds.
    void reloadLoadedConversionObjects();
    // The logger's power values as read back, with the always-on mode
    // given; the caller holds the data lock.
    void takeLoggerPowerSettings(quint8 alwaysOn);
    void appendOutput(const QString& text);

    Ui::w_SDI12LoggerConfigurationUi* ui;
    c_Instrument* m_instrument;
    SDI12LoggerConfiguration* m_readBack;
    SDI12LoggerConfiguration* m_edited;
    ConversionObjectEditing* m_conversions = nullptr;
    w_scheduleInterval* m_scheduleInterval = nullptr;
    w_SDI12Discovery* m_busTools = nullptr;
    w_SDI12ChannelSetup* m_channelSetup = nullptr;
    bool m_fileLoad = false;
    bool m_busToolsBusy = false;
    bool m_channelWriteBusy = false;
};

#endif
