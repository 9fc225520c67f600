#ifndef TEV_WIDGETS_W_TABLEEDITOR_H
#define TEV_WIDGETS_W_TABLEEDITOR_H

#include <QFrame>
#include <memory>

class ConversionObject;
class QLineEdit;

namespace Ui {
class w_TableEditor;
}

// The lookup-table editor that configuration pages embed next to the script
// editor. It edits a copy of the bound object's points; OK puts them into the
// bound object, Cancel drops them, so a Clear or an import followed by Cancel
// leaves the bound object as it was.
class w_TableEditor : public QFrame
{
    Q_OBJECT

public:
    w_TableEditor(QWidget* parent, ConversionObject* object, QLineEdit* nameEdit, QLineEdit* unitEdit);
    ~w_TableEditor() override;

    // Keeps the two edits; a non-null object is bound (not owned), made a
    // lookup table and shown. A null object leaves the table as it is and
    // unbinds, so OK then writes nowhere.
    void setConversionObject(ConversionObject* object, QLineEdit* nameEdit, QLineEdit* unitEdit);
    // Shows the points being edited, in their order.
    void fillTable();

signals:
    void sigOK();
    void sigCancel();

protected:
    void resizeEvent(QResizeEvent* event) override;

private slots:
    void on_btn_AddItem_clicked();
    void on_btn_ClearTable_clicked();
    void on_btn_RemoveItems_clicked();
    void on_btn_OK_clicked();
    void on_btn_Cancel_clicked();
    void on_btn_ImportFromFile_clicked();
    void on_btn_ExportToFile_clicked();

private:
    void setUpTable();
    void sizeColumns();
    void startEditing();
    void importTable(const QString& fileName);
    void exportTable(const QString& fileName);

    Ui::w_TableEditor* ui;
    ConversionObject* m_object = nullptr;
    std::unique_ptr<ConversionObject> m_workingCopy;
    QLineEdit* m_nameEdit = nullptr;
    QLineEdit* m_unitEdit = nullptr;
};

#endif
