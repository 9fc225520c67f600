#ifndef TEV_WIDGETS_USERSCRIPTING_SCRIPTCLASS_H
#define TEV_WIDGETS_USERSCRIPTING_SCRIPTCLASS_H

#include <QByteArray>
#include <QString>
#include <QVector>

// One command of the script language: its name, the byte that stands for it
// in a compiled instruction, how many tokens the right side of its line has,
// and the line pattern ("<DEST> = <OP1> <CMD> <OP2>" ...) that fixes where the
// command and its operands stand.
struct ScriptCommandDef
{
    QString name;
    unsigned char commandByte = 0;
    unsigned char tokenCount = 0;
    QString form;
};

// One operand or destination name with its code.
struct ScriptSymbolDef
{
    QString name;
    unsigned char code = 0;
};

// Outcome of compiling one source line.
enum ScriptLineResult_t {
    SCRIPT_LINE_ARGUMENT_COUNT_ERROR = 0,
    SCRIPT_LINE_COMPILED = 1,
    SCRIPT_LINE_DESTINATION_ERROR = 2,
    SCRIPT_LINE_OPERATOR_ERROR = 3,
    SCRIPT_LINE_OPERAND_ERROR = 4,
    SCRIPT_LINE_OTHER_ERROR = 5
};

constexpr int SCRIPT_MAX_INSTRUCTIONS = 20;
constexpr unsigned char SCRIPT_OPERAND_CONSTANT = 1;
constexpr unsigned char SCRIPT_NOT_FOUND = 255;

// The language of one script kind (0 the GWN logger, 1 the weather station
// and the SDI-12 logger, 2 the hub's SDI-12 virtual channels): its command,
// operand and destination tables, and the compiler and decompiler of single
// lines to and from 12-byte instructions. The same name can stand for
// different bytes in different kinds, so compiled scripts only suit
// instruments of the kind they were compiled for.
class ScriptClass
{
public:
    explicit ScriptClass(int scriptKind);

    int scriptKind() const { return m_kind; }

    // Look-ups walk their table in order and take the first match; names are
    // compared without regard to case.
    unsigned char FindCommandByteDefByInstruction(QString name) const;
    const ScriptCommandDef* findCommandDef(unsigned char commandByte) const;
    QString commandName(unsigned char commandByte) const;
    QString operandName(unsigned char code) const;
    QString destinationName(unsigned char code) const;
    unsigned char findOperandCode(QString name) const;
    unsigned char findDestinationCode(QString name) const;

    bool parseDestination(QString text, unsigned char* code) const;
    unsigned char parseOperand(QString token, float* value) const;
    bool parseCommand(QString rightSide, unsigned char* commandByte) const;
    bool parseOperands(QString rightSide, unsigned char commandByte, float* value1, unsigned char* code1,
                       float* value2, unsigned char* code2) const;

    // Returns a ScriptLineResult_t; the instruction is 12 bytes when the line
    // compiled.
    int compileLine(QString line, QByteArray& instruction) const;

    QString formatOperand(unsigned char code, const QByteArray& valueBytes) const;
    QString decompileLine(const QByteArray& instruction) const;

    // Writes a constant with as few significant digits as still read back
    // as the same float, so a decompiled script compiles to the same bytes.
    static QString formatConstant(float value);

private:
    void buildCommandTable();
    void buildOperandTable();
    void buildDestinationTable();
    void addCommandDef(QString name, unsigned char commandByte, QString form);

    int m_kind;
    QVector<ScriptCommandDef> m_commands;
    QVector<ScriptSymbolDef> m_operands;
    QVector<ScriptSymbolDef> m_destinations;
};

#endif
