#include "w_scripting.h"

#include "codeeditor.h"
#include "scriptclass.h"
#include "ui_w_scripting.h"

#include "Communications/conversionobject.h"
#include "Helper/prompt.h"

w_Scripting::w_Scripting(QWidget* parent, ConversionObject* object, unsigned int scriptKind)
    : QFrame(parent)
    , ui(new Ui::w_Scripting)
    , m_scriptClass(std::make_unique<ScriptClass>(int(scriptKind)))
{
    ui->setupUi(this);
    m_codeEditor = new CodeEditor(this);
    ui->vLay_Script->addWidget(m_codeEditor);
    if (object)
        setConversionObject(object);
}

w_Scripting::~w_Scripting()
{
    delete ui;
}

unsigned int w_Scripting::scriptKind() const
{
    return unsigned(m_scriptClass->scriptKind());
}

void w_Scripting::setConversionObject(ConversionObject* object)
{
    m_object = object;
    if (m_object)
        m_object->modified = 0;
}

QString w_Scripting::scriptText() const
{
    return m_codeEditor->toPlainText().trimmed();
}

void w_Scripting::setScriptText(QString text)
{
    m_codeEditor->setPlainText(text);
}

void w_Scripting::insertExpressionInScript(QString text)
{
    m_codeEditor->insertPlainText(text);
}

QString w_Scripting::lineErrorText(int result) const
{
    switch (result) {
    case SCRIPT_LINE_ARGUMENT_COUNT_ERROR:
        return tr("Wrong number of arguments on line ");
    case SCRIPT_LINE_DESTINATION_ERROR:
        return tr("Destination error on line ");
    case SCRIPT_LINE_OPERATOR_ERROR:
        return tr("Unknown operator error on line ");
    case SCRIPT_LINE_OPERAND_ERROR:
        return tr("Operand error on line ");
    default:
        return tr("Unknown error on line ");
    }
}

int w_Scripting::compileScript()
{
    if (!m_object)
        return 0;
    // The object is marked modified and emptied before any check, so a compile that stops on a
    // long script or a bad line leaves it without its earlier instructions, holding only the lines
    // before the failing one.
    m_object->modified = 1;
    m_object->clearItems();
    m_object->scriptSource = scriptText();

    const QStringList lines = m_object->scriptSource.split('\n', Qt::KeepEmptyParts);
    if (lines.size() > SCRIPT_MAX_INSTRUCTIONS) {
        prompt::warning(this, tr("Compile error"), tr("Script too long."));
        return 0;
    }
    for (int i = 0; i < lines.size(); ++i) {
        QByteArray instruction;
        const int result = m_scriptClass->compileLine(lines.at(i), instruction);
        if (result != SCRIPT_LINE_COMPILED) {
            prompt::warning(this, tr("Compile Error"), lineErrorText(result) + QString::number(i + 1) + ".");
            return 0;
        }
        m_object->addScriptInstruction(instruction);
    }
    emit updatedConversionObj();
    return 1;
}

void w_Scripting::decompileConversionObj()
{
    if (!m_object)
        return;
    QString source;
    // The loop stops at the first index for which scriptInstructionAt gives null; with no
    // instructions the rebuilt source stays empty and the object's stored text is shown unchanged.
    for (int i = 0; const QByteArray* instruction = m_object->scriptInstructionAt(i); ++i)
        source += m_scriptClass->decompileLine(*instruction) + "\n";
    if (!source.isEmpty())
        m_object->scriptSource = source;
    setScriptText(m_object->scriptSource);
}
