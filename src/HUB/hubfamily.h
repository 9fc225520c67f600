#ifndef TEV_HUB_HUBFAMILY_H
#define TEV_HUB_HUBFAMILY_H

// Enters the hub's reply parsers and its row of the instrument window:
// its worker, its records and its pages.
void registerHubFamily();

#endif
