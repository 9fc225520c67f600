#ifndef TEV_DATAVIEW_WIDGETS_W_LEGEND_H
#define TEV_DATAVIEW_WIDGETS_W_LEGEND_H

#include <QColor>
#include <QFrame>
#include <QString>

namespace Ui {
class w_Legend;
}

// One entry of a plot's legend strip: a short line in the curve's colour and
// the channel's name. A channel drawn against the right-hand axis is marked
// "R". An inactive entry is drawn in grey italics; its container does not
// let it stay selected.
class w_Legend : public QFrame
{
    Q_OBJECT
public:
    w_Legend(QString name, bool onLeftAxis, bool active, QColor colour, QWidget* parent);
    ~w_Legend() override;

    // The width this entry needs in a grid cell.
    int requiredWidth() const { return widthNeeded; }
    bool isSelected() const { return selected; }
    bool isActive() const { return active; }
    QString name() const { return channelName; }

public slots:
    void setSelected(bool selected);

signals:
    void mouseClicked(w_Legend* legend);
    void mouseDoubleClicked(w_Legend* legend);
    void selectionChanged(bool selected);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    int widthNeeded = 0;
    Ui::w_Legend* ui;
    const QString selectedStyleSheet;
    const QString normalStyleSheetTemplate;
    QString channelName;
    bool onLeftAxis;
    QColor colour;
    bool selected = false;
    bool active;

    QString filledWithColour(const QString& styleSheet) const;
    void showLineSamples(const QString& styleSheet);
};

#endif
