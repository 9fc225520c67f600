/*
 * Builds the name label of a channel selector row, parented to the row and inserted into its line.
 */
#include "channelselectrow.h"

#include <QBoxLayout>
#include <QLabel>

QLabel* insertChannelRowLabel(QBoxLayout* line, const QString& text, QWidget* row)
{
    auto* label = new QLabel(text, row);
    label->setObjectName(QStringLiteral("lbl_ChannelName"));
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setAttribute(Qt::WA_TranslucentBackground);
    // Channel names are shown literally, never taken as rich text.
    label->setTextFormat(Qt::PlainText);
    line->insertWidget(1, label, 1);
    return label;
}
