#ifndef TEV_DEVICESETUP_WIDGETS_W_GWNRESISTORCONFIGURATION_H
#define TEV_DEVICESETUP_WIDGETS_W_GWNRESISTORCONFIGURATION_H

#include "DeviceSetup/Widgets/gwnpresetfile.h"

#include <QDialog>

class QCheckBox;
class QPushButton;

namespace Ui {
class w_GWNResistorConfiguration;
}

// Chooses which of the ten voltage-divider inputs of the GWN application
// board are fitted: one check box per input, bit n-1 of the selection for
// input n. Six preset buttons recall tick patterns; Save or Clear followed by
// a preset button stores the current ticks under a name, or erases the
// preset. The presets are kept in "GWNCombo.csv" in the data folder.
class w_GWNResistorConfiguration : public QDialog
{
    Q_OBJECT
public:
    // OK writes the selection to *resultMask; Cancel leaves it alone. Bits 10
    // and above of initialMask are ignored.
    w_GWNResistorConfiguration(QWidget* parent, unsigned initialMask, unsigned* resultMask,
                               const QString& presetFile = gwnPresetFilePath());
    ~w_GWNResistorConfiguration() override;

    const GwnPresets& presets() const { return m_presets; }
    bool isSaveArmed() const { return m_saveArmed; }
    bool isClearArmed() const { return m_clearArmed; }

private slots:
    void on_btn_Save_clicked();
    void on_btn_Clear_clicked();
    void on_btn_1_clicked();
    void on_btn_2_clicked();
    void on_btn_3_clicked();
    void on_btn_4_clicked();
    void on_btn_5_clicked();
    void on_btn_6_clicked();
    void on_btn_Ok_clicked();
    void on_btn_Cancel_clicked();

private:
    void presetPressed(int index);
    void savePreset(int index);
    void clearPreset(int index);
    void storePresets();
    void showPresetNames();
    QString getPattern() const;
    void setPattern(const QString& pattern);
    void setInputMask(unsigned mask);
    unsigned getInputMask() const;
    void highlightPresetButtons();
    void clearPresetHighlight();
    QList<QCheckBox*> inputBoxes() const;
    QList<QPushButton*> presetButtons() const;

    Ui::w_GWNResistorConfiguration* ui;
    QString m_presetFile;
    GwnPresets m_presets;
    bool m_saveArmed = false;
    bool m_clearArmed = false;
    unsigned m_initialMask;
    unsigned* m_resultMask; // the opener's
};

#endif
