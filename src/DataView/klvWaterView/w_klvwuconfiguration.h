#ifndef TEV_DATAVIEW_KLVWATERVIEW_W_KLVWUCONFIGURATION_H
#define TEV_DATAVIEW_KLVWATERVIEW_W_KLVWUCONFIGURATION_H

#include <QWidget>

class KlvWuTable;
class QLineEdit;
class w_treeCrossSection;
namespace Ui {
class w_klvWuConfiguration;
}

// The water-use parameters of one sap flow meter: stem geometry, probe
// position, ring offsets, the remainder method, an override of the ring
// areas, the sap-velocity factors, the signal conditioning, the species and
// the psychrometer overlay. Geometry and factor changes go into the table's
// record at once and the derived values are shown again; the rest is read
// by storeAllParameters. Numbers are shown and read in the default locale.
// A geometry field takes its number when its entry is finished (Return,
// leaving the field, a step of its arrows), never a keystroke on the way,
// and no field changes another: a sapwood deeper than the stem's radius
// less its bark is pointed out under the fields, and Apply asks whether to
// reduce it.
class w_klvWuConfiguration : public QWidget
{
    Q_OBJECT
public:
    w_klvWuConfiguration(QWidget* parent, KlvWuTable* table);
    ~w_klvWuConfiguration() override;

    void initialiseDisplay();
    void updateParameters();
    void storeAllParameters();
    void storeLinkedInstrument();
    void selectLinkedInstrument();
    // Whether the sap-velocity factors can be stored: each field is a number
    // and the dry weight and fresh volume are above 0. Says what is wrong
    // when not.
    bool checkSapVelocityInputs();
    // Whether the geometry can be stored: true when the sapwood fits in the
    // stem, or when the user chose to reduce it to fit; false when the user
    // goes back to the fields.
    bool resolveGeometryConflict();
    w_treeCrossSection* crossSection() const { return drawing; }

private slots:
    void on_spinStemDiameter_valueChanged(double);
    void on_spinBarkThickness_valueChanged(double);
    void on_spinSapwoodDepth_valueChanged(double);
    void on_spinProbeSpacer_valueChanged(double);
    void on_cmbCalculationType_currentIndexChanged(int);
    void on_cmbWoundDiameter_currentIndexChanged(int);
    void on_chkOverride_toggled(bool checked);
    void on_txtFactorK_textChanged(QString text);
    void on_txtFactorSapwoodFreshWeight_textChanged(QString text);
    void on_txtFactorSapwoodDryWeight_textChanged(QString text);
    void on_txtFactorSapwoodFreshVolume_textChanged(QString text);
    void on_txtOffsetOuter_textChanged(QString);
    void on_txtOffsetInner_cursorPositionChanged(int, int);
    void on_txtAreaOuter_textChanged(QString);
    void on_txtAreaInner_textChanged(QString);
    void on_txtAreaRemainder_textChanged(QString);
    void on_chkShowAdvancedOptions_stateChanged(int);
    void on_chk_ShowTZPoverlay_toggled(bool checked);
    void on_btn_LoadSapVelocityDefaults_clicked();

private:
    static QString number(double value, int decimals);
    static double read(const QLineEdit* field);
    // The field's number when it is one (and above 0 when it must be);
    // otherwise the record keeps its value.
    static void readFactor(const QLineEdit* field, bool positive, double* value);
    void readGeometryAndFactors();
    // Takes a number typed into a geometry field and not yet finished.
    void finishGeometryEntries();
    // The deepest sapwood the stem's diameter and bark leave room for.
    double deepestSapwood() const;
    bool geometryConflicts() const;
    void showGeometryConflict();
    void makeRoomForWrappedLines();
    void readOverride();
    void showAreas();
    void passGeometryToDrawing();
    void fillSpecies();
    void fillOverlays();

    Ui::w_klvWuConfiguration* ui;
    KlvWuTable* table = nullptr;
    w_treeCrossSection* drawing = nullptr;
};

#endif
