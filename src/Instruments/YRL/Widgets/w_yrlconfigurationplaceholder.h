#ifndef TEV_INSTRUMENTS_YRL_WIDGETS_W_YRLCONFIGURATIONPLACEHOLDER_H
#define TEV_INSTRUMENTS_YRL_WIDGETS_W_YRLCONFIGURATIONPLACEHOLDER_H

#include <QFrame>

// Stands in the weather station's configuration tab until its configuration
// page exists: it says so, and takes the window's configuration signals.
class w_YRLConfigurationPlaceholder : public QFrame
{
    Q_OBJECT
public:
    explicit w_YRLConfigurationPlaceholder(QWidget* parent);

    static const QString TEXT;

signals:
    // The page's own signal, which the data tab listens to.
    void sig_ReloadChannels();

public slots:
    void configurationLoaded();
    void configurationUpdated(bool OK, int Request);
};

#endif
