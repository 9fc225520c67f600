#ifndef TEV_INSTRUMENTS_YRL_WIDGETS_W_YRLCONFIGURATIONUI_H
#define TEV_INSTRUMENTS_YRL_WIDGETS_W_YRLCONFIGURATIONUI_H

#include "Communications/requestobject.h"
#include "Instruments/SDI12Logger/Widgets/channelstatusstrip.h"
#include "Instruments/SDI12Logger/Widgets/w_datatabui_sdi12logger.h"

#include <QColor>
#include <QFrame>
#include <QList>
#include <QMap>
#include <QModelIndex>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>

class ConversionObject;
class ConversionObjectEditing;
class InstrumentChannel;
class QComboBox;
class QLineEdit;
class QGraphicsDropShadowEffect;
class QKeyEvent;
class QResizeEvent;
class QTableWidget;
class QTimer;
class YRLConfiguration;
class c_Instrument;
class sdi12DeviceDatabase;
struct busDevice;
struct sdi12OutputConversion;

namespace Ui {
class w_YRLConfigurationUi;
}

// The SDI-12 fields of a channel as the panel codes them: the address
// character, the measurement type with the polling code, and the
// measurement and result numbers as ASCII digits.
struct YrlSdi12ChannelFields
{
    quint8 phyChan = '0';
    quint8 subType = 0;
    quint8 deviceChan = '0';
    quint8 resultNumber = '0';
};

// The weather station's configuration page: the channel setup (the
// channels the attached devices offer, the configured channels and the
// option panel between them), the SDI-12 bus tools, the user options and,
// for an administrator on a connection that is not remote, the station's
// own settings and the configuration files. It never talks to the station:
// it edits the instrument's two records and channel lists and queues
// requests of the station's handler, whose outcome the window passes to
// sl_RequestHandled. Records and lists are read and written under the
// instrument's data lock, never held across a dialog.
class w_YRLConfigurationUi : public QFrame, public Sdi12ChannelIntervalTexts
{
    Q_OBJECT
public:
    w_YRLConfigurationUi(QWidget* parent, c_Instrument* instrument);
    ~w_YRLConfigurationUi() override;

    // The caller holds the data lock.
    QString channelIntervalText(const InstrumentChannel& channel) const override;

    // Status strip of the channel tab.
    void showChannelsUpToDate();
    void showChannelsModified();
    void showChannelsUpdating();

    // Channel tables and panel.
    void fillAvailableChannels();
    void fillConfiguredChannels();
    void hideChannelPanes();
    // The working list becomes copies of the read-back list.
    void reloadWorkingChannels();
    void removeUnconfiguredChannels();
    // The caller holds the data lock.
    void adjustSdi12MeasurementTypes();
    YrlSdi12ChannelFields readSdi12ChannelFields() const;

signals:
    void sig_ConfigurationUpdateBox(QString Title, QString Message);
    void sig_ConfigurationMismatchBox(QString Title, QString Message);
    void sig_ReloadChannels();
    void sig_ChangeMainWindowTab(int tab);
    void sig_netMapUpdate();

private slots:
    void sl_ConfigurationUpdateBox(QString Title, QString Message);
    void ResizeTimerExpired();
    void sl_AvailableChannelsSelectionChanged();
    void sl_ConfiguredChannelsSelectionChanged();
    void sl_VerticalSliderActionTriggered(int minimum, int maximum);
    void on_cmb_MeasurementIntervalType_currentIndexChanged(int index);
    void on_btn_ViewEditCustomSchedule_clicked();
    void on_btn_AddChannel_clicked();
    void on_btn_UndoChannelConfigurationChanges_clicked();
    void on_btn_EditChannel_clicked();
    void on_btn_RemoveChannel_clicked();
    void on_btn_EditVirtualChannel_clicked();
    void on_btn_SaveChannelConfiguration_clicked();
    void on_btn_EditConfiguredChannelName_clicked();
    void on_btn_MoveConfiguredChannelDown_clicked();
    void on_btn_MoveConfiguredChannelUp_clicked();
    void addSDI12Channel(QString Name, QString Unit, uchar address, uchar type, uchar measurementNumber,
                         uchar resultNumber, uint DeviceID);
    void on_cmb_ChannelOutputConversion_currentIndexChanged(int index);
    void on_btn_EditChannelConversion_clicked();

public slots:
    void sl_configurationLoaded();
    void sl_RequestHandled(bool OK, int Request);
    void sl_RequestProgressChanged(int request, QString message, double progress);
    void sl_Action(int Action, QString Message);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // --- life cycle (w_yrlconfigurationui.cpp) ---
    bool isAdministratorTabWanted() const;
    bool isRemote() const;
    int firmwareNumber() const;
    ChannelStatusStrip statusStrip() const;
    void removeTabForWidget(QWidget* page);
    void queueRequest(int request, WritePart part = WritePart::Whole);
    void installValidators();
    void connectSignals();
    // Reloads the working channels, both tables and, from the read-back
    // record, the user values, the conversion objects and the whitelist.
    void standardRefresh();
    void channelWriteFinished(bool OK);
    void cacheWhatTheStationHas();
    void adminWriteFinished(bool OK);
    void userOptionsWriteFinished(bool OK, int Request);
    // In the output window while a configuration file is sent, else a box.
    void report(const QString& title, const QString& message, const QString& output);
    // The edits of a request that its handler leaves out for a remote
    // station whose firmware is not known, as the user would name them.
    QStringList editsLeftOut(int request) const;
    bool channelAlarmsEdited() const;
    // True (and the user told what was not sent) when the request ended with
    // edits left out.
    bool reportedEditsLeftOut(int request);
    void appendOutput(const QString& text);
    void warnOfDuplicateNames();
    void fitChannelPanel();
    void scheduleResize();

