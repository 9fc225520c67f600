/*
 * Builds and drives the hub dashboard: six coloured cells in two rows of three, each filled with
 * StatusLine labels and buttons by the build functions. The setters map numeric states through
 * fixed look tables to a text and a cell colour, so the meaning of each state number lives in
 * those tables. Every button fires its own slot and the shared signal mapper, which re-emits the
 * button's id as btnClicked(). Two timers run alongside: one advances the local copy of the hub's
 * clock each second, and the other retries the cell-width fit while the layout yields a negative
 * width.
 */
#include "HUB/Widgets/hubdashboard.h"

#include "ui_hubdashboard.h"

#include "HUB/Widgets/hubdashboardcell.h"

#include <QDebug>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSignalMapper>
#include <QStyle>

// Every colour but GREY has alpha 200, but the cell's style sheet uses only the red, green and
// blue parts.
const QColor HubDashboard::GREEN(139, 214, 114, 200);
const QColor HubDashboard::BLUE(28, 176, 219, 200);
const QColor HubDashboard::RED(214, 80, 90, 200);
const QColor HubDashboard::ORANGE(217, 123, 56, 200);
const QColor HubDashboard::YELLOW(224, 220, 79, 200);
const QColor HubDashboard::GREY(Qt::gray);

namespace {
constexpr int kLargeLine = 18;
constexpr int kSmallLine = 14;
constexpr int kSmallestLine = 8;
constexpr int kLineMargin = 2;
constexpr int kClockTickMs = 1000;
constexpr int kResizeRetryMs = 100;
// fitWidths uses these two values: it takes the row's width, subtracts 14 px and splits the rest
// three ways.
constexpr int kCellsPerRow = 3;
constexpr int kRowMargins = 14;
const char* const SETTINGS_ICON = ":/new/Images/Resources/Tool Blue.gif";

// The battery thresholds in volts; the single-precision voltage is compared
// with them in double precision.
constexpr double kBatteryRed = 3.1;
constexpr double kBatteryOrange = 3.5;
constexpr double kBatteryYellow = 3.8;

// A status line keeps its size while its text fits the cell; on a narrow
// screen a longer text (the hub's clock, its position) is drawn smaller
// rather than cut off at both ends.
class StatusLine : public QLabel
{
public:
    // Plain text means a reported string is never read as rich text. The margin is the same inset
    // that paintEvent subtracts.
    StatusLine(const QString& text, QWidget* parent)
        : QLabel(text, parent)
    {
        setTextFormat(Qt::PlainText);
        setMargin(kLineMargin);
    }

    // A zero width lets the layout narrow the cell below the text's natural width; paintEvent then
    // shrinks the font instead of clipping the text.
    QSize minimumSizeHint() const override
    {
        return QSize(0, QLabel::minimumSizeHint().height());
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
        QFont fitted = font();
        // Steps down one point at a time until the text fits or 8 pt is reached. For example, an
        // 18 pt text 230 px wide in a 200 px area tries 17, 16 and so on, stopping at the first
        // size that fits. At 8 pt the text is drawn even if it is still too wide.
        while (fitted.pointSize() > kSmallestLine && QFontMetrics(fitted).horizontalAdvance(text()) > area.width())
            fitted.setPointSize(fitted.pointSize() - 1);
        // No step was taken, so QLabel paints normally with its own alignment and frame handling.
        if (fitted == font()) {
            QLabel::paintEvent(event);
            return;
        }
        QPainter painter(this);
        painter.setFont(fitted);
        // Draws with the reduced font in the inset area. The label's own font is untouched, so the
        // next paint starts again from the full size.
        style()->drawItemText(&painter, area, int(alignment()), palette(), isEnabled(), text(), foregroundRole());
    }
};

// Fixed notation with two decimals; for example, 3.456f gives "3.46".
QString fixed2(float value)
{
    return QString::number(double(value), 'f', 2);
}

// The text and colour a cell shows for a state; an invalid colour leaves
// the cell's colour as it is.
struct StateLook
{
    const char* text;
    QColor colour;
};

// The look of the state; nullptr for a state the table does not have.
template <size_t N>
const StateLook* lookOf(const StateLook (&looks)[N], int state)
{
    // A negative state, or one past the table's end, gives nullptr. For example, SD state 9
    // returns nullptr against the nine entries 0..8.
    return state >= 0 && state < int(N) ? &looks[state] : nullptr;
}

void showLook(const StateLook& look, QLabel* line, HubDashboardCell* cell)
{
    line->setText(QString::fromLatin1(look.text));
    // An invalid colour, as in "SD: OK", keeps whatever colour the battery logic last gave the
    // cell.
    if (look.colour.isValid())
        cell->setColour(look.colour);
}
} // namespace

