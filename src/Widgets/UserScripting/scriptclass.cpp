#include "scriptclass.h"

#include "Helper/utility.h"

namespace {
// Each form's right side, split at spaces, is the token pattern a line must match: its token count
// is stored with the command, and the positions of <OP1> and <OP2> tell where the operands stand.
const QString FormAssign = "<DEST> = <OP1>";
const QString FormInfix = "<DEST> = <OP1> <CMD> <OP2>";
const QString FormUnary = "<DEST> = <CMD> <OP1>";
const QString FormBinary = "<DEST> = <CMD> <OP1> <OP2>";
const QString FormNoOperand = "<DEST> = <CMD>";

const QString PlaceholderDestination = "<DEST>";
const QString PlaceholderCommand = "<CMD>";
const QString PlaceholderOperand1 = "<OP1>";
const QString PlaceholderOperand2 = "<OP2>";

// Instruction layout: byte 0 is the command, byte 1 the destination, bytes 2 and 3 the operand
// codes, then the two operand constants as four-byte floats at offsets 4 and 8.
constexpr int InstructionSize = 12;
constexpr int Operand1ValueOffset = 4;
constexpr int Operand2ValueOffset = 8;

// The placeholders of a form's right side, in order.
QStringList formTokens(const QString& form)
{
    // A form without '=' yields no tokens.
    const QStringList sides = form.split('=', Qt::KeepEmptyParts);
    if (sides.size() < 2)
        return QStringList();
    return sides.at(1).trimmed().split(' ', Qt::KeepEmptyParts);
}

QStringList rightSideTokens(const QString& rightSide)
{
    // Splits on single spaces and keeps empty parts, so two spaces in a row would produce an empty
    // token and spoil the count; compileLine collapses such runs before this is reached.
    return rightSide.trimmed().toLower().split(' ', Qt::KeepEmptyParts);
}

QString collapseDoubleSpaces(QString text)
{
    // Repeats until no pair is left: four spaces become two, then one.
    while (text.contains(QLatin1String("  ")))
        text.replace(QLatin1String("  "), QLatin1String(" "));
    return text;
}

QByteArray floatBytes(float value)
{
    QByteArray bytes;
    // The byte layout is whatever GetByteArrayFromFloat writes; compileLine checks afterwards that
    // the instruction is still 12 bytes.
    GetByteArrayFromFloat(value, bytes);
    return bytes;
}

unsigned char firstCodeByName(const QVector<ScriptSymbolDef>& table, const QString& name)
{
    for (const ScriptSymbolDef& def : table) {
        if (def.name.compare(name, Qt::CaseInsensitive) == 0)
            return def.code;
    }
    // 255 doubles as "not found", so no table entry can use that code.
    return SCRIPT_NOT_FOUND;
}

QString firstNameByCode(const QVector<ScriptSymbolDef>& table, unsigned char code)
{
    for (const ScriptSymbolDef& def : table) {
        if (def.code == code)
            return def.name;
    }
    return QStringLiteral("UNKNOWN");
}

// Names prefix + n + suffix for n from first to last, with consecutive codes.
void appendNumbered(QVector<ScriptSymbolDef>& table, const QString& prefix, const QString& suffix, int first,
                    int last, int firstCode)
{
    // Example: prefix "r", first 1, last 10 and firstCode 18 give r1 = 18 through r10 = 27.
    for (int n = first; n <= last; ++n)
        table.append({prefix + QString::number(n) + suffix, static_cast<unsigned char>(firstCode + n - first)});
}
} // namespace

ScriptClass::ScriptClass(int scriptKind) : m_kind(scriptKind)
{
    // The tables are built once here; every later method only reads them.
    buildCommandTable();
    buildOperandTable();
    buildDestinationTable();
}

// ---------------------------------------------------------------------------
// Tables

