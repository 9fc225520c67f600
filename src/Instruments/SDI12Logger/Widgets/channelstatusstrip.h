#ifndef TEV_INSTRUMENTS_SDI12LOGGER_WIDGETS_CHANNELSTATUSSTRIP_H
#define TEV_INSTRUMENTS_SDI12LOGGER_WIDGETS_CHANNELSTATUSSTRIP_H

#include <QColor>

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;
class QWidget;

// The strip above a channel list of the SDI-12 logger's and the weather
// station's pages: a text, Save and Cancel, and the channel write's
// progress, on a frame coloured while there are unsaved edits.
struct ChannelStatusStrip
{
    QWidget* frame = nullptr;
    QLabel* label = nullptr;
    QPushButton* save = nullptr;
    QPushButton* undo = nullptr;
    QProgressBar* progress = nullptr;
    QColor idleColour = QColor(Qt::transparent);
    QColor modifiedColour = QColor(QStringLiteral("orange"));
};

enum class ChannelStatus {
    UpToDate,
    Modified,
    // A remote instrument's channels are not written from the page: only the
    // colour says there are edits; text and buttons stay as they are.
    ModifiedRemote,
    Updating
};

void showChannelStatus(const ChannelStatusStrip& strip, ChannelStatus status);

// Before the channels are written with the SDI configuration mode on: asks
// whether the mode is to be turned off first; Ok runs turnOff. False when
// the page is gone meanwhile (the caller then does nothing more).
bool offerConfigurationModeOff(QWidget* page, const std::function<void()>& turnOff);

// The strip of a form whose widgets have the names both pages' forms give
// them.
template <class Form>
ChannelStatusStrip channelStatusStripOf(const Form* ui, const QColor& idle, const QColor& modified)
{
    ChannelStatusStrip strip;
    strip.frame = ui->frame_ChannelConfiguration_Status;
    strip.label = ui->lbl_ChannelConfiguration_Status;
    strip.save = ui->btn_SaveChannelConfiguration;
    strip.undo = ui->btn_UndoChannelConfigurationChanges;
    strip.progress = ui->pBar_ChannelConfigurationUpdate;
    strip.idleColour = idle;
    strip.modifiedColour = modified;
    return strip;
}

#endif
