#ifndef TEV_DEVICECHOOSEROPTIONS_H
#define TEV_DEVICECHOOSEROPTIONS_H

#include <QString>

class QMainWindow;
class QXmlStreamAttributes;

// The device chooser's choices as its controls show them. The window copies
// these into its check boxes and menu actions after a read and back before a
// write.
struct DeviceChooserOptions
{
    // "TEV Administrator Mode" is offered (the switch file allows it).
    bool administratorModeAvailable = false;
    // chkAdministratorMode
    bool administratorModeChecked = false;
    // chkRFAutoDiscover
    bool rfAutoDiscover = true;
    // chkRFDiscoveryMerge
    bool rfDiscoveryMerge = true;
    // actionAutomatically_check_for_updates
    bool automaticUpdateCheck = true;
    // actionEnable_Debug_Messages
    bool debugMessages = false;
};

// Where the device chooser keeps its choices: the administrator switch file,
// "tevinstrument.cfg", the "deviceChooser" preferences group (window
// geometry) and "Config Files/isConfig.xml", all in or under the data folder.
// A missing or unreadable file leaves the defaults; files are replaced whole or
// not at all.
class cDeviceChooserOptionsStore
{
public:
    // dataFolder ends in "/", like gDataFolder.
    explicit cDeviceChooserOptionsStore(const QString& dataFolder);

    QString administratorSwitchPath() const;
    QString optionsFilePath() const;
    QString configXmlPath() const;

    // At construction of the window, in this order.
    void readAdministratorModeFile(DeviceChooserOptions& options) const;
    void readSettings(DeviceChooserOptions& options, QMainWindow* window) const;
    void readConfigXMLFile(DeviceChooserOptions& options) const;

    // At the final close: the XML file first, then the options file and the
    // window's geometry. "Exit" and a started installer write the XML only.
    // A failed XML write warns the user ("Read only") and returns false.
    bool writeConfigXMLFile(const DeviceChooserOptions& options) const;
    void writeSettings(const DeviceChooserOptions& options, const QMainWindow* window) const;

    // The single steps, for callers that need only one of them.
    static void readOptionsFile(const QString& path, DeviceChooserOptions& options);
    static bool writeOptionsFile(const QString& path, const DeviceChooserOptions& options);
    static void readWindowSettings(QMainWindow* window);
    static void writeWindowSettings(const QMainWindow* window);
    static void readConfigXml(const QString& path, DeviceChooserOptions& options);
    static bool writeConfigXml(const QString& path, const DeviceChooserOptions& options);

    // Whether the attribute's value is exactly "True" (the case matters); the
    // default when the attribute is missing.
    static bool isCheckedAttributeTrue(const QXmlStreamAttributes& attributes, const QString& name,
                                       bool defaultValue);

private:
    QString m_dataFolder;
};

#endif
