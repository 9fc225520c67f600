#include "HUB/Widgets/w_hubpagesplaceholder.h"

#include <QLabel>
#include <QVBoxLayout>

// For example, "Logs" gives "The hub's Logs page is not available in this version."
QString w_HubPagesPlaceholder::textFor(const QString& pageName)
{
    return QStringLiteral("The hub's %1 page is not available in this version.").arg(pageName);
}

w_HubPagesPlaceholder::w_HubPagesPlaceholder(const QString& pageName, QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("w_HubPagesPlaceholder"));
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(textFor(pageName), this);
    label->setObjectName(QStringLiteral("labelPagesUnavailable"));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    layout->addWidget(label);
}

void w_HubPagesPlaceholder::configurationLoaded()
{
}

void w_HubPagesPlaceholder::configurationUpdated(bool, int)
{
}
