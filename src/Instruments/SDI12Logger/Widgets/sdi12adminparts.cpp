/*
 * Helpers shared by the administrator pages: plain functions build the texts and questions around
 * configuration files and the output window, and ConversionObjectEditing runs the
 * conversion-object list. That class holds at most one clone of a record object in m_current.
 * selectionChanged makes the clone, showEditor hands it to the script or table editor, and accept
 * or clearCurrent puts a clone of it back into the record's list, marked modified, before reset
 * drops it. The record's list is read and written only while the instrument's data mutex is held.
 * The editors are detached from the copy before it is freed.
 */
#include "Instruments/SDI12Logger/Widgets/sdi12adminparts.h"

#include "Communications/conversionobject.h"
#include "Communications/instrument.h"
#include "Helper/editorfolders.h"
#include "Helper/prompt.h"
#include "Instruments/SDI12Logger/Comms/sdi12recordparts.h"
#include "Widgets/UserScripting/w_scripteditor.h"
#include "Widgets/w_tableeditor.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QListWidget>
#include <QMutexLocker>
#include <QPushButton>
#include <QTextBrowser>
#include <QTextCursor>

const QString CONFIGURATION_FILE_OPEN_CAPTION = QStringLiteral("Open Document");
const QString CONFIGURATION_FILE_SAVE_CAPTION = QStringLiteral("Save Configuration");
const QString CONFIGURATION_FILE_FILTER = QStringLiteral("Configuration files (*.cfg)");

namespace {

// A conversion object emptied on the page; the next write removes it.
constexpr quint8 CONVERSION_CLEARED = 255;
// The position of "None Selected", the third item the constructor adds, so it must follow that
// order of addItem calls.
constexpr int NONE_SELECTED_INDEX = 2;

// Gives text such as "M - N (TABLE, 4)", or "(SCRIPT, empty)" when itemCount is below 1; any other
// kind, including CONVERSION_CLEARED, reads NONE.
QString conversionObjectText(const ConversionObject& object)
{
    QString text = object.model + QStringLiteral(" - ") + object.name;
    if (object.kind == CONVERSION_SCRIPT)
        text += QStringLiteral(" (SCRIPT, ");
    else if (object.kind == CONVERSION_TABLE)
        text += QStringLiteral(" (TABLE, ");
    else
        text += QStringLiteral(" (NONE, ");
    const int items = object.itemCount();
    return text + (items < 1 ? QStringLiteral("empty)") : QString::number(items) + QStringLiteral(")"));
}

// Changes the index in code without letting the combo box's change signals reach the page, then
// puts back the earlier blocking state instead of always unblocking, so an outer block stays in
// force.
void setKindIndex(QComboBox* kinds, int index)
{
    const bool blocked = kinds->blockSignals(true);
    kinds->setCurrentIndex(index);
    kinds->blockSignals(blocked);
}

} // namespace

QString configurationFileFolder()
{
    return editorFolders::documentsFolder();
}

QString askConfigurationFileSavePath(QWidget* page)
{
    return prompt::saveFileNameWithSuffix(page, CONFIGURATION_FILE_SAVE_CAPTION, configurationFileFolder(),
                                          CONFIGURATION_FILE_FILTER, QStringLiteral(".cfg"));
}

// Moving to the end first puts the text after everything even if the user clicked elsewhere; the
// second move, as moveCursor also ensures the cursor is visible, scrolls to the newest text.
void appendOutputText(QTextBrowser* output, const QString& text)
{
    output->moveCursor(QTextCursor::End);
    output->insertPlainText(text);
    output->moveCursor(QTextCursor::End);
}

namespace {

// Picks the singular only for exactly one: "1 channel", "0 channels", "3 channels".
QString countOf(int count, const char* one, const char* many)
{
    return QStringLiteral("%1 %2").arg(count).arg(QLatin1String(count == 1 ? one : many));
}

} // namespace

