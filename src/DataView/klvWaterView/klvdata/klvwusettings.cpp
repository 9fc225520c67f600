/*
 * Turns the water-use view's settings and one instrument's parameters into checksummed binary
 * blobs and reads them back. Each blob is a QDataStream of tag strings, a version string and
 * QVariant maps, followed by a checksum. The reader checks the size and the checksum first, then
 * each tag in order. It holds everything it reads in locals until the whole blob has parsed, and
 * only then hands it to the holder or the factors record and updates the settings identity.
 * klvWuSafeKeyPart builds settings keys from outside text.
 */
#include "klvwusettings.h"

#include "DataView/TevSettings/tevviewblob.h"
#include "Helper/safepath.h"
#include "Helper/safestreamreader.h"

#include <QCryptographicHash>
#include <QDataStream>

namespace {
const QString ViewTag = QStringLiteral("<klvWaterUsageView>");
const QString ConfigurationTag = QStringLiteral("<displayConfiguration>");
const QString DisplayTag = QStringLiteral("<displaySettings>");
const QString SpeciesTag = QStringLiteral("<specieSettings>");
const QString FactorsTag = QStringLiteral("<klvWaterUsageFactors>");
const QString FactorsMapTag = QStringLiteral("<factors>");
const QString ViewVersion = QStringLiteral("1.2");
const QString FactorsVersion = QStringLiteral("1.1");
// Far beyond any view's settings; a larger blob is no settings blob.
constexpr int MaximumBlobBytes = 4 << 20;

// Writer and reader must agree on every stream property. A fixed stream version, byte order and
// double precision keep the bytes the same whatever Qt version the program is built with.
void prepare(QDataStream& stream)
{
    stream.setVersion(15);
    stream.setByteOrder(QDataStream::BigEndian);
    stream.setFloatingPointPrecision(QDataStream::DoublePrecision);
}

// A version text that does not parse gives 0.0, which equals neither 1.0 nor 1.1, so it is read
// with the newest layout.
double versionNumber(const QString& text)
{
    return text.toDouble();
}

// The reader stops two bytes short of the end, where the checksum sits, so a blob of two bytes or
// fewer has no content. The cap, 4 << 20, is 4194304 bytes.
bool acceptable(const QByteArray& blob)
{
    return blob.size() > 2 && blob.size() <= MaximumBlobBytes && viewblob::checksumMatches(blob);
}
} // namespace

c_tevKlvWuSettings::c_tevKlvWuSettings(const QString& key, TevSettingsManager* manager, QObject* parent)
    : TevSettings(key, manager, parent)
{
}

QByteArray c_tevKlvWuSettings::serialise()
{
    return serialiseAtVersion(ViewVersion);
}

QByteArray c_tevKlvWuSettings::serialiseAtVersion(const QString& version)
{
    // With no holder, a default-constructed set of settings is written.
    const KlvWuViewSettings content = target ? target->currentViewSettings() : KlvWuViewSettings();
    const double v = versionNumber(version);
    QByteArray blob;
    QDataStream stream(&blob, QIODevice::WriteOnly);
    prepare(stream);
    stream << ViewTag << version << ConfigurationTag << configEntriesToVariant(content.entries) << DisplayTag
           << KlvWuDisplaySettings::toVariant(content.display);
    // Each older layout is a prefix of the newer one: "1.0" stops after the display settings,
    // "1.1" after the species.
    if (v != 1.0) {
        stream << SpeciesTag << speciesListToVariant(content.species);
        if (v != 1.1) {
            // A blob that has never been modified gets the current UTC time before writing, so no
            // written blob carries the initial date.
            if (settingsIdentity.getDateModified() == TevSettingsIdentity::initialDate())
                settingsIdentity.setDateModified(QDateTime::currentDateTimeUtc());
            stream << settingsIdentity.getDateModified().toUTC() << settingsIdentity.getServerId()
                   << settingsIdentity.getName();
        }
    }
    viewblob::appendChecksum(&blob);
    return blob;
}

bool c_tevKlvWuSettings::deserialise(const QByteArray& blob)
{
    if (!acceptable(blob))
        return false;
    // The reader's end leaves out the two checksum bytes.
    cSafeStreamReader reader(blob, 0, blob.size() - 2);
    KlvWuViewSettings content;
    if (reader.readString() != ViewTag)
        return false;
    const double v = versionNumber(reader.readString());
    if (reader.readString() != ConfigurationTag)
        return false;
    content.entries = configEntriesFromVariant(reader.readVariant());
    if (reader.readString() != DisplayTag)
        return false;
    KlvWuDisplaySettings::fromVariant(reader.readVariant(), content.display);
    QDateTime date;
    QString serverId;
    QString name;
    if (v != 1.0) {
        if (reader.readString() != SpeciesTag)
            return false;
        speciesListFromVariant(reader.readVariant(), &content.species);
        if (v != 1.1) {
            date = reader.readDateTime();
            serverId = reader.readString();
            name = reader.readString();
        }
    }
    // Nothing is taken from a blob that ends early or holds what no writer
    // makes.
    if (!reader.ok())
        return false;
    if (target)
        target->takeViewSettings(content);
    // Only a blob in the "1.2" layout, or one with an unparseable version, carries an identity, so
    // older blobs leave the current identity as it was.
    if (v != 1.0 && v != 1.1) {
        settingsIdentity.setDateModified(date.toUTC());
        settingsIdentity.setServerId(serverId);
        settingsIdentity.setName(name);
    }
    return true;
}

c_tevKlvWuInstSettings::c_tevKlvWuInstSettings(const QString& key, TevSettingsManager* manager, QObject* parent)
    : TevSettings(key, manager, parent)
{
}

QByteArray c_tevKlvWuInstSettings::serialise()
{
    return serialiseAtVersion(FactorsVersion);
}

QByteArray c_tevKlvWuInstSettings::serialiseAtVersion(const QString& version)
{
    QByteArray blob;
    QDataStream stream(&blob, QIODevice::WriteOnly);
    prepare(stream);
    stream << FactorsTag << version << FactorsMapTag
           << KlvWuConfigFactors::toVariant(factors ? *factors : KlvWuConfigFactors());
    if (versionNumber(version) != 1.0)
        stream << settingsIdentity.getName();
    viewblob::appendChecksum(&blob);
    return blob;
}

bool c_tevKlvWuInstSettings::deserialise(const QByteArray& blob)
{
    if (!acceptable(blob))
        return false;
    cSafeStreamReader reader(blob, 0, blob.size() - 2);
    if (reader.readString() != FactorsTag)
        return false;
    const double v = versionNumber(reader.readString());
    if (reader.readString() != FactorsMapTag)
        return false;
    const QVariant map = reader.readVariant();
    // A "1.0" blob has no name after the map, so nothing more is read from it.
    const QString name = v != 1.0 ? reader.readString() : QString();
    if (!reader.ok())
        return false;
    // Without a factors record, the blob is still checked and the name is still taken.
    if (factors)
        KlvWuConfigFactors::fromVariant(map, *factors);
    if (v != 1.0)
        settingsIdentity.setName(name);
    return true;
}

// For example, a text with a character unsafe in file names has that character dropped and gets
// "-" and the first 8 hex digits of the SHA-1 of its UTF-8 bytes appended. An empty text also gets
// the hash suffix.
QString klvWuSafeKeyPart(const QString& text)
{
    const QString safe = GetSafeFileNameFromText(text);
    if (safe == text && !safe.isEmpty())
        return text;
    const QByteArray hash = QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex().left(8);
    return safe + QLatin1Char('-') + QString::fromLatin1(hash);
}
