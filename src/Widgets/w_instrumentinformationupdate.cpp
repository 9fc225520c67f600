/*
 * Dialog that edits the instrument's name and comment. The constructor copies both out of the
 * record, trimmed, under the data lock. Update strips field delimiters, cuts each text to the
 * field width and stores the results as the values to write, again under the lock, so the pair is
 * read and written together.
 */
#include "w_instrumentinformationupdate.h"

#include "informationshadow.h"
#include "ui_w_instrumentinformationupdate.h"

#include "Communications/instrument.h"

w_InstrumentInformationUpdate::w_InstrumentInformationUpdate(QWidget* parent, c_Instrument* instrument)
    : QDialog(parent), ui(new Ui::w_InstrumentInformationUpdate), m_instrument(instrument)
{
    ui->setupUi(this);
    applyInformationShadow(ui->labelInformation);
    if (!m_instrument)
        return;
    m_instrument->lockData();
    const QString name = m_instrument->information.instrumentName.trimmed();
    const QString comment = m_instrument->information.instrumentComment.trimmed();
    // The lock is released before the widgets are filled, so setText runs without holding it.
    m_instrument->unlockData();
    ui->txtInstrumentName->setText(name);
    ui->txtInstrumentComment->setText(comment);
}

w_InstrumentInformationUpdate::~w_InstrumentInformationUpdate()
{
    delete ui;
}

// The instrument's files separate their fields with these characters.
QString w_InstrumentInformationUpdate::withoutDelimiters(QString text)
{
    text.replace(QLatin1Char(','), QLatin1Char(' '));
    text.replace(QLatin1Char(';'), QLatin1Char(' '));
    // Replacement comes before the cut, so the result is at most FieldWidth characters: "Ann, B;C"
    // becomes "Ann  B C", and a 40-character name keeps its first 28.
    return text.left(FieldWidth);
}

void w_InstrumentInformationUpdate::on_pushButton_clicked()
{
    const QString name = withoutDelimiters(ui->txtInstrumentName->text());
    const QString comment = withoutDelimiters(ui->txtInstrumentComment->text());
    // With no instrument nothing is stored, but the dialog still closes accepted.
    if (m_instrument) {
        m_instrument->lockData();
        m_instrument->information.nameToWrite = name;
        m_instrument->information.commentToWrite = comment;
        m_instrument->unlockData();
    }
    done(QDialog::Accepted);
}

void w_InstrumentInformationUpdate::on_pushButton_2_clicked()
{
    done(QDialog::Rejected);
}
