#ifndef TEV_DEVICESETUP_FACTORYSETUPVALUES_H
#define TEV_DEVICESETUP_FACTORYSETUPVALUES_H

// The arithmetic and text rules of the device setup window's pages, apart
// from the widgets: the unit serial number, board serial numbers, the radio
// frequency adjustment and the numbers the operator types.

#include <QString>
#include <QStringList>

// --- numbers typed by the operator ------------------------------------------

// A number typed in the user's locale (its decimal separator, no group
// separators), or with a decimal point; not-a-number when the text is
// neither or not finite.
float GetFloatFromTypedString(const QString& text);

// --- overall unit serial number ---------------------------------------------

// The four prefix characters from the prefix box: upper-cased, trimmed, cut
// to four or filled with "-".
QString unitSerialPrefixText(const QString& comboText);
// One base-36 digit: the last character of the two-digit code.
QString base36Digit(int value);
// Prefix (filled to four with "-"), year, month and number texts in a row.
QString composeUnitSerial(const QString& prefix, const QString& year, const QString& month, const QString& number);
// The characters a unit serial number must not hold, among them the prefix
// filler "-".
bool hasIllegalUnitSerialCharacters(const QString& serial);
// The prefixes offered for an application board unit type; empty when the
// type has no row.
QStringList unitSerialPrefixesFor(const QString& appUnitType);

// --- board serial numbers ---------------------------------------------------

enum BoardSerialCheck_t {
    BOARD_SERIAL_EMPTY = -2,
    BOARD_SERIAL_INVALID = -1,
    BOARD_SERIAL_SHORT = 0,
    BOARD_SERIAL_VALID = 1
};
// Eight or more characters: valid when all are hexadecimal digits.
int checkBoardSerial(const QString& text);

// --- radio frequency --------------------------------------------------------

constexpr float RF_STEP_HZ = 1569.0f;
constexpr float RF_MAX_DIFFERENCE_HZ = 200000.0f;
constexpr int RF_OFFSET_LIMIT = 127;

// Nearest whole number, halves toward positive infinity: 2.5 gives 3, -2.5
// gives -2, -2.6 gives -3.
int roundHalfUp(float value);

struct RfAdjustment
{
    enum Outcome_t { UNCHANGED, TOO_FAR, OUT_OF_RANGE, ADJUSTED };
    Outcome_t outcome = UNCHANGED;
    int offset = 0;           // the new offset, when adjusted
    float differenceHz = 0.0f; // between the measured and the desired carrier
};

// The offset that moves the measured carrier (GHz) to the desired one, in
// whole steps of 1569 Hz from the present offset; all in 32-bit floats, as
// the board counts.
RfAdjustment calculateRfAdjustment(float measuredGHz, float desiredGHz, float offset);

#endif
