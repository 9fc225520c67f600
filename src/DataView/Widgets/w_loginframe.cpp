/*
 * Manages the login form's widgets and the settings object's parallel lists of user names,
 * passwords and accounts. The user-name box and password field are filled from those lists, and
 * each edit checks again whether OK may be pressed. OK, or Return in either field, shows the
 * spinner, disables OK and starts a single-shot timer, so okPressed is emitted 200 ms after the
 * press with the spinner already showing. The embedding window then calls setBusy, retypePassword
 * or storeCredentials. storeCredentials and the Clear action write the lists back through the
 * settings object.
 */
#include "w_loginframe.h"

#include "ui_w_loginframe.h"

#include "cachedlogincheck.h"
#include "ctevtotheweb.h"

#include <QEvent>
#include <QShowEvent>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMovie>

namespace {

// Milliseconds between an accepted OK or Return and the okPressed signal.
constexpr int OkDelayMs = 200;

} // namespace

w_loginFrame::w_loginFrame(QWidget* parent)
    : QFrame(parent)
    , ui(new Ui::w_loginFrame)
    , webXml(new cTevToTheWebXml(this))
    , settingsMenu(new QMenu(this))
    , spinner(new QMovie(QStringLiteral(":/new/Images/Resources/rotatingIcon.gif"), QByteArray(), this))
{
    ui->setupUi(this);
    ui->toolButton_2->hide();
    ui->labelScanInProgress->setMovie(spinner);
    ui->labelScanInProgress->hide();
    // The movie runs for the frame's whole life; showing or hiding its label is what puts the
    // spinner on screen.
    spinner->start();

    settingsMenu->setTitle(tr("Settings"));
    QAction* clear = settingsMenu->addAction(tr("Clear all credentials"));
    clear->setObjectName(QStringLiteral("actionClearCredentials"));
    connect(clear, &QAction::triggered, this, &w_loginFrame::handle_ClearCredentials);
    ui->toolButton->setMenu(settingsMenu);
    // The filter lets eventFilter move the menu each time it is about to show.
    settingsMenu->installEventFilter(this);

    // A coarse timer may fire up to 5 % early; the delay is meant whole.
    okDelay.setTimerType(Qt::PreciseTimer);
    okDelay.setSingleShot(true);
    okDelay.setInterval(OkDelayMs);
    // The timer's timeout is the only source of okPressed; handle_Accepted starts it.
    connect(&okDelay, &QTimer::timeout, this, &w_loginFrame::okPressed);
    connect(ui->btn_Ok, &QPushButton::clicked, this, &w_loginFrame::handle_Accepted);
    // Return in the user-name box's line edit and in the password field accepts the form like the
    // OK button.
    connect(ui->comboBox->lineEdit(), &QLineEdit::returnPressed, this, &w_loginFrame::handle_Accepted);
    connect(ui->lineEdit, &QLineEdit::returnPressed, this, &w_loginFrame::handle_Accepted);
    connect(ui->btn_Cancel, &QPushButton::clicked, this, &w_loginFrame::cancelPressed);
}

w_loginFrame::~w_loginFrame()
{
    delete ui;
}

void w_loginFrame::resetAndShow()
{
    // Reloading from the settings object replaces whatever was typed during an earlier showing.
    loadSavedCredentials();
    ui->labelScanInProgress->hide();
    ui->btn_Ok->setEnabled(true);
    ui->btn_Cancel->setEnabled(true);
    show();
}

// The user name is typed first. Only a frame that shows takes the focus: a
// hidden one would take the keys of the window it is in.
void w_loginFrame::showEvent(QShowEvent* event)
{
    QFrame::showEvent(event);
    ui->comboBox->setFocus();
}

void w_loginFrame::setBusy(bool busy)
{
    if (busy) {
        ui->labelScanInProgress->show();
        ui->btn_Ok->setEnabled(false);
        return;
    }
    ui->labelScanInProgress->hide();
    // Going idle goes through updateOkState, so OK comes back enabled only when both fields hold
    // text.
    updateOkState();
}

void w_loginFrame::retypePassword()
{
    // Stopping the timer drops an okPressed still pending from the last press.
    okDelay.stop();
    ui->lineEdit->clear();
    setBusy(false);
    ui->lineEdit->setFocus();
}

QString w_loginFrame::getUsername() const
{
    return ui->comboBox->currentText();
}

QString w_loginFrame::getPassword() const
{
    return ui->lineEdit->text();
}

void w_loginFrame::setUsername(const QString& userName)
{
    ui->comboBox->setCurrentText(userName);
}

void w_loginFrame::setPassword(const QString& password)
{
    ui->lineEdit->setText(password);
}

