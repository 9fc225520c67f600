#ifndef TEV_HUB_WIDGETS_W_HUBPAGESPLACEHOLDER_H
#define TEV_HUB_WIDGETS_W_HUBPAGESPLACEHOLDER_H

#include <QFrame>

// Stands in a page of the hub's window until that page exists: it says
// which page it is and that it is not available in this version, and takes
// the window's configuration signals.
class w_HubPagesPlaceholder : public QFrame
{
    Q_OBJECT
public:
    w_HubPagesPlaceholder(const QString& pageName, QWidget* parent);

    static QString textFor(const QString& pageName);

public slots:
    void configurationLoaded();
    void configurationUpdated(bool OK, int Request);
};

#endif
