// SPDX-License-Identifier: GPL-3.0-or-later
#include "geodata/LocationFavorites.h"

#include "foundation/GeoCoordinate.h"
#include "foundation/StreamEncoding.h"
#include "foundation/VuskLogger.h"
#include "geodata/INIXML.h"
#include "geodata/TrackMatching.h"
#include "imagedata/ImageData.h"
#include "imagedata/ImageDataItem.h"
#include "platform/IniFile.h"
#include "platform/SafeFile.h"

#include <QBuffer>
#include <QFile>
#include <QStandardPaths>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace {

// Loading and saving have to use the same section: SaveToFile erases it and writes it anew from
// the list.
constexpr char Section[] = "LodestampPositions";
// The values of an entry, as stored; "key" is the repeated one.
const QList<QByteArray> ValueNames = {"name", "lat", "lng", "radius", "autoassign", "snap", "alt",
                                      "tz", "ctrycode", "ctry", "state", "city", "subloc"};

// Shared by all lists of the process; being atomic, it gives different ids to favourites created
// on different threads. Ids are not saved, so they hold for one run only.
std::atomic<int> NextFavoriteId{1};

// Absorbs the rounding of values that went through text. For degrees of latitude the limit is
// about one centimetre on the ground; altitudes are compared with the same limit.
bool Near(double a, double b)
{
    return std::abs(a - b) < 1e-7;
}

// The order in which FItems is kept. Names that differ only in case rank as equal.
bool NameLess(const QString &a, const QString &b)
{
    return QString::localeAwareCompare(a.toLower(), b.toLower()) < 0;
}

} // namespace

// ---------------------------------------------------------------------------
// TLocationFavorite

TLocationFavorite::TLocationFavorite() : FId(NextFavoriteId++) {}

TLocationFavorite::TLocationFavorite(const QString &name, double latitude, double longitude, int radius,
                                     bool autoAssign, bool snap, double altitude, const QByteArray &timeZone,
                                     const QString &countryCode, const QString &country, const QString &state,
                                     const QString &city, const QString &sublocation, const QStringList *keywords)
    : Name(name), Latitude(latitude), Longitude(longitude), Radius(radius), Altitude(altitude), TimeZone(timeZone),
      CountryCode(countryCode), Country(country), State(state), City(city), Sublocation(sublocation),
      AutoAssign(autoAssign), Snap(snap), FId(NextFavoriteId++)
{
    // Null stands for no keywords.
    if (keywords)
        Keywords = *keywords;
}

// The copy gets an id of its own from the constructor, since Assign does not carry the id over.
// FindById with the id of the original therefore never returns the copy.
std::unique_ptr<TLocationFavorite> TLocationFavorite::CreateCopy(const TLocationFavorite &other)
{
    auto copy = std::make_unique<TLocationFavorite>();
    copy->Assign(other);
    return copy;
}

// Copies the values but not FId, so the target stays the same favourite for anyone who holds its
// id. A new value field has to be added here as well as in LoadFromFile and SaveToFile.
void TLocationFavorite::Assign(const TLocationFavorite &other)
{
    Name = other.Name;
    Latitude = other.Latitude;
    Longitude = other.Longitude;
    Radius = other.Radius;
    AutoAssign = other.AutoAssign;
    Snap = other.Snap;
    Altitude = other.Altitude;
    TimeZone = other.TimeZone;
    CountryCode = other.CountryCode;
    Country = other.Country;
    State = other.State;
    City = other.City;
    Sublocation = other.Sublocation;
    Keywords = other.Keywords;
}

bool TLocationFavorite::HasCompleteLocation() const
{
    return !CountryCode.isEmpty() && !Country.isEmpty() && !State.isEmpty() && !City.isEmpty()
           && !Sublocation.isEmpty();
}

