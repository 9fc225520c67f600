#ifndef TEV_HUB_WIDGETS_HUBDASHBOARDCELL_H
#define TEV_HUB_WIDGETS_HUBDASHBOARDCELL_H

#include <QColor>
#include <QFrame>

class QPushButton;

namespace Ui {
class HubDashboardCell;
}

// One coloured cell of the hub dashboard: a title, its status lines and a
// row of buttons framed by spacers.
class HubDashboardCell : public QFrame
{
    Q_OBJECT
public:
    HubDashboardCell(const QString& title, QWidget* parent);
    ~HubDashboardCell() override;

    void setColour(const QColor& colour);
    QColor colour() const { return m_colour; }
    void addStatusLine(QWidget* line);
    void addButton(QPushButton* button);
    void clearButtons();

private:
    Ui::HubDashboardCell* ui;
    QColor m_colour;
};

#endif
