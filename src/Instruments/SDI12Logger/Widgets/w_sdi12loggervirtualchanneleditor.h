#ifndef TEV_INSTRUMENTS_SDI12LOGGER_WIDGETS_W_SDI12LOGGERVIRTUALCHANNELEDITOR_H
#define TEV_INSTRUMENTS_SDI12LOGGER_WIDGETS_W_SDI12LOGGERVIRTUALCHANNELEDITOR_H

#include <QDialog>
#include <QList>

#include <memory>

class ConversionObject;
class InstrumentChannel;
class SDI12LoggerConfiguration;
class c_Instrument;
class w_Scripting;

namespace Ui {
class w_SDI12LoggerVirtualChannelEditor;
}

// Edits the user script of one script conversion object of an SDI-12
// logger or of a hub's SDI-12 side: a virtual channel's script, with the
// channel's name and unit, or (without a channel) the object with a given
// conversion id. The script is edited and compiled on a copy of the edited
// record's object; OK puts the copy in its place, and with updateBoth 1 a
// clone of it into the read-back record too, so that the cache and later
// comparisons see the script as the instrument's. Cancel stores nothing.
// Without a matching object there is no script to edit: only a channel's
// name and unit can then be changed. The weather station's editor is the
// same dialog over its records' object lists.
class w_SDI12LoggerVirtualChannelEditor : public QDialog
{
    Q_OBJECT
public:
    w_SDI12LoggerVirtualChannelEditor(c_Instrument* instrument, InstrumentChannel* channel, int conversionId,
                                      int updateBoth, SDI12LoggerConfiguration* readBack,
                                      SDI12LoggerConfiguration* edited, QWidget* parent);
    ~w_SDI12LoggerVirtualChannelEditor() override;

protected:
    // The records' object lists are in the same order, so a position found
    // in the edited list names the same object in the read-back list.
    w_SDI12LoggerVirtualChannelEditor(c_Instrument* instrument, InstrumentChannel* channel, int conversionId,
                                      int updateBoth, QList<ConversionObject*>* readBackObjects,
                                      QList<ConversionObject*>* editedObjects, QWidget* parent);

public:

    bool hasConversionObject() const { return bool(m_copy); }
    w_Scripting* scripting() const { return m_scripting; }

public slots:
    void on_btn_CompileScript_clicked();
    void on_btn_OK_clicked();
    void on_btn_Cancel_clicked();

private:
    // The caller holds the data lock; -1 when no object matches, or when
    // the channel has left the working list meanwhile.
    int findObjectIndex() const;
    void storeCopy(int index);

    Ui::w_SDI12LoggerVirtualChannelEditor* ui;
    c_Instrument* m_instrument;
    InstrumentChannel* m_channel;
    std::unique_ptr<ConversionObject> m_copy;
    QList<ConversionObject*>* m_edited;
    QList<ConversionObject*>* m_readBack;
    w_Scripting* m_scripting = nullptr;
    int m_conversionId;
    int m_updateBoth;
};

#endif