// Keywords enter by their number only; a caller to whom the texts matter compares them itself, as
// LoadFromFile does. AutoAssign and Snap play no part. The time zone is compared without regard to
// case, the other texts exactly.
bool TLocationFavorite::IsEqual(const TLocationFavorite &a, const TLocationFavorite &b, bool compareNames)
{
    return (!compareNames || a.Name == b.Name) && Near(a.Latitude, b.Latitude) && Near(a.Longitude, b.Longitude)
           && Near(a.Altitude, b.Altitude) && a.TimeZone.compare(b.TimeZone, Qt::CaseInsensitive) == 0
           && a.Radius == b.Radius && a.CountryCode == b.CountryCode && a.Country == b.Country
           && a.State == b.State && a.City == b.City && a.Sublocation == b.Sublocation
           && a.Keywords.size() == b.Keywords.size();
}

// Writes only what the favourite has set and leaves the other fields of the image as they are. If
// given, applied takes up the altitude and the five location texts that were written, but not the
// time zone, keywords or position.
void TLocationFavorite::ApplyToImage(const TLocationFavorite &favorite, TimageData &image, bool withDaylightSaving,
                                     bool noSnap, TLocationFavorite *applied)
{
    if (favorite.HasAltitude()) {
        image.SetItemValue(fiAltitude, favorite.Altitude);
        if (applied)
            applied->Altitude = favorite.Altitude;
    }
    // TrackZoneOffset may be unset; the time zone is then passed over.
    if (!favorite.TimeZone.isEmpty() && TrackZoneOffset) {
        double offset = 1000;
        // The date taken goes along because daylight saving makes the offset of a zone depend on
        // the date.
        const double taken = ImageDataVariantNumber(image.GetItemValue(fiTakenDate));
        // The offset is used only when the look-up succeeds and the result counts as set, so the
        // starting value never reaches the image.
        if (TrackZoneOffset(favorite.TimeZone, withDaylightSaving, offset, taken) && IsTimeZoneOffsetSet(offset))
            image.SetTakenDateOffset(offset);
    }
    // Pairs each image field with its member, so that one loop can fill both the image and
    // applied.
    const std::pair<int, QString TLocationFavorite::*> texts[] = {
        {fiCountryCode, &TLocationFavorite::CountryCode}, {fiCountry, &TLocationFavorite::Country},
        {fiState, &TLocationFavorite::State},             {fiCity, &TLocationFavorite::City},
        {fiSublocation, &TLocationFavorite::Sublocation}};
    for (const auto &[fieldId, member] : texts) {
        const QString &text = favorite.*member;
        // An empty text means "not given" and must not blank out what the image already has.
        if (text.isEmpty())
            continue;
        image.SetItemValue(fieldId, text);
        if (applied)
            applied->*member = text;
    }
    // All keywords go over as one text with CR LF between them.
    if (!favorite.Keywords.isEmpty())
        image.AddToList(fiKeywords, favorite.Keywords.join(QStringLiteral("\r\n")));
    // The image's direction and its second position are passed back in unchanged; only the first
    // position takes the favourite's coordinates.
    if (favorite.Snap && !noSnap)
        image.SetPosition(false, image.GetDirectionRef(), favorite.Latitude, favorite.Longitude, image.GetDirection(),
                          image.GetLatitude(1), image.GetLongitude(1), true);
}

// ---------------------------------------------------------------------------
// TLocationFavorites

TLocationFavorites::TLocationFavorites() = default;
TLocationFavorites::~TLocationFavorites() = default;

// The binary search needs FItems sorted by NameLess, so a name changed in place, without removing
// and inserting the favourite again, breaks later inserts. A name of equal rank goes in after
// those already there. The favourite must not be null.
int TLocationFavorites::Insert(std::unique_ptr<TLocationFavorite> favorite)
{
    const auto at = std::upper_bound(FItems.begin(), FItems.end(), favorite->Name,
                                     [](const QString &name, const auto &item) { return NameLess(name, item->Name); });
    // Worked out before the insert, which may move the storage and make the iterator invalid.
    const int index = int(at - FItems.begin());
    FItems.insert(at, std::move(favorite));
    return index;
}