void ScriptClass::buildCommandTable()
{
    // The unnamed command 0 is plain assignment: a right side that holds no command name compiles
    // to it.
    addCommandDef(QString(), 0, FormAssign);
    addCommandDef("+", 1, FormInfix);
    addCommandDef("-", 2, FormInfix);
    addCommandDef("*", 3, FormInfix);
    addCommandDef("/", 4, FormInfix);
    addCommandDef("inv", 5, FormUnary);
    addCommandDef("square", 6, FormUnary);
    addCommandDef("sqrt", 7, FormUnary);
    addCommandDef("ln", 8, FormUnary);
    addCommandDef("log10", 9, FormUnary);
    addCommandDef("log2", 10, FormUnary);
    addCommandDef("lookup", 11, FormBinary);
    addCommandDef("exp", 12, FormUnary);
    addCommandDef("rnd", 13, FormUnary);
    addCommandDef("abs", 14, FormUnary);
    addCommandDef("sres", 15, FormBinary);

    // Kind 0 gives "^" and asin the bytes 17 and 16, which in kinds 1 and 2 stand for "<" and mod;
    // the return keeps the later block out of kind 0.
    if (m_kind == 0) {
        addCommandDef("^", 17, FormInfix);
        addCommandDef("asin", 16, FormUnary);
        return;
    }
    if (m_kind == 2) {
        // Kind 2 gets three commands without operands and then also takes every command of kind 1
        // below.
        addCommandDef("ET", 51, FormNoOperand);
        addCommandDef("VPD", 52, FormNoOperand);
        addCommandDef("BPCOR", 53, FormNoOperand);
    }
    if (m_kind != 1 && m_kind != 2)
        return;
    addCommandDef("mod", 16, FormBinary);
    addCommandDef("<", 17, FormInfix);
    addCommandDef(">", 18, FormInfix);
    addCommandDef("!", 19, FormInfix);
    addCommandDef("jump", 20, FormNoOperand);
    addCommandDef("^", 22, FormInfix);
    addCommandDef("sin", 23, FormUnary);
    addCommandDef("cos", 24, FormUnary);
    addCommandDef("tan", 25, FormUnary);
    addCommandDef("asin", 32, FormUnary);
    addCommandDef("acos", 33, FormUnary);
    addCommandDef("atan", 34, FormUnary);
    addCommandDef("sinh", 35, FormUnary);
    addCommandDef("cosh", 36, FormUnary);
    addCommandDef("tanh", 37, FormUnary);
    addCommandDef("r2deg", 38, FormUnary);
    addCommandDef("d2rad", 39, FormUnary);
    // Bytes 40 and 41 take two operands; what the instrument computes for
    // them is its own business. Names of their own keep them reachable from
    // source text without hiding any earlier command.
    addCommandDef("cmd40", 40, FormBinary);
    addCommandDef("cmd41", 41, FormBinary);
    addCommandDef("altadj_mbar", 48, FormBinary);
    addCommandDef("channelavg", 49, FormBinary);
    addCommandDef("poly", 50, FormNoOperand);
}

void ScriptClass::buildOperandTable()
{
    // Codes: ach1 to ach10 are 2 to 11, dtemp 12, g1 to g5 13 to 17, r1 to r10 18 to 27, ach1c to
    // ach10c 28 to 37, curchan 38; code 1 stays free for SCRIPT_OPERAND_CONSTANT.
    appendNumbered(m_operands, "ach", QString(), 1, 10, 2);
    m_operands.append({"dtemp", 12});
    appendNumbered(m_operands, "g", QString(), 1, 5, 13);
    appendNumbered(m_operands, "r", QString(), 1, 10, 18);
    appendNumbered(m_operands, "ach", "c", 1, 10, 28);
    m_operands.append({"curchan", 38});
    if (m_kind != 1 && m_kind != 2)
        return;
    m_operands.append({"ps_sw", 39});
    m_operands.append({"ps_reg", 40});
    m_operands.append({"ps_batt", 41});
    m_operands.append({"ps_3v", 42});
    m_operands.append({"ps_db1", 43});
    m_operands.append({"ps_db2", 44});
    // chan1 to chan50 are codes 48 to 97; chanf1 to chanf4 are 101 to 104.
    appendNumbered(m_operands, "chan", QString(), 1, 50, 48);
    appendNumbered(m_operands, "chanf", QString(), 1, 4, 101);
}

void ScriptClass::buildDestinationTable()
{
    // res is 0, r1 to r10 are 1 to 10 and g1 to g5 are 11 to 15, so the same name has a different
    // code as a destination than as an operand.
    m_destinations.append({"res", 0});
    appendNumbered(m_destinations, "r", QString(), 1, 10, 1);
    appendNumbered(m_destinations, "g", QString(), 1, 5, 11);
    if (m_kind != 1)
        return;
    // Code 20 is not used: l1 to l4 are 16 to 19, l5 to l30 are 21 to 46.
    appendNumbered(m_destinations, "l", QString(), 1, 4, 16);
    appendNumbered(m_destinations, "l", QString(), 5, 30, 21);
}

