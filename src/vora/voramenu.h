#ifndef TEV_VORA_VORAMENU_H
#define TEV_VORA_VORAMENU_H

// The entries of the account window's side menu; 0 to 3 are also the pages
// of the account screen, 4 logs out and is never a page.
enum VoraMenu_t {
    VORA_MENU_HOME = 0,
    VORA_MENU_HUBS = 1,
    VORA_MENU_USERS = 2,
    VORA_MENU_ACCOUNT = 3,
    VORA_MENU_LOGOUT = 4,
};

#endif
