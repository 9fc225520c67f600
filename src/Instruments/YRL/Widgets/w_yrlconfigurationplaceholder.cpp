/*
 * Fills the weather station's configuration tab with a centred, word-wrapped notice that the page
 * is unavailable. Its slots do nothing; they exist only so the window's configuration signals have
 * a receiver, as they would with a real page.
 */
#include "Instruments/YRL/Widgets/w_yrlconfigurationplaceholder.h"

#include <QLabel>
#include <QVBoxLayout>

const QString w_YRLConfigurationPlaceholder::TEXT =
    QStringLiteral("The configuration page of the weather station is not available in this version.");

w_YRLConfigurationPlaceholder::w_YRLConfigurationPlaceholder(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("w_YRLConfigurationPlaceholder"));
    auto* label = new QLabel(TEXT, this);
    label->setObjectName(QStringLiteral("labelPagesUnavailable"));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    (new QVBoxLayout(this))->addWidget(label);
}

void w_YRLConfigurationPlaceholder::configurationLoaded()
{
}

void w_YRLConfigurationPlaceholder::configurationUpdated(bool, int)
{
}
