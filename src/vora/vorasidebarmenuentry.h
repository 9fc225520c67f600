#ifndef TEV_VORA_VORASIDEBARMENUENTRY_H
#define TEV_VORA_VORASIDEBARMENUENTRY_H

#include <QFrame>

namespace Ui {
class VoraSidebarMenuEntry;
}

// One large entry of the side menu: an icon and a text that react to a press
// of any mouse button.
class VoraSidebarMenuEntry : public QFrame
{
    Q_OBJECT
public:
    VoraSidebarMenuEntry(const QString& text, const QString& icon, QWidget* parent = nullptr);
    ~VoraSidebarMenuEntry() override;

signals:
    void clicked();

public slots:
    void setSelected(bool selected);

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    Ui::VoraSidebarMenuEntry* ui;
};

#endif
