/*
 * Sets the status strip of a channel list for a given ChannelStatus, and asks before a channel
 * write whether the SDI configuration mode should be turned off. The caller supplies the widgets
 * and the action; nothing here keeps state between calls.
 */
#include "Instruments/SDI12Logger/Widgets/channelstatusstrip.h"

#include "Helper/prompt.h"
#include "Helper/utility.h"

#include <QLabel>
#include <QMessageBox>
#include <QPointer>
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
    // ModifiedRemote leaves the label and both buttons as they were; only the frame colour set
    // below reflects it.
    if (status != ChannelStatus::ModifiedRemote) {
        strip.label->setText(status == ChannelStatus::UpToDate ? UP_TO_DATE_TEXT
                                                               : modified ? MODIFIED_TEXT : UPDATING_TEXT);
        strip.save->setVisible(status == ChannelStatus::Modified);
        strip.undo->setVisible(status == ChannelStatus::Modified);
    }
    // The progress bar is reset to 0 on every status and is shown only while Updating.
    strip.progress->setValue(0);
    strip.progress->setVisible(status == ChannelStatus::Updating);
    setWidgetBackgroundColor(strip.frame, modified ? strip.modifiedColour : strip.idleColour);
}

bool offerConfigurationModeOff(QWidget* page, const std::function<void()>& turnOff)
{
    static const QString title = QStringLiteral("SDI Configuration Mode");
    static const QString question = QStringLiteral(
        "Measurements from SDI sensors will not be available until SDI configuration mode is turned off. Would you "
        "like to turn it off now?");
    // The prompt runs its own event loop, during which the page can be destroyed. The guard
    // notices this, so turnOff is not run once the page is gone.
    const QPointer<QWidget> alive(page);
    const QMessageBox::StandardButton answer =
        prompt::information(page, title, question, QMessageBox::Ok | QMessageBox::Cancel);
    if (!alive)
        return false;
    if (answer == QMessageBox::Ok)
        turnOff();
    // Returns true whether the user chose Ok or Cancel; only the loss of the page returns false.
    return true;
}
