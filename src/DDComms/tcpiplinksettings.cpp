/*
 * Reads the TLS link's host, port and extra CA file from the general settings, trimming
 * surrounding whitespace from each; only the port falls back to a fixed value.
 */
#include "tcpiplinksettings.h"

#include "Helper/utility.h"

const char* const cTcpIpLinkSettings::HOST_KEY = "tcpiphost";
const char* const cTcpIpLinkSettings::PORT_KEY = "tcpipport";
const char* const cTcpIpLinkSettings::CA_FILE_KEY = "tcpipcafile";
const char* const cTcpIpLinkSettings::DEFAULT_PORT = "9086";
const char* const cTcpIpLinkSettings::SYSTEM_CA_BUNDLE = "/etc/ssl/certs/ca-certificates.crt";

QString cTcpIpLinkSettings::host()
{
    return getGeneralSetting(HOST_KEY, QString()).trimmed();
}

QString cTcpIpLinkSettings::port()
{
    const QString port = getGeneralSetting(PORT_KEY, QString()).trimmed();
    // A port setting that is missing or holds only spaces gives the default port.
    return port.isEmpty() ? QString(DEFAULT_PORT) : port;
}

QString cTcpIpLinkSettings::caFile()
{
    return getGeneralSetting(CA_FILE_KEY, QString()).trimmed();
}