int TLocationFavorites::Add(const QString &name, int radius, double latitude, double longitude, bool autoAssign,
                            bool snap, double altitude, const QByteArray &timeZone, const QString &countryCode,
                            const QString &country, const QString &state, const QString &city,
                            const QString &sublocation, const QStringList *keywords)
{
    // Names are unique without regard to case. A clash throws and leaves the list unchanged, so
    // callers that expect clashes test with IndexOfName first.
    if (IndexOfName(name) >= 0)
        throw ELocationFavoritesAssertion("Name exists already...");
    return Insert(std::make_unique<TLocationFavorite>(name, latitude, longitude, radius, autoAssign, snap, altitude,
                                                      timeZone, countryCode, country, state, city, sublocation,
                                                      keywords));
}

int TLocationFavorites::AddPosition(const QString &name, double latitude, double longitude)
{
    // With radius 0 and automatic assignment on, FindInRadius returns this favourite only for a
    // distance of 0.
    return Add(name, 0, latitude, longitude, true, false, FavoriteNoAltitude, {}, {}, {}, {}, {}, {}, nullptr);
}

void TLocationFavorites::Assign(const TLocationFavorites &other)
{
    // Without this test, Clear would empty the source before it is copied.
    if (&other == this)
        return;
    Clear();
    // The source is already sorted, so appending keeps the order and needs no search. The copies
    // get new ids.
    for (const auto &item : other.FItems)
        FItems.push_back(TLocationFavorite::CreateCopy(*item));
    ImportExportFolder = other.ImportExportFolder;
    HomeName = other.HomeName;
}

void TLocationFavorites::Clear()
{
    // The list owns its favourites, so pointers obtained from GetFavorite, FindById or
    // FindInRadius are invalid after this.
    FItems.clear();
}

void TLocationFavorites::Delete(int index)
{
    // An index out of range, such as the -1 of a failed search, is ignored.
    if (index >= 0 && index < GetCount())
        FItems.erase(FItems.begin() + index);
}

// Goes by address, not by content: an equal copy from elsewhere removes nothing, and neither does
// null. A match is destroyed, so the caller's pointer is invalid afterwards.
void TLocationFavorites::Remove(const TLocationFavorite *favorite)
{
    FItems.erase(std::remove_if(FItems.begin(), FItems.end(), [&](const auto &item) { return item.get() == favorite; }),
                 FItems.end());
}

bool TLocationFavorites::Contains(const TLocationFavorite *favorite) const
{
    // Only addresses are compared and the argument is not dereferenced, so a caller can ask
    // whether a pointer it kept is still in the list.
    return std::any_of(FItems.begin(), FItems.end(), [&](const auto &item) { return item.get() == favorite; });
}

// Gives null for an index out of range, so the result of IndexOfName can be passed straight in.
// The list remains the owner.
TLocationFavorite *TLocationFavorites::GetFavorite(int index) const
{
    return index >= 0 && index < GetCount() ? FItems[size_t(index)].get() : nullptr;
}