HubDashboard::HubDashboard(QWidget* parent)
    : QFrame(parent)
    , ui(new Ui::HubDashboard)
    , m_mapper(new QSignalMapper(this))
    , m_hubClock(QDate(2000, 1, 1), QTime(0, 0, 0))
    , m_clockTimer(this)
    , m_resizeTimer(this)
{
    // m_clockValid stays false until setHubTime accepts a time, so the placeholder value in
    // m_hubClock is never shown.
    ui->setupUi(this);
    m_general = new HubDashboardCell(QStringLiteral("General"), this);
    m_location = new HubDashboardCell(QStringLiteral("Location"), this);
    m_instruments = new HubDashboardCell(QStringLiteral("Instruments"), this);
    m_sms = new HubDashboardCell(QStringLiteral("SMS"), this);
    m_cellular = new HubDashboardCell(QStringLiteral("3G"), this);
    m_fileSync = new HubDashboardCell(QStringLiteral("File syncing"), this);
    // The cells fill the form's two rows, three in each.
    ui->hlay_1->addWidget(m_general);
    ui->hlay_1->addWidget(m_location);
    ui->hlay_1->addWidget(m_instruments);
    ui->hlay_2->addWidget(m_sms);
    ui->hlay_2->addWidget(m_cellular);
    ui->hlay_2->addWidget(m_fileSync);
    // The build calls must come after the cells exist, since each one adds labels and buttons
    // through the cell pointers.
    buildGeneralCell();
    buildLocationCell();
    buildInstrumentsCell();
    buildSmsCell();
    buildCellularCell();
    buildFileSyncCell();
    // The mapper turns each button's click into btnClicked(id) with that button's Button_t id.
    connect(m_mapper, &QSignalMapper::mappedInt, this, &HubDashboard::btnClicked);

    connect(&m_clockTimer, &QTimer::timeout, this, &HubDashboard::handle_updateHubTime);
    // The timer ticks once a second, and handle_updateHubTime adds exactly one second per tick.
    m_clockTimer.start(kClockTickMs);
    m_resizeTimer.setSingleShot(true);
    m_resizeTimer.setInterval(kResizeRetryMs);
    connect(&m_resizeTimer, &QTimer::timeout, this, &HubDashboard::resizeTimerExpired);
    // The first fit may run before the layout has its final width, which is why fitWidths can arm
    // the retry timer.
    fitWidths();
}

HubDashboard::~HubDashboard()
{
    delete ui;
}

QLabel* HubDashboard::addLine(HubDashboardCell* cell, const QString& name, const QString& text, int pointSize)
{
    // The line is parented to the cell and takes the cell's font at the requested point size.
    // addStatusLine then appends it to the cell's column of lines.
    auto* label = new StatusLine(text, cell);
    label->setObjectName(name);
    QFont font = cell->font();
    font.setPointSize(pointSize);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    cell->addStatusLine(label);
    return label;
}

