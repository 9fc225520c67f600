#ifndef TEV_HELPER_GLOBALS_H
#define TEV_HELPER_GLOBALS_H

#include <QColor>
#include <QString>

// Status colours of the instrument data pages; they travel between objects
// as colour-name texts.
extern const QString STATUS_COLOUR_STOPPED;
extern const QString STATUS_COLOUR_INITIALISING;
extern const QString STATUS_COLOUR_PULSING;
extern const QString STATUS_COLOUR_RUNNING;
extern const QString STATUS_COLOUR_LOW_POWER_MODE;
extern const QString STATUS_COLOUR_MANUAL_MODE;
extern const QString STATUS_COLOUR_LOW_POWER;
extern const QString STATUS_COLOUR_MEASURING;
extern const QString STATUS_COLOUR_SUSPENDED;
extern const QString STATUS_COLOUR_PAUSED;
extern const QString FRAME_STYLE_SELECTED;
extern const QString FRAME_STYLE_UNSELECTED;
extern const QString MANUAL_MODE_WARNING;
extern const QString ORGANISATION_SHORT_NAME;
// The version of this program, as shown to the user and compared with releases.
extern const QString APPLICATION_VERSION;
// The release date of this version, as shown to the user (dd/MM/yyyy).
extern const QString APPLICATION_RELEASE_DATE;

// Marks of the kinds of data sets in the data viewer.
extern const QColor DATA_COLOUR_ONLINE;
extern const QColor DATA_COLOUR_LOCAL;
extern const QColor DATA_COLOUR_MANUAL;
extern const QColor DATA_COLOUR_NO_DATA;

extern const QString CONFIG_ERROR_PREAMBLE;
extern const QString FONT_FIT_SAMPLE_TEXT;
extern const QString INSTRUMENT_INFO_HTML;

// Set once by the process entry before the command line is read.
extern QString gDataFolder;
extern QString gRepositoryFolder;

// The data folder of this user: the writable generic data location followed
// by "TEV/", ending in "/".
QString dataFolderPath();
// A folder below the data folder ("Data Files/", "DataView/", "Config Files/",
// "Combined Data/", "Temp/"), created when it does not exist yet. Returns the
// path ending in "/".
QString dataSubFolder(const QString& name);
// Fills gDataFolder and gRepositoryFolder.
void initialiseDataFolders();

#endif
