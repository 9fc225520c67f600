/*
 * Shows a login page and then a sortable table of the instruments behind the account's hubs,
 * driven by RemoteDeviceAPI signals that connectApi wires to slots which switch pages, lock or
 * unlock controls and refresh the table. m_account holds the parsed list and m_model mirrors it as
 * rows. rebuildTable puts a fresh proxy in front of the model after each list, while an extract
 * answer patches a single row in both. A right press on a row opens a menu that requests one
 * extract or all of them. A double click opens a single parentless instrumentWindow, held in a
 * QPointer and closed when a logged-in state ends.
 */
#include "RemoteDevice/remotedevicechooser.h"

#include "ui_remotedevicechooser.h"

#include "Communications/deviceconnection.h"
#include "DataView/Widgets/w_loginframe.h"
#include "Helper/prompt.h"
#include "Helper/utility.h"
#include "RemoteDevice/remotedeviceapi.h"
#include "RemoteDevice/remotedevicetablemodel.h"
#include "RemoteDevice/twowaycommsapi.h"
#include "instrumentwindow.h"

#include <QAction>
#include <QCursor>
#include <QHeaderView>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QMovie>
#include <QSortFilterProxyModel>

namespace {
// Indices of the stacked widget's pages: the instrument table and the login form.
constexpr int PAGE_LIST = 0;
constexpr int PAGE_LOGIN = 1;
constexpr int UNIT_SERIAL_ROLE = Qt::UserRole + 1;
constexpr int PARENT_HUB_ROLE = Qt::UserRole + 2;
// selectedDeviceChanged ignores any row whose serial text is not exactly this long.
constexpr int UNIT_SERIAL_LENGTH = 8;
constexpr int ICON_COLUMN_WIDTH = 33;
// Subtracted from the table width, with the serial and sync widths, before the rest is given to
// the name column.
constexpr int TABLE_WIDTH_ALLOWANCE = 35;
// Sample texts that GetTextWidth measures in the table font to size the serial column and the
// last-sync column.
const QString SERIAL_COLUMN_SAMPLE = QStringLiteral("  88888888   ");
const QString SYNC_COLUMN_SAMPLE = QStringLiteral(" 88/88/8888 88:88:88 PM ");
const QString SPINNER = QStringLiteral(":/new/Images/Resources/rotatingIcon.gif");
const QString REQUEST_ONE = QStringLiteral("Request configuration");
const QString REQUEST_ALL = QStringLiteral("Request all configurations");
const QString REQUEST_ALL_QUESTION = QStringLiteral(
    "Requesting all configurations for current instruments may take several minutes for the hub to complete.\n"
    "Do you wish to continue?");

// Login states and requests of the web service's state.
enum { LOGIN_NEVER = 0, LOGIN_LOGGING_IN = 1, LOGIN_REFUSED = 2, LOGIN_OK = 3, LOGIN_LOGGED_OUT = 5,
       // Compared with the ints sent by loginStateChanged; values not named here reach
       // setLoginState's default case.
       LOGIN_ERROR = 6 };
// Compared with the ints sent by requestChanged; any other value leaves the controls as they are.
enum { REQUEST_IDLE = 0, REQUEST_LIST_REFRESH = 2, REQUEST_EXTRACT = 5 };

// One row of the lookup that modelCodeForSerial walks, from a lower-case four-character prefix to
// its model code.
struct SerialPrefix
{
    const char* prefix;
    const char* modelCode;
};

// The families whose instruments are reached through hubs.
const SerialPrefix SERIAL_PREFIXES[] = {
    {"klv1", "0002"}, {"tzp1", "0005"}, {"gwn1", "0009"}, {"yrl1", "0011"}};
} // namespace

// m_account is declared before m_model, so it already exists, with no hubs, when its list is
// handed to the model here.
RemoteDeviceChooser::RemoteDeviceChooser(QWidget* parent)
    : QFrame(parent)
    , ui(new Ui::RemoteDeviceChooser)
    , m_api(new RemoteDeviceAPI(this))
    , m_model(new RemoteDeviceTableModel(m_account.hubs(), this))
    , m_proxy(new QSortFilterProxyModel(this))
    , m_loginFrame(nullptr)
{
    setUpForm();
    setUpLoginFrame();
    m_proxy->setSourceModel(m_model);
    connectApi();
    ResizeDeviceChooserTable();
    // Without an available web client, the label shows the not-configured text in place of its
    // designer text.
    if (!m_api->webClient()->isAvailable())
        ui->label->setText(TwoWayCommsApi::notConfiguredText());
}

