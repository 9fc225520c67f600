/*
 * Shows a plain titled window that can be brought to the front on request and signals closing when
 * it is closed.
 */
#include "placeholderwindow.h"

#include <QCloseEvent>
#include <QLabel>

PlaceholderWindow::PlaceholderWindow(const QString& title, QWidget* parent) : QMainWindow(parent)
{
    setObjectName("PlaceholderWindow");
    setWindowTitle(title);
    auto* label = new QLabel(title, this);
    label->setObjectName("titleLabel");
    label->setAlignment(Qt::AlignCenter);
    setCentralWidget(label);
    resize(480, 320);
}

void PlaceholderWindow::bringToFront()
{
    // A minimized window is restored first, because raising it alone would leave it hidden.
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
}

void PlaceholderWindow::closeEvent(QCloseEvent* event)
{
    emit closing();
    QMainWindow::closeEvent(event);
}
