#include "prompt.h"

#include <QDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QPushButton>

namespace {
Prompt* installedPrompt = nullptr;

WidgetPrompt& widgetPrompt()
{
    static WidgetPrompt instance;
    return instance;
}
} // namespace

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
    QMessageBox box(icon, title, text, buttons, parent);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(defaultButton);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

QString WidgetPrompt::openFileName(QWidget* parent, const QString& caption, const QString& folder,
                                   const QString& filter)
{
    return QFileDialog::getOpenFileName(parent, caption, folder, filter);
}

QString WidgetPrompt::saveFileName(QWidget* parent, const QString& caption, const QString& folder,
                                   const QString& filter)
{
    return QFileDialog::getSaveFileName(parent, caption, folder, filter);
}

QString WidgetPrompt::existingFolder(QWidget* parent, const QString& caption, const QString& folder)
{
    return QFileDialog::getExistingDirectory(parent, caption, folder);
}

QString WidgetPrompt::text(QWidget* parent, const QString& title, const QString& label, QLineEdit::EchoMode echo,
                           const QString& initial, bool* ok)
{
    return QInputDialog::getText(parent, title, label, echo, initial, ok);
}

int WidgetPrompt::exec(QDialog* dialog)
{
    return dialog->exec();
}

QMessageBox::StandardButton Prompt::labelledMessage(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                                    const QString& text, const ButtonTexts& buttons,
                                                    QMessageBox::StandardButton escapeButton)
{
    QMessageBox::StandardButtons choices;
    for (const auto& button : buttons)
        choices |= button.first;
    return message(parent, icon, title, text, choices, escapeButton);
}

QString Prompt::saveFileNameNoOverwriteQuestion(QWidget* parent, const QString& caption, const QString& folder,
                                                const QString& filter)
{
    return saveFileName(parent, caption, folder, filter);
}

QMessageBox::StandardButton WidgetPrompt::labelledMessage(QWidget* parent, QMessageBox::Icon icon,
                                                          const QString& title, const QString& text,
                                                          const ButtonTexts& buttons,
                                                          QMessageBox::StandardButton escapeButton)
{
    QMessageBox box(icon, title, text, QMessageBox::NoButton, parent);
    box.setTextFormat(Qt::PlainText);
    for (const auto& button : buttons)
        box.addButton(button.first)->setText(button.second);
    if (QAbstractButton* escape = box.button(escapeButton))
        box.setEscapeButton(escape);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

QString WidgetPrompt::saveFileNameNoOverwriteQuestion(QWidget* parent, const QString& caption, const QString& folder,
                                                      const QString& filter)
{
    return QFileDialog::getSaveFileName(parent, caption, folder, filter, nullptr, QFileDialog::DontConfirmOverwrite);
}

namespace prompt {
namespace {
QMessageBox::StandardButton show(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text,
                                 QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)
{
    return Prompt::current()->message(parent, icon, title, text, buttons, defaultButton);
}
} // namespace

QMessageBox::StandardButton information(QWidget* parent, const QString& title, const QString& text,
                                        QMessageBox::StandardButtons buttons)
{
    return show(parent, QMessageBox::Information, title, text, buttons, QMessageBox::NoButton);
}

QMessageBox::StandardButton warning(QWidget* parent, const QString& title, const QString& text,
                                    QMessageBox::StandardButtons buttons)
{
    return show(parent, QMessageBox::Warning, title, text, buttons, QMessageBox::NoButton);
}

QMessageBox::StandardButton critical(QWidget* parent, const QString& title, const QString& text,
                                     QMessageBox::StandardButtons buttons)
{
    return show(parent, QMessageBox::Critical, title, text, buttons, QMessageBox::NoButton);
}

QMessageBox::StandardButton question(QWidget* parent, const QString& title, const QString& text,
                                     QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)
{
    return show(parent, QMessageBox::Question, title, text, buttons, defaultButton);
}

QString openFileName(QWidget* parent, const QString& caption, const QString& folder, const QString& filter)
{
    return Prompt::current()->openFileName(parent, caption, folder, filter);
}

QString saveFileName(QWidget* parent, const QString& caption, const QString& folder, const QString& filter)
{
    return Prompt::current()->saveFileName(parent, caption, folder, filter);
}

QString saveFileNameNoOverwriteQuestion(QWidget* parent, const QString& caption, const QString& folder,
                                        const QString& filter)
{
    return Prompt::current()->saveFileNameNoOverwriteQuestion(parent, caption, folder, filter);
}

QMessageBox::StandardButton labelledQuestion(QWidget* parent, const QString& title, const QString& text,
                                             const Prompt::ButtonTexts& buttons,
                                             QMessageBox::StandardButton escapeButton)
{
    return Prompt::current()->labelledMessage(parent, QMessageBox::Question, title, text, buttons, escapeButton);
}

QString existingFolder(QWidget* parent, const QString& caption, const QString& folder)
{
    return Prompt::current()->existingFolder(parent, caption, folder);
}

QString text(QWidget* parent, const QString& title, const QString& label, QLineEdit::EchoMode echo,
             const QString& initial, bool* ok)
{
    return Prompt::current()->text(parent, title, label, echo, initial, ok);
}

int exec(QDialog* dialog)
{
    return Prompt::current()->exec(dialog);
}
} // namespace prompt
