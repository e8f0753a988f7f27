// SPDX-License-Identifier: GPL-3.0-or-later
#include "Countries.h"

#include "foundation/Strings.h"

namespace {

// Builds the list of countries in memory from a constant table and answers lookups by code or
// name. The constructor walks the table once, pairing each row's codes with the name that
// GetUiText gives for its text number in the requested language. The searches scan that list from
// the front and return a position, which GetItem turns into a record and GetCode3 uses to go from
// one code to the other. Positions follow the row order of the table, so moving or inserting a row
// changes the index of the rows behind it.
struct TCountryRow {
    const char *Code;
    // Filled in every row, so the rows without an alpha-2 code can still be found through
    // IndexOfCode3.
    const char *Code3;
    // The number handed to GetUiText. The largest in the table is 1181, well within 16 bits.
    quint16 TextId;
};

// Ordered by code (alpha-2, or alpha-3 where there is none). The ISO rows take
// the texts 457 to 701 in row order, the others 1171 to 1181.
constexpr TCountryRow CountryRows[] = {
    {"AD", "AND", 457},
    {"AE", "ARE", 458},
    {"AF", "AFG", 459},
    {"AG", "ATG", 460},
    {"AI", "AIA", 461},
    {"AL", "ALB", 462},
    {"AM", "ARM", 463},
    {"AN", "ANT", 464},
    {"AO", "AGO", 465},
    {"AQ", "ATA", 466},
    {"AR", "ARG", 467},
    {"AS", "ASM", 468},
    {"AT", "AUT", 469},
    {"AU", "AUS", 470},
    {"AW", "ABW", 471},
    {"AX", "ALA", 472},
    {"AZ", "AZE", 473},
    {"BA", "BIH", 474},
    {"BB", "BRB", 475},
    {"BD", "BGD", 476},
    {"BE", "BEL", 477},
    {"BF", "BFA", 478},
    {"BG", "BGR", 479},
    {"BH", "BHR", 480},
    {"BI", "BDI", 481},
    {"BJ", "BEN", 482},
    {"BM", "BMU", 483},
    {"BN", "BRN", 484},
    {"BO", "BOL", 485},
    {"BR", "BRA", 486},
    {"BS", "BHS", 487},
    {"BT", "BTN", 488},
    {"BV", "BVT", 489},
    {"BW", "BWA", 490},
    {"BY", "BLR", 491},
    {"BZ", "BLZ", 492},
    {"CA", "CAN", 493},
    {"CC", "CCK", 494},
    {"CD", "COD", 495},
    {"CF", "CAF", 496},
    {"CG", "COG", 497},
    {"CH", "CHE", 498},
    {"CI", "CIV", 499},
    {"CK", "COK", 500},
    {"CL", "CHL", 501},
    {"CM", "CMR", 502},
    {"CN", "CHN", 503},
    {"CO", "COL", 504},
    {"CR", "CRI", 505},
    {"CS", "SCG", 506},
    {"CU", "CUB", 507},
    {"CV", "CPV", 508},
    {"CX", "CXR", 509},
    {"CY", "CYP", 510},
    {"CZ", "CZE", 511},
    {"DE", "DEU", 512},
    {"DJ", "DJI", 513},
    {"DK", "DNK", 514},
    {"DM", "DMA", 515},
    {"DO", "DOM", 516},
    {"DZ", "DZA", 517},
    {"EC", "ECU", 518},
    {"EE", "EST", 519},
    {"EG", "EGY", 520},
    {"EH", "ESH", 521},
    {"ER", "ERI", 522},
    {"ES", "ESP", 523},
    {"ET", "ETH", 524},
    {"FI", "FIN", 525},
    {"FJ", "FJI", 526},
    {"FK", "FLK", 527},
    {"FM", "FSM", 528},
    {"FO", "FRO", 529},
    {"FR", "FRA", 530},
    {"GA", "GAB", 531},
    {"GB", "GBR", 532},
    {"GD", "GRD", 533},
    {"GE", "GEO", 534},
    {"GF", "GUF", 535},
    {"GG", "GGY", 536},
    {"GH", "GHA", 537},
    {"GI", "GIB", 538},
    {"GL", "GRL", 539},
    {"GM", "GMB", 540},
    {"GN", "GIN", 541},
    {"GP", "GLP", 542},
    {"GQ", "GNQ", 543},
    {"GR", "GRC", 544},
    {"GS", "SGS", 545},
    {"GT", "GTM", 546},
    {"GU", "GUM", 547},
    {"GW", "GNB", 548},
    {"GY", "GUY", 549},
    {"", "GZA", 1171},
    {"HK", "HKG", 550},
    {"HM", "HMD", 551},
    {"HN", "HND", 552},
    {"HR", "HRV", 553},
    {"HT", "HTI", 554},
    {"HU", "HUN", 555},
    {"ID", "IDN", 556},
    {"IE", "IRL", 557},
    {"IL", "ISR", 558},
    {"IM", "IMN", 559},
    {"IN", "IND", 560},
    {"IO", "IOT", 561},
    {"IQ", "IRQ", 562},
    {"IR", "IRN", 563},
    {"IS", "ISL", 564},
    {"IT", "ITA", 565},
    {"JE", "JEY", 566},
    {"JM", "JAM", 567},
    {"JO", "JOR", 568},
    {"JP", "JPN", 569},
    {"", "JRO", 1172},
    {"KE", "KEN", 570},
    {"KG", "KGZ", 571},
    {"KH", "KHM", 572},
    {"KI", "KIR", 573},
    {"KM", "COM", 574},
    {"KN", "KNA", 575},
    {"KP", "PRK", 576},
    {"KR", "KOR", 577},
    {"KW", "KWT", 578},
    {"KY", "CYM", 579},
    {"KZ", "KAZ", 580},
    {"LA", "LAO", 581},
    {"LB", "LBN", 582},
    {"LC", "LCA", 583},
    {"LI", "LIE", 584},
    {"LK", "LKA", 585},
    {"LR", "LBR", 586},
    {"LS", "LSO", 587},
    {"LT", "LTU", 588},
    {"LU", "LUX", 589},
    {"LV", "LVA", 590},
    {"LY", "LBY", 591},
    {"MA", "MAR", 592},
    {"MC", "MCO", 593},
    {"MD", "MDA", 594},
    {"ME", "MNE", 595},
    {"MG", "MDG", 596},
    {"MH", "MHL", 597},
    {"MK", "MKD", 598},
    {"ML", "MLI", 599},
    {"MM", "MMR", 600},
    {"MN", "MNG", 601},
    {"MO", "MAC", 602},
    {"MP", "MNP", 603},
    {"MQ", "MTQ", 604},
    {"MR", "MRT", 605},
    {"MS", "MSR", 606},
    {"MT", "MLT", 607},
    {"MU", "MUS", 608},
    {"MV", "MDV", 609},
    {"MW", "MWI", 610},
    {"MX", "MEX", 611},
    {"MY", "MYS", 612},
    {"MZ", "MOZ", 613},
    {"NA", "NAM", 614},
    {"NC", "NCL", 615},
    {"NE", "NER", 616},
    {"NF", "NFK", 617},
    {"NG", "NGA", 618},
    {"NI", "NIC", 619},
    {"NL", "NLD", 620},
    {"NO", "NOR", 621},
    {"NP", "NPL", 622},
    {"NR", "NRU", 623},
    {"NU", "NIU", 624},
    {"NZ", "NZL", 625},
    {"OM", "OMN", 626},
    {"PA", "PAN", 627},
    {"PE", "PER", 628},
    {"PF", "PYF", 629},
    {"PG", "PNG", 630},
    {"PH", "PHL", 631},
    {"PK", "PAK", 632},
    {"PL", "POL", 633},
    {"PM", "SPM", 634},
    {"PN", "PCN", 635},
    {"PR", "PRI", 636},
    {"PS", "PSE", 637},
    {"PT", "PRT", 638},
    {"PW", "PLW", 639},
    {"PY", "PRY", 640},
    {"QA", "QAT", 641},
    {"RE", "REU", 642},
    {"RO", "ROU", 643},
    {"RS", "SRB", 644},
    {"RU", "RUS", 645},
    {"RW", "RWA", 646},
    {"SA", "SAU", 647},
    {"SB", "SLB", 648},
    {"SC", "SYC", 649},
    {"SD", "SDN", 650},
    {"SE", "SWE", 651},
    {"SG", "SGP", 652},
    {"SH", "SHN", 653},
    {"SI", "SVN", 654},
    {"SJ", "SJM", 655},
    {"SK", "SVK", 656},
    {"SL", "SLE", 657},
    {"SM", "SMR", 658},
    {"SN", "SEN", 659},
    {"SO", "SOM", 660},
    {"SR", "SUR", 661},
    {"ST", "STP", 662},
    {"SV", "SLV", 663},
    {"SY", "SYR", 664},
    {"SZ", "SWZ", 665},
    {"TC", "TCA", 666},
    {"TD", "TCD", 667},
    {"TF", "ATF", 668},
    {"TG", "TGO", 669},
    {"TH", "THA", 670},
    {"TJ", "TJK", 671},
    {"TK", "TKL", 672},
    {"TL", "TLS", 673},
    {"TM", "TKM", 674},
    {"TN", "TUN", 675},
    {"TO", "TON", 676},
    {"TR", "TUR", 677},
    {"TT", "TTO", 678},
    {"TV", "TUV", 679},
    {"TW", "TWN", 680},
    {"TZ", "TZA", 681},
    {"UA", "UKR", 682},
    {"UG", "UGA", 683},
    {"UM", "UMI", 684},
    {"US", "USA", 685},
    {"UY", "URY", 686},
    {"UZ", "UZB", 687},
    {"VA", "VAT", 688},
    {"VC", "VCT", 689},
    {"VE", "VEN", 690},
    {"VG", "VGB", 691},
    {"VI", "VIR", 692},
    {"VN", "VNM", 693},
    {"VU", "VUT", 694},
    {"WF", "WLF", 695},
    {"WS", "WSM", 696},
    {"", "XUN", 1173},
    {"", "XEU", 1174},
    {"", "XSP", 1175},
    {"", "XSE", 1176},
    {"", "XIF", 1177},
    {"", "XEN", 1178},
    {"", "XSC", 1179},
    {"", "XNI", 1180},
    {"", "XWA", 1181},
    {"YE", "YEM", 697},
    {"YT", "MYT", 698},
    {"ZA", "ZAF", 699},
    {"ZM", "ZMB", 700},
    {"ZW", "ZWE", 701},
};
// Stops the build when a row is lost or added by accident: texts 457 to 701 make 245 rows and 1171
// to 1181 make 11, together 256. Adding a country on purpose means changing this number too.
static_assert(std::size(CountryRows) == 256);

// Latin-1 turns each byte into exactly one character, so no input can fail to convert. The
// comparison does not depend on the locale: "gb" equals "GB" everywhere. Nothing is trimmed, so
// "GB " with a trailing space does not match.
bool SameCode(const QByteArray &a, const QByteArray &b)
{
    return QString::fromLatin1(a).compare(QString::fromLatin1(b), Qt::CaseInsensitive) == 0;
}

} // namespace