// The window is created with no parent (see handle_doubleClicked), so Qt would not delete it with
// this frame.
RemoteDeviceChooser::~RemoteDeviceChooser()
{
    // The open window is not this frame's child: it goes with the frame.
    if (m_window)
        delete m_window.data();
    delete ui;
}

void RemoteDeviceChooser::setUpForm()
{
    ui->setupUi(this);
    ui->progressBar->hide();
    // Starts on the login page; the table page is shown only after LOGIN_OK or a list answer.
    ui->stackedWidget->setCurrentIndex(PAGE_LOGIN);
    ui->lbl_LastRefreshed->hide();
    ui->btn_SyncAll->hide();
    // The spinner belongs to this frame and keeps running; hiding or showing its label is enough
    // to toggle it.
    auto* spinner = new QMovie(SPINNER, QByteArray(), this);
    ui->labelScanInProgress->setMovie(spinner);
    spinner->start();
    ui->labelScanInProgress->hide();
    ui->pushButton->hide();
    ui->txt_received->hide();
    QTableView* table = ui->tableView;
    // Section -1 shows no sort arrow until the user clicks a header.
    table->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    table->horizontalHeader()->setMinimumSectionSize(ICON_COLUMN_WIDTH);
    // The filter sees each press before the view acts on it and emits pressed, so
    // selectedDeviceChanged already knows which buttons are down.
    table->viewport()->installEventFilter(this);
}

void RemoteDeviceChooser::setUpLoginFrame()
{
    // The login frame is a child of this frame and sits in the login page's layout, with its logo
    // and cancel button hidden.
    m_loginFrame = new w_loginFrame(this);
    m_loginFrame->setLogoVisible(false);
    m_loginFrame->setCancelVisible(false);
    ui->layoutLogin->addWidget(m_loginFrame);
    m_loginFrame->resetAndShow();
}

void RemoteDeviceChooser::connectApi()
{
    connect(m_loginFrame, &w_loginFrame::okPressed, this, &RemoteDeviceChooser::handle_loginOkPressed);
    connect(m_api, &RemoteDeviceAPI::listReady, this, &RemoteDeviceChooser::handle_listReady);
    connect(m_api, &RemoteDeviceAPI::instrumentReady, this, &RemoteDeviceChooser::handle_instrumentReady);
    connect(m_api, &RemoteDeviceAPI::downloadProgress, this, &RemoteDeviceChooser::handle_downloadProgress);
    connect(m_api, &RemoteDeviceAPI::downloadActiveChanged, this, &RemoteDeviceChooser::handle_downloadActive);
    connect(m_api, &RemoteDeviceAPI::loginStateChanged, this, &RemoteDeviceChooser::setLoginState);
    connect(m_api, &RemoteDeviceAPI::lastRefreshedChanged, this, &RemoteDeviceChooser::setLastRefreshed);
    connect(m_api, &RemoteDeviceAPI::requestChanged, this, &RemoteDeviceChooser::setRequest);
    connect(m_api, &RemoteDeviceAPI::forceExtractSuccessChanged, this, &RemoteDeviceChooser::handle_forceExtract);
    connect(ui->tableView, &QTableView::doubleClicked, this, &RemoteDeviceChooser::handle_doubleClicked);
    // pressed fires for right presses too, unlike clicked, which is how the context menu is
    // reached.
    connect(ui->tableView, &QTableView::pressed, this, &RemoteDeviceChooser::selectedDeviceChanged);
    // Rows change by reset as well as by layout: the columns are sized after either.
    connect(m_model, &QAbstractItemModel::layoutChanged, this, &RemoteDeviceChooser::ResizeDeviceChooserTable,
            Qt::QueuedConnection);
    // Queued, so the sizing runs only after the emitting call has returned and the view has taken
    // the new rows.
    connect(m_model, &QAbstractItemModel::modelReset, this, &RemoteDeviceChooser::ResizeDeviceChooserTable,
            Qt::QueuedConnection);
}

