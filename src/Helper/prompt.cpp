/*
 * Routes every dialog of the program through one replaceable Prompt: the prompt:: shorthands ask
 * Prompt::current(), which is the installed prompt or a static WidgetPrompt. WidgetPrompt builds
 * each real dialog on the heap as a child of its parent and runs it through runOnHeap. A dialog
 * destroyed with its parent during the nested event loop then gives no result and is not deleted a
 * second time. The shorthands check each answer with an Asker, which turns the answer given to a
 * destroyed parent into NoButton, an empty name or Rejected. A PromptWithdrawal lets the asker
 * close a labelled box before the user answers.
 */
#include "prompt.h"

#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QPointer>
#include <QPushButton>

#include <utility>

namespace {
// Null until install() is called with a prompt; current() falls back to the widget prompt then.
// Not owned here.
Prompt* installedPrompt = nullptr;

// A function-local static made on the first call, so a WidgetPrompt exists only once something
// asks for the real dialogs.
WidgetPrompt& widgetPrompt()
{
    static WidgetPrompt instance;
    return instance;
}

// Runs a dialog made on the heap as a child of the parent and deletes it; a
// dialog destroyed with its parent meanwhile gives nothing (no result).
template <typename Dialog, typename Read>
void runOnHeap(Dialog* made, Read read)
{
    // The QPointer turns null if the parent deleted the dialog inside exec(); reading or deleting
    // it then would touch freed memory.
    const QPointer<Dialog> dialog(made);
    const int result = dialog->exec();
    if (!dialog)
        return;
    read(dialog.data(), result);
    // Deleted only after read has run, so read still sees the dialog's final state, such as its
    // selected files.
    delete dialog.data();
}

// The first chosen file of a file dialog, as QFileDialog's static functions
// ask; empty when the dialog was cancelled or went with its parent.
QStringList askFileDialogFiles(QWidget* parent, const QString& caption, const QString& folder, const QString& filter,
                               QFileDialog::FileMode mode, QFileDialog::AcceptMode acceptMode,
                               QFileDialog::Options options)
{
    // Made by hand as the parent's child so that it is destroyed with it; chosen stays empty on
    // cancel.
    auto* made = new QFileDialog(parent, caption, folder, filter);
    made->setFileMode(mode);
    made->setAcceptMode(acceptMode);
    made->setOptions(options);
    QStringList chosen;
    runOnHeap(made, [&chosen](QFileDialog* dialog, int result) {
        if (result == QDialog::Accepted)
            chosen = dialog->selectedFiles();
    });
    return chosen;
}

QString askFileDialog(QWidget* parent, const QString& caption, const QString& folder, const QString& filter,
                      QFileDialog::FileMode mode, QFileDialog::AcceptMode acceptMode, QFileDialog::Options options)
{
    // value(0) gives an empty string for an empty list, so a cancel answers an empty name.
    return askFileDialogFiles(parent, caption, folder, filter, mode, acceptMode, options).value(0);
}
} // namespace

void PromptWithdrawal::withdraw()
{
    // std::exchange sets the flag and returns its old value, so the signal fires once even when
    // withdraw() is called again.
    if (std::exchange(m_withdrawn, true))
        return;
    emit withdrawn();
}

Prompt* Prompt::current()
{
    return installedPrompt ? installedPrompt : &widgetPrompt();
}

void Prompt::install(Prompt* prompt)
{
    installedPrompt = prompt;
}

QMessageBox::StandardButton WidgetPrompt::message(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                                  const QString& text, QMessageBox::StandardButtons buttons,
                                                  QMessageBox::StandardButton defaultButton)
{
    auto* box = new QMessageBox(icon, title, text, buttons, parent);
    // Plain text, so a text from outside cannot turn into markup.
    box->setTextFormat(Qt::PlainText);
    box->setDefaultButton(defaultButton);
    QMessageBox::StandardButton answer = QMessageBox::NoButton;
    // exec() of a box with standard buttons returns the chosen button's value, cast back here;
    // answer stays NoButton when the box went with its parent.
    runOnHeap(box, [&answer](QMessageBox*, int result) { answer = static_cast<QMessageBox::StandardButton>(result); });
    return answer;
}

