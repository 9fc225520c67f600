#ifndef TEV_INSTRUMENTS_GWN_WIDGETS_W_GWNCHANNELCONFIGURATION_H
#define TEV_INSTRUMENTS_GWN_WIDGETS_W_GWNCHANNELCONFIGURATION_H

#include <QVector>
#include <QWidget>

class QLabel;
class QRadioButton;

namespace Ui {
class w_gwnChannelConfiguration;
}

// The analogue inputs of a logger, in five pairs: each pair is two
// single-ended channels or one differential channel, and shows the logger
// channel number each input becomes. A board that gives the two inputs of a
// pair different voltage ranges keeps that pair single-ended and says why.
// The panel edits the input-configuration word (two bits per pair, 3 for
// differential); the board's range word (two bits per pair: 1 the odd input
// 0-10 V and the even 0-2.5 V, 2 the reverse) is only read.
class w_gwnChannelConfiguration : public QWidget
{
    Q_OBJECT
public:
    static constexpr int PAIR_COUNT = 5;

    explicit w_gwnChannelConfiguration(QWidget* parent);
    ~w_gwnChannelConfiguration() override;

    void setInputConfiguration(quint16 inputConfiguration, quint16 boardCapabilities);
    quint16 inputConfiguration() const { return m_inputConfiguration; }

public slots:
    // Composes the word from the differential buttons.
    void processUI();

private:
    struct Pair
    {
        QLabel* help;
        QRadioButton* singleEnded;
        QRadioButton* differential;
        QLabel* oddResult;
        QLabel* evenResult;
    };

    void refreshDisplay();
    void showRange(const Pair& pair, int k, quint16 range);

    Ui::w_gwnChannelConfiguration* ui;
    QVector<Pair> m_pairs;
    quint16 m_inputConfiguration = 0;
    quint16 m_rangeWord = 0;
};

#endif