void ScriptClass::addCommandDef(QString name, unsigned char commandByte, QString form)
{
    // The count comes from the form, e.g. FormInfix gives 3 and FormNoOperand gives 1, and
    // parseOperands requires a line to have exactly that many tokens.
    const auto tokenCount = static_cast<unsigned char>(formTokens(form).size());
    m_commands.append({name, commandByte, tokenCount, form});
}

// ---------------------------------------------------------------------------
// Look-ups

unsigned char ScriptClass::FindCommandByteDefByInstruction(QString name) const
{
    for (const ScriptCommandDef& def : m_commands) {
        if (def.name.compare(name, Qt::CaseInsensitive) == 0)
            return def.commandByte;
    }
    return SCRIPT_NOT_FOUND;
}

const ScriptCommandDef* ScriptClass::findCommandDef(unsigned char commandByte) const
{
    for (const ScriptCommandDef& def : m_commands) {
        if (def.commandByte == commandByte)
            return &def;
    }
    return nullptr;
}

QString ScriptClass::commandName(unsigned char commandByte) const
{
    const ScriptCommandDef* def = findCommandDef(commandByte);
    return def ? def->name : QStringLiteral("UNKNOWN");
}

QString ScriptClass::operandName(unsigned char code) const
{
    return firstNameByCode(m_operands, code);
}

QString ScriptClass::destinationName(unsigned char code) const
{
    return firstNameByCode(m_destinations, code);
}

unsigned char ScriptClass::findOperandCode(QString name) const
{
    return firstCodeByName(m_operands, name);
}

unsigned char ScriptClass::findDestinationCode(QString name) const
{
    return firstCodeByName(m_destinations, name);
}

// ---------------------------------------------------------------------------
// Compiling

bool ScriptClass::parseDestination(QString text, unsigned char* code) const
{
    // With a null code pointer the name is only checked.
    const unsigned char found = findDestinationCode(text.trimmed().toLower());
    if (code)
        *code = found;
    return found != SCRIPT_NOT_FOUND;
}

unsigned char ScriptClass::parseOperand(QString token, float* value) const
{
    const QString name = token.trimmed().toLower();
    // Named operands are tried first, so a token is read as a constant only when no operand has
    // that name.
    const unsigned char code = findOperandCode(name);
    if (code != SCRIPT_NOT_FOUND)
        return code;
    // Constants are read with the point as decimal separator whatever the
    // user's locale, so a script means the same on every computer.
    bool ok = false;
    const float number = name.toFloat(&ok);
    if (!ok)
        return SCRIPT_NOT_FOUND;
    if (value)
        *value = number;
    return SCRIPT_OPERAND_CONSTANT;
}

bool ScriptClass::parseCommand(QString rightSide, unsigned char* commandByte) const
{
    unsigned char command = 0;
    int found = 0;
    // Every token is checked, not just the one where the form puts the command: "r1 + sqrt r2"
    // finds two commands and fails, while a right side with none leaves 0, plain assignment.
    for (const QString& token : rightSideTokens(rightSide)) {
        const unsigned char byte = FindCommandByteDefByInstruction(token);
        if (byte == SCRIPT_NOT_FOUND)
            continue;
        command = byte;
        ++found;
    }
    if (found > 1)
        return false;
    if (commandByte)
        *commandByte = command;
    return true;
}

bool ScriptClass::parseOperands(QString rightSide, unsigned char commandByte, float* value1, unsigned char* code1,
                                float* value2, unsigned char* code2) const
{
    const ScriptCommandDef* def = findCommandDef(commandByte);
    if (!def)
        return false;
    const QStringList tokens = rightSideTokens(rightSide);
    // A line with more or fewer tokens than its form fails here, e.g. "sqrt r1 r2" against
    // FormUnary's two.
    if (tokens.size() != def->tokenCount)
        return false;
    const QStringList pattern = formTokens(def->form);
    // A form without an operand placeholder gets -1 here, which leaves that operand's code and
    // value at 0.
    const int position1 = pattern.indexOf(PlaceholderOperand1);
    const int position2 = pattern.indexOf(PlaceholderOperand2);
    float parsed1 = 0;
    float parsed2 = 0;
    unsigned char operand1 = 0;
    unsigned char operand2 = 0;
    // The token-count check above keeps both positions inside the token list.
    if (position1 >= 0 && (operand1 = parseOperand(tokens.at(position1), &parsed1)) == SCRIPT_NOT_FOUND)
        return false;
    if (position2 >= 0 && (operand2 = parseOperand(tokens.at(position2), &parsed2)) == SCRIPT_NOT_FOUND)
        return false;
    if (value1)
        *value1 = parsed1;
    if (code1)
        *code1 = operand1;
    if (value2)
        *value2 = parsed2;
    if (code2)
        *code2 = operand2;
    return true;
}

