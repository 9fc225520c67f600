#ifndef TEV_INSTRUMENTS_SDI12LOGGER_WIDGETS_W_SDI12CONFIGURATIONPLACEHOLDER_H
#define TEV_INSTRUMENTS_SDI12LOGGER_WIDGETS_W_SDI12CONFIGURATIONPLACEHOLDER_H

#include <QFrame>

// Stands in the SDI-12 logger's configuration tab until its configuration
// page exists: it says so, and takes the window's configuration signals.
class w_SDI12ConfigurationPlaceholder : public QFrame
{
    Q_OBJECT
public:
    explicit w_SDI12ConfigurationPlaceholder(QWidget* parent);

    static const QString TEXT;

public slots:
    void configurationLoaded();
    void configurationUpdated(bool OK, int Request);
};

#endif