bool confirmUnprovenConfigurationFile(QWidget* page, const QString& subject, const QString& deviceName,
                                      const ConfigurationCounts& after, const ConfigurationCounts& now)
{
    // The first arg call fills %1 to %4, %2 in both places, and the two later calls fill %5 and %6
    // with bare numbers; for example, after-counts of 4 and 1 read "4 channels and 1 conversion
    // object".
    const QString text =
        QStringLiteral("%1 has no closing section, as files saved by earlier versions of this program have none, so "
                       "it cannot be shown that nothing of it is missing.\n\nAfterwards the %2 will have %3 and %4; "
                       "it has %5 and %6 now.\n\nSend it to the %2?")
            .arg(subject, deviceName, countOf(after.channels, "channel", "channels"),
                 countOf(after.conversionObjects, "conversion object", "conversion objects"))
            .arg(now.channels)
            .arg(now.conversionObjects);
    // No is the default, so pressing Return does not send the file.
    return prompt::question(page, QStringLiteral("Configuration File"), text, QMessageBox::Yes | QMessageBox::No,
                            QMessageBox::No)
           == QMessageBox::Yes;
}

// Each line ends in CRLF for the output window; the default branch covers Unreadable and prints
// the path and the reason on separate lines.
QString configurationFileLoadRefusal(ConfigurationFileOutcome outcome, const QString& path, const QString& deviceName,
                                     const QString& reason)
{
    const QString end = QStringLiteral("\r\n");
    switch (outcome) {
    case ConfigurationFileOutcome::NotWhole:
        return QStringLiteral("Error: The file %1 is not whole, so nothing was sent to the %2.").arg(path, deviceName)
               + end + QStringLiteral("Missing or inconsistent: %1.").arg(reason) + end;
    case ConfigurationFileOutcome::Declined:
        return QStringLiteral("The file was not sent to the %1.").arg(deviceName) + end;
    default:
        return QStringLiteral("Error: Could not read file ") + path + end + reason + end;
    }
}

QString cachedConfigurationRefusal(ConfigurationFileOutcome outcome, const QString& deviceName, const QString& reason)
{
    switch (outcome) {
    case ConfigurationFileOutcome::NotWhole:
        return QStringLiteral("The cached configuration is not whole, so nothing was sent to the %1. Missing or "
                              "inconsistent: %2.")
            .arg(deviceName, reason);
    // Empty, so that takeCachedConfigurationToSend tells nothing when the user declined.
    case ConfigurationFileOutcome::Declined: return QString();
    default:
        return QStringLiteral("The cached configuration could not be read, so nothing was sent to the %1. %2")
            .arg(deviceName, reason);
    }
}

void answerCacheMismatch(QWidget* page, const QString& title, const QString& message,
                         const std::function<void()>& restore, const std::function<void()>& keepDevice)
{
    // The modal question runs an event loop in which the page may be deleted; then neither
    // callback runs. Cancel, the default, and closing the box also run neither.
    const QPointer<QWidget> alive(page);
    const QMessageBox::StandardButton answer = prompt::question(
        page, title, message, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Cancel);
    if (!alive)
        return;
    if (answer == QMessageBox::Yes)
        restore();
    else if (answer == QMessageBox::No)
        keepDevice();
}

// Replaced edited objects are deleted here, so the edited list owns its entries; entries beyond
// the size of readBack are left untouched.
void reloadConversionObjectCopies(const QList<ConversionObject*>& readBack, QList<ConversionObject*>& edited)
{
    for (int i = 0; i < readBack.size(); ++i) {
        ConversionObject* copy = readBack.at(i)->clone();
        // A fresh copy matches the device, so it is not marked for the next write.
        copy->modified = 0;
        if (i < edited.size()) {
            delete edited.at(i);
            edited[i] = copy;
        } else {
            edited.append(copy);
        }
    }
}

