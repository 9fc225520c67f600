#include "w_filterprogress.h"

#include "ui_w_filterprogress.h"

#include <QCloseEvent>

w_filterProgress::w_filterProgress(QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::w_filterProgress)
{
    ui->setupUi(this);
}

w_filterProgress::~w_filterProgress()
{
    delete ui;
}

// The window only says that work goes on; it counts nothing.
void w_filterProgress::clearProgress() {}

void w_filterProgress::addFilterObject(plotFilter*) {}

void w_filterProgress::stop()
{
    close();
}

void w_filterProgress::closeEvent(QCloseEvent* event)
{
    event->accept();
    emit closed();
}
