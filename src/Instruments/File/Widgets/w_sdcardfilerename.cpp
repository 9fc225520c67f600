/*
 * Rename dialog that shares the instrument's file-transfer record with its caller: it reads
 * renameFrom into a name edit and an extension edit and, on Update, writes the joined name to
 * renameTo, each under the data lock; Cancel leaves the record as it was.
 */
#include "Instruments/File/Widgets/w_sdcardfilerename.h"

#include "ui_w_sdcardfilerename.h"

#include "Communications/instrument.h"

#include <QStringList>

namespace {
// A name and an extension: the only split the edits can show.
constexpr int NAME_AND_EXTENSION = 2;
} // namespace

w_SDCardFileRename::w_SDCardFileRename(QWidget* parent, c_Instrument* instrument)
    : QDialog(parent)
    , ui(new Ui::w_SDCardFileRename)
    , m_instrument(instrument)
{
    ui->setupUi(this);
    showCurrentName();
}

w_SDCardFileRename::~w_SDCardFileRename()
{
    delete ui;
}

void w_SDCardFileRename::showCurrentName()
{
    if (!m_instrument)
        return;
    m_instrument->lockData();
    const QString current = m_instrument->fileTransfer.renameFrom;
    m_instrument->unlockData();
    // A name the edits cannot hold as name and extension is not guessed at.
    const QStringList parts = current.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    if (parts.size() == 1) {
        ui->txtFilename->setText(parts.at(0));
    } else if (parts.size() == NAME_AND_EXTENSION) {
        ui->txtFilename->setText(parts.at(0));
        ui->txtFileExtension->setText(parts.at(1));
    }
}

void w_SDCardFileRename::on_buttonUpdate_clicked()
{
    QString newName = ui->txtFilename->text();
    const QString extension = ui->txtFileExtension->text();
    // A blank or all-space extension adds no dot: "LOG1" with "" stays "LOG1".
    if (!extension.trimmed().isEmpty())
        newName += QLatin1Char('.') + extension;
    if (m_instrument) {
        m_instrument->lockData();
        m_instrument->fileTransfer.renameTo = newName;
        m_instrument->unlockData();
    }
    done(QDialog::Accepted);
}

void w_SDCardFileRename::on_buttonCancel_clicked()
{
    done(QDialog::Rejected);
}