    // --- channel panel (w_yrlconfigurationui_channels.cpp) ---
    void setupAvailableChannelTable();
    void setupConfiguredChannelTable();
    void setupChannelTable(QTableWidget* table, const QString& heading);
    void buildIntervalLists();
    void buildPollingIntervalList();
    void fillIntervalValues(int mode);
    void selectIntervalType(int mode);
    void selectIntervalValue(int mode, int value);
    // The value list of an interval mode; nullptr for mode 0 or an unknown one.
    const QStringList* intervalValueList(int mode) const;
    int intervalModeFromCombo() const;
    int intervalValueFromCombo(int mode) const;
    void showSelectedChannel(int source);
    // The caller holds the data lock.
    void showSingleChannel(const InstrumentChannel& channel, int source);
    void showFactorGroups(const InstrumentChannel& channel, int source);
    void showAlarmGroups(const InstrumentChannel& channel, int source);
    void showOutputConversions(const InstrumentChannel& channel);
    void showSdi12ChannelFields(const InstrumentChannel& channel);
    void showMultipleChannels(int source);
    void showDefaultInterval();
    void clearTableSelections();
    QList<int> selectedRecordPositions(const QTableWidget* table) const;

    // --- channel edits (w_yrlconfigurationui_edits.cpp); the caller holds the data lock ---
    void applyIntervalFromCombos(InstrumentChannel& channel) const;
    void applyFactorsFromPanel(InstrumentChannel& channel) const;
    void applyAlarmsFromPanel(InstrumentChannel& channel) const;
    // The alarm thresholds of the panel that cannot be sent as they are,
    // named in a message; empty when every enabled alarm has both.
    QString alarmEntryProblem() const;
    bool alarmEntriesUsable();
    void applyPanelToSingleChannel(InstrumentChannel& channel, bool adding);
    void applyOutputConversion(InstrumentChannel& channel);
    bool addAvailableChannel(int availablePosition, bool single);
    void moveConfiguredChannel(int offset);
    // Runs change, under the data lock, on each working channel selected in
    // the configured table, with the number of selected rows.
    void forSelectedWorkingChannels(const std::function<void(InstrumentChannel&, int)>& change);
    // Hides the panel, clears both selections, refills the configured table
    // (and the available one) and shows the modified state.
    void redisplay(bool refillAvailable);
    // Resets the read-back lists the write reads back, disables the channel
    // frame, queues the channel write and shows the update in progress.
    void sendChannels();

    Ui::w_YRLConfigurationUi* ui;
    c_Instrument* m_instrument;
    YRLConfiguration* m_readBack;
    YRLConfiguration* m_edited;
    QGraphicsDropShadowEffect* m_shadow = nullptr; // owned by the label it shades
    // One pending retry of the layout at a time, however often it is asked.
    QTimer* m_resizeTimer = nullptr;
    QStringList m_intervalModes;
    // Value lists of the interval modes 1 to 3, in that order.
    std::array<QStringList, 3> m_intervalValues;
    std::array<QString, 3> m_intervalDefaults;
    QStringList m_pollingIntervals;
    QColor m_idleColour;
    QColor m_modifiedColour;
    bool tablesReady = false;
    InstrumentChannel* currentChannel = nullptr;
    const QList<sdi12OutputConversion>* conversionOptions = nullptr;
    int panelWidth = 0;
    sdi12DeviceDatabase* m_database;
    // By request in flight: the edits its handler leaves out.
    QMap<int, QStringList> m_editsLeftOut;

