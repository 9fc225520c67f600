#ifndef TEV_PLACEHOLDERWINDOW_H
#define TEV_PLACEHOLDERWINDOW_H

#include <QMainWindow>

// The plain main window a windowed mode shows until its own window exists.
class PlaceholderWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit PlaceholderWindow(const QString& title, QWidget* parent = nullptr);

public slots:
    void bringToFront();

signals:
    void closing();

protected:
    void closeEvent(QCloseEvent* event) override;
};

#endif