// The names are fetched here once and stored. A later change of the interface language does not
// reach an existing object; a new one has to be built for that.
TCountries::TCountries(const QByteArray &language)
{
    // The final size is known, so the vector is allocated once and not regrown while the rows are
    // added.
    FItems.reserve(std::size(CountryRows));
    for (const TCountryRow &row : CountryRows)
        FItems.push_back(TCountry{row.Code, row.Code3, GetUiText(row.TextId, language)});
}

// The pointer refers to an element of FItems and is not the caller's to delete. It is valid only
// as long as this object lives.
const TCountry *TCountries::GetItem(int index) const
{
    // The test for a negative index has to come before the cast, because -1 as size_t would become
    // a huge position.
    return index >= 0 && index < GetCount() ? &FItems[static_cast<size_t>(index)] : nullptr;
}

// A linear scan that does not rely on the table being sorted. The result counts from 0: "ad" gives
// 0 and "DE" gives 55, since its text 512 lies 55 rows after 457 and no row without an alpha-2
// code comes before it.
int TCountries::IndexOfCode(const QByteArray &code) const
{
    for (int i = 0; i < GetCount(); ++i)
        if (SameCode(FItems[size_t(i)].Code, code))
            return i;
    return -1;
}

// Also reaches the rows that have no alpha-2 code, for example "xeu" finds the row with text 1174.
int TCountries::IndexOfCode3(const QByteArray &code3) const
{
    for (int i = 0; i < GetCount(); ++i)
        if (SameCode(FItems[size_t(i)].Code3, code3))
            return i;
    return -1;
}

// The whole name must match, and it must be in the language this object was built with; a name in
// another language is found only where the two spellings agree.
int TCountries::IndexOfName(const QString &name) const
{
    for (int i = 0; i < GetCount(); ++i)
        if (FItems[size_t(i)].Name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// The result is spelled as in the table, whatever the case of the argument: "de" is found at index
// 55 and gives "DEU".
QByteArray TCountries::GetCode3(const QByteArray &code) const
{
    const int index = IndexOfCode(code);
    return index >= 0 ? FItems[size_t(index)].Code3 : QByteArray();
}
