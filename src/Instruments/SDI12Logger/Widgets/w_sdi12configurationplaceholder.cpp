/*
 * Shows a centred, word-wrapped notice where the SDI-12 logger's configuration page would be; its
 * two slots take the window's configuration signals and do nothing.
 */
#include "Instruments/SDI12Logger/Widgets/w_sdi12configurationplaceholder.h"

#include <QLabel>
#include <QVBoxLayout>

const QString w_SDI12ConfigurationPlaceholder::TEXT =
    QStringLiteral("The configuration page of the SDI-12 logger is not available in this version.");

w_SDI12ConfigurationPlaceholder::w_SDI12ConfigurationPlaceholder(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("w_SDI12ConfigurationPlaceholder"));
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(TEXT, this);
    label->setObjectName(QStringLiteral("labelPagesUnavailable"));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    layout->addWidget(label);
}

void w_SDI12ConfigurationPlaceholder::configurationLoaded()
{
}

// The result and the request number are ignored, since this page shows nothing that a write could
// change.
void w_SDI12ConfigurationPlaceholder::configurationUpdated(bool, int)
{
}