// Lower-cases the first four characters and looks them up in SERIAL_PREFIXES; for example
// "TZP10042" gives "tzp1" and then "0005". A shorter serial or an unlisted prefix gives an empty
// string.
QString RemoteDeviceChooser::modelCodeForSerial(const QString& unitSerial)
{
    const QString prefix = unitSerial.left(4).toLower();
    for (const SerialPrefix& entry : SERIAL_PREFIXES) {
        if (prefix == QLatin1String(entry.prefix))
            return QString::fromLatin1(entry.modelCode);
    }
    return QString();
}

// ---------------------------------------------------------------------------
// Login

void RemoteDeviceChooser::handle_loginOkPressed()
{
    // The outcome arrives later through loginStateChanged, so nothing changes here.
    m_api->login(m_loginFrame->getUsername(), m_loginFrame->getPassword());
}

void RemoteDeviceChooser::on_btn_Logout_clicked()
{
    // Stays disabled until LOGIN_OK or an idle request turns it on again.
    ui->btn_Logout->setEnabled(false);
    m_api->logout();
}

void RemoteDeviceChooser::setLoginState(int loginState)
{
    // A repeated state does nothing, so the page switch, window close and warning happen once for
    // each real change.
    if (loginState == m_loginState)
        return;
    const int previous = m_loginState;
    m_loginState = loginState;
    switch (loginState) {
    case LOGIN_REFUSED:
    case LOGIN_LOGGED_OUT:
    // A refused, logged-out or failed login returns to the login form and blocks Sync All.
    case LOGIN_ERROR: showLoginPage(); break;
    case LOGIN_OK: {
        QString account;
        m_loginFrame->storeCredentials(account);
        // A successful login shows the table and unlocks the table, Logout and Sync All.
        ui->stackedWidget->setCurrentIndex(PAGE_LIST);
        ui->btn_Logout->setEnabled(true);
        ui->btn_SyncAll->setEnabled(true);
        ui->tableView->setEnabled(true);
        break;
    }
    default: break;
    }
    // A window of an account that is no longer logged in may not upload:
    // it closes with the login.
    if (previous == LOGIN_OK)
        closeOpenWindow();
    // Only three transitions warn: logging in to refused, logging in to error, and OK to error;
    // every other change is silent.
    warnAboutLoginChange(previous, loginState);
}

void RemoteDeviceChooser::showLoginPage()
{
    ui->stackedWidget->setCurrentIndex(PAGE_LOGIN);
    m_loginFrame->resetAndShow();
    ui->btn_SyncAll->setEnabled(false);
}

void RemoteDeviceChooser::warnAboutLoginChange(int from, int to)
{
    if (from == LOGIN_LOGGING_IN && to == LOGIN_REFUSED)
        prompt::warning(this, tr("Log in"), tr("Logging in failed - wrong credentials"));
    else if (from == LOGIN_LOGGING_IN && to == LOGIN_ERROR)
        prompt::warning(this, tr("Log in"), tr("Logging in failed - server issue"));
    else if (from == LOGIN_OK && to == LOGIN_ERROR)
        prompt::warning(this, tr("Disconnected"), tr("Connection lost"));
}

void RemoteDeviceChooser::closeOpenWindow()
{
    // The QPointer is null once the window has been deleted, so a window that is already gone is
    // skipped.
    if (m_window)
        m_window->close();
}

// ---------------------------------------------------------------------------
// The list

void RemoteDeviceChooser::setRequest(int request)
{
    // A list refresh or an extract locks the table and the buttons and shows the spinner until
    // REQUEST_IDLE unlocks them.
    switch (request) {
    case REQUEST_IDLE:
        ui->tableView->setEnabled(true);
        ui->labelScanInProgress->hide();
        ui->btn_Logout->setEnabled(true);
        ui->btn_SyncAll->setEnabled(true);
        break;
    case REQUEST_LIST_REFRESH:
    case REQUEST_EXTRACT:
        // Only the label's text changes here; it stays hidden until setLastRefreshed first shows
        // it.
        ui->lbl_LastRefreshed->setText(tr("Refreshing..."));
        ui->tableView->setEnabled(false);
        ui->labelScanInProgress->show();
        ui->btn_Logout->setEnabled(false);
        ui->btn_SyncAll->setEnabled(false);
        break;
    default: break;
    }
}

void RemoteDeviceChooser::setLastRefreshed(QDateTime lastRefreshed)
{
    // A null time leaves the previous text in place, which may still read "Refreshing...".
    if (lastRefreshed.isNull())
        return;
    ui->lbl_LastRefreshed->setText(
        tr("Refreshed: %1").arg(QLocale::system().toString(lastRefreshed, QLocale::LongFormat)));
    ui->lbl_LastRefreshed->show();
    ui->labelScanInProgress->hide();
}

