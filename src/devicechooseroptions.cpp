/*
 * Loads and saves the device chooser's choices under one data folder: a key=true/false options
 * file, a small XML file with Checked attributes, and window geometry under a named preferences
 * group. The member methods build paths from the data folder and hand them to the static
 * single-step readers and writers, which fill in or read one DeviceChooserOptions record. Readers
 * overwrite only the fields they find. The options-file reader first resets its three fields to
 * their defaults.
 */
#include "devicechooseroptions.h"

#include "Helper/filewriting.h"

#include "Helper/prompt.h"
#include "Helper/utility.h"
#include "Helper/windowgeometry.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QSettings>
#include <QTextStream>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace {
const char* const SETTINGS_GROUP = "deviceChooser";

// Keys are compared with the file's key after it is lower-cased, so these must stay all lower case
// to ever match.
const char* const KEY_ADMIN_MODE_CHECKED = "adminmodechecked";
const char* const KEY_RF_AUTO_DISCOVER = "autorfdiscover";
const char* const KEY_RF_DISCOVERY_MERGE = "rfdiscovermerge";

const QString XML_ROOT = QStringLiteral("configuration");
const QString XML_AUTO_UPDATE = QStringLiteral("AutoUpdate");
const QString XML_DEBUG_MESSAGES = QStringLiteral("DebugMessages");
const QString XML_CHECKED = QStringLiteral("Checked");

QString trueFalse(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Builds one options-file line, e.g. autorfdiscover with false gives "autorfdiscover=false"
// followed by CR LF.
QString optionLine(const char* key, bool value)
{
    return QString::fromLatin1(key) + '=' + trueFalse(value) + "\r\n";
}

void applyOption(const QString& key, const QString& value, DeviceChooserOptions& options)
{
    // Any value other than "true" counts as false, e.g. "yes" or "1"; unknown keys are ignored,
    // and for a repeated key the last line wins.
    const bool checked = value == QLatin1String("true");
    if (key == QLatin1String(KEY_ADMIN_MODE_CHECKED))
        options.administratorModeChecked = checked;
    else if (key == QLatin1String(KEY_RF_AUTO_DISCOVER))
        options.rfAutoDiscover = checked;
    else if (key == QLatin1String(KEY_RF_DISCOVERY_MERGE))
        options.rfDiscoveryMerge = checked;
}

// Called for every start element wherever it sits, so nesting under the root is not checked; a
// missing Checked attribute sets the field to true.
void applyXmlElement(const QXmlStreamReader& reader, DeviceChooserOptions& options)
{
    const QStringRef name = reader.name();
    if (name == XML_AUTO_UPDATE)
        options.automaticUpdateCheck =
            cDeviceChooserOptionsStore::isCheckedAttributeTrue(reader.attributes(), XML_CHECKED, true);
    else if (name == XML_DEBUG_MESSAGES)
        options.debugMessages =
            cDeviceChooserOptionsStore::isCheckedAttributeTrue(reader.attributes(), XML_CHECKED, true);
}

// Gives one unbroken line after the declaration, e.g. <configuration><AutoUpdate
// Checked="True"/><DebugMessages Checked="False"/></configuration>; the capitalised True/False are
// what isCheckedAttributeTrue accepts on reading.
QByteArray configXmlContent(const DeviceChooserOptions& options)
{
    QByteArray content;
    QXmlStreamWriter writer(&content);
    writer.setAutoFormatting(false);
    writer.writeStartDocument();
    writer.writeStartElement(XML_ROOT);
    writer.writeEmptyElement(XML_AUTO_UPDATE);
    writer.writeAttribute(XML_CHECKED, options.automaticUpdateCheck ? "True" : "False");
    writer.writeEmptyElement(XML_DEBUG_MESSAGES);
    writer.writeAttribute(XML_CHECKED, options.debugMessages ? "True" : "False");
    // The root is closed by hand: ending the document would add a line break.
    writer.writeEndElement();
    return content;
}

} // namespace

cDeviceChooserOptionsStore::cDeviceChooserOptionsStore(const QString& dataFolder)
    : m_dataFolder(dataFolder)
{
}

QString cDeviceChooserOptionsStore::administratorSwitchPath() const
{
    return QDir(m_dataFolder).filePath("TEVInstrumentConfiguration.txt");
}

QString cDeviceChooserOptionsStore::optionsFilePath() const
{
    return QDir(m_dataFolder).filePath("tevinstrument.cfg");
}

