/*
 * Builds and fills the probe view: a header row and one MrxPointRow per measurement point, each
 * cell a self-sizing label in a horizontal frame of its own. Two strip images loaded at
 * construction supply colours: the point strip tints each row's header cell, and the temperature
 * strip maps a temperature between m_lowest and m_highest to a cell colour. Rows are built on the
 * first setProbeSpacing and only relabelled on later calls, after which SetData fills one row's
 * values. Fonts are refitted whenever the view or one of the first two header cells is resized,
 * and they reach the cells through the two font signals.
 */
#include "Instruments/MRX/Widgets/w_mrxvisualcontrol.h"

#include "ui_w_mrxvisualcontrol.h"

#include "Helper/utility.h"
#include "Instruments/MRX/Widgets/w_autosizelabel.h"

#include <QEvent>
#include <QFile>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLocale>
#include <QTransform>

#include <cmath>

namespace {
const QColor HEADER_COLOUR(128, 128, 128);
const QColor NO_VALUE_COLOUR(211, 211, 211);
const QString NO_VALUE = QStringLiteral("-");
const QString MISSING_STRIPS = QStringLiteral("Error reading one of the spectrum files.");
const QString HEADER_FONT_SAMPLE = QStringLiteral("Measurement");
// The widest texts each kind of cell must hold, used to fit the fonts.
const QString VALUE_FONT_SAMPLE = QStringLiteral("99 (999 mm)");
// The first point lies this far into the stem.
constexpr int FIRST_POINT_DEPTH_MM = 20;
// Pixels of cell height kept free when fitting the font to the height.
constexpr int CELL_MARGIN = 20;
} // namespace

MrxPointRow::MrxPointRow(QWidget* parent)
{
    // The cells are parented to the given widget, but the row deletes them itself.
    for (w_AutoSizeLabel*& cell : m_cells)
        cell = new w_AutoSizeLabel(parent);
}

MrxPointRow::~MrxPointRow()
{
    for (w_AutoSizeLabel* cell : m_cells)
        delete cell;
}

w_MrxVisualControl::w_MrxVisualControl(int rowCount, QString temperatureStripPath, QString pointStripPath,
                                       float lowest, float highest, QWidget* parent)
    : QFrame(parent), ui(new Ui::w_MrxVisualControl), m_rowCount(rowCount), m_lowest(lowest), m_highest(highest)
{
    ui->setupUi(this);
    // Both files must exist and load; otherwise the view holds only the error label and
    // setProbeSpacing never builds rows.
    if (QFile::exists(temperatureStripPath) && QFile::exists(pointStripPath)) {
        m_temperatureStrip = loadColourStrip(temperatureStripPath);
        m_pointStrip = loadColourStrip(pointStripPath);
        m_stripsLoaded = !m_temperatureStrip.isNull() && !m_pointStrip.isNull();
    }
    if (!m_stripsLoaded) {
        m_errorLabel = new w_AutoSizeLabel(this);
        m_errorLabel->setObjectName("lbl_SpectrumError");
        m_errorLabel->setContent(MISSING_STRIPS);
        ui->vLay->addWidget(m_errorLabel);
    }
}

w_MrxVisualControl::~w_MrxVisualControl()
{
    qDeleteAll(m_rows);
    m_headerRow.reset();
    delete ui;
}

QImage w_MrxVisualControl::loadColourStrip(const QString& path)
{
    const QImage image(path);
    if (image.isNull())
        return image;
    // A wide strip gives its top row; a tall strip gives its left column, turned into a
    // one-pixel-high row.
    if (image.width() > image.height())
        return image.copy(0, 0, image.width(), 1);
    return image.copy(0, 0, 1, image.height()).transformed(QTransform().rotate(270));
}