QString WidgetPrompt::openFileName(QWidget* parent, const QString& caption, const QString& folder,
                                   const QString& filter)
{
    return askFileDialog(parent, caption, folder, filter, QFileDialog::ExistingFile, QFileDialog::AcceptOpen,
                         QFileDialog::Options());
}

QStringList WidgetPrompt::openFileNames(QWidget* parent, const QString& caption, const QString& folder,
                                        const QString& filter)
{
    return askFileDialogFiles(parent, caption, folder, filter, QFileDialog::ExistingFiles, QFileDialog::AcceptOpen,
                              QFileDialog::Options());
}

QString WidgetPrompt::saveFileName(QWidget* parent, const QString& caption, const QString& folder,
                                   const QString& filter)
{
    return askFileDialog(parent, caption, folder, filter, QFileDialog::AnyFile, QFileDialog::AcceptSave,
                         QFileDialog::Options());
}

QString WidgetPrompt::existingFolder(QWidget* parent, const QString& caption, const QString& folder)
{
    return askFileDialog(parent, caption, folder, QString(), QFileDialog::Directory, QFileDialog::AcceptOpen,
                         QFileDialog::ShowDirsOnly);
}

QString WidgetPrompt::text(QWidget* parent, const QString& title, const QString& label, QLineEdit::EchoMode echo,
                           const QString& initial, bool* ok)
{
    auto* made = new QInputDialog(parent);
    made->setWindowTitle(title);
    made->setLabelText(label);
    made->setTextValue(initial);
    made->setTextEchoMode(echo);
    QString value;
    // accepted stays false and value empty when the dialog went with its parent, so *ok then
    // reports false.
    bool accepted = false;
    runOnHeap(made, [&](QInputDialog* dialog, int result) {
        accepted = result == QDialog::Accepted;
        if (accepted)
            value = dialog->textValue();
    });
    // ok may be null; it is written only when given.
    if (ok)
        *ok = accepted;
    return value;
}

int WidgetPrompt::exec(QDialog* dialog)
{
    // Unlike the other prompts this runs the caller's own dialog as given and leaves deleting it
    // to the caller, as execAndDelete() does.
    return dialog->exec();
}

QMessageBox::StandardButton Prompt::labelledMessage(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                                    const QString& text, const ButtonTexts& buttons,
                                                    QMessageBox::StandardButton defaultButton,
                                                    QMessageBox::StandardButton,
                                                    PromptWithdrawal* withdrawal)
{
    // The buttons are merged into one flag set: for {Yes, "Replace"} and {No, "Keep"} this asks
    // message() with Yes|No, which shows the standard texts.
    QMessageBox::StandardButtons choices;
    for (const auto& button : buttons)
        choices |= button.first;
    const QMessageBox::StandardButton answer = message(parent, icon, title, text, choices, defaultButton);
    // A withdrawal that came while the question was open turns any answer into NoButton, as
    // WidgetPrompt's early close does.
    return withdrawal && withdrawal->isWithdrawn() ? QMessageBox::NoButton : answer;
}

QStringList Prompt::openFileNames(QWidget* parent, const QString& caption, const QString& folder,
                                  const QString& filter)
{
    const QString chosen = openFileName(parent, caption, folder, filter);
    // An empty name means cancel and gives an empty list, not a list with one empty name.
    return chosen.isEmpty() ? QStringList() : QStringList{chosen};
}

QString Prompt::saveFileNameNoOverwriteQuestion(QWidget* parent, const QString& caption, const QString& folder,
                                                const QString& filter)
{
    return saveFileName(parent, caption, folder, filter);
}