QPushButton* HubDashboard::addButton(HubDashboardCell* cell, const QString& name, const QString& text, int id,
                                     const char* slot, bool settingsIcon)
{
    auto* button = new QPushButton(text, cell);
    button->setObjectName(name);
    if (settingsIcon)
        button->setIcon(QIcon(QString::fromLatin1(SETTINGS_ICON)));
    // Each button gets two connections: its own handler by SLOT string, then the mapper's map().
    // Qt calls them in connection order, so the handler runs before btnClicked.
    connect(button, SIGNAL(clicked()), this, slot);
    connect(button, &QPushButton::clicked, m_mapper, QOverload<>::of(&QSignalMapper::map));
    m_mapper->setMapping(button, id);
    cell->addButton(button);
    return button;
}

void HubDashboard::buildGeneralCell()
{
    m_battery = addLine(m_general, "lbl_Battery", "Battery: ..V", kLargeLine);
    m_battery->setToolTip("Battery voltage should be between 3.5V and 4.2V");
    m_temperature = addLine(m_general, "lbl_Temperature", "Temperature: ..degC", kLargeLine);
    m_temperature->setToolTip("Temperature of the device");
    m_external = addLine(m_general, "lbl_External", "External: ..V", kLargeLine);
    m_sd = addLine(m_general, "lbl_Sd", "SD: N/A", kLargeLine);
    m_clock = addLine(m_general, "lbl_Clock", "Time: N/A", kLargeLine);
}

void HubDashboard::buildLocationCell()
{
    m_locationLine = addLine(m_location, "lbl_Location", "N/A", kLargeLine);
    addButton(m_location, "btn_LocationSettings", "Settings", BTN_LOCATION_SETTINGS,
              SLOT(locationSettingsClicked()), true);
}

void HubDashboard::buildInstrumentsCell()
{
    m_discoveryState = addLine(m_instruments, "lbl_DiscoveryState", "N/A", kLargeLine);
    m_discoveredCount = addLine(m_instruments, "lbl_DiscoveredCount", "", kSmallLine);
    m_loggingCount = addLine(m_instruments, "lbl_LoggingCount", "", kSmallLine);
    m_discover = addButton(m_instruments, "btn_Discover", "Discover", BTN_DISCOVER, SLOT(discoverGoClicked()));
    addButton(m_instruments, "btn_DiscoverSettings", "Settings", BTN_DISCOVER_SETTINGS,
              SLOT(discoverLogClicked()), true);
}

void HubDashboard::buildSmsCell()
{
    m_smsStatus = addLine(m_sms, "lbl_SmsStatus", "Status", kLargeLine);
    // The line is created with "Status" and immediately set to "N/A". It and both SMS buttons
    // start disabled, and later only setCellularEnabled changes the line's enabled state; the
    // buttons stay disabled.
    m_smsStatus->setText("N/A");
    m_smsStatus->setEnabled(false);
    addButton(m_sms, "btn_SmsTest", "Test", BTN_SMS_TEST, SLOT(smsTestClicked()))->setEnabled(false);
    addButton(m_sms, "btn_SmsSettings", "Settings", BTN_SMS_SETTINGS, SLOT(smsSettingsClicked()), true)
        ->setEnabled(false);
}

void HubDashboard::buildCellularCell()
{
    m_cellularState = addLine(m_cellular, "lbl_CellularState", "N/A", kLargeLine);
    m_cellularDetail = addLine(m_cellular, "lbl_CellularDetail", "Last :", kSmallLine);
    m_cellularConnect = addButton(m_cellular, "btn_CellularConnect", "Connect", BTN_CELLULAR_CONNECT,
                                  SLOT(cellularConnectClicked()));
    m_cellularTest =
        addButton(m_cellular, "btn_CellularTest", "Test", BTN_CELLULAR_TEST, SLOT(cellularTestClicked()));
    m_cellularDisconnect = addButton(m_cellular, "btn_CellularDisconnect", "Disconnect", BTN_CELLULAR_DISCONNECT,
                                     SLOT(cellularDisconnectClicked()));
    m_cellularDetails = addButton(m_cellular, "btn_CellularDetails", "Details", BTN_CELLULAR_DETAILS,
                                  SLOT(cellularDetailsClicked()));
    m_cellularSettings = addButton(m_cellular, "btn_CellularSettings", "Settings", BTN_CELLULAR_SETTINGS,
                                   SLOT(cellularSettingsClicked()), true);
    // Disconnect and Details start hidden. showCellularButtons swaps Connect and Test for
    // Disconnect while the cellular state is 1 to 3.
    m_cellularDisconnect->hide();
    m_cellularDetails->hide();
}

