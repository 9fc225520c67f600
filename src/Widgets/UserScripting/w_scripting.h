#ifndef TEV_WIDGETS_USERSCRIPTING_W_SCRIPTING_H
#define TEV_WIDGETS_USERSCRIPTING_W_SCRIPTING_H

#include <QFrame>
#include <memory>

class CodeEditor;
class ConversionObject;
class ScriptClass;

namespace Ui {
class w_Scripting;
}

// A code editor with the compiler of one script kind. It compiles the text
// into the bound conversion object and shows the object's script; callers
// that must be able to cancel bind a copy of their object.
class w_Scripting : public QFrame
{
    Q_OBJECT

public:
    w_Scripting(QWidget* parent, ConversionObject* object, unsigned int scriptKind);
    ~w_Scripting() override;

    // Binds the object (not owned) and clears its modified mark.
    void setConversionObject(ConversionObject* object);
    ConversionObject* conversionObject() const { return m_object; }
    unsigned int scriptKind() const;
    const ScriptClass* scriptClass() const { return m_scriptClass.get(); }
    CodeEditor* codeEditor() const { return m_codeEditor; }

    // The editor's text without white space at either end.
    QString scriptText() const;
    void setScriptText(QString text);

public slots:
    // 1 when every line compiled, 0 otherwise (the user has then been told
    // which line failed). Needs a bound object.
    int compileScript();
    // Rebuilds the bound object's script text from its instructions, when it
    // has any, and shows it.
    void decompileConversionObj();
    void insertExpressionInScript(QString text);

signals:
    void updatedConversionObj();

private:
    QString lineErrorText(int result) const;

    Ui::w_Scripting* ui;
    CodeEditor* m_codeEditor;
    std::unique_ptr<ScriptClass> m_scriptClass;
    ConversionObject* m_object = nullptr;
};

#endif
