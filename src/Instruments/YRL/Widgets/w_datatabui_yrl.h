#ifndef TEV_INSTRUMENTS_YRL_WIDGETS_W_DATATABUI_YRL_H
#define TEV_INSTRUMENTS_YRL_WIDGETS_W_DATATABUI_YRL_H

#include "Instruments/SDI12Logger/Widgets/w_datatabui_sdi12logger.h"


class CustomStatusBarControl;
class YRLConfiguration;
class c_Instrument;

namespace Ui {
class w_datatabui_YRL;
}

// The live-data tab of a weather station: one tile per configured channel of
// the read-back list (colour and icon of its category), the measurement
// state and next measurement the window shows, and the action button that
// starts a measurement. The number of tiles decides how many blocks of four
// live values the live pass reads. Everything it reads of the record and the
// channels, and the tile rebuild, is done under the instrument's data lock;
// the window's status slots are signalled after the lock is released.
class w_datatabui_YRL : public Sdi12LiveTab
{
    Q_OBJECT
public:
    // The page gives the channels' interval texts; it may be null.
    w_datatabui_YRL(QWidget* parent, c_Instrument* instrument, CustomStatusBarControl* statusBar,
                    Sdi12ChannelIntervalTexts* page);
    ~w_datatabui_YRL() override;

    // The caller holds the data lock.
    void buildChannelTiles();

signals:
    void sig_ChangeMainWindowTab(int Tab);
    void sig_ChangeConfigurationPage(int Page);
    void sig_Action(int Action, QString Message);

public slots:
    void sl_InstrumentChannelDataUpdated();
    void sl_InstrumentActionButtonPressed();
    void sl_InstrumentConnectionStatusChanged(bool connected);
    void sl_configurationUpdated(bool OK, int Request);
    void sl_ReloadChannels();

private:
    void rebuildTiles();
    void showChannelValues(bool lowPower);

    Ui::w_datatabui_YRL* ui;
    c_Instrument* m_instrument;
    YRLConfiguration* m_configuration;
    Sdi12ChannelIntervalTexts* m_page;
    w_datatabui_SDI12Logger::TileGeometry m_geometry;
};

#endif
