#ifndef TEV_TESTS_SCRIPTEDPROMPT_H
#define TEV_TESTS_SCRIPTEDPROMPT_H

#include "Helper/prompt.h"

#include <QList>
#include <QQueue>
#include <QStringList>
#include <functional>

// A prompt that answers without showing anything. Tests queue the answers;
// every question asked is recorded. Unqueued questions get what Return
// gives: the default button (or, as the real box, the first button given:
// Yes of Yes and No, OK of OK and Cancel), an empty file name, a rejected
// dialog.
class ScriptedPrompt : public Prompt
{
public:
    struct Message
    {
        QMessageBox::Icon icon;
        QString title;
        QString text;
        QStringList buttonTexts; // of a labelled message
        // The button Return answers; NoButton when the box picks its first
        // accepting button.
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    };

    ScriptedPrompt();
    ~ScriptedPrompt() override;

    QList<Message> messages;
    QStringList fileCaptions;
    QStringList fileFolders; // the folder or proposed path of each file dialog
    QStringList fileFilters; // the name filter of each file dialog (empty for folders)
    int noOverwriteQuestionDialogs = 0;
    QQueue<QMessageBox::StandardButton> buttons;
    QQueue<QString> fileNames;
    QQueue<QString> texts;
    // Each modal dialog is given to the next handler, which returns the result.
    QQueue<std::function<int(QDialog*)>> dialogs;
    int dialogCount = 0;
    // Each prompt (message, file or text question, dialog) first runs the
    // next of these, as what happens while it is open (a window closing,
    // say), and answers afterwards.
    QQueue<std::function<void()>> whileShown;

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

    QString lastMessageText() const { return messages.isEmpty() ? QString() : messages.last().text; }

private:
    void runWhileShown();
    // File and folder dialogs all record their question and take the next
    // queued name.
    QString answerFileDialog(const QString& caption, const QString& folder, const QString& filter);
};

#endif
