#ifndef TEV_INSTRUMENTS_GWN_WIDGETS_W_GWNCONFIGURATIONUI_H
#define TEV_INSTRUMENTS_GWN_WIDGETS_W_GWNCONFIGURATIONUI_H

#include <QWidget>

#include <memory>

class ConversionObject;
class GWNConfiguration;
class c_Instrument;
class w_ScriptEditor;
class w_TableEditor;
class w_gwnChannelConfiguration;

namespace Ui {
class w_GWNConfigurationUI;
}

// The logger's configuration page: a tool box of measurement options,
// channel conversions, conversion tables and scripts, advanced options (in
// administrator mode) and SD-card logging options, each showing the
// read-back record. Update copies the open page into the edited record and
// asks the logger to write it; the page shows what is read back after the
// write, or says that it failed. Channels and conversion objects are edited
// on working copies: the instrument's working channel list and the edited
// record's objects, one object at a time through the script and table
// editors on a clone of it.
class w_GWNConfigurationUI : public QWidget
{
    Q_OBJECT
public:
    w_GWNConfigurationUI(QWidget* parent, c_Instrument* instrument);
    ~w_GWNConfigurationUI() override;

signals:
    void sig_ConfigurationUpdateBox(QString Title, QString Message);
    void sig_netMapUpdate();

public slots:
    void configurationLoaded();
    void configurationUpdated(bool OK, int Request);

private slots:
    void on_btnUpdate_clicked();
    void on_btn_SuspendAndTimeDelay_clicked();
    void sl_ConfigurationUpdateBox(QString Title, QString Message);
    void on_list_Channels_itemSelectionChanged();
    void on_btn_ChannelConfigurationApply_clicked();
    void on_list_ConversionObjects_itemSelectionChanged();
    void sl_ConversionObjectUpdated_OK();
    void sl_ConversionObjectUpdated_Cancel();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void sendRemoteOptions();
    // Both take the data lock.
    bool isRemote() const;
    bool isAdministrator() const;
    // The caller holds the data lock.
    int firmwareNumber() const;
    void removePage(QWidget* page);

    // Read-back record to controls, and controls to edited record; the
    // callers hold the data lock.
    void UpdateMeasurementOptionsDisplay();
    void UpdateAdvancedOptionsDisplay();
    void UpdateLoggingOptionsDisplay();
    void SaveMeasurementOptions();
    void SaveAdvancedOptions();
    void SaveLoggingOptions();
    bool conversionUploadAllowed() const;

    // Channels and conversion objects (w_gwnconfigurationui_conversions.cpp).
    void CreateConversionObjectEditors();
    void ReloadWorkingChannels();
    void UpdateChannelDisplay();
    void ReloadWorkingConversionObjects();
    void UpdateConversionObjectsDisplay();
    void ShowConversionObjectEditor(int kind);
    void DeleteSelectedConversionObject(int key);
    void SaveConversionConfiguration() const;
    void dropWorkingCopy();
    void closeConversionEditors();
    bool storeWorkingCopy();

    Ui::w_GWNConfigurationUI* ui;
    c_Instrument* m_instrument;
    GWNConfiguration* m_readBack;
    GWNConfiguration* m_edited;
    w_ScriptEditor* m_scriptEditor = nullptr;
    w_TableEditor* m_tableEditor = nullptr;
    std::unique_ptr<ConversionObject> m_workingCopy;
    w_gwnChannelConfiguration* m_inputPanel = nullptr;
    bool m_remote = false; // an instrument behind a hub, for the page's life
};

#endif