// Parented to the page, so it is deleted with it; the editors are created on the page and then
// placed in the given layout.
ConversionObjectEditing::ConversionObjectEditing(QWidget* page, c_Instrument* instrument,
                                                 QList<ConversionObject*>* objects, quint8 virtualCategory,
                                                 int scriptKind, const ConversionObjectControls& controls)
    : QObject(page)
    , m_page(page)
    , m_instrument(instrument)
    , m_objects(objects)
    , m_virtualCategory(virtualCategory)
    , m_controls(controls)
    , m_scriptEditor(new w_ScriptEditor(page, nullptr, nullptr, nullptr, scriptKind))
    , m_tableEditor(new w_TableEditor(page, nullptr, nullptr, nullptr))
{
    // Both stay hidden until a script or table kind is chosen.
    for (QWidget* editor : {static_cast<QWidget*>(m_scriptEditor), static_cast<QWidget*>(m_tableEditor)}) {
        editor->hide();
        m_controls.editorLayout->addWidget(editor);
    }
    // Forwards the editors' OK and Cancel as this object's own signals, which the page connects to
    // its slots.
    connect(m_scriptEditor.data(), &w_ScriptEditor::sigOK, this, &ConversionObjectEditing::sigOK);
    connect(m_scriptEditor.data(), &w_ScriptEditor::sigCancel, this, &ConversionObjectEditing::sigCancel);
    connect(m_tableEditor.data(), &w_TableEditor::sigOK, this, &ConversionObjectEditing::sigOK);
    connect(m_tableEditor.data(), &w_TableEditor::sigCancel, this, &ConversionObjectEditing::sigCancel);
    QComboBox* kinds = m_controls.kinds;
    // Blocked so that filling the chooser and setting its index do not reach kindChanged; each
    // item carries its kind as data, -1 for none, which showEditor treats as no editor.
    const bool blocked = kinds->blockSignals(true);
    kinds->addItem(QStringLiteral("Conversion Script"), int(CONVERSION_SCRIPT));
    kinds->addItem(QStringLiteral("Conversion Table"), int(CONVERSION_TABLE));
    kinds->addItem(QStringLiteral("None Selected"), -1);
    kinds->setCurrentIndex(NONE_SELECTED_INDEX);
    kinds->blockSignals(blocked);
    reset();
}

w_ScriptEditor* ConversionObjectEditing::scriptEditor() const
{
    return m_scriptEditor.data();
}

w_TableEditor* ConversionObjectEditing::tableEditor() const
{
    return m_tableEditor.data();
}

ConversionObjectEditing::~ConversionObjectEditing()
{
    dropCurrent();
}

// The editors forget the copy before it goes, so that none writes into it
// later.
void ConversionObjectEditing::dropCurrent()
{
    // Either pointer is null once the layout's widget has deleted that editor.
    if (m_scriptEditor)
        m_scriptEditor->setConversionObject(nullptr, nullptr, nullptr);
    if (m_tableEditor)
        m_tableEditor->setConversionObject(nullptr, nullptr, nullptr);
    m_current.reset();
}

void ConversionObjectEditing::reset()
{
    QListWidget* list = m_controls.list;
    // Clearing the selection with signals blocked keeps selectionChanged from running in the
    // middle of the reset.
    const bool blocked = list->blockSignals(true);
    list->clearSelection();
    list->blockSignals(blocked);
    dropCurrent();
    setKindIndex(m_controls.kinds, NONE_SELECTED_INDEX);
    showEditor(-1);
}

// Rebuilds every row. Each item stores its position in the full m_objects list, because objects of
// m_virtualCategory are skipped and rows no longer match positions: with a virtual object at 0 and
// a table at 1, row 0 holds 1.
void ConversionObjectEditing::refreshList()
{
    QListWidget* list = m_controls.list;
    const bool blocked = list->blockSignals(true);
    {
        QMutexLocker locker(m_instrument->dataMutex());
        list->clear();
        for (int index = 0; index < m_objects->size(); ++index) {
            const ConversionObject* object = m_objects->at(index);
            if (object->channelType == m_virtualCategory)
                continue;
            auto* item = new QListWidgetItem(conversionObjectText(*object), list);
            item->setData(Qt::UserRole, index);
        }
    }
    list->blockSignals(blocked);
}

