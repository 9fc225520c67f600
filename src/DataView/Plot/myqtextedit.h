#ifndef TEV_DATAVIEW_PLOT_MYQTEXTEDIT_H
#define TEV_DATAVIEW_PLOT_MYQTEXTEDIT_H

#include <QTextEdit>

// A text edit that keeps at most a maximum number of characters (typed or
// pasted text beyond it is cut off) and tells when it loses the focus.
class MyQTextEdit : public QTextEdit
{
    Q_OBJECT
public:
    explicit MyQTextEdit(QWidget* parent = nullptr);

    int maximumLength() const { return maxLength; }
    void setMaximumLength(int length) { maxLength = length; }

signals:
    void focusOut();

public slots:
    void myTextChanged();

protected:
    void focusOutEvent(QFocusEvent* event) override;

private:
    int maxLength = 500;
};

#endif