void HubDashboard::buildFileSyncCell()
{
    m_fileSyncState = addLine(m_fileSync, "lbl_FileSyncState", "Status", kLargeLine);
    // "Last sync:" is only the initial text; setNextFileSync replaces it with "Next: ...".
    m_nextFileSync = addLine(m_fileSync, "lbl_NextFileSync", "Last sync:", kSmallLine);
    addButton(m_fileSync, "btn_FileSync", "Sync", BTN_FILE_SYNC, SLOT(fileSyncSyncClicked()));
    // The Test button is still created and mapped to its id, but it stays hidden.
    addButton(m_fileSync, "btn_FileSyncTest", "Test", BTN_FILE_SYNC_TEST, SLOT(fileSyncRssiTestClicked()))->hide();
    addButton(m_fileSync, "btn_FileSyncSettings", "Settings", BTN_FILE_SYNC_SETTINGS,
              SLOT(fileSyncSettingsClicked()), true);
}

// ---------------------------------------------------------------------------
// Values

void HubDashboard::setBatteryVoltage(float volts)
{
    // The voltage is kept so setExternalSupply can recolour from it when the external supply goes
    // off.
    m_batteryVoltage = volts;
    // Colour precedence: external supply gives blue. Otherwise the voltage picks the colour only
    // while the SD state is 0; any other SD state keeps the colour setSdState gave.
    if (m_externalSupply) {
        m_general->setColour(BLUE);
    } else if (m_sdState == 0) {
        // Worked values: 3.1f widens to 3.0999999046, which is below 3.1, so the cell is RED. 3.45
        // gives ORANGE, 3.8f widens to 3.7999999523 and gives YELLOW, and 4.0 gives GREEN.
        const double v = double(volts);
        if (v < kBatteryRed)
            m_general->setColour(RED);
        else if (v < kBatteryOrange)
            m_general->setColour(ORANGE);
        else if (v < kBatteryYellow)
            m_general->setColour(YELLOW);
        else
            m_general->setColour(GREEN);
    }
    // The text updates on every call, even when the colour is left alone.
    m_battery->setText(QStringLiteral("Battery: %1 V").arg(fixed2(volts)));
}

void HubDashboard::setTemperature(float degrees)
{
    m_temperature->setText(QStringLiteral("Temperature: %1 deg.C").arg(fixed2(degrees)));
}

void HubDashboard::setExternalSupply(float volts, float)
{
    // Only exactly zero counts as off, and the second argument is ignored. Going off clears the
    // flag and reruns the battery colouring with the stored voltage.
    if (volts == 0.0f) {
        m_externalSupply = false;
        setBatteryVoltage(m_batteryVoltage);
        m_external->setText(QStringLiteral("External off"));
        return;
    }
    // Going on sets only the flag and the text; the cell turns blue when setBatteryVoltage next
    // runs.
    m_externalSupply = true;
    m_external->setText(QStringLiteral("External: %1 V").arg(fixed2(volts)));
}

void HubDashboard::setSdState(int state)
{
    static const StateLook looks[] = {
        {"SD: OK", QColor()},         {"SD: Inserted", BLUE},        {"SD: In use", BLUE},
        {"SD: No Card", RED},         {"SD: Unavailable", RED},      {"SD: Card Error", RED},
        {"SD: Filename error", RED},  {"SD: Format error", RED},     {"SD: Stopped", RED}};
    static const StateLook unknown{"SD: N/A", QColor()};
    // The state is stored even when it is out of range, so any non-zero value stops the battery
    // colouring.
    m_sdState = state;
    const StateLook* look = lookOf(looks, state);
    // An out-of-range state shows "SD: N/A" and keeps the cell's colour.
    showLook(look ? *look : unknown, m_sd, m_general);
}

