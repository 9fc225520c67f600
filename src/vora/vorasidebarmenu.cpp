/*
 * Builds the side menu from five entries whose list index equals their VoraMenu_t number. Each
 * entry's click is routed through a QSignalMapper to handle_buttonClicked, which highlights that
 * entry and re-emits its number. current remembers the highlighted entry, so setVoraPage can skip
 * a page that is already shown.
 */
#include "vorasidebarmenu.h"

#include "ui_vorasidebarmenu.h"
#include "vorasidebarmenuentry.h"

#include <QSignalMapper>
#include <QSpacerItem>

VoraSidebarMenu::VoraSidebarMenu(QWidget* parent)
    : QFrame(parent)
    , ui(new Ui::VoraSidebarMenu)
{
    ui->setupUi(this);
    mapper = new QSignalMapper(this);
    addEntry(tr("Home"), QStringLiteral(":/new/buttonIcons/Resources/icon_house_white.png"), VORA_MENU_HOME);
    addEntry(tr("Hubs"), QStringLiteral(":/new/buttonIcons/Resources/icon_hub_White.png"), VORA_MENU_HUBS);
    addEntry(tr("Users"), QStringLiteral(":/new/buttonIcons/Resources/icon_silhouette_multiple_White.png"),
             VORA_MENU_USERS);
    // The remaining entries sit at the bottom.
    ui->layout_Menu->addItem(new QSpacerItem(1, 1, QSizePolicy::Minimum, QSizePolicy::Expanding));
    // The spacer above is a layout item, not an entry, so Account and Logout still get indexes 3
    // and 4 in entries.
    addEntry(tr("Account"), QStringLiteral(":/new/buttonIcons/Resources/icon_silhouette_White.png"),
             VORA_MENU_ACCOUNT);
    addEntry(tr("Logout"), QStringLiteral(":/new/buttonIcons/Resources/icon_ShutDown_Red.png"), VORA_MENU_LOGOUT);
    connect(mapper, &QSignalMapper::mappedInt, this, &VoraSidebarMenu::handle_buttonClicked);
    select(VORA_MENU_HOME);
    emit buttonClicked(VORA_MENU_HOME);
    setStyleSheet(QStringLiteral("background-color: %1;").arg(QStringLiteral("rgb(20, 20, 20)")));
}

VoraSidebarMenu::~VoraSidebarMenu()
{
    delete ui;
}

void VoraSidebarMenu::addEntry(const QString& text, const QString& icon, int number)
{
    auto* entry = new VoraSidebarMenuEntry(text, icon, this);
    entry->setObjectName(QStringLiteral("entry_%1").arg(number));
    ui->layout_Menu->addWidget(entry);
    connect(entry, &VoraSidebarMenuEntry::clicked, mapper, qOverload<>(&QSignalMapper::map));
    mapper->setMapping(entry, number);
    // select uses entries.at(number), so entries must be added in number order.
    entries.append(entry);
}

void VoraSidebarMenu::select(int number)
{
    current = number;
    for (VoraSidebarMenuEntry* entry : qAsConst(entries))
        entry->setSelected(false);
    // Every entry is cleared first, so a number outside 0 to 4 leaves none highlighted.
    if (number >= 0 && number < entries.size())
        entries.at(number)->setSelected(true);
}

void VoraSidebarMenu::setVoraPage(int page)
{
    // Only pages 0 to 3 are accepted, since Logout is never a page.
    if (page >= VORA_MENU_HOME && page <= VORA_MENU_ACCOUNT && page != current)
        select(page);
}

void VoraSidebarMenu::setButtonVisible(VoraMenu_t button, bool visible)
{
    current = button;
    for (VoraSidebarMenuEntry* entry : qAsConst(entries))
        entry->setSelected(false);
    if (button >= 0 && button < entries.size())
        entries.at(button)->setVisible(visible);
}

void VoraSidebarMenu::handle_buttonClicked(int button)
{
    // Logout is highlighted too when clicked, since every number goes through select.
    select(button);
    emit buttonClicked(button);
}
