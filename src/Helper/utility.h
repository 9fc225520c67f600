#ifndef TEV_HELPER_UTILITY_H
#define TEV_HELPER_UTILITY_H

// Free helper functions shared by every part of the program: the number and
// text conversions of instrument fields, byte packing, hexadecimal texts,
// instrument dates, version texts, option lists and combo boxes, user settings
// and a few checks. None of them keeps state.

#include <QByteArray>
#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QString>
#include <QStringList>
#include <QVector>

class QComboBox;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

// ---------------------------------------------------------------------------
// Text to number. An integer text that does not convert reads as
// INVALID_INT_VALUE, never as 0.

constexpr int INVALID_INT_VALUE = 2147483647;

int GetIntFromString(QString text);
int GetIntFromCharArray(const char* text);
int GetIntFromByteArray(QByteArray text);
float GetFloatFromString(QString text, float defaultValue);
float GetFloatFromByteArray(QByteArray text);
float GetFloatFromLocaleString(QString text);
float GetFloatFromLocaleStringOrDefault(QString text, float defaultValue);
double GetDoubleFromLocaleString(QString text, bool* ok);
quint32 GetUIntFromHexString(QString text);
quint32 GetUIntFromHexCharArray(const char* text);

// Number to text. A decimals count of -1 means six decimals.
QString GetZeroPaddedString(quint32 value, int width);
QString GetSignedZeroPaddedString(qint32 value, int width);
QString GetZeroPaddedFloatString(float value, int width, int decimals);
// The same text with a decimal point whatever the locale: the form the
// instruments read.
QString GetZeroPaddedFloatStringWithPoint(float value, int width, int decimals);
QString GetStringFromFloat(float value, int decimals);
QString GetStringFromFloatFormat(float value, int precision, char format);
QString GetStringFromDouble(double value, int decimals, bool useLocale);
QString GetLocaleStringFromDouble(double value, int decimals);
QString GetLocaleStringFromFloatOrText(float value, int decimals, QString replacement);
// The shortest text in the default locale that reads back as exactly this
// float (so an entry shown and read again changes nothing); the replacement
// for NaN.
QString GetLocaleStringFromFloatExact(float value, QString replacement);
// The float a text in the default locale stands for, the largest float for
// its own text; false, and *value untouched, for a text that is not a number
// there (empty, letters, misplaced group separators, beyond the float range),
// so that a mistyped entry is never taken for a stand-in value.
bool GetFloatFromLocaleStringExact(QString text, float* value);
QString GetStringFromFloatOrText(float value, int decimals, QString replacement);
QString RemoveTrailingZeros(QString text);
QString GetFileSizeString(quint32 size);

// The marker of a missing measurement: the quiet NaN of the float type.
float GetNaN();
bool IsFloatEqual(float a, float b);

// The computer's regional settings as instruments are told them: the decimal
// point is the second character of 1.5 in the default locale, the list
// separator follows from it, and the locale key is the default locale's name
// trimmed and lower-cased (the key of the locale table).
QChar GetDecimalPointFromLocale();
QChar GetListSeparatorFromLocale();
QString GetLocaleKeyFromDefaultLocale();

// ---------------------------------------------------------------------------
// Bytes and numbers. Integers in frames are most significant byte first,
// floats are their 4 IEEE-754 bytes least significant first. The pointer
// forms trust the caller for the length; the QByteArray forms with an offset
// check it and give the default when the bytes are not there.

qint32 GetIntFromBytes(const char* bytes, bool msbFirst);
quint16 GetShortFromBytes(const char* bytes);
float GetFloatFromBytes(QByteArray& bytes);
float GetFloatFromConstBytes(const QByteArray& bytes);
void GetByteArrayFromFloat(float value, QByteArray& out);
QByteArray GetByteArrayFromInt(qint32 value);
QByteArray GetByteArrayFromShort(int value);
QByteArray GetByteArrayFromShortSwap(int value, bool swap);
void GetByteArrayFromCharArray(const char* bytes, QByteArray& out, int length);
void CopyBytes(const char* source, char* destination, int count);
void CopyByteArray(const QByteArray& source, QByteArray& out);
void CopyByteArrayLength(const QByteArray& source, QByteArray& out, int length);
void CopyByteArrayToCharArray(const QByteArray& source, char* destination, int length);
bool CompareByteArrays(const QByteArray& a, const QByteArray& b, int length);
// The text's UTF-8 bytes, cut to at most width bytes at a character boundary.
QByteArray GetUtf8BytesCutToWidth(const QString& text, int width);

