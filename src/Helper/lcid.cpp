/*
 * Builds a fixed table of locale rows on the heap and looks up the LCID number for a locale key by
 * a linear scan; the object owns every row and frees them when destroyed.
 */
#include "lcid.h"

// AToK runs first, so its rows come before those of LToZ and entryAt indices follow that insertion
// order.
c_LCID::c_LCID(QObject* parent) : QObject(parent)
{
    addEntriesAToK();
    addEntriesLToZ();
}

c_LCID::~c_LCID()
{
    // takeLast removes the pointer before delete runs, so the list never holds a freed row even
    // part way through.
    while (!m_entries.isEmpty())
        delete m_entries.takeLast();
}

// Walks rows in insertion order and stops at the first exact, case-sensitive match, so of two rows
// with one key only the earlier is ever returned.
int c_LCID::getLCID(QString key) const
{
    for (const c_LCIDEntry* entry : m_entries) {
        if (entry->key == key)
            return entry->lcid;
    }
    // Exact comparison means "EN_AU" or " en_au" falls through to here: no case folding or
    // trimming happens.
    return 0;
}

// Takes the fields in row order; the new entry is owned by m_entries from here on.
void c_LCID::addEntry(QString description, QString languageCode, QString key, qint32 lcid)
{
    // Aggregate initialisation in member order: description, languageCode, key, lcid.
    m_entries.append(new c_LCIDEntry{description, languageCode, key, lcid});
}

