/*
 * Dialog that shows a snapshot of an application message log and can copy it. The constructor
 * fills the text browser once from the log, so messages added later do not appear. OK closes
 * accepted. The copy button puts the browser's plain text on the clipboard and reports either
 * outcome with an information prompt.
 */
#include "w_messageviewer.h"

#include "ui_w_messageviewer.h"

#include "Helper/applicationmessagehandler.h"
#include "Helper/prompt.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTextCursor>
#include <QTextDocument>

w_MessageViewer::w_MessageViewer(QWidget* parent, ApplicationMessageHandler* log, int)
    : QDialog(parent)
    , ui(new Ui::w_MessageViewer)
{
    ui->setupUi(this);
    if (log)
        showMessages(log);
}

w_MessageViewer::~w_MessageViewer()
{
    delete ui;
}

// Messages carry texts from instruments: each becomes a paragraph of plain
// text, never markup. The log's lock keeps writers out while it is read.
void w_MessageViewer::showMessages(ApplicationMessageHandler* log)
{
    QTextCursor cursor(ui->textBrowser->document());
    // The edit block groups every insertion into one undo step.
    cursor.beginEditBlock();
    log->lock();
    const int count = log->messageCount();
    for (int i = 0; i < count; ++i) {
        // A paragraph break goes before each message but the first, so there is no empty paragraph
        // at the end; a null message still leaves an empty paragraph.
        if (i > 0)
            cursor.insertBlock();
        if (const ApplicationMessage* message = log->messageAt(i))
            cursor.insertText(message->text);
    }
    log->unlock();
    cursor.endEditBlock();
}

void w_MessageViewer::on_btn_OK_clicked()
{
    done(QDialog::Accepted);
}

void w_MessageViewer::on_btn_CopyToClipboard_clicked()
{
    const QString text = ui->textBrowser->toPlainText();
    // Text that is only whitespace counts as empty, and the clipboard is left as it was.
    if (text.trimmed().isEmpty()) {
        prompt::information(this, QStringLiteral("Clipboard"), QStringLiteral("There is no text to place on the clipboard"));
        return;
    }
    QGuiApplication::clipboard()->setText(text);
    prompt::information(this, QStringLiteral("Clipboard"), QStringLiteral("Your text has been copied to clipboard"));
}
