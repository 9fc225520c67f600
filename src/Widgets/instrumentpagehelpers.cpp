/*
 * Shapes the empty results table of a data tab and shows the texts and message boxes a
 * configuration page uses after an update attempt. The table setup clears all rows and sizes the
 * columns from sample texts, so it can be called before any data arrives. Each message helper
 * shows one information box through the prompt helpers, with a fixed title and text.
 */
#include "Widgets/instrumentpagehelpers.h"

#include "Helper/prompt.h"
#include "Helper/utility.h"

#include <QHeaderView>
#include <QTableWidget>

void setUpResultsTable(QTableWidget* table, const QStringList& headers)
{
    table->setShowGrid(false);
    table->setIconSize(QSize(30, 30));
    table->setFocusPolicy(Qt::NoFocus);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setColumnCount(headers.size());
    table->setHorizontalHeaderLabels(headers);
    table->horizontalHeader()->setHighlightSections(false);
    table->setRowCount(0);
    table->verticalHeader()->hide();
    // The font is rebuilt from family and point size alone, so widths are measured for a plain
    // font of the table's size.
    const QFont font(table->font().family(), table->font().pointSize());
    // Column 0 holds the time; its sample text adds two blanks of margin to a date and time.
    table->setColumnWidth(0, GetTextWidth(font, "MM/DD/YYYY HH:MM  "));
    const int number = GetTextWidth(font, "999999.9999");
    // Column 0's header is not measured. Example: a header narrower than "999999.9999" whose
    // number width is 80 gets 80 + 80 * 20 / 100 = 96; the integer division rounds the fifth down.
    for (int column = 1; column < headers.size(); ++column) {
        const int width = qMax(GetTextWidth(font, headers.at(column)), number);
        table->setColumnWidth(column, width + width * 20 / 100);
    }
}

namespace configurationupdate {

QString remoteSuccessText()
{
    return QStringLiteral("Instrument configuration has successfully been updated on the server.\nThis instrument will "
                          "be updated at the next Ruvor Odo synchronisation. This may take up to a day to complete, "
                          "depending on your synchronisation schedule.");
}

QString remoteFailureText()
{
    return QStringLiteral("Instrument configuration was not updated on the server.Please check your internet "
                          "connection status and try again.");
}

void showFailure(QWidget* parent)
{
    Prompt::current()->message(parent, QMessageBox::Information, "Configuration Update Failed",
                               "Configuration update has failed. Please check your settings and try again.",
                               QMessageBox::Ok, QMessageBox::Ok);
}

void showBusy(QWidget* parent)
{
    Prompt::current()->message(parent, QMessageBox::Information, "Please Wait",
                               "Current request is still being processed. Please wait and try again.",
                               QMessageBox::Ok, QMessageBox::Ok);
}

void showErrors(QWidget* parent, const QStringList& errors)
{
    // The errors are joined with nothing between them, so each entry must end in its own line
    // break.
    prompt::information(parent, "Configuration Error Detected",
                        "Error(s) were detected in the configuration. Please check your values and try again.\r\n"
                        "Detected Errors: \r\n\r\n"
                            + errors.join(QString()));
}

} // namespace configurationupdate
