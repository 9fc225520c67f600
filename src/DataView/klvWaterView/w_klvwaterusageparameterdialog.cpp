#include "w_klvwaterusageparameterdialog.h"

#include "Helper/windowgeometry.h"
#include "klvdata/klvwutable.h"
#include "ui_w_klvwaterusageparameterdialog.h"
#include "w_klvwuconfiguration.h"

#include <QEvent>
#include <QScrollArea>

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

void w_klvWaterUsageParameterDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    growToEditor();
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
// in reach.
void w_klvWaterUsageParameterDialog::growToEditor()
{
    if (!isVisible())
        return;
    layout()->activate();
    const QSize around = size() - scroll->maximumViewportSize();
    resize(size().expandedTo(around + configuration->minimumSizeHint()));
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
