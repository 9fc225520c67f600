#ifndef TEV_INSTRUMENTS_SDI12LOGGER_WIDGETS_W_SDI12CHANNELSETUP_H
#define TEV_INSTRUMENTS_SDI12LOGGER_WIDGETS_W_SDI12CHANNELSETUP_H

#include "Communications/requestobject.h"
#include "Instruments/SDI12Logger/Widgets/channelstatusstrip.h"

#include <QColor>
#include <QFrame>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>

class InstrumentChannel;
class SDI12LoggerConfiguration;
class c_Instrument;
class sdi12DeviceDatabase;
struct sdi12OutputConversion;

namespace Ui {
class w_SDI12ChannelSetup;
}

// What a removed channel, and a channel added from the bus, have: no
// interval, factors and the first two alarm thresholds missing (NaN), the
// alarm off.
void clearSdi12ChannelSettings(InstrumentChannel& channel);

// A measurement a device on the SDI-12 bus offers, as the device-channel
// selector gives it.
struct Sdi12BusMeasurement
{
    QString name;
    QString unit;
    uchar address = 0;
    uchar type = 0;
    uchar measurementNumber = 0;
    uchar resultNumber = 0;
    quint16 deviceId = 0;
};
// The measurement as a new SDI-12 channel, its settings cleared, in the
// first unused record of the list (nothing when every record is used). The
// caller holds the data lock.
void addSdi12BusChannel(const QList<InstrumentChannel*>& channels, const Sdi12BusMeasurement& measurement);

// The caller holds the data lock: every object of the edited record at a
// position the read-back record has becomes an unmodified copy of the
// read-back one.
void reloadSdi12WorkingConversionObjects(const SDI12LoggerConfiguration& readBack,
                                         SDI12LoggerConfiguration& edited);

// The channel setup of an SDI-12 logger (and of a hub's SDI-12 side): the
// configured channels of the instrument's working list, their editors
// (SDI-12 details, output conversion, virtual-channel script, name, order,
// removal, manual and virtual channels added), the three-state status
// frame and "Save Channel Configuration", which queues the channel write of
// the handler of the request type it is given. Every change stays in the
// working list until then and ends in the "modified" state. The working
// list and the records are read and written under the instrument's data
// lock, never held across a dialog.
class w_SDI12ChannelSetup : public QFrame
{
    Q_OBJECT
public:
    w_SDI12ChannelSetup(c_Instrument* instrument, SDI12LoggerConfiguration* readBack,
                        SDI12LoggerConfiguration* edited, int requestType, QWidget* parent);
    ~w_SDI12ChannelSetup() override;

    // Run by an update before it asks the configuration mode (the logger
    // writes its cache and adjusts measurement types there); without the
    // data lock held.
    void setUpdatePreparation(const std::function<void()>& prepare);
    // Channels of these types stay in the working list at their own
    // positions, and are written back as they are, but are not listed (a
    // hub's supply-voltage and inbuilt channels).
    void setUnlistedChannelTypes(const QList<quint8>& types);

    void refreshConfiguredChannels();
    void hideChannelEditors();
    // The working list becomes copies of the read-back list.
    void reloadWorkingChannels();
    bool hasDuplicateChannelNames() const;
    // After a load: the duplicate-names box when there are duplicates;
    // true when it was shown and the frame still exists.
    bool warnOfDuplicateNamesAfterLoad();
    // The caller holds the data lock: the channels of a sensor address that
    // also has a concurrent measurement among other measurements become
    // standard measurements (older firmware measures them one at a time).
    void adjustSdi12MeasurementTypes();
    // The caller holds the data lock.
    QString channelIntervalText(const InstrumentChannel& channel) const;

    void showChannelsModified();
    void showUpdateInProgress();
    void showChannelsUpToDate();
    // Empties the read-back list (the write reads it back), queues the
    // channel write (part of a larger write as the caller says) and shows
    // the update in progress.
    void sendChannelConfiguration(WritePart part = WritePart::Whole);
    // The end of a channel write: after a success the working list is read
    // back and the status is up to date; the controls are usable again.
    void channelUpdateFinished(bool OK);

    const QStringList& pollingIntervalEntries() const { return m_pollingEntries; }

signals:
    void sig_ConfigurationUpdateBox(QString Title, QString Message);
    // False while the channel write this frame queued runs.
    void parentEnabledChanged(bool enabled);

public slots:
    void ResizeTimerExpired();
    void sl_ConfiguredChannelsSelectionChanged();
    void sl_VerticalSliderActionTriggered(int minimum, int maximum);
    void sl_RequestProgressChanged(int request, QString message, double progress);
    void on_btn_UndoChannelConfigurationChanges_clicked();
    void on_btn_SaveChannelConfiguration_clicked();
    void on_btn_EditChannel_clicked();
    void on_btn_RemoveChannel_clicked();
    void on_btn_EditVirtualChannel_clicked();
    void on_btn_EditConfiguredChannelName_clicked();
    void on_btn_MoveConfiguredChannelDown_clicked();
    void on_btn_MoveConfiguredChannelUp_clicked();
    void on_cmb_ChannelOutputConversion_currentIndexChanged(int index);
    void on_btn_EditChannelConversion_clicked();
    void on_btn_AddVirtualChannel_clicked();
    void on_btn_AddManualChannel_clicked();
    void channelAdded();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void setUpTable();
    void setUpEditors();
    void adjustLayout();
    void queueRequest(int request, WritePart part = WritePart::Whole);
    // Working-list indexes of the selected rows, in row order.
    QList<int> selectedChannelIndexes() const;
    void selectRowQuietly(int row);
    // Hides the editors, clears the selection, rebuilds the table and
    // shows the modified state.
    void finishListEdit();
    // The caller holds the data lock.
    void showChannelEditors(int index);
    void showSdi12Details(const InstrumentChannel& channel);
    void showOutputConversions(const InstrumentChannel& channel);
    void storeChannelEdits(InstrumentChannel& channel);
    void storeSdi12Details(InstrumentChannel& channel);
    void storeOutputConversion(InstrumentChannel& channel);
    void removeUnconfiguredChannels();
    // Swaps the selected channel with the one listed offset rows away.
    void moveChannel(int offset);
    // The first virtual-channel device id no working channel has; -1 when
    // all are taken.
    int freeVirtualDeviceId() const;
    bool isRemote() const;
    ChannelStatusStrip statusStrip() const;

    Ui::w_SDI12ChannelSetup* ui;
    c_Instrument* m_instrument;
    SDI12LoggerConfiguration* m_readBack;
    SDI12LoggerConfiguration* m_edited;
    int m_requestType;
    std::function<void()> m_prepareUpdate;
    // Combo entries of the interval modes 1 to 3; this page fills none.
    std::array<QStringList, 3> m_intervalModeEntries;
    QColor m_normalColour;
    QColor m_modifiedColour;
    bool m_tableRefreshed = true;
    InstrumentChannel* m_currentChannel = nullptr;
    const QList<sdi12OutputConversion>* m_outputOptions = nullptr;
    int m_widestChildWidth = 0;
    sdi12DeviceDatabase* m_database;
    QStringList m_pollingEntries;
    QList<quint8> m_unlistedTypes;
};

#endif
