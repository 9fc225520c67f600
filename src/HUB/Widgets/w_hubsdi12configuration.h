#ifndef TEV_HUB_WIDGETS_W_HUBSDI12CONFIGURATION_H
#define TEV_HUB_WIDGETS_W_HUBSDI12CONFIGURATION_H

#include <QFrame>
#include <QString>

class SDI12LoggerConfiguration;
class c_Instrument;
class w_SDI12ChannelSetup;
class w_SDI12Discovery;

namespace Ui {
class w_HubSdi12Configuration;
}

// The SDI-12 channel configuration of a hub with the SDI-12 module: the
// SDI-12 logger's channel setup and bus tools on the hub's working channel
// list and its two SDI-12 records, queuing requests of the hub's SDI-12
// handler (request type 4). The hub's supply-voltage and inbuilt channels
// are not listed, yet stay in the working list at their own positions, so
// that a channel write sends each channel to the slot it came from. It
// never talks to the hub; its container passes it the load, the finished
// requests and their progress.
class w_HubSdi12Configuration : public QFrame
{
    Q_OBJECT
public:
    w_HubSdi12Configuration(QWidget* parent, c_Instrument* hub, SDI12LoggerConfiguration* readBack,
                            SDI12LoggerConfiguration* edited);
    ~w_HubSdi12Configuration() override;

    w_SDI12ChannelSetup* channelSetup() const { return m_channelSetup; }
    w_SDI12Discovery* busTools() const { return m_busTools; }

signals:
    void sig_ConfigurationUpdateBox(QString Title, QString Message);
    void sig_ChangeMainWindowTab(int tab);

public slots:
    void sl_ConfigurationUpdateBox(QString Title, QString Message);
    void configurationLoaded();
    void sl_RequestHandled(bool OK, int Request);
    void sl_RequestProgressChanged(int request, QString message, double progress);

private slots:
    // The tabs are usable while neither the bus tools' configuration-mode
    // request nor the channel write runs.
    void sl_BusToolsEnabledChanged(bool enabled);
    void sl_ChannelSetupEnabledChanged(bool enabled);

private:
    void reloadWorkingConversionObjects();
    void channelWriteFinished(bool OK);
    void adminWriteFinished(bool OK);

    Ui::w_HubSdi12Configuration* ui;
    c_Instrument* m_instrument;
    SDI12LoggerConfiguration* m_readBack;
    SDI12LoggerConfiguration* m_edited;
    w_SDI12Discovery* m_busTools = nullptr;
    w_SDI12ChannelSetup* m_channelSetup = nullptr;
    bool m_busToolsBusy = false;
    bool m_channelWriteBusy = false;
};

#endif
