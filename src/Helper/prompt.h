#ifndef TEV_HELPER_PROMPT_H
#define TEV_HELPER_PROMPT_H

#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QList>
#include <QMessageBox>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>

class QWidget;

// Lets the one who asks a question take it back while it is open, when what
// it asks about has ended by itself: withdraw() closes the question, which
// then answers QMessageBox::NoButton. A question asked once withdraw() has
// been called is not shown at all.
class PromptWithdrawal : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    bool isWithdrawn() const { return m_withdrawn; }
    void withdraw();

signals:
    void withdrawn();

private:
    bool m_withdrawn = false;
};

// Every message box, file dialog, input dialog and modal dialog of the program
// goes through the current Prompt. The default one shows the real dialogs;
// tests install their own that answers without blocking.
//
// A prompt runs a nested event loop, and in it the widget that asked (the
// parent) can be destroyed: its window closes while the prompt is open. The
// real dialogs are therefore made on the heap as children of the parent, so
// that they go with it, and the shorthands below then answer as if nothing was
// chosen (no button, no name, a rejected dialog). A caller that still uses
// itself after a prompt holds a QPointer to itself and returns when it is gone.
class Prompt
{
public:
    virtual ~Prompt() = default;

    virtual QMessageBox::StandardButton message(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                                const QString& text, QMessageBox::StandardButtons buttons,
                                                QMessageBox::StandardButton defaultButton) = 0;
    virtual QString openFileName(QWidget* parent, const QString& caption, const QString& folder,
                                 const QString& filter) = 0;
    virtual QString saveFileName(QWidget* parent, const QString& caption, const QString& folder,
                                 const QString& filter) = 0;
    virtual QString existingFolder(QWidget* parent, const QString& caption, const QString& folder) = 0;
    virtual QString text(QWidget* parent, const QString& title, const QString& label, QLineEdit::EchoMode echo,
                         const QString& initial, bool* ok) = 0;
    // Runs a modal dialog and returns its result (1 accepted, 0 rejected).
    // The dialog may be destroyed meanwhile, with its parent.
    virtual int exec(QDialog* dialog) = 0;

    // Standard buttons shown with texts of their own; they keep their roles.
    using ButtonTexts = QList<QPair<QMessageBox::StandardButton, QString>>;
    // A message whose buttons carry the given texts. Return answers
    // defaultButton; closing the box without choosing and Escape answer
    // escapeButton. A withdrawal (may be null) closes the open question; it
    // answers QMessageBox::NoButton then. The default asks message() with
    // the buttons.
    virtual QMessageBox::StandardButton labelledMessage(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                                        const QString& text, const ButtonTexts& buttons,
                                                        QMessageBox::StandardButton defaultButton,
                                                        QMessageBox::StandardButton escapeButton,
                                                        PromptWithdrawal* withdrawal);
    // A save-file question that leaves an existing file to the caller (no
    // overwrite question). The default asks saveFileName().
    virtual QString saveFileNameNoOverwriteQuestion(QWidget* parent, const QString& caption, const QString& folder,
                                                    const QString& filter);
    // Several existing files, empty when none was chosen. The default asks
    // openFileName() for one.
    virtual QStringList openFileNames(QWidget* parent, const QString& caption, const QString& folder,
                                      const QString& filter);

    static Prompt* current();
    // Installs a prompt (not owned); nullptr goes back to the real dialogs.
    static void install(Prompt* prompt);
};

// The real dialogs.
class WidgetPrompt : public Prompt
{
public:
    QMessageBox::StandardButton message(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                        const QString& text, QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton defaultButton) override;
    QString openFileName(QWidget* parent, const QString& caption, const QString& folder,
                         const QString& filter) override;
    QString saveFileName(QWidget* parent, const QString& caption, const QString& folder,
                         const QString& filter) override;
    QString existingFolder(QWidget* parent, const QString& caption, const QString& folder) override;
    QString text(QWidget* parent, const QString& title, const QString& label, QLineEdit::EchoMode echo,
                 const QString& initial, bool* ok) override;
    int exec(QDialog* dialog) override;
    QMessageBox::StandardButton labelledMessage(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                                const QString& text, const ButtonTexts& buttons,
                                                QMessageBox::StandardButton defaultButton,
                                                QMessageBox::StandardButton escapeButton,
                                                PromptWithdrawal* withdrawal) override;
    QString saveFileNameNoOverwriteQuestion(QWidget* parent, const QString& caption, const QString& folder,
                                            const QString& filter) override;
    QStringList openFileNames(QWidget* parent, const QString& caption, const QString& folder,
                              const QString& filter) override;
};