void RemoteDeviceChooser::handle_listReady(QJsonObject listAsJson)
{
    // addAccount drops every earlier hub, so the table always reflects only this latest list.
    m_account.addAccount(listAsJson);
    rebuildTable();
    ui->stackedWidget->setCurrentIndex(PAGE_LIST);
}

void RemoteDeviceChooser::handle_instrumentReady(QJsonObject)
{
    // The open instrument window takes the instrument.
}

void RemoteDeviceChooser::rebuildTable()
{
    // The view is detached first, so it never points at the proxy that is deleted two lines below.
    ui->tableView->setModel(nullptr);
    m_model->setHubs(m_account.hubs());
    delete m_proxy;
    m_proxy = new QSortFilterProxyModel(this);
    m_proxy->setSourceModel(m_model);
    ui->tableView->setModel(m_proxy);
    ResizeDeviceChooserTable();
    ui->stackedWidget->setCurrentIndex(PAGE_LIST);
}

// Only the one row changes: a rebuild per accepted extract would make
// "request all" over a large account quadratic.
void RemoteDeviceChooser::handle_forceExtract(QString parentHubSerial, QString instrumentSerial, bool success)
{
    // Both the account and the model are marked. The model changes only a row shown under this
    // hub, and only its icon cell is repainted.
    m_account.setInstrumentPending(parentHubSerial, instrumentSerial, success);
    m_model->setInstrumentPending(parentHubSerial, instrumentSerial, success);
}

void RemoteDeviceChooser::ResizeDeviceChooserTable()
{
    QTableView* table = ui->tableView;
    // Does nothing while the view has no model or the model has fewer than the four columns set
    // below.
    if (!table->model() || table->model()->columnCount() < 4)
        return;
    const QFont font = table->font();
    const int serialWidth = GetTextWidth(font, SERIAL_COLUMN_SAMPLE);
    const int syncWidth = GetTextWidth(font, SYNC_COLUMN_SAMPLE);
    table->setColumnWidth(0, ICON_COLUMN_WIDTH);
    table->setColumnWidth(1, serialWidth);
    table->setColumnWidth(3, syncWidth);
    // The name column takes what is left. For example, a width of 600 with serial 90 and sync 180
    // gives 600-35-90-180 = 295, and qMax keeps the result at 0 in a narrow table.
    table->setColumnWidth(2, qMax(0, table->width() - TABLE_WIDTH_ALLOWANCE - serialWidth - syncWidth));
}

void RemoteDeviceChooser::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    // Columns are refitted on every resize, after the base class has handled the event.
    ResizeDeviceChooserTable();
}

void RemoteDeviceChooser::handle_downloadProgress(qlonglong received, qlonglong total)
{
    QProgressBar* bar = ui->progressBar;
    bar->show();
    // A total of -1 means the size is unknown, and the range 0..0 turns the bar into a busy
    // indicator.
    if (total == -1) {
        bar->setRange(0, 0);
        return;
    }
    // QProgressBar takes int, so the total is clamped to INT_MAX and the received count to the
    // bar's maximum; for example, a total of 3,000,000,000 becomes INT_MAX.
    bar->setRange(0, int(qBound(0LL, total, qlonglong(INT_MAX))));
    bar->setValue(int(qBound(0LL, received, qlonglong(bar->maximum()))));
}

void RemoteDeviceChooser::handle_downloadActive(bool active)
{
    // Shown or hidden only as the download starts and stops; handle_downloadProgress also shows
    // it.
    ui->progressBar->setVisible(active);
}

void RemoteDeviceChooser::on_pushButton_clicked()
{
    ui->txt_received->clear();
}

// ---------------------------------------------------------------------------
// Extract requests

bool RemoteDeviceChooser::eventFilter(QObject* watched, QEvent* event)
{
    // Only presses on the table's viewport are recorded, and the event still goes on to the view.
    if (watched == ui->tableView->viewport() && event->type() == QEvent::MouseButtonPress)
        m_pressedButtons = static_cast<QMouseEvent*>(event)->buttons();
    return QFrame::eventFilter(watched, event);
}