void HubDashboard::setHubTime(const QDateTime& time)
{
    // Reports within one second of the local copy are ignored, so the ticking clock does not jump
    // back and forth. For example, with a local 10:00:05.0, a report of 10:00:05.8 (800 ms off) is
    // dropped, while 10:00:07.5 (2500 ms off) replaces the copy.
    if (qAbs(m_hubClock.msecsTo(time)) <= kClockTickMs)
        return;
    m_hubClock = time;
    // The first accepted time makes handle_updateHubTime start showing the clock instead of "N/A".
    m_clockValid = true;
}

void HubDashboard::handle_updateHubTime()
{
    if (!m_clockValid) {
        m_clock->setText(QStringLiteral("Time: N/A"));
        return;
    }
    // The clock advances by counting ticks rather than reading the wall clock. Drift is corrected
    // only when setHubTime receives a report more than a second off.
    m_hubClock = m_hubClock.addSecs(1);
    m_clock->setText(QStringLiteral("Time: %1").arg(m_hubClock.toString(Qt::TextDate)));
}

void HubDashboard::setLocationText(const QString& text)
{
    m_locationLine->setText(text);
    m_location->setColour(GREEN);
}

void HubDashboard::setDiscoveryState(int state)
{
    static const StateLook looks[] = {{"No discovery", GREEN},        {"Starting discovery", BLUE},
                                      {"Discovering...", BLUE},       {"Finishing discovery", BLUE},
                                      {"Discovery finished", GREEN},  {"Discovery error", RED}};
    const StateLook* look = lookOf(looks, state);
    // An out-of-range state leaves the text, the colour and the Discover button as they were.
    if (!look)
        return;
    showLook(*look, m_discoveryState, m_instruments);
    // Discover is enabled in state 0 and in states 4 and up, and disabled while states 1 to 3 are
    // running.
    m_discover->setEnabled(state == 0 || state >= 4);
}

void HubDashboard::setDiscoveredCount(int n)
{
    m_discoveredCount->setText(QStringLiteral("Discovered: %1").arg(n));
}

void HubDashboard::setLoggingCount(int n)
{
    m_loggingCount->setText(QStringLiteral("Logging: %1").arg(n));
}

void HubDashboard::setCellularState(int state)
{
    // States 3 and 4 share the same text and colour.
    static const StateLook looks[] = {{"Cellular OK", GREEN},      {"Dialout requested", BLUE},
                                      {"Dialout active", BLUE},    {"Dialout finished", GREEN},
                                      {"Dialout finished", GREEN}, {"Cellular error", RED},
                                      {"Cellular off", GREY}};
    const StateLook* look = lookOf(looks, state);
    if (!look)
        return;
    showLook(*look, m_cellularState, m_cellular);
    // Only states 1 to 3 count as dialling; every other state in the table shows Connect and Test.
    showCellularButtons(state >= 1 && state <= 3);
}

void HubDashboard::showCellularButtons(bool dialling)
{
    m_cellularConnect->setVisible(!dialling);
    m_cellularTest->setVisible(!dialling);
    m_cellularDisconnect->setVisible(dialling);
    // Details is only ever hidden here; showCellularButtons never shows it.
    if (!dialling)
        m_cellularDetails->hide();
}

void HubDashboard::setCellularDetail(const QString& text)
{
    // An empty text hides the detail line rather than leaving it blank.
    if (text.isEmpty()) {
        m_cellularDetail->hide();
        return;
    }
    m_cellularDetail->setText(text);
    m_cellularDetail->show();
}

