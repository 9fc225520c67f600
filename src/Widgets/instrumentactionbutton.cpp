/*
 * Splits an action text at its first ":::" into label and tool tip, then applies both to the
 * button with the enabled state.
 */
#include "Widgets/instrumentactionbutton.h"

#include "Helper/utility.h"

#include <QPushButton>

namespace {
const QString TIP_SEPARATOR = QStringLiteral(":::");
constexpr int LABEL_MARGIN = 30;
} // namespace

void showInstrumentAction(QPushButton* button, const QString& text, bool enabled)
{
    QString label = text.trimmed();
    QString tip;
    const int separator = text.indexOf(TIP_SEPARATOR);
    if (separator >= 0) {
        label = text.left(separator).trimmed();
        tip = text.mid(separator + TIP_SEPARATOR.size()).trimmed();
    }
    // The minimum width is only raised when the label changes, so "Start:::Begins logging" shown
    // twice sizes the button once, for "Start".
    if (label != button->text())
        button->setMinimumWidth(GetTextWidth(button->font(), label) + LABEL_MARGIN);
    button->setText(label);
    button->setToolTip(tip);
    button->setEnabled(enabled);
}
