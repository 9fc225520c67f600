/*
 * Builds the list of time-zone names a hub can be given and loads it into a combo box. The fixed
 * table below pairs each area with a space-separated run of place names. voraTimezoneList starts
 * with an empty entry, then joins each place to its area as "Area/Place", keeping the table's
 * order. fillTimezoneBox appends that list to a box and restyles only the box's popup. Nothing is
 * cached, so each call rebuilds the list from the table.
 */
#include "voratimezones.h"

#include <QAbstractItemView>
#include <QComboBox>

namespace {

// The zone names offered for a hub, by area. The list is fixed: a hub's zone
// is one the service knows under this name, whatever the computer's own
// time-zone database holds.
const struct
{
    // The area becomes everything before the first "/" of each full name built from this row, such
    // as "Africa" in "Africa/Abidjan".
    const char* area;
    // Place names are separated by single spaces, and each run ends with one. A name may itself
    // hold a "/" for a sub-area: "Argentina/Buenos_Aires" under "America" gives
    // "America/Argentina/Buenos_Aires".
    const char* names;
} zonesByArea[] = {
    {"Africa",
     "Abidjan Accra Addis_Ababa Algiers Asmara Bamako Bangui Banjul Bissau Blantyre Brazzaville "
     "Bujumbura Cairo Casablanca Ceuta Conakry Dakar Dar_es_Salaam Djibouti Douala El_Aaiun "
     "Freetown Gaborone Harare Johannesburg Juba Kampala Khartoum Kigali Kinshasa Lagos "
     "Libreville Lome Luanda Lubumbashi Lusaka Malabo Maputo Maseru Mbabane Mogadishu Monrovia "
     "Nairobi Ndjamena Niamey Nouakchott Ouagadougou Porto-Novo Sao_Tome Tripoli Tunis Windhoek "},
    {"America",
     "Adak Anchorage Anguilla Antigua Araguaina Argentina/Buenos_Aires Argentina/Catamarca "
     "Argentina/Cordoba Argentina/Jujuy Argentina/La_Rioja Argentina/Mendoza "
     "Argentina/Rio_Gallegos Argentina/Salta Argentina/San_Juan Argentina/San_Luis "
     "Argentina/Tucuman Argentina/Ushuaia Aruba Asuncion Atikokan Bahia Bahia_Banderas Barbados "
     "Belem Belize Blanc-Sablon Boa_Vista Bogota Boise Cambridge_Bay Campo_Grande Cancun "
     "Caracas Cayenne Cayman Chicago Chihuahua Costa_Rica Creston Cuiaba Curacao Danmarkshavn "
     "Dawson Dawson_Creek Denver Detroit Dominica Edmonton Eirunepe El_Salvador Fort_Nelson "
     "Fortaleza Glace_Bay Godthab Goose_Bay Grand_Turk Grenada Guadeloupe Guatemala Guayaquil "
     "Guyana Halifax Havana Hermosillo Indiana/Indianapolis Indiana/Knox Indiana/Marengo "
     "Indiana/Petersburg Indiana/Tell_City Indiana/Vevay Indiana/Vincennes Indiana/Winamac "
     "Inuvik Iqaluit Jamaica Juneau Kentucky/Louisville Kentucky/Monticello Kralendijk La_Paz "
     "Lima Los_Angeles Lower_Princes Maceio Managua Manaus Marigot Martinique Matamoros "
     "Mazatlan Menominee Merida Metlakatla Mexico_City Miquelon Moncton Monterrey Montevideo "
     "Montserrat Nassau New_York Nipigon Nome Noronha North_Dakota/Beulah North_Dakota/Center "
     "North_Dakota/New_Salem Ojinaga Panama Pangnirtung Paramaribo Phoenix Port_of_Spain "
     "Port-au-Prince Porto_Velho Puerto_Rico Rainy_River Rankin_Inlet Recife Regina Resolute "
     "Rio_Branco Santarem Santiago Santo_Domingo Sao_Paulo Scoresbysund Sitka St_Barthelemy "
     "St_Johns St_Kitts St_Lucia St_Thomas St_Vincent Swift_Current Tegucigalpa Thule "
     "Thunder_Bay Tijuana Toronto Tortola Vancouver Whitehorse Winnipeg Yakutat Yellowknife "},
    {"Antarctica",
     "Casey Davis DumontDUrville Macquarie Mawson McMurdo Palmer Rothera Syowa Troll Vostok "},
    {"Arctic",
     "Longyearbyen "},
    {"Asia",
     "Aden Almaty Amman Anadyr Aqtau Aqtobe Ashgabat Baghdad Bahrain Baku Bangkok Barnaul "
     "Beirut Bishkek Brunei Chita Choibalsan Colombo Damascus Dhaka Dili Dubai Dushanbe Gaza "
     "Hebron Ho_Chi_Minh Hong_Kong Hovd Irkutsk Jakarta Jayapura Jerusalem Kabul Kamchatka "
     "Karachi Kathmandu Khandyga Kolkata Krasnoyarsk Kuala_Lumpur Kuching Kuwait Macau Magadan "
     "Makassar Manila Muscat Nicosia Novokuznetsk Novosibirsk Omsk Oral Phnom_Penh Pontianak "
     "Pyongyang Qatar Qyzylorda Riyadh Sakhalin Samarkand Seoul Shanghai Singapore "
     "Srednekolymsk Taipei Tashkent Tbilisi Tehran Thimphu Tokyo Tomsk Ulaanbaatar Urumqi "
     "Ust-Nera Vientiane Vladivostok Yakutsk Yangon Yekaterinburg Yerevan "},
    {"Atlantic",
     "Azores Bermuda Canary Cape_Verde Faroe Madeira Reykjavik South_Georgia St_Helena Stanley "},
    {"Australia",
     "Adelaide Brisbane Broken_Hill Currie Darwin Eucla Hobart Lindeman Lord_Howe Melbourne "
     "Perth Sydney "},
    {"Europe",
     "Amsterdam Andorra Astrakhan Athens Belgrade Berlin Bratislava Brussels Bucharest Budapest "
     "Busingen Chisinau Copenhagen Dublin Gibraltar Guernsey Helsinki Isle_of_Man Istanbul "
     "Jersey Kaliningrad Kiev Kirov Lisbon Ljubljana London Luxembourg Madrid Malta Mariehamn "
     "Minsk Monaco Moscow Oslo Paris Podgorica Prague Riga Rome Samara San_Marino Sarajevo "
     "Simferopol Skopje Sofia Stockholm Tallinn Tirane Ulyanovsk Uzhgorod Vaduz Vatican Vienna "
     "Vilnius Volgograd Warsaw Zagreb Zaporozhye Zurich "},
    {"Indian",
     "Antananarivo Chagos Christmas Cocos Comoro Kerguelen Mahe Maldives Mauritius Mayotte "
     "Reunion "},
    {"Pacific",
     "Apia Auckland Bougainville Chatham Chuuk Easter Efate Enderbury Fakaofo Fiji Funafuti "
     "Galapagos Gambier Guadalcanal Guam Honolulu Johnston Kiritimati Kosrae Kwajalein Majuro "
     "Marquesas Midway Nauru Niue Norfolk Noumea Pago_Pago Palau Pitcairn Pohnpei Port_Moresby "
     "Rarotonga Saipan Tahiti Tarawa Tongatapu Wake Wallis "},
};

} // namespace