// The rows stand in alphabetical order of their descriptions. The odd keys
// (joined with "-", empty, "UTF_8") are kept as they are, although no
// lower-cased locale name ever matches them.
void c_LCID::addEntriesAToK()
{
    addEntry("Afrikaans", "af", "af", 1078);
    addEntry("Albanian", "sq", "sq", 1052);
    addEntry("Amharic", "am", "am", 1118);
    // Regional rows key the language and region joined with "_", all lower case; the languageCode
    // column keeps the language alone.
    addEntry("Arabic - Algeria", "ar", "ar_dz", 5121);
    addEntry("Arabic - Bahrain", "ar", "ar_bh", 15361);
    addEntry("Arabic - Egypt", "ar", "ar_eg", 3073);
    addEntry("Arabic - Iraq", "ar", "ar_iq", 2049);
    addEntry("Arabic - Jordan", "ar", "ar_jo", 11265);
    addEntry("Arabic - Kuwait", "ar", "ar_kw", 13313);
    addEntry("Arabic - Lebanon", "ar", "ar_lb", 12289);
    addEntry("Arabic - Libya", "ar", "ar_ly", 4097);
    addEntry("Arabic - Morocco", "ar", "ar_ma", 6145);
    addEntry("Arabic - Oman", "ar", "ar_om", 8193);
    addEntry("Arabic - Qatar", "ar", "ar_qa", 16385);
    addEntry("Arabic - Saudi Arabia", "ar", "ar_sa", 1025);
    addEntry("Arabic - Syria", "ar", "ar_sy", 10241);
    addEntry("Arabic - Tunisia", "ar", "ar-tn", 7169);
    addEntry("Arabic - United Arab Emirates", "ar", "ar_ae", 14337);
    addEntry("Arabic - Yemen", "ar", "ar_ye", 9217);
    addEntry("Armenian", "hy", "hy", 1067);
    addEntry("Assamese", "as", "as", 1101);
    // Both Azeri rows share "az_az", so getLCID("az_az") returns 2092 from this row and the 1068
    // below is never reached.
    addEntry("Azeri - Cyrillic", "az", "az_az", 2092);
    addEntry("Azeri - Latin", "az", "az_az", 1068);
    addEntry("Basque", "eu", "eu", 1069);
    addEntry("Belarusian", "be", "be", 1059);
    // The same holds for "bn": the Bangladesh row's 2117 is returned, the India row's 1093 is not.
    addEntry("Bengali - Bangladesh", "bn", "bn", 2117);
    addEntry("Bengali - India", "bn", "bn", 1093);
    addEntry("Bosnian", "bs", "bs", 5146);
    addEntry("Bulgarian", "bg", "bg", 1026);
    addEntry("Burmese", "my", "my", 1109);
    addEntry("Catalan", "ca", "ca", 1027);
    // Chinese rows key by region, so zh_cn, zh_hk, zh_mo, zh_sg and zh_tw each reach their own
    // row.
    addEntry("Chinese - China", "zh", "zh_cn", 2052);
    addEntry("Chinese - Hong Kong SAR", "zh", "zh_hk", 3076);
    addEntry("Chinese - Macau SAR", "zh", "zh_mo", 5124);
    addEntry("Chinese - Singapore", "zh", "zh_sg", 4100);
    addEntry("Chinese - Taiwan", "zh", "zh_tw", 1028);
    addEntry("Croatian", "hr", "hr", 1050);
    addEntry("Czech", "cs", "cs", 1029);
    addEntry("Danish", "da", "da", 1030);
    addEntry("Divehi; Dhivehi; Maldivian", "dv", "dv", 1125);
    addEntry("Dutch - Belgium", "nl", "nl_be", 2067);
    addEntry("Dutch - Netherlands", "nl", "nl_nl", 1043);
    // Rows with an empty key cannot be matched by any non-empty locale name.
    addEntry("Edo", "", "", 1126);
    // English rows are keyed per region; a plain "en" has no row and returns 0.
    addEntry("English - Australia", "en", "en_au", 3081);
    addEntry("English - Belize", "en", "en_bz", 10249);
    addEntry("English - Canada", "en", "en_ca", 4105);
    addEntry("English - Caribbean", "en", "en_cb", 9225);
    addEntry("English - Great Britain", "en", "en_gb", 2057);
    addEntry("English - India", "en", "en_in", 16393);
    addEntry("English - Ireland", "en", "en_ie", 6153);
    addEntry("English - Jamaica", "en", "en_jm", 8201);
    addEntry("English - New Zealand", "en", "en_nz", 5129);
    addEntry("English - Phillippines", "en", "en_ph", 13321);
    addEntry("English - Southern Africa", "en", "en_za", 7177);
    addEntry("English - Trinidad", "en", "en_tt", 11273);
    addEntry("English - United States", "en", "en_us", 1033);
    // A row can carry a languageCode but no key, as here, and then still lies outside any lookup
    // by a non-empty name.
    addEntry("English - Zimbabwe", "en", "", 12297);
    addEntry("Estonian", "et", "et", 1061);
    addEntry("Faroese", "fo", "fo", 1080);
    addEntry("Farsi - Persian", "fa", "fa", 1065);
    addEntry("Filipino", "", "", 1124);
    addEntry("Finnish", "fi", "fi", 1035);
    addEntry("French - Belgium", "fr", "fr_be", 2060);
    addEntry("French - Cameroon", "fr", "", 11276);
    addEntry("French - Canada", "fr", "fr_ca", 3084);
    addEntry("French - Congo", "fr", "", 9228);
    addEntry("French - Cote d'Ivoire", "fr", "", 12300);
    addEntry("French - France", "fr", "fr_fr", 1036);
    addEntry("French - Luxembourg", "fr", "fr_lu", 5132);
    addEntry("French - Mali", "fr", "", 13324);
    addEntry("French - Monaco", "fr", "", 6156);
    addEntry("French - Morocco", "fr", "", 14348);
    addEntry("French - Senegal", "fr", "", 10252);
    addEntry("French - Switzerland", "fr", "fr_ch", 4108);
    addEntry("French - West Indies", "fr", "", 7180);
    addEntry("Frisian - Netherlands", "", "", 1122);
    addEntry("FYRO Macedonia", "mk", "mk", 1071);
    // Irish Gaelic keys "gd_ie" and Scottish plain "gd", so a lookup of "gd" alone returns 1084.
    addEntry("Gaelic - Ireland", "gd", "gd_ie", 2108);
    addEntry("Gaelic - Scotland", "gd", "gd", 1084);
    addEntry("Galician", "gl", "", 1110);
    addEntry("Georgian", "ka", "", 1079);
    addEntry("German - Austria", "de", "de_at", 3079);
    addEntry("German - Germany", "de", "de_de", 1031);
    addEntry("German - Liechtenstein", "de", "de_li", 5127);
    addEntry("German - Luxembourg", "de", "de_lu", 4103);
    addEntry("German - Switzerland", "de", "de_ch", 2055);
    addEntry("Greenlandic", "kl", "kl-GL", 1135);
    addEntry("Greek", "el", "el", 1032);
    addEntry("Guarani - Paraguay", "gn", "gn_py", 1140);
    addEntry("Gujarati", "gu", "gu_in", 1095);
    addEntry("Hebrew", "he", "he-il", 1037);
    addEntry("HID (Human Interface Device);", "", "", 1279);
    addEntry("Hindi", "hi", "hi_in", 1081);
    addEntry("Hungarian", "hu", "hu", 1038);
    addEntry("Icelandic", "is", "is_is", 1039);
    addEntry("Igbo - Nigeria", "", "", 1136);
    addEntry("Indonesian", "id", "id", 1057);
    addEntry("Italian - Italy", "it", "it_it", 1040);
    addEntry("Italian - Switzerland", "it", "it_ch", 2064);
    addEntry("Japanese", "ja", "ja_jp", 1041);
    addEntry("Kannada", "kn", "kn", 1099);
    addEntry("Kashmiri", "ks", "ks", 1120);
    addEntry("Kazakh", "kk", "kk", 1087);
    addEntry("Khmer", "km", "km", 1107);
    addEntry("Konkani", "", "", 1111);
    addEntry("Korean", "ko", "ko", 1042);
    addEntry("Kyrgyz - Cyrillic", "", "", 1088);
}