int ScriptClass::compileLine(QString line, QByteArray& instruction) const
{
    // Sized and zeroed first, so a line that fails still leaves 12 zero bytes.
    instruction.clear();
    instruction.resize(InstructionSize);
    instruction.fill('\0');

    // Example "R1 = ach2 * 0.5": R1 is destination 1, "*" is command 3, ach2 is operand code 3 and
    // 0.5 a constant with code 1, so the bytes are 3, 1, 3, 1, then 0.0 and 0.5 as floats.
    const QStringList sides = collapseDoubleSpaces(line.trimmed()).split('=', Qt::KeepEmptyParts);
    // A line with no '=' or with more than one fails as an argument-count error.
    if (sides.size() != 2)
        return SCRIPT_LINE_ARGUMENT_COUNT_ERROR;
    unsigned char destination = 0;
    if (!parseDestination(sides.at(0), &destination))
        return SCRIPT_LINE_DESTINATION_ERROR;
    unsigned char command = 0;
    if (!parseCommand(sides.at(1), &command))
        return SCRIPT_LINE_OPERATOR_ERROR;
    if (!findCommandDef(command))
        return SCRIPT_LINE_OTHER_ERROR;
    float value1 = 0;
    float value2 = 0;
    unsigned char code1 = 0;
    unsigned char code2 = 0;
    if (!parseOperands(sides.at(1), command, &value1, &code1, &value2, &code2))
        return SCRIPT_LINE_OPERAND_ERROR;

    instruction[0] = char(command);
    instruction[1] = char(destination);
    instruction[2] = char(code1);
    instruction[3] = char(code2);
    instruction.replace(Operand1ValueOffset, 4, floatBytes(value1));
    instruction.replace(Operand2ValueOffset, 4, floatBytes(value2));
    return instruction.size() == InstructionSize ? SCRIPT_LINE_COMPILED : SCRIPT_LINE_OTHER_ERROR;
}

// ---------------------------------------------------------------------------
// Decompiling

QString ScriptClass::formatConstant(float value)
{
    // Nine significant digits always read back as the same float; fewer
    // often do, and read better ("0.1" rather than "0.100000001").
    for (int digits = 6; digits < 9; ++digits) {
        const QString text = QString::number(double(value), 'g', digits);
        bool ok = false;
        if (text.toFloat(&ok) == value && ok)
            return text;
    }
    // Nine digits are used when no shorter text reads back equal, which is always the case for NaN
    // since it never compares equal to itself.
    return QString::number(double(value), 'g', 9);
}

QString ScriptClass::formatOperand(unsigned char code, const QByteArray& valueBytes) const
{
    // Code 1 marks a constant, whose four bytes are read as a float; any other code is a name from
    // the operand table, or "UNKNOWN".
    if (code == SCRIPT_OPERAND_CONSTANT)
        return formatConstant(GetFloatFromBytes(valueBytes, 0, 0.0f));
    return operandName(code);
}

QString ScriptClass::decompileLine(const QByteArray& instruction) const
{
    // A wrong-sized input and an unknown command byte give distinct error texts rather than a
    // partial line.
    if (instruction.size() != InstructionSize)
        return QStringLiteral("ERROR");
    const auto byteAt = [&instruction](int i) { return static_cast<unsigned char>(instruction.at(i)); };
    const ScriptCommandDef* def = findCommandDef(byteAt(0));
    if (!def)
        return QStringLiteral("<DECOMPILE ERROR>");
    // Only the placeholders present in the form are replaced, so an operand slot the command does
    // not use never shows, and for FormAssign the empty command name does not either.
    QString line = def->form;
    line.replace(PlaceholderDestination, destinationName(byteAt(1)));
    line.replace(PlaceholderCommand, def->name);
    line.replace(PlaceholderOperand1, formatOperand(byteAt(2), instruction.mid(Operand1ValueOffset, 4)));
    line.replace(PlaceholderOperand2, formatOperand(byteAt(3), instruction.mid(Operand2ValueOffset, 4)));
    return line;
}
