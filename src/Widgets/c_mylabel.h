#ifndef TEV_WIDGETS_C_MYLABEL_H
#define TEV_WIDGETS_C_MYLABEL_H

#include <QLabel>

// A label that reacts like a link: under the mouse it is underlined (and bold
// with hover style 0) and shows its tool tip at once; a mouse release emits
// clicked().
class c_myLabel : public QLabel
{
    Q_OBJECT
public:
    c_myLabel(QWidget* parent, int hoverStyle);

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    int hoverStyle;
};

#endif
