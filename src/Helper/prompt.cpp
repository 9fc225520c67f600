#include "prompt.h"

#include <QDialog>
#include <QFileDialog>
#include <QInputDialog>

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
