// The channel search of the channel panel: showing the rows whose names
// match, placing them in a plot, and channel templates.
#include "w_dataview.h"

#include "DataView/Widgets/w_plotchannelsearch.h"
#include "DataView/Widgets/w_plotchannelselect.h"
#include "DataView/Widgets/w_tablechannelselect.h"
#include "DataView/channelsearch.h"
#include "Helper/globals.h"
#include "ui_w_dataview.h"

#include <QFileInfo>

namespace {
// Passed to the search widget as its minimum search length.
const int minimumSearchLength = 2;

QString templateFolder()
{
    // Templates are read and written in this folder; ChannelSearch::parse builds template paths
    // with it.
    return gDataFolder + QStringLiteral("DataView/");
}
} // namespace

void w_DataView::createChannelSearch()
{
    channelSearch = new w_PlotChannelSearch(this, minimumSearchLength);
    ui->hlayout_SearchBox->addWidget(channelSearch);
    connect(channelSearch, &w_PlotChannelSearch::searchChanged, this, &w_DataView::handle_ChannelSearchTextChanged);
    connect(channelSearch, &w_PlotChannelSearch::plotSelectionChanged, this, &w_DataView::handle_ChannelChannelChaned);
    connect(channelSearch, &w_PlotChannelSearch::checkBoxChanged, this, &w_DataView::handle_ChannelCheckboxChanged);
}

void w_DataView::handle_ChannelSearchTextChanged(QString text)
{
    // Load and save commands act only on the plot tab. On the table tab they do nothing, and in
    // both cases the rows stay as they were.
    const ChannelSearch search = ChannelSearch::parse(text, templateFolder());
    const bool plotTab = ui->tabWidget_Channels->currentWidget() == ui->tab_PlotCheck;
    if (search.mode == ChannelSearch::LoadCommand || search.mode == ChannelSearch::SaveCommand) {
        if (plotTab && search.mode == ChannelSearch::LoadCommand)
            applyChannelTemplate(search.templatePath);
        else if (plotTab)
            saveChannelTemplate(search.templatePath);
        return;
    }
    // A text that starts with a command but is no complete one leaves the rows as they were.
    if (search.startsWithCommand)
        return;
    showMatchingChannelRows(search);
    if (!plotTab || search.mode != ChannelSearch::PlotCommand || !search.returnPressed)
        return;
    // A plot command acts only on Return. A number below 1 unchecks the channels; any other number
    // checks them and moves them to that plot, and the selection is then applied.
    if (search.plotNumber < 1) {
        handle_ChannelCheckboxChanged(false);
    } else {
        handle_ChannelCheckboxChanged(true);
        handle_ChannelChannelChaned(search.plotNumber);
    }
    applyChannelSelection();
}

void w_DataView::showMatchingChannelRows(const ChannelSearch& search)
{
    const bool plotTab = ui->tabWidget_Channels->currentWidget() == ui->tab_PlotCheck;
    // The loop stops at the shorter of the two selector lists.
    for (int i = 0; i < plotSelectors.size() && i < tableSelectors.size(); ++i) {
        const QString name = plotTab ? plotSelectors[i]->channelName() : tableSelectors[i]->channelName();
        QWidget* row = plotTab ? static_cast<QWidget*>(plotSelectors[i]) : static_cast<QWidget*>(tableSelectors[i]);
        row->setVisible(search.matches(name));
        const QList<QFrame*>& separators = plotTab ? plotSeparators : tableSeparators;
        // Every separator is hidden while a search is shown.
        if (i < separators.size())
            separators[i]->hide();
    }
}

// A template sets every plot row: the channels it names go to their plots,
// all others out of the plots.
void w_DataView::applyChannelTemplate(const QString& path)
{
    // A missing template file leaves every row as it was.
    if (!QFileInfo::exists(path))
        return;
    const QList<ChannelPlacement> placements = readChannelTemplate(path);
    for (w_PlotChannelSelect* row : qAsConst(plotSelectors)) {
        row->handle_SetPlotChecked(false);
        row->handle_SetAxisNumber(0);
    }
    for (const ChannelPlacement& placement : placements) {
        for (w_PlotChannelSelect* row : qAsConst(plotSelectors)) {
            if (row->channelName() != placement.first)
                continue;
            // A placement of 0 leaves the channel unchecked, with axis 0.
            row->handle_SetPlotChecked(placement.second != 0);
            row->handle_SetAxisNumber(placement.second);
        }
    }
    applyChannelSelection();
}

void w_DataView::saveChannelTemplate(const QString& path)
{
    QList<ChannelPlacement> placements;
    for (w_PlotChannelSelect* row : qAsConst(plotSelectors)) {
        // Only rows with an axis other than 0 are written, so loading the template takes every
        // other row out of the plots.
        if (const int plotNumber = row->getAxis())
            placements.append({row->channelName(), plotNumber});
    }
    writeChannelTemplate(path, placements);
}