// Called second by the constructor, so its rows follow those of addEntriesAToK; a key repeated
// here behind an earlier row would never be returned.
void c_LCID::addEntriesLToZ()
{
    addEntry("Lao", "lo", "lo", 1108);
    addEntry("Latin", "la", "la", 1142);
    addEntry("Latvian", "lv", "lv", 1062);
    addEntry("Lithuanian", "lt", "lt", 1063);
    addEntry("Malay - Brunei", "ms", "ms_bn", 2110);
    addEntry("Malay - Malaysia", "ms", "ms_my", 1086);
    addEntry("Malayalam", "ml", "ml", 1100);
    addEntry("Maltese", "mt", "mt", 1082);
    addEntry("Manipuri", "", "", 1112);
    addEntry("Maori", "mi", "mi", 1153);
    addEntry("Marathi", "mr", "mr", 1102);
    // Two rows with key "mn": getLCID returns 2128 and never 1104.
    addEntry("Mongolian", "mn", "mn", 2128);
    addEntry("Mongolian", "mn", "mn", 1104);
    addEntry("Nepali", "ne", "ne", 1121);
    // These two rows differ in languageCode ("nb", "nn") but share the key "no_no", so a lookup
    // gives 1044 for both.
    addEntry("Norwegian - Bokml", "nb", "no_no", 1044);
    addEntry("Norwegian - Nynorsk", "nn", "no_no", 2068);
    addEntry("Oriya", "or", "or", 1096);
    addEntry("Polish", "pl", "pl", 1045);
    addEntry("Portuguese - Brazil", "pt", "pt_br", 1046);
    addEntry("Portuguese - Portugal", "pt", "pt_pt", 2070);
    addEntry("Punjabi", "pa", "pa", 1094);
    addEntry("Raeto-Romance", "rm", "rm", 1047);
    // The Romanian and Russian Moldova rows get distinct keys, ro_mo and ru_mo, so neither shadows
    // the other.
    addEntry("Romanian - Moldova", "ro", "ro_mo", 2072);
    addEntry("Romanian - Romania", "ro", "ro", 1048);
    addEntry("Russian", "ru", "ru", 1049);
    addEntry("Russian - Moldova", "ru", "ru_mo", 2073);
    addEntry("Sami Lappish", "", "", 1083);
    addEntry("Sanskrit", "sa", "sa", 1103);
    // Both Serbian rows key "sr_sp"; the lookup returns 3098.
    addEntry("Serbian - Cyrillic", "sr", "sr_sp", 3098);
    addEntry("Serbian - Latin", "sr", "sr_sp", 2074);
    addEntry("Sesotho (Sutu);", "", "", 1072);
    addEntry("Setsuana", "tn", "tn", 1074);
    addEntry("Sindhi", "sd", "sd", 1113);
    addEntry("Sinhala; Sinhalese", "si", "si", 1115);
    addEntry("Slovak", "sk", "sk", 1051);
    addEntry("Slovenian", "sl", "sl", 1060);
    addEntry("Somali", "so", "so", 1143);
    addEntry("Sorbian", "sb", "sb", 1070);
    addEntry("Spanish - Argentina", "es", "es_ar", 11274);
    addEntry("Spanish - Bolivia", "es", "es_bo", 16394);
    addEntry("Spanish - Chile", "es", "es_cl", 13322);
    addEntry("Spanish - Colombia", "es", "es_co", 9226);
    addEntry("Spanish - Costa Rica", "es", "es_cr", 5130);
    addEntry("Spanish - Dominican Republic", "es", "es_do", 7178);
    addEntry("Spanish - Ecuador", "es", "es_ec", 12298);
    addEntry("Spanish - El Salvador", "es", "es_sv", 17418);
    addEntry("Spanish - Guatemala", "es", "es_gt", 4106);
    addEntry("Spanish - Honduras", "es", "es_hn", 18442);
    addEntry("Spanish - Mexico", "es", "es_mx", 2058);
    addEntry("Spanish - Nicaragua", "es", "es_ni", 19466);
    addEntry("Spanish - Panama", "es", "es_pa", 6154);
    addEntry("Spanish - Paraguay", "es", "es_py", 15370);
    addEntry("Spanish - Peru", "es", "es_pe", 10250);
    addEntry("Spanish - Puerto Rico", "es", "es_pr", 20490);
    // Every Spanish row has its own region key, so none shadows another.
    addEntry("Spanish - Spain (Traditional);", "es", "es_es", 1034);
    addEntry("Spanish - Uruguay", "es", "es_uy", 14346);
    addEntry("Spanish - Venezuela", "es", "es_ve", 8202);
    addEntry("Swahili", "sw", "sw", 1089);
    // sv_fi and sv_se are separate; "sv" alone has no row and returns 0.
    addEntry("Swedish - Finland", "sv", "sv_fi", 2077);
    addEntry("Swedish - Sweden", "sv", "sv_se", 1053);
    addEntry("Syriac", "", "", 1114);
    addEntry("Tajik", "tg", "tg", 1064);
    addEntry("Tamil", "ta", "ta", 1097);
    addEntry("Tatar", "tt", "tt", 1092);
    addEntry("Telugu", "te", "te", 1098);
    addEntry("Thai", "th", "th", 1054);
    addEntry("Tibetan", "bo", "bo", 1105);
    addEntry("Tsonga", "ts", "ts", 1073);
    addEntry("Turkish", "tr", "tr", 1055);
    addEntry("Turkmen", "tk", "tk", 1090);
    addEntry("Ukrainian", "uk", "uk", 1058);
    // The lone row valued 0, so getLCID("UTF_8") looks the same to callers as a key with no row.
    addEntry("Unicode", "", "UTF_8", 0);
    addEntry("Urdu", "ur", "ur", 1056);
    // Both Uzbek rows share "uz_uz"; the lookup returns 2115.
    addEntry("Uzbek - Cyrillic", "uz", "uz_uz", 2115);
    addEntry("Uzbek - Latin", "uz", "uz_uz", 1091);
    addEntry("Venda", "", "", 1075);
    addEntry("Vietnamese", "vi", "vi", 1066);
    addEntry("Welsh", "cy", "cy", 1106);
    addEntry("Xhosa", "xh", "xh", 1076);
    addEntry("Yiddish", "yi", "yi", 1085);
    // After construction entryCount() counts every row from both halves, rows with repeated keys
    // included.
    addEntry("Zulu", "zu", "zu", 1077);
}