void RemoteDeviceChooser::selectedDeviceChanged(QModelIndex index)
{
    // These are read through the proxy index; the custom roles answer in every column of the row.
    const QString unitSerial = index.data(UNIT_SERIAL_ROLE).toString();
    const QString parentHubSerial = index.data(PARENT_HUB_ROLE).toString();
    if (unitSerial.size() != UNIT_SERIAL_LENGTH)
        return;
    // Exact equality, so only the right button pressed on its own opens the menu.
    if (m_pressedButtons == Qt::RightButton)
        offerRequests(parentHubSerial, unitSerial);
}

void RemoteDeviceChooser::offerRequests(const QString& parentHubSerial, const QString& unitSerial)
{
    QMenu menu(this);
    QAction* one = menu.addAction(REQUEST_ONE);
    menu.addSeparator();
    QAction* all = menu.addAction(REQUEST_ALL);
    // menu.exec runs a nested event loop in which this frame may be deleted, so the QPointer is
    // checked before any member is used.
    const QPointer<RemoteDeviceChooser> alive(this);
    // When a runner is set, it replaces the real menu and returns the chosen action itself.
    QAction* chosen = m_menuRunner ? m_menuRunner(&menu, QCursor::pos()) : menu.exec(QCursor::pos());
    if (!alive)
        return;
    // A dismissed menu returns nullptr, which matches neither action, so nothing is requested.
    if (chosen == one)
        m_api->forceExtract(parentHubSerial, unitSerial, true);
    else if (chosen == all && confirmRequestAll())
        requestAllConfigurations();
}

bool RemoteDeviceChooser::confirmRequestAll()
{
    // With fewer than two instrument entries, "request all" goes ahead without asking; entries are
    // counted per hub.
    if (m_account.instrumentCount() < 2)
        return true;
    return prompt::warning(this, REQUEST_ONE, REQUEST_ALL_QUESTION, QMessageBox::Yes | QMessageBox::No)
           == QMessageBox::Yes;
}

void RemoteDeviceChooser::requestAllConfigurations()
{
    // One extract request per instrument entry of each hub, so an instrument listed under two hubs
    // is requested once for each hub.
    for (const RemDevHub& hub : m_account.hubs()) {
        for (const RemDevInstrument& instrument : hub.instruments)
            m_api->forceExtract(hub.serialNumber, instrument.serialNumber, true);
    }
}

void RemoteDeviceChooser::on_btn_SyncAll_clicked()
{
    // Ignored unless logged in, even if the button is still enabled.
    if (m_loginState == LOGIN_OK)
        requestAllConfigurations();
}

// ---------------------------------------------------------------------------
// The remote instrument window

void RemoteDeviceChooser::handle_doubleClicked(QModelIndex index)
{
    // Only one window exists at a time; another double click brings it to the front and ignores
    // the row clicked.
    if (m_window) {
        m_window->show();
        m_window->raise();
        m_window->activateWindow();
        return;
    }
    const QString unitSerial = index.data(UNIT_SERIAL_ROLE).toString();
    auto* connection = new DeviceConnection();
    connection->connectionKind = CONNECTION_REMOTE;
    // The connection carries the upper-cased serial, while the model code comes from the
    // lower-cased prefix.
    connection->unitSerial = unitSerial.toUpper();
    connection->modelCode = modelCodeForSerial(unitSerial);
    // Created with no parent, so it is deleted in the destructor or through deleteLater in
    // instrumentWindowClosed.
    m_window = new instrumentWindow(nullptr, connection, QString(), m_api);
    // The connection is the window's for its life.
    connect(m_window.data(), &QObject::destroyed, connection, [connection] { delete connection; });
    connect(m_window.data(), &instrumentWindow::sig_dialogClosed, this, &RemoteDeviceChooser::instrumentWindowClosed);
    m_window->handle_downloadProgress(0, -1);
    m_window->show();
    m_api->getInstrument(unitSerial);
}

void RemoteDeviceChooser::instrumentWindowClosed(QMainWindow* window, DeviceConnection*)
{
    // A keep-alive is sent only while the login is still OK.
    if (m_loginState == LOGIN_OK)
        m_api->keepAlive();
    // The window is inside its own close: it goes once that has returned.
    window->deleteLater();
    // m_window is cleared only when the closed window is the one being tracked, so a later double
    // click opens a new window.
    if (window == m_window.data())
        m_window.clear();
}

instrumentWindow* RemoteDeviceChooser::openWindow() const
{
    return m_window.data();
}