QColor w_MrxVisualControl::temperatureColour(float temperature) const
{
    const int width = m_temperatureStrip.width();
    if (width < 1)
        return NO_VALUE_COLOUR;
    // Example: lowest -5, highest 45 and a 500-pixel strip put 20 °C at 500 * 25 / 50 = 250; 60 °C
    // gives 650, clamped to pixel 499.
    const double position = double(width) * double(temperature - m_lowest) / double(m_highest - m_lowest);
    // A temperature off the strip (or no number at all) takes its nearer end.
    int index = std::isnan(position) ? 0 : int(qBound(-1.0, position, double(width)));
    index = qBound(0, index, width - 1);
    return m_temperatureStrip.pixelColor(index, 0);
}

// --- rows ---

void w_MrxVisualControl::setProbeSpacing(int probeLength_mm)
{
    // Stored first, so that labelRowHeaders uses the new spacing.
    m_probeSpacing = probeLength_mm;
    if (!m_stripsLoaded)
        return;
    if (m_built) {
        // A reload may bring another heater: the same rows, new depths.
        labelRowHeaders();
        return;
    }
    // Set before building, so any later call only relabels.
    m_built = true;
    buildHeaderRow();
    buildRows();
    // The fonts follow the cells they are fitted to, which the layouts size
    // only once the new rows are shown.
    for (int row = 0; row < qMin(2, m_rows.size()); ++row)
        m_rows.at(row)->cell(MrxPointRow::HEADER)->installEventFilter(this);
    // Fits once now; the event filters refit once the layouts give the cells their sizes.
    fitFonts();
}

void w_MrxVisualControl::buildHeaderRow()
{
    m_headerRow = std::make_unique<MrxPointRow>(this);
    // One title per cell, in Cell_t order.
    const QStringList titles{"Measurement\nPoint", "Upper °C", "Lower °C", "Side °C", "dT sym °C", "dT asym °C"};
    for (int i = 0; i < MrxPointRow::CELL_COUNT; ++i) {
        m_headerRow->cell(i)->setContent(titles.at(i));
        m_headerRow->cell(i)->setColour(HEADER_COLOUR);
    }
    // The header row follows setHeaderFontSize, while the point rows follow setFontSize.
    addRowToLayout(m_headerRow.get(), SIGNAL(setHeaderFontSize(QFont)));
}

void w_MrxVisualControl::buildRows()
{
    const int stripWidth = m_pointStrip.width();
    for (int i = 0; i < m_rowCount; ++i) {
        auto* row = new MrxPointRow(this);
        // Row i takes the point strip's pixel at stripWidth * i / rowCount: with 8 rows on a
        // 400-pixel strip, row 3 takes pixel 150.
        row->cell(MrxPointRow::HEADER)->setColour(m_pointStrip.pixelColor(stripWidth * i / m_rowCount, 0));
        for (int cell = MrxPointRow::UPPER; cell < MrxPointRow::CELL_COUNT; ++cell) {
            row->cell(cell)->setContent(NO_VALUE);
            row->cell(cell)->setColour(NO_VALUE_COLOUR);
        }
        addRowToLayout(row, SIGNAL(setFontSize(QFont)));
        m_rows.append(row);
    }
    labelRowHeaders();
}

void w_MrxVisualControl::labelRowHeaders()
{
    for (int i = 0; i < m_rows.size(); ++i) {
        // Example: 50 mm spacing puts row 0 at 20 mm and row 2 at 120 mm, shown as 3 (120mm).
        const int depth = m_probeSpacing * i + FIRST_POINT_DEPTH_MM;
        m_rows.at(i)->cell(MrxPointRow::HEADER)->setContent(QString("%1 (%2mm)").arg(i + 1).arg(depth));
    }
}

void w_MrxVisualControl::addRowToLayout(MrxPointRow* row, const char* fontSignal)
{
    auto* frame = new QFrame(this);
    // Adding a cell to the layout reparents it to this frame.
    auto* layout = new QHBoxLayout(frame);
    layout->setSpacing(3);
    layout->setContentsMargins(4, 2, 4, 2);
    for (int i = 0; i < MrxPointRow::CELL_COUNT; ++i) {
        layout->addWidget(row->cell(i));
        connect(this, fontSignal, row->cell(i), SLOT(resizeFont(QFont)));
    }
    ui->vLay->addWidget(frame);
}

