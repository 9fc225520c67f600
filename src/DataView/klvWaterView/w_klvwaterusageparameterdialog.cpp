#include "w_klvwaterusageparameterdialog.h"

#include "Helper/windowgeometry.h"
#include "klvdata/klvwutable.h"
#include "ui_w_klvwaterusageparameterdialog.h"
#include "w_klvwuconfiguration.h"

#include <QEvent>
#include <QScrollArea>
#include <QStyle>

namespace {
// Asks for what its editor would like, as the editor alone did: the
// dialog opens as large as before where the screen has room for it.
class EditorScrollArea : public QScrollArea
{
public:
    using QScrollArea::QScrollArea;
    QSize sizeHint() const override
    {
        const int frame = 2 * frameWidth();
        return widget() ? widget()->sizeHint() + QSize(frame, frame) : QScrollArea::sizeHint();
    }
};
} // namespace

w_klvWaterUsageParameterDialog::w_klvWaterUsageParameterDialog(QWidget* parent, KlvWuTable* shownTable)
    : QDialog(parent)
    , ui(new Ui::w_klvWaterUsageParameterDialog)
    , table(shownTable)
    , original(shownTable->factors)
{
    ui->setupUi(this);
    configuration = new w_klvWuConfiguration(this, table);
    scroll = new EditorScrollArea(this);
    scroll->setObjectName(QStringLiteral("scrollEditor"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(configuration);
    scroll->viewport()->setBackgroundRole(QPalette::Window);
    ui->verticalLayout->addWidget(scroll);
    configuration->installEventFilter(this);
}

w_klvWaterUsageParameterDialog::~w_klvWaterUsageParameterDialog()
{
    delete ui;
}

void w_klvWaterUsageParameterDialog::reject()
{
    table->factors = original;
    QDialog::reject();
}

// Sized first, so that it is centred at the size it shows at; the fitting
// that sizes it does not count as a place given to it.
void w_klvWaterUsageParameterDialog::showEvent(QShowEvent* event)
{
    const bool placed = testAttribute(Qt::WA_Moved);
    growToEditor();
    setAttribute(Qt::WA_Moved, placed);
    QDialog::showEvent(event);
    windowgeometry::fitToScreen(this);
}

// The editor asks for more room when its advanced options or a message
// show: the dialog grows once the editor has laid itself out.
bool w_klvWaterUsageParameterDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == configuration && event->type() == QEvent::LayoutRequest && isVisible())
        QMetaObject::invokeMethod(this, &w_klvWaterUsageParameterDialog::growToEditor, Qt::QueuedConnection);
    return QDialog::eventFilter(watched, event);
}

// As large as the whole editor needs, within the screen the dialog is on:
// what the screen has no room for scrolls, and the buttons below it stay
// in reach. Only a change of what the editor needs is followed: the scroll
// bars that come and go as the dialog is fitted lay the editor out again.
void w_klvWaterUsageParameterDialog::growToEditor()
{
    const QSize needed = configuration->minimumSizeHint();
    if (!isVisible() || needed == fittedTo)
        return;
    fittedTo = needed;
    layout()->activate();
    const QSize wanted = size() - scroll->maximumViewportSize() + needed;
    growTo(wanted);
    // Where the editor scrolls, its scroll bar takes room across.
    const QSize shown = scroll->maximumViewportSize();
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scroll);
    growTo(wanted + QSize(shown.height() < needed.height() ? bar : 0, shown.width() < needed.width() ? bar : 0));
}

void w_klvWaterUsageParameterDialog::growTo(const QSize& wanted)
{
    resize(size().expandedTo(wanted));
    windowgeometry::fitToScreen(this);
}

void w_klvWaterUsageParameterDialog::on_btn_Cancel_clicked()
{
    reject();
}

// The parameters are read before they are saved, so the settings hold what
// the form shows.
void w_klvWaterUsageParameterDialog::on_btn_Apply_clicked()
{
    if (!configuration->checkSapVelocityInputs() || !configuration->resolveGeometryConflict())
        return;
    configuration->storeAllParameters();
    table->factors.calculateAreas();
    table->needsCalculation = true;
    table->saveFactors();
    accept();
}
