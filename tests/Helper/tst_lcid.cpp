/*
 * Checks the table that maps lower-case locale keys to numeric locale identifiers: lookups by key,
 * the key built from the default QLocale, and the size and shape of the table itself. A lookup is
 * an exact string match, so case, blanks, and hyphen against underscore all decide between a hit
 * and 0. A key that is listed more than once gives its first row. tableContent and
 * oddDescriptionsStandAsListed walk every entry through entryCount and entryAt, so any change to
 * the table shows up in their counts and texts.
 */
#include "Helper/lcid.h"
#include "Helper/utility.h"

#include <QLocale>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

class tst_Lcid : public QObject
{
    Q_OBJECT

private slots:
    void lookup_data();
    void lookup();
    void defaultLocaleNameGivesKey_data();
    void defaultLocaleNameGivesKey();
    void tableContent();
    void oddDescriptionsStandAsListed();
};

void tst_Lcid::lookup_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("lcid");
    QTest::newRow("en_au") << "en_au" << 3081;
    QTest::newRow("de_de") << "de_de" << 1031;
    QTest::newRow("en_us") << "en_us" << 1033;
    QTest::newRow("fr_fr") << "fr_fr" << 1036;
    QTest::newRow("ja_jp") << "ja_jp" << 1041;
    QTest::newRow("es_es traditional") << "es_es" << 1034;
    QTest::newRow("first row") << "af" << 1078;
    QTest::newRow("last row") << "zu" << 1077;
    // Keys that occur twice give the first row.
    QTest::newRow("az_az") << "az_az" << 2092;
    QTest::newRow("no_no") << "no_no" << 1044;
    QTest::newRow("sr_sp") << "sr_sp" << 3098;
    QTest::newRow("uz_uz") << "uz_uz" << 2115;
    QTest::newRow("bn") << "bn" << 2117;
    QTest::newRow("mn") << "mn" << 2128;
    // Misses.
    QTest::newRow("ru_ru") << "ru_ru" << 0;
    QTest::newRow("C locale") << "c" << 0;
    // The table holds this key with a hyphen, as ar-tn, and the lookup does not swap an underscore
    // for it.
    QTest::newRow("ar_tn written with hyphen") << "ar_tn" << 0;
    QTest::newRow("he_il written with hyphen") << "he_il" << 0;
    QTest::newRow("kl_gl written kl-GL") << "kl_gl" << 0;
    QTest::newRow("hyphenated key itself") << "ar-tn" << 7169;
    QTest::newRow("upper case") << "EN_AU" << 0;
    QTest::newRow("untrimmed") << " en_au" << 0;
    // An empty key is not a miss: 23 rows have empty keys, and the lookup matches one of them.
    QTest::newRow("empty key is Edo") << "" << 1126;
    QTest::newRow("UTF_8") << "UTF_8" << 0;
}

void tst_Lcid::lookup()
{
    QFETCH(QString, key);
    QFETCH(int, lcid);
    const c_LCID table;
    QCOMPARE(table.getLCID(key), lcid);
}

void tst_Lcid::defaultLocaleNameGivesKey_data()
{
    QTest::addColumn<QString>("localeName");
    QTest::addColumn<int>("lcid");
    QTest::newRow("English Australia") << "en_AU" << 3081;
    QTest::newRow("German Germany") << "de_DE" << 1031;
    QTest::newRow("C") << "C" << 0;
}

void tst_Lcid::defaultLocaleNameGivesKey()
{
    QFETCH(QString, localeName);
    QFETCH(int, lcid);
    const QLocale saved;
    QLocale::setDefault(QLocale(localeName));
    const QString key = GetLocaleKeyFromDefaultLocale();
    // The old default is restored before the check, because a failing QCOMPARE returns from the
    // slot and would leave the locale set for later slots.
    QLocale::setDefault(saved);
    QCOMPARE(c_LCID().getLCID(key), lcid);
}

void tst_Lcid::tableContent()
{
    const c_LCID table;
    QCOMPARE(table.entryCount(), 188);

    QSet<int> lcids;
    int regionKeys = 0, bareKeys = 0, emptyKeys = 0, emptyLanguages = 0;
    QStringList otherKeys;
    const QRegularExpression regionShape("^[a-z]+_[a-z]+$");
    const QRegularExpression bareShape("^[a-z]+$");
    for (int i = 0; i < table.entryCount(); ++i) {
        const c_LCIDEntry& entry = table.entryAt(i);
        lcids.insert(entry.lcid);
        emptyLanguages += entry.languageCode.isEmpty();
        if (entry.key.isEmpty())
            ++emptyKeys;
        else if (regionShape.match(entry.key).hasMatch())
            ++regionKeys;
        else if (bareShape.match(entry.key).hasMatch())
            ++bareKeys;
        else
            otherKeys << entry.key;
    }
    // Every entry has its own identifier even though some keys repeat;
    // oddDescriptionsStandAsListed relies on this when it keys a hash by identifier.
    QCOMPARE(lcids.size(), 188);
    QCOMPARE(regionKeys, 88);
    QCOMPARE(bareKeys, 73);
    QCOMPARE(emptyKeys, 23);
    QCOMPARE(emptyLanguages, 13);
    // The four shapes cover the whole table: 88 + 73 + 23 + 4 = 188. The list is in table order
    // because QStringList comparison is ordered.
    QCOMPARE(otherKeys, QStringList({"ar-tn", "kl-GL", "he-il", "UTF_8"}));
}

void tst_Lcid::oddDescriptionsStandAsListed()
{
    const c_LCID table;
    QHash<int, QString> descriptions;
    for (int i = 0; i < table.entryCount(); ++i)
        descriptions.insert(table.entryAt(i).lcid, table.entryAt(i).description);
    // Each text is compared character for character, so any edit to a description's wording or
    // punctuation fails here.
    QCOMPARE(descriptions.value(5121), QString("Arabic - Algeria"));
    QCOMPARE(descriptions.value(13321), QString("English - Phillippines"));
    QCOMPARE(descriptions.value(1044), QString("Norwegian - Bokml"));
    QCOMPARE(descriptions.value(1279), QString("HID (Human Interface Device);"));
    QCOMPARE(descriptions.value(1072), QString("Sesotho (Sutu);"));
    QCOMPARE(descriptions.value(1034), QString("Spanish - Spain (Traditional);"));
    QCOMPARE(descriptions.value(1088), QString("Kyrgyz - Cyrillic"));
    QCOMPARE(descriptions.value(1065), QString("Farsi - Persian"));
    QCOMPARE(table.entryAt(0).description, QString("Afrikaans"));
    // Index 187 is the last of the 188 entries.
    QCOMPARE(table.entryAt(187).description, QString("Zulu"));
}

QTEST_GUILESS_MAIN(tst_Lcid)
#include "tst_lcid.moc"