QString cDeviceChooserOptionsStore::configXmlPath() const
{
    return QDir(QDir(m_dataFolder).filePath("Config Files")).filePath("isConfig.xml");
}

void cDeviceChooserOptionsStore::readAdministratorModeFile(DeviceChooserOptions& options) const
{
    // Administrator mode starts unchecked here; readOptionsFile, reached later through
    // readSettings, may check it again from the options file.
    options.administratorModeAvailable = IsAdministratorModeSet(administratorSwitchPath());
    options.administratorModeChecked = false;
}

void cDeviceChooserOptionsStore::readSettings(DeviceChooserOptions& options, QMainWindow* window) const
{
    readOptionsFile(optionsFilePath(), options);
    readWindowSettings(window);
}

void cDeviceChooserOptionsStore::writeSettings(const DeviceChooserOptions& options,
                                               const QMainWindow* window) const
{
    writeOptionsFile(optionsFilePath(), options);
    writeWindowSettings(window);
}

void cDeviceChooserOptionsStore::readConfigXMLFile(DeviceChooserOptions& options) const
{
    readConfigXml(configXmlPath(), options);
}

bool cDeviceChooserOptionsStore::writeConfigXMLFile(const DeviceChooserOptions& options) const
{
    // Creates the "Config Files" folder first so the file has a place to go; any failed write is
    // then reported with the same read-only warning.
    QDir().mkpath(QDir(m_dataFolder).filePath("Config Files"));
    if (writeConfigXml(configXmlPath(), options))
        return true;
    prompt::warning(nullptr, "Read only", "The file is in read only mode");
    return false;
}

void cDeviceChooserOptionsStore::readOptionsFile(const QString& path, DeviceChooserOptions& options)
{
    // Defaults are set before opening, so a missing or unreadable file still leaves these three
    // fields at their defaults.
    options.administratorModeChecked = false;
    options.rfAutoDiscover = true;
    options.rfDiscoveryMerge = true;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    QTextStream stream(&file);
    while (!stream.atEnd()) {
        // Example: "  RFDiscoverMerge = FALSE " gives key "rfdiscovermerge" and value "false";
        // blank lines and lines without '=' yield one part and are skipped, and text after a
        // second '=' is dropped.
        const QStringList parts = stream.readLine().trimmed().split('=');
        if (parts.size() < 2)
            continue;
        applyOption(parts.at(0).trimmed().toLower(), parts.at(1).trimmed().toLower(), options);
    }
}

bool cDeviceChooserOptionsStore::writeOptionsFile(const QString& path, const DeviceChooserOptions& options)
{
    QString content;
    // The administrator line is written only when the mode is offered; without it, reading back
    // leaves the field false.
    if (options.administratorModeAvailable)
        content += optionLine(KEY_ADMIN_MODE_CHECKED, options.administratorModeChecked);
    content += optionLine(KEY_RF_AUTO_DISCOVER, options.rfAutoDiscover);
    content += optionLine(KEY_RF_DISCOVERY_MERGE, options.rfDiscoveryMerge);
    // Keys and values are plain ASCII, so the Latin-1 conversion loses nothing.
    return writeFileAtomically(path, content.toLatin1());
}

void cDeviceChooserOptionsStore::readWindowSettings(QMainWindow* window)
{
    windowgeometry::restore(window, QString::fromLatin1(SETTINGS_GROUP));
}

void cDeviceChooserOptionsStore::writeWindowSettings(const QMainWindow* window)
{
    windowgeometry::save(window, QString::fromLatin1(SETTINGS_GROUP));
}

void cDeviceChooserOptionsStore::readConfigXml(const QString& path, DeviceChooserOptions& options)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    QXmlStreamReader reader(&file);
    // Stops at the first XML error; fields already set from elements before it keep their new
    // values.
    while (!reader.atEnd() && !reader.hasError()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        qDebug() << reader.name();
        applyXmlElement(reader, options);
    }
}

bool cDeviceChooserOptionsStore::writeConfigXml(const QString& path, const DeviceChooserOptions& options)
{
    return writeFileAtomically(path, configXmlContent(options));
}

bool cDeviceChooserOptionsStore::isCheckedAttributeTrue(const QXmlStreamAttributes& attributes,
                                                        const QString& name, bool defaultValue)
{
    if (!attributes.hasAttribute(name))
        return defaultValue;
    return attributes.value(name) == QLatin1String("True");
}
