/*
 * Shows outside text on labels and tool tips as plain text. For an elided label, of() finds or
 * makes the label's one ElidedLabelText child. show() keeps the whole text and sets the tool tip,
 * and the child's event filter cuts the text again on each resize or font change.
 */
#include "plaintext.h"

#include <QEvent>
#include <QLabel>

namespace {

// Holds the whole text of a label that shows it elided, and cuts it again
// when the label's width or font changes.
class ElidedLabelText : public QObject
{
public:
    explicit ElidedLabelText(QLabel* label)
        : QObject(label)
        , label(label)
    {
        label->installEventFilter(this);
    }

    // Reuses the helper already parented to the label, so a second call keeps one filter and one
    // stored text.
    static ElidedLabelText* of(QLabel* label)
    {
        for (QObject* child : label->children()) {
            if (auto* text = dynamic_cast<ElidedLabelText*>(child))
                return text;
        }
        return new ElidedLabelText(label);
    }

    void show(const QString& text)
    {
        whole = text;
        label->setToolTip(plainTextToolTip(text));
        fit();
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Resize || event->type() == QEvent::FontChange)
            fit();
        // Returning false lets the label still handle the resize or font change itself.
        return false;
    }

private:
    void fit()
    {
        const int width = label->contentsRect().width() - 2 * label->margin();
        label->setText(label->fontMetrics().elidedText(whole, Qt::ElideRight, width));
    }

    QLabel* label;
    QString whole;
};

} // namespace

void setPlainLabelText(QLabel* label, const QString& text)
{
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
}

void setElidedPlainLabelText(QLabel* label, const QString& text)
{
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(false);
    QSizePolicy policy = label->sizePolicy();
    policy.setHorizontalPolicy(QSizePolicy::Ignored);
    label->setSizePolicy(policy);
    ElidedLabelText::of(label)->show(text);
}

QString plainTextToolTip(const QString& text)
{
    if (text.isEmpty())
        return QString();
    // For "a<b" this gives <p style='white-space:pre'>a&lt;b</p>.
    return QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}