qint32 GetIntFromBytes(const QByteArray& bytes, int offset, bool msbFirst, qint32 defaultValue = 0);
quint16 GetShortFromBytes(const QByteArray& bytes, int offset, quint16 defaultValue = 0);
float GetFloatFromBytes(const QByteArray& bytes, int offset, float defaultValue);

// Hexadecimal texts and device addresses.
QString GetHexStringFromBytes(const char* bytes, int length);
QString GetHexStringFromByteArray(const QByteArray& bytes);
QString ByteArrayToHexString(const QByteArray& bytes);
QString GetHexStringFromByte(quint8 value);
QString GetHexStringFromShort(quint16 value);
QByteArray GetByteArrayFromHexString(QString text);
QByteArray GetByteArrayFromHexAddress(QString text);
bool IsHexString(QString text);
bool IsValidDeviceAddress(const QByteArray& address);
quint16 GetHashFromByteArray(const QByteArray& bytes);

// Dates, times, versions and codes.
QDateTime GetDateTimeFromByteArray(const QByteArray& digits);
QDateTime GetDateTimeFromFatTimestamp(const char* bytes);
QString GetDateStringWithSlashes(QString ddMMyyyy);
void GetTimeFromSeconds(quint32 seconds, int* hours, int* minutes, int* secs);
int GetSecondsFromTime(int hours, int minutes, int seconds);
int GetVersionNumber(QString version);
QString GetBase36String(int value);
bool ReplaceDelimitersWithSpaces(QString& text);

// ---------------------------------------------------------------------------
// Option lists: entries "value;;label". Combo boxes keep the value as the
// item's user data where the page sets it.

QString getComboBoxEntryPart(QString entry, int part);
void fillComboBox(QComboBox* comboBox, const QStringList* options);
int getComboBoxEntryValue(const QStringList* options, QString label, int defaultValue);
QString getComboBoxEntryText(const QStringList* options, int value, QString defaultLabel);
void setComboBoxSelectionData(QComboBox* comboBox, int value, QString defaultText);
int getComboBoxSelectionData(QComboBox* comboBox, int defaultValue);

// Where the user settings live; every QSettings of the program opens this
// store, so that one user's choices stay together.
constexpr const char* USER_SETTINGS_ORGANISATION = "TEV";
constexpr const char* USER_SETTINGS_APPLICATION = "TEVInstrument";

// User settings of the group "general". The secrets among them are kept
// apart from the settings file (secretstore.h).
QString getGeneralSetting(QString key, QString defaultValue);
void setGeneralSetting(QString key, QString value);
// The names a "general" setting may have in the settings file, in the order
// they are looked up.
QStringList generalSettingNames(const QString& key);

// Tree widgets: top-level items only, exact comparison.
bool isTextInTreeWidget(QString text, QTreeWidget* tree, int column);
bool isTreeWidgetItemTextDuplicate(QTreeWidgetItem* item, QTreeWidget* tree, int column);
QString getUniqueTreeWidgetItemText(QTreeWidgetItem* item, QTreeWidget* tree, int column);

// Widgets and texts.
void setWidgetBackgroundColor(QWidget* widget, QColor colour);
void removeTabWidget(QTabWidget* tabWidget, QWidget* page);
int GetTextWidth(QFont font, QString text);
float GetFontPointSizeToFitWidth(QFont font, int width, QString text);

// Numbers.
void CalculateLinearRegression(const float* x, const float* y, int count,
                               float* slope, float* intercept, float* rSquared);
void GetMinMaxFromVector(const QVector<double>& values, double* maximum, double* minimum);

// Checks.
bool IsSupportedUsbDevice(quint16 vendorId, quint16 productId);
bool IsAdministratorModeSet(QString path);

#endif