void HubDashboard::setCellularEnabled(bool enabled)
{
    // When disabled, the line is set to "N/A" and hidden at 547, so the "N/A" appears only after
    // re-enabling, until new detail arrives.
    if (!enabled)
        m_cellularDetail->setText(QStringLiteral("N/A"));
    for (QPushButton* button :
         {m_cellularConnect, m_cellularTest, m_cellularDisconnect, m_cellularDetails, m_cellularSettings})
        button->setEnabled(enabled);
    m_cellularDetail->setVisible(enabled);
    m_cellularState->setEnabled(enabled);
    // The SMS status line follows the cellular enable state.
    m_smsStatus->setEnabled(enabled);
}

void HubDashboard::setFileSyncState(int state)
{
    static const StateLook looks[] = {{"File sync OK", GREEN},       {"File sync requested", BLUE},
                                      {"File sync running", BLUE},   {"File sync finished", GREEN},
                                      {"File sync finished", GREEN}, {"File sync error", RED},
                                      {"File sync disabled", GREY}};
    // An out-of-range state is ignored.
    if (const StateLook* look = lookOf(looks, state))
        showLook(*look, m_fileSyncState, m_fileSync);
}

void HubDashboard::setNextFileSync(const QString& text)
{
    m_nextFileSync->setText(QStringLiteral("Next: %1").arg(text));
}

void HubDashboard::setTemperatureVisible(bool visible)
{
    m_temperature->setVisible(visible);
}

void HubDashboard::setExternalVisible(bool visible)
{
    m_external->setVisible(visible);
}

// ---------------------------------------------------------------------------
// Buttons

void HubDashboard::locationSettingsClicked()
{
    qDebug() << "HubDashboard::locationSettingsPushed";
}

void HubDashboard::discoverGoClicked()
{
    qDebug() << Q_FUNC_INFO;
}

void HubDashboard::discoverLogClicked()
{
    qDebug() << Q_FUNC_INFO;
}

void HubDashboard::smsTestClicked()
{
    qDebug() << Q_FUNC_INFO;
}

void HubDashboard::smsSettingsClicked()
{
    qDebug() << Q_FUNC_INFO;
}

void HubDashboard::cellularConnectClicked()
{
    qDebug() << Q_FUNC_INFO;
}

void HubDashboard::cellularTestClicked()
{
    qDebug() << Q_FUNC_INFO;
}

void HubDashboard::cellularDisconnectClicked() {}

void HubDashboard::cellularDetailsClicked() {}

void HubDashboard::cellularSettingsClicked()
{
    qDebug() << Q_FUNC_INFO;
}

void HubDashboard::fileSyncSyncClicked()
{
    qDebug() << Q_FUNC_INFO;
}

void HubDashboard::fileSyncRssiTestClicked()
{
    qDebug() << Q_FUNC_INFO;
}

void HubDashboard::fileSyncSettingsClicked()
{
    qDebug() << Q_FUNC_INFO;
}

// ---------------------------------------------------------------------------
// Width

void HubDashboard::resizeEvent(QResizeEvent* event)
{
    // The base class handles the event first; then the cells are refitted on every resize.
    QFrame::resizeEvent(event);
    fitWidths();
}

void HubDashboard::resizeTimerExpired()
{
    fitWidths();
}

void HubDashboard::fitWidths()
{
    // For example, a 620 px wide contents rect gives (620 - 14) / 3 = 202 px per cell. Integer
    // division truncates toward zero, so the width goes negative only at 11 px or less: 11 gives
    // -3/3 = -1, while 12 gives -2/3 = 0.
    int width = (ui->verticalLayout->contentsRect().width() - kRowMargins) / kCellsPerRow;
    if (width < 0) {
        // This restarts the single-shot timer, whose expiry calls fitWidths again, so the check
        // repeats every 100 ms while the width stays that small. Meanwhile the cells are capped at
        // 0.
        m_resizeTimer.start();
        width = 0;
    }
    // All six cells share the same maximum width, which keeps the two rows aligned.
    for (HubDashboardCell* cell : {m_general, m_location, m_instruments, m_sms, m_cellular, m_fileSync})
        cell->setMaximumWidth(width);
}