QMessageBox::StandardButton WidgetPrompt::labelledMessage(QWidget* parent, QMessageBox::Icon icon,
                                                          const QString& title, const QString& text,
                                                          const ButtonTexts& buttons,
                                                          QMessageBox::StandardButton defaultButton,
                                                          QMessageBox::StandardButton escapeButton,
                                                          PromptWithdrawal* withdrawal)
{
    // Starts with no buttons; each given one is added with its standard role and then relabelled.
    auto* box = new QMessageBox(icon, title, text, QMessageBox::NoButton, parent);
    box->setTextFormat(Qt::PlainText);
    for (const auto& button : buttons)
        box->addButton(button.first)->setText(button.second);
    box->setEscapeButton(escapeButton);
    // Left alone, the box would make its first accepting button the default.
    box->setDefaultButton(defaultButton);
    if (withdrawal)
        QObject::connect(withdrawal, &PromptWithdrawal::withdrawn, box, [box] { box->done(QMessageBox::NoButton); });
    QMessageBox::StandardButton answer = QMessageBox::NoButton;
    runOnHeap(box, [&answer](QMessageBox*, int result) { answer = static_cast<QMessageBox::StandardButton>(result); });
    return answer;
}

QString WidgetPrompt::saveFileNameNoOverwriteQuestion(QWidget* parent, const QString& caption, const QString& folder,
                                                      const QString& filter)
{
    return askFileDialog(parent, caption, folder, filter, QFileDialog::AnyFile, QFileDialog::AcceptSave,
                         QFileDialog::DontConfirmOverwrite);
}