void w_loginFrame::storeCredentials(QString& account, bool passwordVerified)
{
    webXml->userName = getUsername();
    // i is the user's slot in the parallel lists, or -1 for a user name not yet saved.
    const int i = webXml->userNames.indexOf(webXml->userName);
    // With Save Password unticked the typed password is replaced by an empty string, so nothing is
    // saved for this user.
    const QString typed = ui->checkBox->isChecked() ? ui->lineEdit->text() : QString();
    // A password nobody has checked replaces no saved one and is not saved.
    webXml->password = passwordVerified ? typed : (i >= 0 ? webXml->passwords.value(i) : QString());
    if (i >= 0) {
        // Pads the passwords list when it is shorter than the user names, so that slot i exists
        // before it is written.
        while (webXml->passwords.size() <= i)
            webXml->passwords.append(QString());
        webXml->passwords[i] = webXml->password;
        if (!account.isEmpty()) {
            while (webXml->accounts.size() <= i)
                webXml->accounts.append(QString());
            webXml->accounts[i] = account;
        } else {
            // An empty account argument works as an output: the caller receives the stored
            // account, or an empty string when the list has none at i.
            account = webXml->accounts.value(i);
        }
    } else {
        // The lists stay parallel: entries left over from cleared user names
        // belong to nobody.
        const int count = webXml->userNames.size();
        // Example: three user names, five passwords and one account become three of each, and the
        // new user is then appended as the fourth entry of all three lists.
        while (webXml->passwords.size() < count)
            webXml->passwords.append(QString());
        while (webXml->accounts.size() < count)
            webXml->accounts.append(QString());
        webXml->passwords = webXml->passwords.mid(0, count);
        webXml->accounts = webXml->accounts.mid(0, count);
        webXml->userNames.append(webXml->userName);
        webXml->passwords.append(webXml->password);
        webXml->accounts.append(account);
    }
    // All lists are written at once; savedUserNames and savedPasswords on screen are not touched
    // here and change only in loadSavedCredentials.
    webXml->write();
}

void w_loginFrame::addSettingsAction(QAction* action)
{
    settingsMenu->addAction(action);
}

void w_loginFrame::setLogoVisible(bool visible)
{
    ui->labelLogo->setVisible(visible);
    // Both spacers shrink to zero width when the logo is hidden; invalidate makes the layout use
    // the new sizes.
    const int width = visible ? 40 : 0;
    ui->horizontalSpacer->changeSize(width, 20, QSizePolicy::Minimum, QSizePolicy::Minimum);
    ui->horizontalSpacer_2->changeSize(width, 20, QSizePolicy::Minimum, QSizePolicy::Minimum);
    ui->horizontalLayout_logo->invalidate();
}

void w_loginFrame::setCancelVisible(bool visible)
{
    ui->btn_Cancel->setVisible(visible);
}

bool w_loginFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == settingsMenu && event->type() == QEvent::Show) {
        // Above the Settings button, right edges aligned.
        const QPoint corner(ui->toolButton->width() - settingsMenu->width(), -settingsMenu->height());
        settingsMenu->move(ui->toolButton->mapToGlobal(corner));
        return true;
    }
    return QFrame::eventFilter(watched, event);
}

void w_loginFrame::on_comboBox_currentIndexChanged(int)
{
    loadPasswordForUser();
}

void w_loginFrame::on_comboBox_currentTextChanged(const QString&)
{
    updateOkState();
    // Typing a saved user name fills in that user's password; any other name clears the field.
    loadPasswordForUser();
}

void w_loginFrame::on_lineEdit_textChanged(const QString&)
{
    updateOkState();
}

void w_loginFrame::handle_Accepted()
{
    ui->labelScanInProgress->show();
    // Does what setBusy(true) does, then starts the delay before okPressed.
    ui->btn_Ok->setEnabled(false);
    okDelay.start();
}

void w_loginFrame::handle_ClearCredentials()
{
    savedUserNames.clear();
    savedPasswords.clear();
    ui->comboBox->clear();
    ui->comboBox->clearEditText();
    ui->lineEdit->clear();
    ui->checkBox->setChecked(false);
    // Every saved password goes, the last user's too, and with them the
    // user names and the account ids they were saved for.
    webXml->userNames.clear();
    webXml->passwords.clear();
    webXml->accounts.clear();
    webXml->userName.clear();
    webXml->password.clear();
    webXml->write();
    CachedLoginCheck::clearAll();
}

void w_loginFrame::updateOkState()
{
    // Both fields must be non-empty; making OK the default button lets Return press it.
    const bool complete = !ui->comboBox->currentText().isEmpty() && !ui->lineEdit->text().isEmpty();
    ui->btn_Ok->setEnabled(complete);
    if (complete) {
        ui->btn_Ok->setDefault(true);
        ui->btn_Ok->setAutoDefault(true);
    }
}

void w_loginFrame::loadPasswordForUser()
{
    const int i = savedUserNames.indexOf(ui->comboBox->currentText());
    // The bound check covers a passwords list that is shorter than the user names.
    if (i < 0 || i >= savedPasswords.size()) {
        ui->lineEdit->clear();
        return;
    }
    ui->lineEdit->setText(savedPasswords.at(i));
    // A non-empty saved password ticks Save Password and an empty one unticks it.
    ui->checkBox->setChecked(!savedPasswords.at(i).isEmpty());
}

void w_loginFrame::loadSavedCredentials()
{
    ui->labelScanInProgress->hide();
    savedUserNames = webXml->userNames;
    ui->comboBox->clear();
    ui->comboBox->addItems(savedUserNames);
    ui->comboBox->setEditText(webXml->userName);
    // Filling the combo box fires its change slots, which load passwords from the previous
    // savedPasswords; the setText and setChecked here overwrite whatever those slots loaded with
    // the last user's values.
    ui->lineEdit->setText(webXml->password);
    ui->checkBox->setChecked(!webXml->password.isEmpty());
    savedPasswords = webXml->passwords;
    ui->btn_Ok->setEnabled(true);
    ui->btn_Cancel->setEnabled(true);
    // updateOkState disables OK again when either field is empty.
    updateOkState();
}
