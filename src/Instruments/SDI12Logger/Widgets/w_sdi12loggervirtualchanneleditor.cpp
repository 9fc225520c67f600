/*
 * Lets the user edit and compile the script of one conversion object without changing the shared
 * lists until OK. Under the instrument's data lock, the constructor finds the object by channel or
 * by conversion id and clones it. The w_Scripting widget then works only on that private clone. OK
 * compiles the clone, takes the lock again, finds the object's position anew and swaps the clone
 * in, with a further clone into the read-back list when asked. Cancel, or an object that has gone
 * by then, leaves both lists as they were.
 */
#include "Instruments/SDI12Logger/Widgets/w_sdi12loggervirtualchanneleditor.h"

#include "ui_w_sdi12loggervirtualchanneleditor.h"

#include "Communications/conversionobject.h"
#include "Communications/instrument.h"
#include "Communications/instrumentchannel.h"
#include "Helper/prompt.h"
#include "Instruments/SDI12Logger/Comms/sdi12loggerconfiguration.h"
#include "Instruments/SDI12Logger/Comms/sdi12recordparts.h"
#include "Widgets/UserScripting/w_scripting.h"

#include <QMutexLocker>

namespace {
// The script languages of the SDI-12 logger and of a hub's SDI-12 side.
constexpr unsigned SCRIPT_KIND_SDI12_LOGGER = 1;
constexpr unsigned SCRIPT_KIND_HUB_SDI12 = 2;
} // namespace

w_SDI12LoggerVirtualChannelEditor::w_SDI12LoggerVirtualChannelEditor(c_Instrument* instrument,
                                                                     InstrumentChannel* channel, int conversionId,
                                                                     int updateBoth, SDI12LoggerConfiguration* readBack,
                                                                     SDI12LoggerConfiguration* edited, QWidget* parent)
    : w_SDI12LoggerVirtualChannelEditor(instrument, channel, conversionId, updateBoth, &readBack->conversionObjects,
                                        &edited->conversionObjects, parent)
{
}

w_SDI12LoggerVirtualChannelEditor::w_SDI12LoggerVirtualChannelEditor(c_Instrument* instrument,
                                                                     InstrumentChannel* channel, int conversionId,
                                                                     int updateBoth,
                                                                     QList<ConversionObject*>* readBackObjects,
                                                                     QList<ConversionObject*>* editedObjects,
                                                                     QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::w_SDI12LoggerVirtualChannelEditor)
    , m_instrument(instrument)
    , m_channel(channel)
    , m_edited(editedObjects)
    , m_readBack(readBackObjects)
    , m_conversionId(conversionId)
    , m_updateBoth(updateBoth)
{
    ui->setupUi(this);
    unsigned scriptKind = SCRIPT_KIND_SDI12_LOGGER;
    {
        // The channel and the object lists are shared with the communications side, so they are
        // read only under this lock; the scripting widget is made after it is released because it
        // works on the clone alone.
        QMutexLocker locker(m_instrument->dataMutex());
        if (m_channel) {
            ui->txt_ChannelName->setText(m_channel->name);
            ui->txt_ChannelUnit->setText(m_channel->unit);
        } else {
            ui->groupVirtualChannelDetails->hide();
        }
        const int index = findObjectIndex();
        if (index >= 0) {
            m_copy.reset(m_edited->at(index)->clone());
            // Whatever kind the stored object had, the clone is saved back as a script object.
            m_copy->kind = CONVERSION_SCRIPT;
        }
        if (m_instrument->deviceType == DEVICE_TYPE_HUB)
            scriptKind = SCRIPT_KIND_HUB_SDI12;
    }
    // m_copy may still be null here; the frame and compile button are then disabled, leaving only
    // the name and unit editable.
    m_scripting = new w_Scripting(this, m_copy.get(), scriptKind);
    ui->verticalLayout_UserScript->addWidget(m_scripting);
    m_scripting->decompileConversionObj();
    ui->frame->setEnabled(hasConversionObject());
    ui->btn_CompileScript->setEnabled(hasConversionObject());
}

w_SDI12LoggerVirtualChannelEditor::~w_SDI12LoggerVirtualChannelEditor()
{
    delete ui;
}

int w_SDI12LoggerVirtualChannelEditor::findObjectIndex() const
{
    // A channel is searched for by device id and channel number, and only while it is still in the
    // instrument's list; without a channel, a negative conversion id means no object.
    if (m_channel) {
        if (!m_instrument->deviceChannels.contains(m_channel))
            return -1;
        return findConversionObjectForChannelIn(*m_edited, m_channel->deviceID, m_channel->deviceChan);
    }
    return m_conversionId < 0 ? -1 : findConversionObjectIn(*m_edited, quint16(m_conversionId));
}

void w_SDI12LoggerVirtualChannelEditor::on_btn_CompileScript_clicked()
{
    // A compile result of 1 is the only one treated as success, here and in OK.
    if (m_copy && m_scripting->compileScript() == 1)
        prompt::information(this, QStringLiteral("Virtual Channel"), QStringLiteral("Script compiled OK"));
}

// The dialog stays open until the script compiles.
void w_SDI12LoggerVirtualChannelEditor::on_btn_OK_clicked()
{
    if (m_copy && m_scripting->compileScript() != 1)
        return;
    {
        QMutexLocker locker(m_instrument->dataMutex());
        // The position is looked up again because the list may have changed while the dialog was
        // open; if the object is gone, the clone is not stored and is freed with the dialog.
        const int index = findObjectIndex();
        if (m_copy && index >= 0)
            storeCopy(index);
        // Name and unit are written only when the details group is shown, which needs a channel,
        // and only if that channel is still in the list.
        if (m_channel && !ui->groupVirtualChannelDetails->isHidden()
            && m_instrument->deviceChannels.contains(m_channel)) {
            m_channel->name = ui->txt_ChannelName->text();
            m_channel->unit = ui->txt_ChannelUnit->text();
        }
    }
    done(QDialog::Accepted);
}

// The caller holds the data lock. The edited list takes the copy itself.
void w_SDI12LoggerVirtualChannelEditor::storeCopy(int index)
{
    // The widget is detached first, because after the release the object belongs to the edited
    // list and the widget would otherwise still refer to it.
    m_scripting->setConversionObject(nullptr);
    ConversionObject* stored = m_copy.release();
    delete m_edited->at(index);
    (*m_edited)[index] = stored;
    // The read-back list gets its own clone so the two lists never share one object that each
    // would delete; the size check skips a shorter read-back list.
    if (m_updateBoth == 1 && index < m_readBack->size()) {
        delete m_readBack->at(index);
        (*m_readBack)[index] = stored->clone();
    }
}

void w_SDI12LoggerVirtualChannelEditor::on_btn_Cancel_clicked()
{
    done(QDialog::Rejected);
}
