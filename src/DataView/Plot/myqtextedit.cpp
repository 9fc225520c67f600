/*
 * A QTextEdit that signals when it loses focus and cuts its plain text to maxLength.
 */
#include "myqtextedit.h"

#include <QSignalBlocker>
#include <QTextCursor>

MyQTextEdit::MyQTextEdit(QWidget* parent)
    : QTextEdit(parent)
{
}

void MyQTextEdit::focusOutEvent(QFocusEvent* event)
{
    emit focusOut();
    QTextEdit::focusOutEvent(event);
}

void MyQTextEdit::myTextChanged()
{
    const QString text = toPlainText();
    if (text.size() <= maxLength)
        return;
    const int position = textCursor().position();
    {
        // The blocker stops setPlainText from emitting textChanged into this slot again.
        const QSignalBlocker blocker(this);
        setPlainText(text.left(maxLength));
    }
    QTextCursor cursor = textCursor();
    // A cursor at 520 returns to 500.
    cursor.setPosition(qMin(position, maxLength));
    setTextCursor(cursor);
}
