#ifndef TEV_INSTRUMENTS_SDI12LOGGER_WIDGETS_SDI12ADMINPARTS_H
#define TEV_INSTRUMENTS_SDI12LOGGER_WIDGETS_SDI12ADMINPARTS_H

// What the administrator tabs of the SDI-12 logger's and the weather
// station's pages share: the editing of the edited record's conversion
// objects, one at a time on a copy, and the output window, starting folder
// and checks of the configuration files the user saves and loads.

#include "Helper/configwriter.h"
#include "Instruments/SDI12Logger/Comms/configurationfilecheck.h"

#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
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

// The captions and filter of the file dialogs of whole configurations.
extern const QString CONFIGURATION_FILE_OPEN_CAPTION;
extern const QString CONFIGURATION_FILE_SAVE_CAPTION;
extern const QString CONFIGURATION_FILE_FILTER;

// Where those dialogs start: the user's documents folder, or the home
// folder when there is none.
QString configurationFileFolder();
// Asks where to save a whole configuration: a name given without ".cfg"
// gets it, so that the open dialog lists the file, and an existing file is
// replaced only when the user says so. Empty when the user cancels.
QString askConfigurationFileSavePath(QWidget* page);
// Appends plain text at the end of the output window.
void appendOutputText(QTextBrowser* output, const QString& text);

// What became of a configuration file offered for sending.
enum class ConfigurationFileOutcome {
    Unreadable, // missing, unreadable, too large, another model's or too big for the record
    NotWhole,   // something it declares is missing
    Declined,   // it could not be shown whole and the user did not want it sent
    Taken       // it is in the record, to be sent
};

// Asks before a file that cannot be shown whole is sent, showing what the
// device will have afterwards against what it has now; true for Yes.
bool confirmUnprovenConfigurationFile(QWidget* page, const QString& subject, const QString& deviceName,
                                      const ConfigurationCounts& after, const ConfigurationCounts& now);
// The output-window lines of a file load that sent nothing (not Taken).
QString configurationFileLoadRefusal(ConfigurationFileOutcome outcome, const QString& path, const QString& deviceName,
                                     const QString& reason);
// The message of a restore of the cache that sent nothing; empty when the
// user declined it.
QString cachedConfigurationRefusal(ConfigurationFileOutcome outcome, const QString& deviceName,
                                   const QString& reason);

// A check of its own that a page makes of a configuration file before it
// is taken: false, with *reason saying why, refuses the file.
using ConfigurationFileAcceptance = std::function<bool(cConfigWriter& file, QString* reason)>;

// Reads a configuration file into the record (the read-back copy of the
// SDI-12 logger or the weather station) only when it may be sent: a file
// the record or accept refuses, or one that lacks something it declares,
// is left untaken (*reason says why); one that cannot be shown whole is
// taken only when the user agrees. The file is read once: every check and
// the record take the same bytes, whatever happens to the file meanwhile.
// An empty path means the record's cache. The page may be gone when this
// returns: the caller checks.
template <class Record>
ConfigurationFileOutcome takeConfigurationFileToSend(QWidget* page, Record* record, const QString& path,
                                                     const QString& subject, const QString& deviceName,
                                                     QString* reason,
                                                     const ConfigurationFileAcceptance& accept = nullptr)
{
    cConfigWriter file(nullptr, path.isEmpty() ? record->defaultCachePath() : path);
    if (!record->openConfigurationFile(file)) {
        *reason = record->cacheError();
        return ConfigurationFileOutcome::Unreadable;
    }
    if (accept && !accept(file, reason))
        return ConfigurationFileOutcome::Unreadable;
    const ConfigurationFileCheck check = record->checkWhole(file);
    if (check.wholeness == ConfigurationFileWholeness::Broken) {
        *reason = check.missingText();
        return ConfigurationFileOutcome::NotWhole;
    }
    if (check.wholeness == ConfigurationFileWholeness::Unproven) {
        const QPointer<QWidget> alive(page);
        const bool agreed = confirmUnprovenConfigurationFile(page, subject, deviceName,
                                                             record->countsAfterSending(file), record->countsNow());
        if (!agreed || !alive)
            return ConfigurationFileOutcome::Declined;
    }
    record->takeConfigurationFile(file, true);
    return ConfigurationFileOutcome::Taken;
}

// takeConfigurationFileToSend for the record's cache, before it is sent
// back to the device: false when nothing is to be sent or the page is gone.
// While the page lives, a refusal worth telling (not the user's own
// decline) goes to tell.
template <class Record>
bool takeCachedConfigurationToSend(QWidget* page, Record* record, const QString& deviceName,
                                   const std::function<void(const QString&)>& tell)
{
    const QPointer<QWidget> alive(page);
    QString reason;
    const ConfigurationFileOutcome outcome = takeConfigurationFileToSend(
        page, record, QString(), QStringLiteral("The cached configuration"), deviceName, &reason);
    if (!alive)
        return false;
    if (outcome == ConfigurationFileOutcome::Taken)
        return true;
    const QString refusal = cachedConfigurationRefusal(outcome, deviceName, reason);
    if (!refusal.isEmpty())
        tell(refusal);
    return false;
}

// The question about a cache that differs from the device: Yes calls
// restore (the cache goes back to the device), No calls keepDevice (the
// device's configuration becomes the cache); nothing once the page is gone.
// Both replace a configuration, so Return answers Cancel, which does nothing.
void answerCacheMismatch(QWidget* page, const QString& title, const QString& message,
                         const std::function<void()>& restore, const std::function<void()>& keepDevice);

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

// The editing of a page whose form holds the shared controls
// (list_ConversionObjects, cmb_ConversionType, btn_ClearConversionObject,
// vLayout_ConversionObject), its OK and Cancel going to the page's slots.
template <class Page, class Form>
ConversionObjectEditing* newConversionObjectEditing(Page* page, const Form* form, c_Instrument* instrument,
                                                    QList<ConversionObject*>* objects, quint8 virtualCategory,
                                                    int scriptKind, void (Page::*ok)(), void (Page::*cancel)())
{
    ConversionObjectControls controls;
    controls.list = form->list_ConversionObjects;
    controls.kinds = form->cmb_ConversionType;
    controls.clear = form->btn_ClearConversionObject;
    controls.editorLayout = form->vLayout_ConversionObject;
    auto* editing = new ConversionObjectEditing(page, instrument, objects, virtualCategory, scriptKind, controls);
    QObject::connect(editing, &ConversionObjectEditing::sigOK, page, ok);
    QObject::connect(editing, &ConversionObjectEditing::sigCancel, page, cancel);
    return editing;
}

#endif
