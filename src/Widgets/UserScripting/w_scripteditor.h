#ifndef TEV_WIDGETS_USERSCRIPTING_W_SCRIPTEDITOR_H
#define TEV_WIDGETS_USERSCRIPTING_W_SCRIPTEDITOR_H

#include <QFrame>
#include <memory>

class ConversionObject;
class QLineEdit;
class w_Scripting;

namespace Ui {
class w_ScriptEditor;
}

// The user-script editor that configuration pages embed: a w_Scripting with
// import, export, check, OK and Cancel. It edits a copy of the bound object;
// only OK, after a successful compile, puts the compiled script into the
// bound object, so Cancel and a failed import leave it as it was.
class w_ScriptEditor : public QFrame
{
    Q_OBJECT

public:
    w_ScriptEditor(QWidget* parent, ConversionObject* object, QLineEdit* nameEdit, QLineEdit* unitEdit,
                   int scriptKind);
    ~w_ScriptEditor() override;

    // Binds the object (not owned), makes it a script, clears its modified
    // mark and shows its script. A null object leaves the editor's text as
    // it is and unbinds, so OK then writes nowhere.
    void setConversionObject(ConversionObject* object, QLineEdit* nameEdit, QLineEdit* unitEdit);
    w_Scripting* scripting() const { return m_scripting; }

signals:
    void sigOK();
    void sigCancel();

private slots:
    void on_btn_CompileScript_clicked();
    void on_btn_OK_clicked();
    void on_btn_Cancel_clicked();
    void on_btn_ImportScript_clicked();
    void on_btn_ExportScript_clicked();

private:
    void startEditing();

    Ui::w_ScriptEditor* ui;
    w_Scripting* m_scripting;
    ConversionObject* m_object = nullptr;
    std::unique_ptr<ConversionObject> m_workingCopy;
    QLineEdit* m_nameEdit = nullptr;
    QLineEdit* m_unitEdit = nullptr;
};

#endif