// Case is ignored: "Home" finds "HOME". Add and the merge in LoadFromFile rely on this to keep
// names unique.
int TLocationFavorites::IndexOfName(const QString &name) const
{
    for (int i = 0; i < GetCount(); ++i)
        if (FItems[size_t(i)]->Name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// An id still finds its favourite after inserts and deletions have shifted the indexes; null means
// it is no longer in the list.
TLocationFavorite *TLocationFavorites::FindById(int id) const
{
    for (const auto &item : FItems)
        if (item->GetId() == id)
            return item.get();
    return nullptr;
}

int TLocationFavorites::IndexOfEqual(const TLocationFavorite &favorite) const
{
    for (int i = 0; i < GetCount(); ++i)
        if (TLocationFavorite::IsEqual(*FItems[size_t(i)], favorite, true))
            return i;
    return -1;
}

// Appends to result without clearing it, nearest first. Each favourite is measured against its own
// radius.
void TLocationFavorites::FindInRadius(std::vector<TLocationFavorite *> &result, bool autoAssignOnly, double latitude,
                                      double longitude) const
{
    struct Found {
        double Distance;
        TLocationFavorite *Favorite;
    };
    std::vector<Found> found;
    for (const auto &item : FItems) {
        if (autoAssignOnly && !item->AutoAssign)
            continue;
        const double distance = GetDistanceInMeters(true, latitude, longitude, item->Latitude, item->Longitude);
        // The edge belongs to the circle: with radius 50, a distance of exactly 50 m is in and
        // 50.1 m is out.
        if (item->Radius < distance)
            continue;
        found.push_back({distance, item.get()});
    }
    // The keys the order was once kept by ("%10.2f %12d") compare distances to the centimetre.
    std::stable_sort(found.begin(), found.end(), [](const Found &a, const Found &b) {
        // 12.339 m and 12.341 m both round to 1234 and count as equal, so the smaller radius goes
        // first. Rounding each value keeps the comparison transitive, which the sort requires; a
        // tolerance between two values would not. Where the radius is equal too, the stable sort
        // keeps the list order.
        const double da = std::nearbyint(a.Distance * 100), db = std::nearbyint(b.Distance * 100);
        return da != db ? da < db : a.Favorite->Radius < b.Favorite->Radius;
    });
    for (const Found &f : found)
        result.push_back(f.Favorite);
}

bool TLocationFavorites::HasAutoAssignAt(double latitude, double longitude) const
{
    std::vector<TLocationFavorite *> found;
    FindInRadius(found, true, latitude, longitude);
    return !found.empty();
}

void TLocationFavorites::ApplyToImage(TimageData &image, bool withDaylightSaving, TLocationFavorite *applied) const
{
    if (!image.HasCoordinates(0))
        return;
    std::vector<TLocationFavorite *> found;
    FindInRadius(found, true, image.GetLatitude(0), image.GetLongitude(0));
    // Goes from the farthest to the nearest, so the nearest writes last and wins. If the nearest
    // sets only a city and a farther one sets city and country, the image gets the nearest one's
    // city and the other's country. The matches were fixed beforehand, so a snap on the way does
    // not change them.
    for (auto it = found.rbegin(); it != found.rend(); ++it)
        TLocationFavorite::ApplyToImage(**it, image, withDaylightSaving, false, applied);
}

void TLocationFavorites::ApplyToImages(const std::vector<TimageData *> &images, bool withDaylightSaving,
                                       TLocationFavorite *applied) const
{
    // All images share applied, so each of its fields ends up with the last value written to any
    // of them.
    for (TimageData *image : images)
        ApplyToImage(*image, withDaylightSaving, applied);
}

// Without merge the list is replaced, and the rest of the method makes sure that a later save to
// the same file loses nothing unnoticed. With merge, favourites are added to the list and the save
// guard is left alone.
void TLocationFavorites::LoadFromFile(const QString &fileName, bool merge)
{
    if (!merge) {
        Clear();
        // Set before the store is opened, because its constructor throws on a damaged file. The
        // mark then stays, and SaveToFile refuses to write over that file.
        FUnreadableFile = fileName;
    }
    TINIXML store(fileName);
    store.SetSection(Section);
    // Why the next save, which rewrites the section from the list, would
    // lose part of the file; empty while nothing is lost.
    QString unread = merge ? QString() : store.FindUnread(ValueNames, "key");
    QList<QByteArray> entries;
    store.ReadEntries(entries);
    for (const QByteArray &entry : entries) {
        QString name = QString::fromUtf8(store.ReadString(entry, "name", {}));
        if (name.isEmpty()) {
            // A nameless entry is not taken into the list, so the next save would drop it.
            // "version_info" is the store's own element and no loss. Only the first reason found
            // is kept.
            if (unread.isEmpty() && !merge && entry != "version_info")
                unread = QStringLiteral("the entry \"%1\" has no name").arg(QString::fromUtf8(entry));
            continue;
        }
        // The list holds its favourites through pointers, so this one stays valid when Add below
        // shifts the elements.
        const TLocationFavorite *before = GetFavorite(IndexOfName(name));
        if (before) {
            if (!merge) {
                if (unread.isEmpty())
                    unread = QStringLiteral("the name \"%1\" is given twice").arg(name);
                // On a plain load the first entry of a name stays and later ones are left out.
                continue;
            }
            const QString base = name;
            // Counts up until a name is free: with "Home" and "Home_1" in the list, another "Home"
            // becomes "Home_2".
            for (int n = 1; IndexOfName(name) >= 0; ++n)
                name = QStringLiteral("%1_%2").arg(base).arg(n);
        }
        QList<QByteArray> keywordBytes;
        store.ReadValues(entry, "key", keywordBytes);
        QStringList keywords;
        for (const QByteArray &keyword : keywordBytes)
            keywords.append(QString::fromUtf8(keyword));
        const auto text = [&](const char *valueName) { return QString::fromUtf8(store.ReadString(entry, valueName, {})); };
        // Keywords are compared by their texts as well (below), so a favourite
        // that differs only in its keywords is kept.
        const int index =
            Add(name, store.ReadInteger(entry, "radius", 10), store.ReadFloat(entry, "lat", 1000),
                store.ReadFloat(entry, "lng", 1000), store.ReadBool(entry, "autoassign", false),
                store.ReadBool(entry, "snap", false), store.ReadFloat(entry, "alt", FavoriteNoAltitude),
                store.ReadString(entry, "tz", {}), text("ctrycode"), text("ctry"), text("state"), text("city"),
                text("subloc"), &keywords);
        // When merging, a favourite that matches the one of the original name is taken out again,
        // so importing the same file twice does not double it. Names are left out of the
        // comparison because the new one has just been renamed. On a plain load before is always
        // null here.
        if (before && TLocationFavorite::IsEqual(*GetFavorite(index), *before, false)
            && GetFavorite(index)->Keywords == before->Keywords)
            Delete(index);
    }
    if (merge)
        return;
    // Everything was read, so the file may be saved over.
    if (unread.isEmpty()) {
        FUnreadableFile.clear();
        return;
    }
    // Kept from ".bak2" on: saving keeps the previous file as ".bak" each time.
    QFile file(fileName);
    // A failed open or read shows in file.error(), so a partly read file is never passed off as
    // the kept copy.
    const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    const platform::Result<QString> copy = file.error() == QFileDevice::NoError
                                               ? platform::keepCopyBeside(fileName, bytes, 2)
                                               : platform::Result<QString>::failure(file.errorString());
    // Only a copy that was really made lifts the guard; otherwise SaveToFile goes on refusing this
    // file.
    if (copy)
        FUnreadableFile.clear();
    LogWriteLine(lcError, copy ? QStringLiteral("Favourites file %1 is not read whole (%2); it is kept as %3")
                                     .arg(fileName, unread, copy.value())
                               : QStringLiteral("Favourites file %1 is not read whole (%2) and no copy could be kept (%3): "
                                                "it is not saved over")
                                     .arg(fileName, unread, copy.error()));
}

void TLocationFavorites::SaveToFile(const QString &fileName)
{
    // The guard holds for this one file name, compared as text; saving under another name goes
    // ahead.
    if (!FUnreadableFile.isEmpty() && FUnreadableFile == fileName) {
        // Writing the empty list over a file that could not be read would
        // lose every favourite in it.
        LogWriteLine(lcError, QStringLiteral("Favourites not saved over %1: it could not be read").arg(fileName));
        return;
    }
    TINIXML store(fileName);
    store.SetSection(Section);
    // The old entries have to go first, or those of deleted favourites would remain beyond the new
    // last number. Other sections of the file are kept. Erasing leaves no section current, which
    // is why it is set again before writing.
    store.EraseSection();
    store.SetSection(Section);
    int n = 0;
    for (const auto &item : FItems) {
        // Numbered afresh from 1 in list order on every save, so an entry name does not identify a
        // favourite from one save to the next.
        const QByteArray entry = "Item" + QByteArray::number(++n);
        // The mixed case is harmless, as the store lower-cases names; "Name" here is the "name"
        // that LoadFromFile reads.
        store.WriteString(entry, "Name", item->Name.toUtf8());
        store.WriteFloat(entry, "Lat", item->Latitude);
        store.WriteFloat(entry, "Lng", item->Longitude);
        store.WriteInteger(entry, "Radius", item->Radius);
        store.WriteBool(entry, "AutoAssign", item->AutoAssign);
        store.WriteBool(entry, "Snap", item->Snap);
        store.WriteFloat(entry, "Alt", item->Altitude);
        store.WriteString(entry, "Tz", item->TimeZone);
        store.WriteString(entry, "ctrycode", item->CountryCode.toUtf8());
        store.WriteString(entry, "ctry", item->Country.toUtf8());
        store.WriteString(entry, "state", item->State.toUtf8());
        store.WriteString(entry, "city", item->City.toUtf8());
        store.WriteString(entry, "subloc", item->Sublocation.toUtf8());
        QList<QByteArray> keywords;
        for (const QString &keyword : item->Keywords)
            keywords.append(keyword.toUtf8());
        // Stored as repeated child elements, not as an attribute, which lets LoadFromFile get them
        // back one by one with ReadValues.
        store.WriteValues(entry, "key", keywords);
    }
    // Called here so that a failure reaches the caller as an exception; the store's destructor
    // would only log it.
    store.Save();
}

namespace {

// A binary value of the registry stand-in is hexadecimal text under the key
// (and key_2, key_3 ... for long ones) holding a length in characters and the
// UTF-16 code units; anything else is the name as text.
bool ReadBinaryName(platform::IniFile &registry, const QString &section, QString &name)
{
    const QString text = registry.ReadString(section, QStringLiteral("Name"), QString());
    // Eight digits are the four bytes of the length. A short plain name such as "Cafe" also
    // consists of hexadecimal digits but fails here and is taken as text.
    if (text.size() < 8 || text.size() % 2 != 0
        || !std::all_of(text.begin(), text.end(), [](QChar c) { return isxdigit(c.toLatin1()); }))
        return false;
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    ReadStreamFromIni(registry, section, QStringLiteral("Name"), buffer);
    const QByteArray bytes = buffer.data();
    if (bytes.size() < 4)
        return false;
    // The length is stored with its lowest byte first and counts UTF-16 units, not bytes.
    const quint32 length = quint32(uchar(bytes[0])) | quint32(uchar(bytes[1])) << 8 | quint32(uchar(bytes[2])) << 16
                           | quint32(uchar(bytes[3])) << 24;
    // The size has to fit exactly: "Rom" needs 4 + 2 * 3 = 10 bytes. This also sorts out plain
    // names that merely look hexadecimal. The 64-bit arithmetic keeps a huge length from wrapping
    // round to a fitting size.
    if (qint64(bytes.size()) != 4 + 2 * qint64(length))
        return false;
    // Back to the start, because the string is read from its length field on.
    buffer.seek(0);
    try {
        ReadWideStringFromStream(buffer, name);
    } catch (const EReadError &) {
        // The caller then reads the name again as plain text, so whatever the failed read left in
        // name does not matter.
        return false;
    }
    return true;
}

} // namespace

// Replaces the list and sets the export folder, which defaults to the user's documents folder, and
// the home name. Other keys of the root are not looked at, apart from the numbered sections.
void TLocationFavorites::ImportFromRegistry(platform::IniFile &registry, const QString &root)
{
    Clear();
    ImportExportFolder = registry.ReadString(root, QStringLiteral("ImportExport"),
                                             QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    HomeName = registry.ReadString(root, QStringLiteral("Home"), QString());
    // Two layouts are tried, the numbered sections under "Items" first. Those directly under the
    // root are read only if the first layout gave no favourite.
    for (const QString &prefix : {root + QStringLiteral("\\Items\\"), root + QStringLiteral("\\")}) {
        for (int n = 1;; ++n) {
            const QString section = prefix + QString::number(n);
            // The sections are numbered without gaps from 1, so the first missing number ends the
            // list.
            if (!registry.SectionExists(section))
                break;
            QString name;
            if (!ReadBinaryName(registry, section, name))
                name = registry.ReadString(section, QStringLiteral("Name"), QString());
            // Add throws on a name already present, so duplicates are passed over here and the
            // first one stays.
            if (name.isEmpty() || IndexOfName(name) >= 0)
                continue;
            const double latitude = registry.ReadFloat(section, QStringLiteral("Latitude"), 0);
            const double longitude = registry.ReadFloat(section, QStringLiteral("Longitude"), 0);
            Add(name, 0, latitude, longitude, true, false, FavoriteNoAltitude, {}, {}, {}, {}, {}, {}, nullptr);
        }
        if (GetCount() > 0)
            break;
    }
}
