#ifndef TEV_DATAVIEW_WIDGETS_W_TABLEVIEW_H
#define TEV_DATAVIEW_WIDGETS_W_TABLEVIEW_H

#include <QTableView>

// The data table: the date and time column keeps a fixed width, the
// channel columns share the rest (at least 100 pixels each).
class w_TableView : public QTableView
{
    Q_OBJECT
public:
    explicit w_TableView(QWidget* parent);

    void setModel(QAbstractItemModel* model) override;
    bool hasModel() const { return modelSet; }
    int dateColumnWidth() const { return dateWidth; }
    // Shares the width among the columns as a resize does.
    void fitColumns();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    bool modelSet = false;
    int dateWidth = 0;
};

#endif
