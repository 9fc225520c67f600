/*
 * Keeps a marker file for one device while a configuration write is open, and removes it once
 * every open write has ended with no failure. Request calls track one write, possibly sent in
 * parts, through m_part, m_inHand and m_moreToCome, while side-write calls count m_sideOpen. Each
 * begin first copies the device serial, then writes the marker if it is absent. Each end removes
 * the marker only when nothing is open and m_partFailed is clear, so a failure keeps the marker
 * until a later begin clears that flag and a later end finds every write completed.
 */
#include "Communications/unfinishedwrite.h"

#include "Communications/instrument.h"
#include "Helper/filewriting.h"
#include "Helper/globals.h"
#include "Helper/safepath.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMutexLocker>

namespace {

const QString MARK_SUFFIX = QStringLiteral(".unfinished");

QString markPath(const QString& unitSerial)
{
    // Empty when the serial yields no file name; every caller then skips the file.
    return deviceFilePath(unitSerial, MARK_SUFFIX);
}

bool beginsWrite(WritePart part)
{
    // Whole is a write of a single part; First opens a write of several parts.
    return part == WritePart::Whole || part == WritePart::First;
}

bool endsWrite(WritePart part)
{
    return part == WritePart::Whole || part == WritePart::Last;
}

} // namespace

QString deviceFilePath(const QString& unitSerial, const QString& suffix)
{
    const QString name = GetSafeFileNameFromText(unitSerial);
    if (name.isEmpty())
        return QString();
    return GetSafePathFromFolderAndName(dataFolderPath(), name + suffix);
}

bool lastWriteUnfinished(const QString& unitSerial)
{
    const QString path = markPath(unitSerial);
    // A serial with no file name reads as having no unfinished write.
    return !path.isEmpty() && QFile::exists(path);
}

UnfinishedWriteTracker::UnfinishedWriteTracker(c_Instrument* instrument) : m_instrument(instrument) {}

void UnfinishedWriteTracker::takeSerial()
{
    QMutexLocker locker(m_instrument->dataMutex());
    // Read under the instrument's data mutex that guards its information.
    m_serial = m_instrument->information.unitSerial;
}

void UnfinishedWriteTracker::requestBegins(WritePart part)
{
    takeSerial();
    m_part = part;
    // An open side write keeps an earlier failure. For example, if one side write fails while
    // another stays open and a Whole request begins, m_partFailed stays true and the marker
    // survives the request's success.
    if (beginsWrite(part) && m_sideOpen == 0)
        m_partFailed = false;
    m_moreToCome = false;
    m_inHand = true;
    keepFact();
}

void UnfinishedWriteTracker::requestEnds(bool completed)
{
    if (!m_inHand)
        return;
    if (!completed)
        m_partFailed = true;
    // A page ends a write at its first failed part; only the pages that
    // queue every part at once send the rest, which cannot make it whole.
    m_moreToCome = completed && !endsWrite(m_part);
    m_inHand = false;
    // Only a Whole or a Last part can remove the marker. A First or middle part that completes
    // leaves m_moreToCome true, so writeOpen stays true.
    if (endsWrite(m_part))
        forgetFactOnceAllEnded();
}

void UnfinishedWriteTracker::sideWriteBegins()
{
    takeSerial();
    // Only a side write that begins with nothing open starts a clean record; one that joins an
    // open write keeps its failures.
    if (nothingOpen())
        m_partFailed = false;
    ++m_sideOpen;
    keepFact();
}

void UnfinishedWriteTracker::sideWriteEnds(bool completed)
{
    if (m_sideOpen == 0)
        return;
    --m_sideOpen;
    if (!completed)
        m_partFailed = true;
    forgetFactOnceAllEnded();
}

void UnfinishedWriteTracker::forgetFactOnceAllEnded()
{
    if (nothingOpen() && !m_partFailed)
        forgetFact();
}

void UnfinishedWriteTracker::restDropped()
{
    // The marker is not removed here; it stays until a later end call finds nothing open and no
    // failure.
    m_moreToCome = false;
}

// The file says when the write began, for whoever looks; the program only
// asks whether it is there.
void UnfinishedWriteTracker::keepFact()
{
    const QString path = markPath(m_serial);
    // An existing marker is kept, so its time is that of the earliest begin since it was last
    // removed.
    if (path.isEmpty() || QFile::exists(path))
        return;
    QDir().mkpath(dataFolderPath());
    const QByteArray began = QDateTime::currentDateTime().toString(Qt::ISODate).toUtf8() + "\n";
    QString error;
    // A failure here is only logged; the write still goes ahead.
    if (!writeFileAtomically(path, began, &error))
        m_instrument->communicationsLog()->addMessage(
            QStringLiteral("The start of a configuration write could not be kept in %1: %2").arg(path, error));
}

void UnfinishedWriteTracker::forgetFact()
{
    const QString path = markPath(m_serial);
    // A marker that is already gone counts as removed; only a failed remove is logged.
    if (path.isEmpty() || !QFile::exists(path) || QFile::remove(path))
        return;
    m_instrument->communicationsLog()->addMessage(
        QStringLiteral("The end of a configuration write could not be kept: %1 is still there").arg(path));
}