// Shorthands in the form of QMessageBox's static functions. Texts are shown
// as plain text, so text from an instrument or a server cannot turn into markup.
// When the parent was destroyed while the prompt was open, its answer is not
// given: a message answers QMessageBox::NoButton, a file or text question an
// empty text (and *ok false), a dialog QDialog::Rejected.
// Without a default button Return answers the box's first accepting button
// (Yes, OK): a question whose yes replaces, deletes or discards something
// names its safe answer as the default.
namespace prompt {
QMessageBox::StandardButton information(QWidget* parent, const QString& title, const QString& text,
                                        QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
QMessageBox::StandardButton warning(QWidget* parent, const QString& title, const QString& text,
                                    QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
QMessageBox::StandardButton critical(QWidget* parent, const QString& title, const QString& text,
                                     QMessageBox::StandardButtons buttons = QMessageBox::Ok);
QMessageBox::StandardButton question(QWidget* parent, const QString& title, const QString& text,
                                     QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
QString openFileName(QWidget* parent, const QString& caption, const QString& folder, const QString& filter);
QString saveFileName(QWidget* parent, const QString& caption, const QString& folder, const QString& filter);
QString saveFileNameNoOverwriteQuestion(QWidget* parent, const QString& caption, const QString& folder,
                                        const QString& filter);
// saveFileName() for files of one kind: the suffix (".csv") is added to a
// name given without it, and a file that then exists is replaced only when
// the user says so (the dialog asked about the name as given; Return keeps
// the file, as the dialog's own question does). Empty when the user cancels.
QString saveFileNameWithSuffix(QWidget* parent, const QString& caption, const QString& folder, const QString& filter,
                               const QString& suffix);
// A question whose buttons carry the given texts. escapeButton is also the
// default button: closing the box without choosing, Escape and Return
// answer it, so that no key picks an answer that destroys something.
QMessageBox::StandardButton labelledQuestion(QWidget* parent, const QString& title, const QString& text,
                                             const Prompt::ButtonTexts& buttons,
                                             QMessageBox::StandardButton escapeButton,
                                             PromptWithdrawal* withdrawal = nullptr);
// labelledQuestion() for a choice in which Return goes on with defaultButton,
// while Escape and closing the box answer escapeButton.
QMessageBox::StandardButton labelledChoice(QWidget* parent, const QString& title, const QString& text,
                                           const Prompt::ButtonTexts& buttons,
                                           QMessageBox::StandardButton defaultButton,
                                           QMessageBox::StandardButton escapeButton);
QString existingFolder(QWidget* parent, const QString& caption, const QString& folder);
QString text(QWidget* parent, const QString& title, const QString& label,
             QLineEdit::EchoMode echo = QLineEdit::Normal, const QString& initial = QString(), bool* ok = nullptr);
int exec(QDialog* dialog);
// exec() for a dialog made on the heap for this one question: deletes it
// afterwards, unless it was already destroyed with its parent.
int execAndDelete(QDialog* dialog);
// execAndDelete() for a dialog whose answer is read from it: read(dialog,
// result) runs before it is deleted, and not at all when it went with its
// parent meanwhile.
template <class Dialog, class Read>
int execReadAndDelete(Dialog* dialog, Read read)
{
    const QPointer<Dialog> shown(dialog);
    const int result = exec(dialog);
    if (shown) {
        read(shown.data(), result);
        delete shown.data();
    }
    return result;
}
} // namespace prompt

#endif
