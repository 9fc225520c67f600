#ifndef TEV_DDCOMMS_TCPIPLINKSETTINGS_H
#define TEV_DDCOMMS_TCPIPLINKSETTINGS_H

#include <QString>

// Where the TLS link to the maker's server goes. The server's host name is a
// setting of the "general" preferences group with no value in the program;
// without it the link cannot open. The same name is the one the server's
// certificate must carry. The server is trusted when its certificate chains
// to the system's authorities or to those of an optional CA file (PEM).
class cTcpIpLinkSettings
{
public:
    static const char* const HOST_KEY;
    static const char* const PORT_KEY;
    static const char* const CA_FILE_KEY;
    static const char* const DEFAULT_PORT;
    // The system's bundle of trusted authorities.
    static const char* const SYSTEM_CA_BUNDLE;

    // The trimmed host name; empty when not configured.
    static QString host();
    // The port as decimal text, "9086" unless the settings say otherwise.
    static QString port();
    // The trimmed path of the further CA file; empty when none is named.
    static QString caFile();
};

#endif
