#ifndef TEV_INSTRUMENTS_GWN_GWNFAMILY_H
#define TEV_INSTRUMENTS_GWN_GWNFAMILY_H

// The multi-channel logger family (device type 4): its reply parsers and
// handler (registerGwnHandlers) and its pages in the instrument window.
void registerGwnFamily();

struct FamilyPageContext;
// The gauge's window row wires its data tab the same way.
void connectLoggerFamilyTab(const FamilyPageContext& context);

#endif
