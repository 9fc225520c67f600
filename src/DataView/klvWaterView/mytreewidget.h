#ifndef TEV_DATAVIEW_KLVWATERVIEW_MYTREEWIDGET_H
#define TEV_DATAVIEW_KLVWATERVIEW_MYTREEWIDGET_H

#include <QTreeWidget>

// The tree of water-use display entries. Drops follow the tree widget's own
// handling, but a group is never put inside a group and no folder gets two
// items of the same text; an item dragged in from the list of instruments
// is copied, so the list keeps it.
class myTreeWidget : public QTreeWidget
{
    Q_OBJECT
public:
    explicit myTreeWidget(QWidget* parent = nullptr);

    // Role 256 of a group item and of an instrument item.
    static const QString groupKind;
    static const QString instrumentKind;
    static bool isGroup(const QTreeWidgetItem* item);
    // Whether a child of the folder (the invisible root for the top level)
    // other than the one left out has exactly that text.
    static bool folderHasText(const QTreeWidgetItem* folder, const QString& text,
                              const QTreeWidgetItem* leftOut = nullptr);

protected:
    void dropEvent(QDropEvent* event) override;
};

#endif