// --- values ---

void w_MrxVisualControl::SetData(int rowIdx, float upper, float lower, float side, bool Available)
{
    // Calls before the rows exist, or for a row out of range, are ignored.
    if (!m_built || rowIdx < 0 || rowIdx >= m_rows.size())
        return;
    const MrxPointRow* row = m_rows.at(rowIdx);
    if (!Available) {
        // An unavailable point greys its three temperatures; the two difference cells only lose
        // their text and keep their colour.
        for (int cell = MrxPointRow::UPPER; cell <= MrxPointRow::SIDE; ++cell) {
            row->cell(cell)->setContent(NO_VALUE);
            row->cell(cell)->setColour(NO_VALUE_COLOUR);
        }
        row->cell(MrxPointRow::DT_SYM)->setContent(NO_VALUE);
        row->cell(MrxPointRow::DT_ASYM)->setContent(NO_VALUE);
        return;
    }
    showValue(row->cell(MrxPointRow::UPPER), upper, true);
    showValue(row->cell(MrxPointRow::LOWER), lower, true);
    showValue(row->cell(MrxPointRow::SIDE), side, true);
    // Example: upper 21.5, lower 20.0 and side 20.75 give dT sym 1.500 and dT asym 0.750, neither
    // coloured.
    showValue(row->cell(MrxPointRow::DT_SYM), upper - lower, false);
    showValue(row->cell(MrxPointRow::DT_ASYM), side - lower, false);
}

void w_MrxVisualControl::showValue(w_AutoSizeLabel* cell, float value, bool coloured)
{
    // Three decimals in the system locale, so the decimal separator follows it.
    cell->setContent(QLocale::system().toString(double(value), 'f', 3));
    if (coloured)
        cell->setColour(temperatureColour(value));
}

// --- fonts ---

void w_MrxVisualControl::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    fitFonts();
}

bool w_MrxVisualControl::eventFilter(QObject* watched, QEvent* event)
{
    // Watches at most two header cells; any resize of them refits every font, and the event still
    // passes on.
    if (event->type() == QEvent::Resize)
        fitFonts();
    return QFrame::eventFilter(watched, event);
}

void w_MrxVisualControl::fitFonts()
{
    if (!m_built || m_rows.isEmpty())
        return;
    emit setHeaderFontSize(fitFont(HEADER_FONT_SAMPLE, m_rows.first()->cell(MrxPointRow::HEADER), 2));
    // The point rows fit to the second row's header cell, or to the first when there is only one
    // row; the header font fits two lines.
    emit setFontSize(fitFont(VALUE_FONT_SAMPLE, m_rows.value(1, m_rows.first())->cell(MrxPointRow::HEADER), 1));
}

// The largest whole point size at which the sample fits the label's width
// less a margin, and the given number of lines its height.
QFont w_MrxVisualControl::fitFont(const QString& sample, const w_AutoSizeLabel* label, int lines)
{
    QFont font = label->font();
    const float widthFit = GetFontPointSizeToFitWidth(font, label->width(), sample);
    // Example: a width fit of 11.7 gives 11 pt. In a 60 px cell with 20 px kept free and 20 px
    // lines, two lines give 40 / 40 = 1 and 11 stays; at 50 px, 30 / 40 = 0.75 gives 8 pt.
    font.setPointSize(qMax(1, int(std::floor(widthFit))));
    const double heightScale =
        double(label->height() - CELL_MARGIN) / double(QFontMetrics(font).height() * lines);
    if (heightScale < 1)
        font.setPointSize(qMax(1, int(std::floor(font.pointSize() * heightScale))));
    return font;
}
