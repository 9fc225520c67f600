#ifndef TEV_VORA_VORASIDEBARMENU_H
#define TEV_VORA_VORASIDEBARMENU_H

#include "vora/voramenu.h"

#include <QFrame>
#include <QList>

class QSignalMapper;
class VoraSidebarMenuEntry;

namespace Ui {
class VoraSidebarMenu;
}

// The dark column of the account window's account screen: "Home", "Hubs" and
// "Users" at the top, "Account" and "Logout" at the bottom. It reports clicks
// by their VoraMenu_t number and highlights the page being shown.
class VoraSidebarMenu : public QFrame
{
    Q_OBJECT
public:
    explicit VoraSidebarMenu(QWidget* parent = nullptr);
    ~VoraSidebarMenu() override;

signals:
    void buttonClicked(int button);

public slots:
    void setVoraPage(int page);
    // Shows or hides one entry; afterwards no entry is highlighted.
    void setButtonVisible(VoraMenu_t button, bool visible);
    void handle_buttonClicked(int button);

private:
    void addEntry(const QString& text, const QString& icon, int number);
    void select(int number);

    Ui::VoraSidebarMenu* ui;
    QList<VoraSidebarMenuEntry*> entries;
    QSignalMapper* mapper;
    int current = 0;
};

#endif
