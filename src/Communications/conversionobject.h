#ifndef TEV_COMMUNICATIONS_CONVERSIONOBJECT_H
#define TEV_COMMUNICATIONS_CONVERSIONOBJECT_H

#include <QByteArray>
#include <QString>
#include <QVector>

class cConfigSection;

enum ConversionKind_t {
    CONVERSION_UNDEFINED = 0,
    CONVERSION_TABLE = 1,
    CONVERSION_SCRIPT = 2
};

constexpr int SCRIPT_INSTRUCTION_SIZE = 12;
// A section holds at most this many points and this many instructions.
constexpr int CONVERSION_ITEMS_READ_LIMIT = 100;

struct TablePoint
{
    float input = 0;
    float output = 0;
};

// A channel conversion: a lookup table of input/output points or a compiled
// user script. Only the list matching the kind is used.
class ConversionObject
{
public:
    ConversionObject(quint8 kind = CONVERSION_UNDEFINED, QString name = QString(), quint16 deviceID = 0,
                     quint8 deviceChannel = 0, quint16 conversionIndex = 0);

    bool isDefined() const { return isTable() || isScript(); }
    bool isTable() const { return kind == CONVERSION_TABLE; }
    bool isScript() const { return kind == CONVERSION_SCRIPT; }
    int itemCount() const;

    bool containsInput(float x) const;
    const TablePoint* tablePointAt(int i) const;
    const QByteArray* scriptInstructionAt(int i) const;
    void addTablePoint(float x, float y);
    void addScriptInstruction(const QByteArray& instruction);
    void setTablePoint(float x, float y, int i);
    void setScriptInstruction(const QByteArray& instruction, int i);
    void resize(int n);
    void sortTable();
    void clearItems();
    // Takes the other object's points and instructions; nothing else.
    void copyItemsFrom(const ConversionObject& other);
    void reset();

    void writeConfig(cConfigSection* section) const;
    void readConfig(const cConfigSection* section);
    ConversionObject* clone() const;

    QString name;
    QString unit;
    quint8 size = 0;
    quint8 modified = 0; // set on compile, cleared when an editor binds the object
    quint8 kind = CONVERSION_UNDEFINED;
    quint8 channelType = 0;
    QString model;
    quint16 deviceID = 0;
    quint8 deviceChannel = 0;
    quint16 conversionIndex = 0;
    QString scriptSource; // kept for the pages, not stored in a section

private:
    QVector<TablePoint> m_points;
    QVector<QByteArray> m_instructions;
};

#endif