QStringList voraTimezoneList()
{
    // The empty entry goes in before any zone, so it is always index 0 of the list and ahead of
    // every zone name.
    QStringList list{QString()};
    // Areas are walked in table order and nothing sorts the result afterwards, so the list's order
    // is exactly the table's, area by area.
    for (const auto& area : zonesByArea) {
        // The prefix is built once per area and shared by all of that area's names.
        const QString prefix = QLatin1String(area.area) + QLatin1Char('/');
        // Splitting on single spaces leaves an empty piece after each run's trailing space.
        // SkipEmptyParts drops it, so no bare "Area/" entry is added. The run "Longyearbyen "
        // under "Arctic" yields just "Arctic/Longyearbyen".
        for (const QString& name : QString::fromLatin1(area.names).split(QLatin1Char(' '), Qt::SkipEmptyParts))
            list.append(prefix + name);
    }
    return list;
}

void fillTimezoneBox(QComboBox* box)
{
    // addItems appends, so any items the box already holds stay ahead of the empty entry and the
    // zones, and their indexes shift nothing.
    box->addItems(voraTimezoneList());
    // The style sheet is set on the popup's view only, not on the box, so the closed box keeps its
    // form-wide look. %1 and %2 are filled in order: the grey background first, then the black
    // text.
    box->view()->setStyleSheet(QStringLiteral("selection-background-color: %1; selection-color: %2;")
                                   .arg(QStringLiteral("rgb(200, 200, 200)"), QStringLiteral("rgb(0, 0, 0)")));
}