namespace prompt {
namespace {
// The widget that asks. Its answer counts only while it exists: one destroyed
// while the prompt was open has no one left to act on it.
class Asker
{
public:
    // m_asked keeps a null parent apart from a destroyed one: without a parent, gone() is never
    // true.
    explicit Asker(QWidget* widget) : m_widget(widget), m_asked(widget != nullptr) {}
    bool gone() const { return m_asked && m_widget.isNull(); }

private:
    QPointer<QWidget> m_widget;
    bool m_asked;
};

QMessageBox::StandardButton answerOf(const Asker& asker, QMessageBox::StandardButton answer)
{
    return asker.gone() ? QMessageBox::NoButton : answer;
}

QString answerOf(const Asker& asker, const QString& answer)
{
    return asker.gone() ? QString() : answer;
}

QMessageBox::StandardButton show(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text,
                                 QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)
{
    // Made before the prompt runs, so it watches the parent across the nested event loop.
    const Asker asker(parent);
    return answerOf(asker, Prompt::current()->message(parent, icon, title, text, buttons, defaultButton));
}
} // namespace

QMessageBox::StandardButton information(QWidget* parent, const QString& title, const QString& text,
                                        QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton defaultButton)
{
    return show(parent, QMessageBox::Information, title, text, buttons, defaultButton);
}

QMessageBox::StandardButton warning(QWidget* parent, const QString& title, const QString& text,
                                    QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)
{
    return show(parent, QMessageBox::Warning, title, text, buttons, defaultButton);
}

QMessageBox::StandardButton critical(QWidget* parent, const QString& title, const QString& text,
                                     QMessageBox::StandardButtons buttons)
{
    // critical() takes no default button; NoButton leaves that choice to the box.
    return show(parent, QMessageBox::Critical, title, text, buttons, QMessageBox::NoButton);
}

QMessageBox::StandardButton question(QWidget* parent, const QString& title, const QString& text,
                                     QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)
{
    return show(parent, QMessageBox::Question, title, text, buttons, defaultButton);
}

QString openFileName(QWidget* parent, const QString& caption, const QString& folder, const QString& filter)
{
    const Asker asker(parent);
    return answerOf(asker, Prompt::current()->openFileName(parent, caption, folder, filter));
}

QString saveFileName(QWidget* parent, const QString& caption, const QString& folder, const QString& filter)
{
    const Asker asker(parent);
    return answerOf(asker, Prompt::current()->saveFileName(parent, caption, folder, filter));
}

QString saveFileNameNoOverwriteQuestion(QWidget* parent, const QString& caption, const QString& folder,
                                        const QString& filter)
{
    const Asker asker(parent);
    return answerOf(asker, Prompt::current()->saveFileNameNoOverwriteQuestion(parent, caption, folder, filter));
}

QString saveFileNameWithSuffix(QWidget* parent, const QString& caption, const QString& folder, const QString& filter,
                               const QString& suffix)
{
    // The inner saveFileName() already applies the Asker check, so a destroyed parent gives an
    // empty name that returns right below.
    const QString chosen = saveFileName(parent, caption, folder, filter);
    // The suffix is compared without case: "data.CSV" with ".csv" is returned as chosen, while
    // "data" becomes "data.csv".
    if (chosen.isEmpty() || chosen.endsWith(suffix, Qt::CaseInsensitive))
        return chosen;
    const QString path = chosen + suffix;
    // Only the added suffix can name a file the dialog did not ask about; this question defaults
    // to No, so Return keeps the file and the caller gets an empty name.
    if (QFileInfo::exists(path)
        && question(parent, caption, QStringLiteral("%1 already exists. Do you want to replace it?").arg(path),
                    QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
               != QMessageBox::Yes)
        return QString();
    return path;
}

QMessageBox::StandardButton labelledQuestion(QWidget* parent, const QString& title, const QString& text,
                                             const Prompt::ButtonTexts& buttons,
                                             QMessageBox::StandardButton escapeButton,
                                             PromptWithdrawal* withdrawal)
{
    if (withdrawal && withdrawal->isWithdrawn())
        return QMessageBox::NoButton;
    const Asker asker(parent);
    return answerOf(asker, Prompt::current()->labelledMessage(parent, QMessageBox::Question, title, text, buttons,
                                                              escapeButton, escapeButton, withdrawal));
}

QMessageBox::StandardButton labelledChoice(QWidget* parent, const QString& title, const QString& text,
                                           const Prompt::ButtonTexts& buttons,
                                           QMessageBox::StandardButton defaultButton,
                                           QMessageBox::StandardButton escapeButton)
{
    const Asker asker(parent);
    // nullptr: a choice cannot be withdrawn.
    return answerOf(asker, Prompt::current()->labelledMessage(parent, QMessageBox::Question, title, text, buttons,
                                                              defaultButton, escapeButton, nullptr));
}

QString existingFolder(QWidget* parent, const QString& caption, const QString& folder)
{
    const Asker asker(parent);
    return answerOf(asker, Prompt::current()->existingFolder(parent, caption, folder));
}

QString text(QWidget* parent, const QString& title, const QString& label, QLineEdit::EchoMode echo,
             const QString& initial, bool* ok)
{
    const Asker asker(parent);
    const QString answer = Prompt::current()->text(parent, title, label, echo, initial, ok);
    // The prompt may have set *ok true before the parent went; clearing it gives the caller the
    // same cancel as the empty text.
    if (asker.gone() && ok)
        *ok = false;
    return answerOf(asker, answer);
}

int exec(QDialog* dialog)
{
    // A dialog goes with its parent; it gives no result then.
    const QPointer<QDialog> shown(dialog);
    // The Asker watches the dialog's parent; a dialog without a parent is only checked through
    // shown.
    const Asker asker(dialog ? dialog->parentWidget() : nullptr);
    const int result = Prompt::current()->exec(dialog);
    // The destruction of either the dialog or its parent during exec() reports Rejected, whatever
    // result the prompt gave.
    return shown.isNull() || asker.gone() ? int(QDialog::Rejected) : result;
}

int execAndDelete(QDialog* dialog)
{
    // Taken before exec(), so when the dialog went with its parent the delete below gets null and
    // does nothing.
    const QPointer<QDialog> shown(dialog);
    const int result = exec(dialog);
    delete shown.data();
    return result;
}
} // namespace prompt
