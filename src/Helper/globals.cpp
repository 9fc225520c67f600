/*
 * Defines the program-wide constants (status colours, frame style sheets, message texts, an HTML
 * template) and the data-folder paths, which start empty and are filled by initialiseDataFolders
 * from dataFolderPath.
 */
#include "globals.h"

#include <QDir>
#include <QStandardPaths>

// Several states share one colour text (stopped and manual mode, running and measuring, low power
// and low power mode), so the text alone cannot tell those states apart.
const QString STATUS_COLOUR_STOPPED = QStringLiteral("antiquewhite");
const QString STATUS_COLOUR_INITIALISING = QStringLiteral("#6ECFF6");
const QString STATUS_COLOUR_PULSING = QStringLiteral("#F6989D");
const QString STATUS_COLOUR_RUNNING = QStringLiteral("#C4DF9B");
const QString STATUS_COLOUR_LOW_POWER_MODE = QStringLiteral("gainsboro");
const QString STATUS_COLOUR_MANUAL_MODE = QStringLiteral("antiquewhite");
const QString STATUS_COLOUR_LOW_POWER = QStringLiteral("gainsboro");
const QString STATUS_COLOUR_MEASURING = QStringLiteral("#C4DF9B");
const QString STATUS_COLOUR_SUSPENDED = QStringLiteral("beige");
const QString STATUS_COLOUR_PAUSED = QStringLiteral("#edc38b");

// Qt style sheets: the selected frame is bold on a blue-tinted gradient, the unselected one normal
// on a grey gradient; both give spin boxes the same padding and font size.
const QString FRAME_STYLE_SELECTED = QStringLiteral(
    "QFrame{font-size: 10pt;font-weight: bold; background-color: qlineargradient(spread:reflect, x1:0.5, y1:0, "
    "x2:0.5, y2:0.5, stop:0 rgba(200, 237, 255, 255), stop:1 rgba(220, 237, 255, 255));}"
    "QSpinBox {    padding: 3px; font-size:  11pt; border-width: 1;}");
const QString FRAME_STYLE_UNSELECTED = QStringLiteral(
    "QFrame{font-size: 10pt;font-weight: normal ; background-color: qlineargradient(spread:reflect, x1:0.5, y1:0, "
    "x2:0.5, y2:0.5, stop:0 rgba(220, 220, 220, 255), stop:1 rgba(240, 240, 240, 255));}"
    "QSpinBox {    padding: 3px; font-size:  11pt; border-width: 1;}");

const QString MANUAL_MODE_WARNING = QStringLiteral(
    "Unit is in manual mode. If unit is left in manual mode, it will not be taking any measurements.");
const QString ORGANISATION_SHORT_NAME = QStringLiteral("TEV");
const QString APPLICATION_VERSION = QStringLiteral("1.0.6.8");
const QString APPLICATION_RELEASE_DATE = QStringLiteral("28/10/2019");

const QColor DATA_COLOUR_ONLINE(107, 218, 255);
const QColor DATA_COLOUR_LOCAL(111, 219, 99);
const QColor DATA_COLOUR_MANUAL(195, 144, 83);
const QColor DATA_COLOUR_NO_DATA(80, 80, 80);

// Ends with CRLF line breaks and a blank line, so detected errors can be appended straight after
// it.
const QString CONFIG_ERROR_PREAMBLE = QStringLiteral(
    "Error(s) were detected in the configuration. Please check your values and try again.\r\n"
    "Detected Errors: \r\n\r\n");
const QString FONT_FIT_SAMPLE_TEXT = QStringLiteral("XXXXXXXXXXXXXXXXXXXXXXXXX");
// Placeholders %1 to %5 are filled in arg() order: a heading, then the APP Serial, COM Serial, APP
// FW and COM FW cells.
const QString INSTRUMENT_INFO_HTML = QStringLiteral(
    "<html> <head> <title></title> </head> <body bgcolor='#ffffe0'> <p style='text-align: center;'> %1</p> "
    "<table border='1' cellpadding='5' cellspacing='3' style='width: 100%;'> <tbody> "
    "<tr> <td> APP Serial</td> <td> %2</td> </tr> <tr> <td> COM Serial</td> <td> %3</td> </tr> "
    "<tr> <td> APP FW</td> <td> %4</td> </tr> <tr> <td> COM FW</td> <td> %5</td> </tr> "
    "</tbody> </table></body> </html>");

// Both hold empty texts until initialiseDataFolders runs.
QString gDataFolder;
QString gRepositoryFolder;

QString dataFolderPath()
{
    // The first "existing" generic data location can be a read-only system
    // folder here, so the user's writable one is taken.
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (!base.endsWith('/'))
        base += '/';
    return base + ORGANISATION_SHORT_NAME + '/';
}

QString dataSubFolder(const QString& name)
{
    QString path = dataFolderPath() + name;
    // A name that already ends in "/" gets no second one.
    if (!path.endsWith('/'))
        path += '/';
    // mkpath also makes missing parent folders, the data folder among them.
    QDir().mkpath(path);
    return path;
}

void initialiseDataFolders()
{
    gDataFolder = dataFolderPath();
    // Unlike dataSubFolder, this creates neither this folder nor the data folder.
    gRepositoryFolder = gDataFolder + "Data Files/";
}
