#include "w_scripteditor.h"

#include "userscriptfile.h"
#include "w_scripting.h"
#include "ui_w_scripteditor.h"

#include "Communications/conversionobject.h"
#include "Helper/editorfolders.h"
#include "Helper/prompt.h"

#include <QLineEdit>

namespace {
const char* const OpenFolderKey = "openDialogLastScriptLocation";
const char* const SaveFolderKey = "saveDialogLastScriptLocation";
} // namespace

w_ScriptEditor::w_ScriptEditor(QWidget* parent, ConversionObject* object, QLineEdit* nameEdit,
                               QLineEdit* unitEdit, int scriptKind)
    : QFrame(parent)
    , ui(new Ui::w_ScriptEditor)
    , m_workingCopy(std::make_unique<ConversionObject>(CONVERSION_SCRIPT))
    , m_nameEdit(nameEdit)
    , m_unitEdit(unitEdit)
{
    ui->setupUi(this);
    m_scripting = new w_Scripting(this, m_workingCopy.get(), static_cast<unsigned int>(scriptKind));
    ui->vLayout_ScriptWidget->addWidget(m_scripting);
    if (object)
        setConversionObject(object, nameEdit, unitEdit);
}

w_ScriptEditor::~w_ScriptEditor()
{
    delete ui;
}

void w_ScriptEditor::setConversionObject(ConversionObject* object, QLineEdit* nameEdit, QLineEdit* unitEdit)
{
    // A page that has nothing to edit binds no object; the editor then
    // forgets the object it had, which the page may have deleted since.
    if (!object) {
        m_object = nullptr;
        return;
    }
    m_object = object;
    m_nameEdit = nameEdit;
    m_unitEdit = unitEdit;
    // Kind and modified are set on the bound object before it is copied, so the working copy
    // starts as an unmodified script.
    m_object->kind = CONVERSION_SCRIPT;
    m_object->modified = 0;
    startEditing();
}

// A fresh copy of the bound object, shown in the editor.
void w_ScriptEditor::startEditing()
{
    // Copies the whole object, so edits never touch the bound object until OK.
    m_workingCopy = std::make_unique<ConversionObject>(*m_object);
    m_scripting->setConversionObject(m_workingCopy.get());
    m_scripting->decompileConversionObj();
}

void w_ScriptEditor::on_btn_CompileScript_clicked()
{
    // Only a result of 1 counts as compiled here.
    if (m_scripting->compileScript() == 1)
        prompt::information(this, tr("Script"), tr("Script compiled OK"));
}

void w_ScriptEditor::on_btn_OK_clicked()
{
    if (m_scripting->compileScript() != 1)
        return;
    if (m_object) {
        // Items, source text and modified flag are copied one by one and the kind is set again, so
        // the bound object gets the compiled items together with the text they came from.
        m_object->copyItemsFrom(*m_workingCopy);
        m_object->scriptSource = m_workingCopy->scriptSource;
        m_object->modified = m_workingCopy->modified;
        m_object->kind = CONVERSION_SCRIPT;
    }
    emit sigOK();
}

void w_ScriptEditor::on_btn_Cancel_clicked()
{
    // The page may delete the bound object when told, so the edits are
    // dropped before the signal.
    if (m_object)
        startEditing();
    emit sigCancel();
}

void w_ScriptEditor::on_btn_ImportScript_clicked()
{
    const QString fileName = prompt::openFileName(this, tr("Open File"), editorFolders::folder(OpenFolderKey),
                                                  tr("Script (*.uscr)"));
    if (fileName.trimmed().isEmpty())
        return;
    // The folder is remembered as soon as a file is chosen, even when reading it then fails.
    editorFolders::remember(OpenFolderKey, fileName);

    UserScriptFile file;
    // Name and unit lines are expected only when this editor has boxes for them, the same rule
    // that export writes by.
    const UserScriptFile::Status_t status = file.read(fileName, m_nameEdit != nullptr, m_unitEdit != nullptr);
    if (status == UserScriptFile::OpenError) {
        prompt::information(this, tr("Error"), tr("Error opening script file"));
        return;
    }
    if (status != UserScriptFile::Ok) {
        prompt::information(this, tr("Error"), tr("Error reading script"));
        return;
    }
    if (m_nameEdit)
        m_nameEdit->setText(file.name);
    if (m_unitEdit)
        m_unitEdit->setText(file.unit);
    // The old compiled items are dropped, so they no longer sit beside the replaced text until it
    // is compiled again.
    m_workingCopy->clearItems();
    m_scripting->setScriptText(file.script);
}

void w_ScriptEditor::on_btn_ExportScript_clicked()
{
    const QString fileName = prompt::saveFileName(this, tr("Save File"), editorFolders::folder(SaveFolderKey),
                                                  tr("Script (*.uscr)"));
    if (fileName.trimmed().isEmpty())
        return;
    UserScriptFile file;
    if (m_nameEdit)
        file.name = m_nameEdit->text();
    if (m_unitEdit)
        file.unit = m_unitEdit->text();
    file.script = m_scripting->scriptText();
    if (!file.write(fileName, m_nameEdit != nullptr, m_unitEdit != nullptr))
        prompt::information(this, tr("Error"), tr("Error saving user script file"));
    // The save folder is remembered even when writing failed.
    editorFolders::remember(SaveFolderKey, fileName);
}
