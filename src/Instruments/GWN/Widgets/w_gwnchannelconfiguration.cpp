/*
 * Panel for the five analogue input pairs, redrawn from two 16-bit words. setInputConfiguration,
 * or a click on any pair's radio button, leads to refreshDisplay, which redraws every pair.
 * processUI rebuilds the input-configuration word from the differential buttons alone, so after a
 * click the word matches the screen. The range word is stored as given and only read, to lock
 * pairs whose two inputs have different ranges.
 */
#include "Instruments/GWN/Widgets/w_gwnchannelconfiguration.h"

#include "ui_w_gwnchannelconfiguration.h"

#include "Helper/utility.h"

namespace {
// Only both bits of a pair set means differential. Any other value shows the pair as single-ended.
constexpr quint16 DIFFERENTIAL = 3;
constexpr quint16 ODD_INPUT_HIGH_RANGE = 1;
constexpr quint16 EVEN_INPUT_HIGH_RANGE = 2;

// Pair k occupies bits 2k and 2k+1. For word 0x0C and pair 1, (0x0C >> 2) & 3 gives 3.
quint16 pairBits(quint16 word, int pair)
{
    return quint16((word >> (2 * pair)) & 3);
}

QString rangeSentence(int input, bool highRange)
{
    return QString("AIN%1: Single ended only, %2. ").arg(input).arg(highRange ? "0-10V" : "0-2.5V");
}
} // namespace

w_gwnChannelConfiguration::w_gwnChannelConfiguration(QWidget* parent)
    : QWidget(parent), ui(new Ui::w_gwnChannelConfiguration)
{
    ui->setupUi(this);
    m_pairs = {{ui->lblChan12Info, ui->rdb_12_SE, ui->rdb_12_DE, ui->lbl_1, ui->lbl_2},
               {ui->lblChan34Info, ui->rdb_34_SE, ui->rdb_34_DE, ui->lbl_3, ui->lbl_4},
               {ui->lblChan56Info, ui->rdb_56_SE, ui->rdb_56_DE, ui->lbl_5, ui->lbl_6},
               {ui->lblChan78Info, ui->rdb_78_SE, ui->rdb_78_DE, ui->lbl_7, ui->lbl_8},
               {ui->lblChan910Info, ui->rdb_910_SE, ui->rdb_910_DE, ui->lbl_9, ui->lbl_10}};
    for (const Pair& pair : qAsConst(m_pairs)) {
        connect(pair.singleEnded, &QRadioButton::clicked, this, &w_gwnChannelConfiguration::processUI);
        connect(pair.differential, &QRadioButton::clicked, this, &w_gwnChannelConfiguration::processUI);
    }
}

w_gwnChannelConfiguration::~w_gwnChannelConfiguration()
{
    delete ui;
}

void w_gwnChannelConfiguration::setInputConfiguration(quint16 inputConfiguration, quint16 boardCapabilities)
{
    m_inputConfiguration = inputConfiguration;
    m_rangeWord = boardCapabilities;
    refreshDisplay();
}

void w_gwnChannelConfiguration::processUI()
{
    quint16 word = 0;
    // Each checked differential button puts 3 into bits 2k and 2k+1. With pairs 0 and 2
    // differential, the word is 0x03 | 0x30 = 0x33.
    for (int k = 0; k < m_pairs.size(); ++k) {
        if (m_pairs.at(k).differential->isChecked())
            word |= quint16(DIFFERENTIAL << (2 * k));
    }
    m_inputConfiguration = word;
    refreshDisplay();
}

// The range part runs first; the mode part then shows the word as it is,
// even for a pair the range forces to single-ended.
void w_gwnChannelConfiguration::refreshDisplay()
{
    // Channel numbers run on across pairs: a differential pair takes one number and a single-ended
    // pair takes two. With pair 0 differential and the rest single-ended, pair 0 shows 1 and pair
    // 1 shows 2 and 3.
    int channel = 0;
    for (int k = 0; k < m_pairs.size(); ++k) {
        const Pair& pair = m_pairs.at(k);
        showRange(pair, k, pairBits(m_rangeWord, k));
        pair.oddResult->setText(GetZeroPaddedString(quint32(++channel), 0));
        if (pairBits(m_inputConfiguration, k) == DIFFERENTIAL) {
            pair.differential->setChecked(true);
            pair.evenResult->hide();
        } else {
            pair.singleEnded->setChecked(true);
            pair.evenResult->show();
            pair.evenResult->setText(GetZeroPaddedString(quint32(++channel), 0));
        }
    }
}

void w_gwnChannelConfiguration::showRange(const Pair& pair, int k, quint16 range)
{
    // Only range values 1 and 2 lock the pair. Values 0 and 3 leave both buttons enabled and the
    // help hidden.
    const bool restricted = range == ODD_INPUT_HIGH_RANGE || range == EVEN_INPUT_HIGH_RANGE;
    if (restricted) {
        // Pair k holds inputs 2k+1 and 2k+2, so pair 2 describes AIN5 and AIN6.
        const int odd = 2 * k + 1;
        pair.help->setText(rangeSentence(odd, range == ODD_INPUT_HIGH_RANGE)
                           + rangeSentence(odd + 1, range == EVEN_INPUT_HIGH_RANGE));
        pair.help->show();
        pair.singleEnded->setChecked(true);
    } else {
        pair.help->hide();
    }
    pair.singleEnded->setEnabled(!restricted);
    pair.differential->setEnabled(!restricted);
}
