/*
 * Draws a side-menu entry from its ui form and rebuilds the frame's style sheet whenever its
 * selection changes; a mouse press emits clicked.
 */
#include "vorasidebarmenuentry.h"

#include "ui_vorasidebarmenuentry.h"

#include <QMouseEvent>

VoraSidebarMenuEntry::VoraSidebarMenuEntry(const QString& text, const QString& icon, QWidget* parent)
    : QFrame(parent)
    , ui(new Ui::VoraSidebarMenuEntry)
{
    ui->setupUi(this);
    ui->label->setText(text);
    ui->label_icon->setPixmap(QPixmap(icon));
    setSelected(false);
}

VoraSidebarMenuEntry::~VoraSidebarMenuEntry()
{
    delete ui;
}

void VoraSidebarMenuEntry::setSelected(bool selected)
{
    const QString hover = QStringLiteral("rgb(80, 80, 80)");
    // The hover colour equals the selected one, and the labels are transparent so the frame's
    // colour shows behind the icon and text.
    const QString background = selected ? QStringLiteral("rgb(80, 80, 80)") : QStringLiteral("rgb(20, 20, 20)");
    ui->frame->setStyleSheet(
        QStringLiteral("QFrame:hover{background-color: %1;}QFrame{background-color: %2;}"
                       "QLabel{background-color: %3; color: %4;}")
            .arg(hover, background, QStringLiteral("transparent"), QStringLiteral("rgb(255, 255, 255)")));
}

void VoraSidebarMenuEntry::mousePressEvent(QMouseEvent* event)
{
    // Accepting marks the press as handled so it does not propagate to the parent; clicked fires
    // on the press, not on release.
    event->accept();
    emit clicked();
}
