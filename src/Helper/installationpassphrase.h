#ifndef TEV_HELPER_INSTALLATIONPASSPHRASE_H
#define TEV_HELPER_INSTALLATIONPASSPHRASE_H

#include <QString>

// The pass phrase that enciphers the passwords this installation saves: 55
// letters and digits made at random on first use and kept in
// "Config Files/credentials.key" in the data folder, which only the user may
// read. Nothing of it is built into the program. A missing or damaged file
// gets a new phrase (passwords saved under the old one then read as empty);
// an empty result means it could not be kept, and nothing should be saved.
QString installationPassPhrase(QString* errorText = nullptr);

// Where the pass phrase is kept.
QString installationPassPhrasePath();

#endif
