#include "Instruments/SDI12Logger/Widgets/channelstatusstrip.h"

#include "Helper/utility.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace {

const QString UP_TO_DATE_TEXT = QStringLiteral("Channel configuration is up to date.");
const QString MODIFIED_TEXT = QStringLiteral(
    "Channel configuration has been modified. When you are done with channel configuration, press the Save button");
const QString UPDATING_TEXT = QStringLiteral("Please wait, updating configuration...");

} // namespace

void showChannelStatus(const ChannelStatusStrip& strip, ChannelStatus status)
{
    const bool modified = status == ChannelStatus::Modified || status == ChannelStatus::ModifiedRemote;
    if (status != ChannelStatus::ModifiedRemote) {
        strip.label->setText(status == ChannelStatus::UpToDate ? UP_TO_DATE_TEXT
                                                               : modified ? MODIFIED_TEXT : UPDATING_TEXT);
        strip.save->setVisible(status == ChannelStatus::Modified);
        strip.undo->setVisible(status == ChannelStatus::Modified);
    }
    strip.progress->setValue(0);
    strip.progress->setVisible(status == ChannelStatus::Updating);
    setWidgetBackgroundColor(strip.frame, modified ? strip.modifiedColour : strip.idleColour);
}