// Shows the editor of that kind with the copy; any other kind shows none,
// and "Clear Conversion" instead.
void ConversionObjectEditing::showEditor(int kind)
{
    m_scriptEditor->setVisible(kind == CONVERSION_SCRIPT);
    m_tableEditor->setVisible(kind == CONVERSION_TABLE);
    if (kind == CONVERSION_SCRIPT)
        m_scriptEditor->setConversionObject(m_current.get(), nullptr, nullptr);
    else if (kind == CONVERSION_TABLE)
        m_tableEditor->setConversionObject(m_current.get(), nullptr, nullptr);
    m_controls.clear->setVisible(kind != CONVERSION_SCRIPT && kind != CONVERSION_TABLE);
}

void ConversionObjectEditing::selectionChanged()
{
    const QList<QListWidgetItem*> selected = m_controls.list->selectedItems();
    // With nothing selected only the editors are hidden; the copy and the kind chooser are left as
    // they are.
    if (selected.isEmpty()) {
        m_scriptEditor->hide();
        m_tableEditor->hide();
        return;
    }
    const int index = selected.first()->data(Qt::UserRole).toInt();
    int kind = CONVERSION_UNDEFINED;
    // The previous copy is detached from the editors and freed before the new one is made.
    dropCurrent();
    {
        QMutexLocker locker(m_instrument->dataMutex());
        // value returns null for a position no longer in the list, so kind stays undefined, no
        // editor is shown and Clear is.
        if (const ConversionObject* object = m_objects->value(index, nullptr)) {
            // The editors work on this clone, so the record is untouched until accept.
            m_current.reset(object->clone());
            kind = m_current->kind;
        }
    }
    // Any kind other than script or table selects "None Selected".
    int kindIndex = NONE_SELECTED_INDEX;
    if (kind == CONVERSION_SCRIPT || kind == CONVERSION_TABLE)
        kindIndex = m_controls.kinds->findData(kind);
    setKindIndex(m_controls.kinds, kindIndex);
    showEditor(kind);
}

void ConversionObjectEditing::kindChanged(int index)
{
    // An index of -1, an empty chooser, and the "None Selected" item both give -1, so no editor is
    // shown.
    showEditor(index < 0 ? -1 : m_controls.kinds->itemData(index).toInt());
}

// The confirmed copy replaces the record's object and is marked, so that
// the next write sends it; nothing is sent yet.
void ConversionObjectEditing::accept()
{
    if (m_current) {
        QMutexLocker locker(m_instrument->dataMutex());
        // The record object is found by its conversionIndex, not by list position. If it is no
        // longer there, the edit is dropped by the reset below.
        const int index = findConversionObjectIn(*m_objects, m_current->conversionIndex);
        if (index >= 0) {
            delete m_objects->at(index);
            // The record gets its own clone, because m_current is freed by reset.
            m_current->modified = 1;
            (*m_objects)[index] = m_current->clone();
        }
    }
    reset();
    // Refreshed after the change, so the row's item count and kind text show the new object.
    refreshList();
}

void ConversionObjectEditing::cancel()
{
    reset();
}

// Without a chosen object there is nothing to clear.
void ConversionObjectEditing::clearCurrent()
{
    if (!m_current)
        return;
    // The modal question can let this object be deleted, or the copy be dropped, while it is open;
    // both are checked again before anything changes.
    QPointer<ConversionObjectEditing> self(this);
    const QMessageBox::StandardButton answer =
        prompt::question(m_page, QStringLiteral("Delete Conversion Object"),
                         QStringLiteral("Do you wish to delete this conversion object?"),
                         QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel);
    if (!self || answer != QMessageBox::Ok || !m_current)
        return;
    // Emptied, given the cleared kind and marked, then stored through accept like any other edit.
    m_current->clearItems();
    m_current->kind = CONVERSION_CLEARED;
    m_current->modified = 1;
    accept();
}
