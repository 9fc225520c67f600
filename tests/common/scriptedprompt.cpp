/*
 * Stands in for the program's Prompt in tests without showing anything: the constructor hands
 * itself to Prompt::install and the destructor installs nullptr. Every override records what was
 * asked, runs the next queued whileShown action, and only then answers from its own queue. When
 * that queue is empty it falls back to what Return would give. Tests fill the public queues before
 * the code under test asks, and read the recorded lists afterwards.
 */
#include "scriptedprompt.h"

#include <QDialog>
#include <QPointer>

ScriptedPrompt::ScriptedPrompt()
{
    Prompt::install(this);
}

ScriptedPrompt::~ScriptedPrompt()
{
    Prompt::install(nullptr);
}

QMessageBox::StandardButton ScriptedPrompt::message(QWidget*, QMessageBox::Icon icon, const QString& title,
                                                    const QString& text, QMessageBox::StandardButtons choices,
                                                    QMessageBox::StandardButton defaultButton)
{
    messages.append({icon, title, text, QStringList(), defaultButton});
    runWhileShown();
    if (!buttons.isEmpty())
        return buttons.dequeue();
    // With no queued button, a given default wins. Otherwise the lowest set bit of choices is
    // taken, which follows Qt's flag values: Yes (0x4000) comes before No (0x10000), and Ok
    // (0x400) before Cancel (0x400000).
    if (defaultButton != QMessageBox::NoButton)
        return defaultButton;
    for (int bit = 0; bit < 32; ++bit) {
        auto button = static_cast<QMessageBox::StandardButton>(1u << bit);
        if (choices.testFlag(button))
            return button;
    }
    // Reached only when choices holds no button at all.
    return QMessageBox::Ok;
}

QMessageBox::StandardButton ScriptedPrompt::labelledMessage(QWidget* parent, QMessageBox::Icon icon,
                                                            const QString& title, const QString& text,
                                                            const ButtonTexts& buttons,
                                                            QMessageBox::StandardButton defaultButton,
                                                            QMessageBox::StandardButton escapeButton,
                                                            PromptWithdrawal* withdrawal)
{
    const QMessageBox::StandardButton answer =
        Prompt::labelledMessage(parent, icon, title, text, buttons, defaultButton, escapeButton, withdrawal);
    // The labels go onto the newest recorded message, so messages must hold an entry once the base
    // call has returned.
    for (const auto& button : buttons)
        messages.last().buttonTexts.append(button.second);
    return answer;
}

void ScriptedPrompt::runWhileShown()
{
    if (!whileShown.isEmpty())
        whileShown.dequeue()();
}

QString ScriptedPrompt::answerFileDialog(const QString& caption, const QString& folder, const QString& filter)
{
    fileCaptions.append(caption);
    fileFolders.append(folder);
    fileFilters.append(filter);
    runWhileShown();
    return fileNames.isEmpty() ? QString() : fileNames.dequeue();
}

QString ScriptedPrompt::openFileName(QWidget*, const QString& caption, const QString& folder,
                                     const QString& filter)
{
    return answerFileDialog(caption, folder, filter);
}

QString ScriptedPrompt::saveFileName(QWidget*, const QString& caption, const QString& folder,
                                     const QString& filter)
{
    return answerFileDialog(caption, folder, filter);
}

QString ScriptedPrompt::saveFileNameNoOverwriteQuestion(QWidget* parent, const QString& caption,
                                                        const QString& folder, const QString& filter)
{
    // Counted on its own, then recorded and answered like any other save dialog.
    ++noOverwriteQuestionDialogs;
    return saveFileName(parent, caption, folder, filter);
}

QString ScriptedPrompt::existingFolder(QWidget*, const QString& caption, const QString& folder)
{
    return answerFileDialog(caption, folder, QString());
}

QString ScriptedPrompt::text(QWidget*, const QString&, const QString&, QLineEdit::EchoMode, const QString& initial,
                             bool* ok)
{
    runWhileShown();
    const bool answered = !texts.isEmpty();
    // ok is true only when a queued text answered; otherwise the initial text comes back with ok
    // false.
    if (ok)
        *ok = answered;
    return answered ? texts.dequeue() : initial;
}

int ScriptedPrompt::exec(QDialog* dialog)
{
    ++dialogCount;
    // The whileShown action may delete the dialog. The QPointer then reads null, the result is
    // Rejected, and the dialogs queue is left untouched.
    const QPointer<QDialog> shown(dialog);
    runWhileShown();
    if (!shown || dialogs.isEmpty())
        return QDialog::Rejected;
    return dialogs.dequeue()(dialog);
}
