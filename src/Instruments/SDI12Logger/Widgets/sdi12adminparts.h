#ifndef TEV_INSTRUMENTS_SDI12LOGGER_WIDGETS_SDI12ADMINPARTS_H
#define TEV_INSTRUMENTS_SDI12LOGGER_WIDGETS_SDI12ADMINPARTS_H

// What the administrator tabs of the SDI-12 logger's and the weather
// station's pages share: the editing of the edited record's conversion
// objects, one at a time on a copy, and the output window and starting
// folder of the configuration files the user saves and loads.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class ConversionObject;
class QBoxLayout;
class QComboBox;
class QListWidget;
class QPushButton;
class QTextBrowser;
class QWidget;
class c_Instrument;
class w_ScriptEditor;
class w_TableEditor;

// The caption and filter of the file dialogs of whole configurations.
extern const QString CONFIGURATION_FILE_CAPTION;
extern const QString CONFIGURATION_FILE_FILTER;

// The first standard desktop folder that exists; empty when there is none.
QString configurationFileFolder();
// Appends plain text at the end of the output window.
void appendOutputText(QTextBrowser* output, const QString& text);

// Each edited object becomes a copy of the read-back object at its
// position, not marked for writing. The caller holds the data lock.
void reloadConversionObjectCopies(const QList<ConversionObject*>& readBack, QList<ConversionObject*>& edited);

// The controls of a page's conversion-object list.
struct ConversionObjectControls
{
    QListWidget* list = nullptr;
    QComboBox* kinds = nullptr;
    QPushButton* clear = nullptr;
    QBoxLayout* editorLayout = nullptr;
};

// The list of the edited record's conversion objects (but the virtual
// channels' scripts), the kind chooser, the script and table editors and
// the Clear button. The object chosen is edited as a copy; only OK, Clear or
// the Delete key put it back, marked for the next write. The record's list
// is read and written under the instrument's data lock.
class ConversionObjectEditing : public QObject
{
    Q_OBJECT
public:
    ConversionObjectEditing(QWidget* page, c_Instrument* instrument, QList<ConversionObject*>* objects,
                            quint8 virtualCategory, int scriptKind, const ConversionObjectControls& controls);
    ~ConversionObjectEditing() override;

    bool isEditing() const { return m_current != nullptr; }
    w_ScriptEditor* scriptEditor() const;
    w_TableEditor* tableEditor() const;

    void refreshList();
    // Nothing chosen, no editor shown, Clear shown.
    void reset();
    void selectionChanged();
    void kindChanged(int index);
    void accept();
    void cancel();
    // Asks first; the object emptied and cleared is removed by the next write.
    void clearCurrent();

signals:
    // The editors' OK and Cancel, for the page's slots of those names.
    void sigOK();
    void sigCancel();

private:
    void dropCurrent();
    void showEditor(int kind);

    QPointer<QWidget> m_page;
    c_Instrument* m_instrument;
    QList<ConversionObject*>* m_objects;
    quint8 m_virtualCategory;
    ConversionObjectControls m_controls;
    // The layout's widget owns the editors; they may go before this.
    QPointer<w_ScriptEditor> m_scriptEditor;
    QPointer<w_TableEditor> m_tableEditor;
    std::unique_ptr<ConversionObject> m_current;
};

#endif