    // ------------------------------------------------------------------
    // Administrator settings, bus tools, user options, cache check and files
    // (w_yrlconfigurationui_admin.cpp, w_yrlconfigurationui_sdi12tools.cpp,
    // w_yrlconfigurationui_options.cpp, w_yrlconfigurationui_files.cpp)
    // ------------------------------------------------------------------
public slots:
    void sl_BusScanDataChanged();
    void sl_CheckConfiguredChannelConfigurationComplete(bool compareResult, QString message);

private slots:
    void sl_ConfigurationMismatchBox(QString Title, QString Message);
    void sl_ConversionObjectUpdated_OK();
    void sl_ConversionObjectUpdated_Cancel();
    void on_btn_UserVariablesSave_clicked();
    void on_btn_UserVariablesUndo_clicked();
    void on_list_ConversionObjects_itemSelectionChanged();
    void on_cmb_ConversionType_currentIndexChanged(int index);
    void on_btn_DeviceWhiteListAdd_clicked();
    void on_btn_DeviceWhiteListRemove_clicked();
    void on_btn_AdminConfigurationSave_clicked();
    void on_btn_AdminConfigurationUndo_clicked();
    void on_btn_ClearConversionObject_clicked();
    void on_btn_SDI12_ToggleConfigurationMode_clicked();
    void on_btn_SDI12_DeviceQuery_clicked();
    void on_btn_SDI12_BeginScan_clicked();
    void on_btn_SDI12_StopScan_clicked();
    void on_btn_SDI_ChangeAddress_clicked();
    void on_btn_SDI_DeviceQueryChangeAddress_clicked();
    void on_btn_SDI_DeviceQueryChangeAddressActivate_clicked();
    void on_btn_SDI_DeviceQuery_ViewAvailableChannels_clicked();
    void on_spin_SwitchModeSupplyVoltage_valueChanged(double arg1);
    void on_chk_SwitchModeSupplyVoltageDisable_clicked();
    void on_chk_RegulatedSupplyVoltageDisable_clicked();
    void on_chk_RegulatedSupplyVoltageDisable_toggled(bool checked);
    void on_chk_SwitchModeSupplyVoltageDisable_toggled(bool checked);
    void on_btn_admin_SaveCurrentConfiguration_clicked();
    void on_btn_admin_LoadConfigurationFromFile_clicked();

private:
    // Connected to the bus-scan table's doubleClicked by pointer; not a slot,
    // since no control of that name exists for connecting by name.
    void on_Table_BusScan_DoubleClicked(QModelIndex index);
    void setupConversionEditors();
    void resetConversionEditing();
    void showConversionEditor(int kind);
    void fillConversionObjectList();
    void reloadConversionObjects();
    void markConversionObjectsModified();
    void fillAvailableWhitelist();
    void fillConfiguredWhitelist();
    void reloadWhitelist();
    void refreshPowerSettings();
    void storePowerSettings();
    void refreshSdi12Mode();
    void processSdi12Result();
    void setupBusScanTable();
    void clearDeviceQueryDisplay();
    void resetBusScan();
    void refreshUserVariables();
    void refreshSdi12Options();
    // False, with a message and nothing stored, when an entry cannot be sent.
    bool storeUserVariables();
    void refreshInbuiltFunctions();
    // The caller holds the data lock.
    void showAlarmSettings();
    void fillInbuiltFunctionCombo(QComboBox* combo);
    void showInbuiltFunctionInput(QComboBox* combo, QLineEdit* fixed, quint8 channel, float value);
    bool readInbuiltFunctionInput(QComboBox* combo, QLineEdit* fixed, quint8* channel, float* value) const;
    void showSdi12Outcome(int task);
    void showDeviceQuery();
    void showScanStep();
    void stopBusScanDisplay();
    void startAddressChange(int task, const QString& oldAddress, const QString& newAddress);
    void queueBusOperation();
    void openChannelSelector(const busDevice& device);
    void restoreCachedConfiguration();
    // Shows and stores what a configuration file brought, caches it and
    // sends the channels; the user options and the administrator settings
    // follow one after the other while each succeeds.
    void sendLoadedConfiguration();
    // Called with every request result: moves a file load on, or ends it.
    void continueFileLoad(bool OK, int Request);
    void endFileLoad(const QString& output);
    ConversionObjectEditing* m_conversions = nullptr;
    bool fileUploadInProgress = false;
    // From a file read until its last request returns.
    bool m_fileLoadRunning = false;
    // ------------------------------------------------------------------
    // End of administrator settings, bus tools, user options, cache check and files
    // ------------------------------------------------------------------
};

#endif
