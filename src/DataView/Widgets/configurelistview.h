#ifndef TEV_DATAVIEW_WIDGETS_CONFIGURELISTVIEW_H
#define TEV_DATAVIEW_WIDGETS_CONFIGURELISTVIEW_H

class QListView;

// The look and behaviour every list of the data view starts from: a plain
// list of whole rows, one selected at a time, tool tips shown for five
// seconds, no dragging. Callers that need another selection set it after.
void configureListView(QListView* view);

#endif
