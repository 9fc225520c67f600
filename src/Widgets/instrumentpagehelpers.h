#ifndef TEV_WIDGETS_INSTRUMENTPAGEHELPERS_H
#define TEV_WIDGETS_INSTRUMENTPAGEHELPERS_H

// What the instrument families' data tabs and configuration pages have in
// common: the results table of a data tab, and what a configuration page
// tells the user about its updates.

#include <QString>
#include <QStringList>

class QTableWidget;
class QWidget;

// A results table: whole rows selected, nothing edited, no grid or vertical
// header, no rows yet, and the headers. The time column is as wide as a
// date and time; every other column as wide as its header or a number of
// eleven characters, whichever is wider, plus a fifth.
void setUpResultsTable(QTableWidget* table, const QStringList& headers);

namespace configurationupdate {
// The answers to an update that a remote instrument's hub is to pass on.
QString remoteSuccessText();
QString remoteFailureText();
// A failed update on a direct or radio line.
void showFailure(QWidget* parent);
// An update refused because the instrument still serves another request.
void showBusy(QWidget* parent);
// Fields that failed their check, one line each ("* ... value is invalid \r\n").
void showErrors(QWidget* parent, const QStringList& errors);
} // namespace configurationupdate

#endif
