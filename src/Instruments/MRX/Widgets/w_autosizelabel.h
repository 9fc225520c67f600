#ifndef TEV_INSTRUMENTS_MRX_WIDGETS_W_AUTOSIZELABEL_H
#define TEV_INSTRUMENTS_MRX_WIDGETS_W_AUTOSIZELABEL_H

#include <QColor>
#include <QFont>
#include <QFrame>
#include <QString>

namespace Ui {
class w_AutoSizeLabel;
}

// One cell of the probe view: a centred text on a coloured background. It
// sizes nothing itself; the probe view hands it fitted fonts.
class w_AutoSizeLabel : public QFrame
{
    Q_OBJECT
public:
    explicit w_AutoSizeLabel(QWidget* parent = nullptr);
    ~w_AutoSizeLabel() override;

    QString content() const;
    QColor colour() const { return m_colour; }
    QFont contentFont() const;

public slots:
    void setContent(QString expr);
    void setColour(QColor colour);
    void resizeFont(QFont Font);

private:
    Ui::w_AutoSizeLabel* ui;
    QColor m_colour;
};

#endif
