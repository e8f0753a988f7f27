// SPDX-License-Identifier: GPL-3.0-or-later
#include "imagedata/ImageDataRefresh.h"

#include "foundation/FileRoutines.h"
#include "foundation/GeoCoordinate.h"
#include "foundation/Numbers.h"
#include "foundation/StringRoutines.h"
#include "foundation/VuskLogger.h"
#include "imagedata/PicasaContacts.h"
#include "imagedata/reader/VuskImageDataGpsData.h"
#include "imagedata/reader/VuskImageDataIO.h"
#include "platform/DelphiFormat.h"
#include "platform/Rounding.h"

#include <QDir>
#include <QElapsedTimer>
#include <sys/stat.h>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <linux/magic.h>
#include <memory>
#include <sys/vfs.h>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

TImageDataReadTally GImageDataReads;

namespace {

// The catalogue entries a read asks for after the GPS and date groups.
constexpr int ReadEntries[] = {
    38,  42,  53,  72,  39,  29,  26,  25,  420, 421, 422, 423, 424, 425, 426, 427, 428, 430, 431,
    432, 433, 434, 435, 436, 437, 438, 439, 440, 441, 443, 444, 445, 446, 447, 448, 449, 450, 429,
    471, 251, 252, 13,  4,   5,   6,   9,   10,  180, 3,   2,   472, 473, 474, 475,
};

// Every entry a read asks for: the GPS and date groups, the rest, and what
// the reader would add for the IPTC datasets and the 35 mm focal length.
std::span<const int> WantedEntries()
{
    static const std::vector<int> entries = [] {
        std::vector<int> all;
        for (std::span<const int> group :
             {TVuskImageDataList::GpsTags(), TVuskImageDataList::DateTags(), std::span<const int>(ReadEntries),
              std::span<const int>(IptcCarrierTags), std::span<const int>(FocalLengthSourceTags)})
            all.insert(all.end(), group.begin(), group.end());
        return all;
    }();
    return entries;
}

// Makes the list empty for the next read, as a fresh list of the wanted
// entries would be.
void EmptyWantedList(TVuskImageDataList &list)
{
    if (!list.ClearValues()) {
        list.Clear();
        list.AddTags(WantedEntries());
    }
}

// The list of the wanted entries a thread reads into: made once, and emptied
// for each read (the record takes copies of what it keeps).
TVuskImageDataList &WantedList()
{
    thread_local std::unique_ptr<TVuskImageDataList> list;
    if (!list) {
        list = std::make_unique<TVuskImageDataList>();
        list->AddTags(WantedEntries());
    } else {
        EmptyWantedList(*list);
    }
    return *list;
}

// IPTC texts kept as 8-bit texts until the record's code page decodes them.
struct TRawIptcEntry {
    int Index;
    int FieldId;
};
constexpr TRawIptcEntry RawIptcEntries[] = {
    {440, fiCountryCode}, {441, fiCountry},      {443, fiState},           {439, fiCity},
    {444, fiSublocation}, {421, fiCaption},      {424, fiSpecialInstructions}, {423, fiObjectName},
    {422, fiHeadline},    {430, fiCredit},       {428, fiCopyright},       {427, fiCaptionWriter},
    {431, fiSource},      {432, fiCategory},     {434, fiSuppCategories},  {433, fiKeywords},
    {425, fiByline},      {426, fiBylineTitle},
};

void Log(const QString &text)
{
    if (LogWanted(lcDataRead))
        LogWriteLine(lcDataRead, text);
}

// The current time in nanoseconds since the epoch.
qint64 NowNanoseconds()
{
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// The names of the XMP files of a folder (whatever their case): every entry
// but folders, as a file list shows them. Only the names ending in ".xmp"
// are decoded; a folder of thousands of images holds few of them.
QStringList ListSidecarNames(const QByteArray &folder)
{
    QStringList names;
    DIR *dir = ::opendir(folder.constData());
    if (!dir)
        return names;
    while (const dirent *entry = ::readdir(dir)) {
        const size_t length = std::strlen(entry->d_name);
        if (length < 4)
            continue;
        const char *extension = entry->d_name + length - 4;
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (extension[0] != '.' || lower(extension[1]) != 'x' || lower(extension[2]) != 'm'
            || lower(extension[3]) != 'p')
            continue;
        bool isFolder = entry->d_type == DT_DIR;
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            struct stat target {};
            isFolder = ::fstatat(::dirfd(dir), entry->d_name, &target, 0) == 0 && S_ISDIR(target.st_mode);
        }
        if (!isFolder)
            names.append(QFile::decodeName(QByteArray(entry->d_name, qsizetype(length))));
    }
    ::closedir(dir);
    return names;
}

// How long after a folder's change a listing of it stands for good, when
// its time stamps have a fraction of a second. The file systems of local
// disks stamp with the kernel's clock, which steps by one tick: two ticks
// and a little are safe. Others may step more coarsely (exFAT by 10 ms) or
// stamp with another machine's clock.
qint64 FineRacyListingNanoseconds(const QByteArray &folder)
{
    static const qint64 kernelClock = [] {
        timespec tick {};
        if (::clock_getres(CLOCK_REALTIME_COARSE, &tick) != 0 || tick.tv_sec != 0)
            return qint64(100000000);
        return 2 * qint64(tick.tv_nsec) + 2000000;
    }();
    constexpr qint64 Other = 100000000;
    struct statfs system {};
    if (::statfs(folder.constData(), &system) != 0)
        return Other;
    switch (static_cast<unsigned long>(system.f_type)) {
    case EXT4_SUPER_MAGIC:
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case F2FS_SUPER_MAGIC:
        return std::min(kernelClock, Other);
    default:
        return Other;
    }
}

// The directory entries of XMP files of a folder, by lower-case name. A folder
// of thousands of images is asked once per image: the listing is kept until
// the folder changes.
class TSidecarCache {
public:
    // More than the coarsest time stamp step of the usual file systems
    // (two seconds on FAT).
    static constexpr qint64 RacyListingNanoseconds = 3000000000;

    // The XMP file of the folder named `name` whatever its case (the one of
    // exactly that name first): empty when there is none, nothing when the
    // folder cannot be looked at.
    std::optional<QString> Find(const QString &folder, const QString &name)
    {
        // The folder's time stamp straight from the file system: every
        // worker asks for every image, and a time stamp in local time takes
        // the C library's time-zone lock.
        const QByteArray encodedFolder = QFile::encodeName(folder);
        struct stat info {};
        if (::stat(encodedFolder.constData(), &info) != 0)
            return std::nullopt;
        const qint64 modified = qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
        // A time stamp with a fraction of a second comes from a file system
        // with fine steps; a whole second may be a coarse one.
        const bool fine = info.st_mtim.tv_nsec / 1000000 != 0;
        // A folder's time stamp moves in steps: a file added in the same step
        // as the listing leaves it unchanged. A listing counts only when it
        // was taken well after the folder's last change; a folder of
        // thousands of images just copied is then listed again only during
        // its last step, not once per image.
        const auto stands = [&](const TFolder &listing) {
            return listing.Modified == modified
                   && listing.ListedAt >= modified + (fine ? listing.FineRacy : RacyListingNanoseconds);
        };
        // Each thread keeps the listing it used last: the workers reading a
        // folder side by side then look it up without taking turns at the
        // cache's lock.
        thread_local TLastUsed last;
        if (!last.Listing || last.Folder != folder || !stands(*last.Listing)) {
            std::lock_guard guard(FLock);
            auto found = FFolders.find(folder);
            if (found == FFolders.end() || !stands(**found)) {
                auto entry = std::make_shared<TFolder>();
                entry->FineRacy =
                    found != FFolders.end() ? (*found)->FineRacy : FineRacyListingNanoseconds(encodedFolder);
                if (found == FFolders.end() && FFolders.size() >= 64)
                    FFolders.clear();
                entry->Modified = modified;
                entry->ListedAt = NowNanoseconds();
                for (const QString &listed : ListSidecarNames(encodedFolder)) {
                    entry->Names.insert(listed.toLower(), listed);
                    entry->Exact.insert(listed);
                }
                found = FFolders.insert(folder, std::move(entry));
            }
            last.Folder = folder;
            last.Listing = *found;
        }
        const TFolder &listing = *last.Listing;
        // Most folders hold no XMP file at all.
        if (listing.Names.isEmpty())
            return QString();
        return listing.Exact.contains(name) ? name : listing.Names.value(name.toLower());
    }

private:
    struct TFolder {
        qint64 Modified = -1;  // nanoseconds since the epoch
        qint64 ListedAt = -1;  // nanoseconds since the epoch
        qint64 FineRacy = 0;   // FineRacyListingNanoseconds of the folder
        QHash<QString, QString> Names; // by lower-case name
        QSet<QString> Exact;
    };
    // A listing is never changed once made: a newer one replaces it.
    struct TLastUsed {
        QString Folder;
        std::shared_ptr<const TFolder> Listing;
    };
    std::mutex FLock;
    QHash<QString, std::shared_ptr<const TFolder>> FFolders;
};

TSidecarCache &SidecarCache()
{
    static TSidecarCache cache;
    return cache;
}

// The folder and the name without its last extension of an absolute path
// that QFileInfo takes as it stands (no empty, "." or ".." parts, no slash
// at its end), as its absolutePath() and completeBaseName() give them; false
// for any other path.
bool SplitCleanPath(const QString &path, QString &folder, QString &baseName)
{
    // Absolute, and no part of it empty, "." or "..": one walk of the path.
    if (!path.startsWith(u'/') || path.endsWith(u'/'))
        return false;
    for (qsizetype start = 1; start <= path.size();) {
        qsizetype end = path.indexOf(u'/', start);
        if (end < 0)
            end = path.size();
        const QStringView part = QStringView(path).sliced(start, end - start);
        if (part.isEmpty() || part == u"." || part == u"..")
            return false;
        start = end + 1;
    }
    const qsizetype slash = path.lastIndexOf(u'/');
    folder = slash == 0 ? QStringLiteral("/") : path.left(slash);
    const QStringView fileName = QStringView(path).sliced(slash + 1);
    const qsizetype dot = fileName.lastIndexOf(u'.');
    baseName = (dot < 0 ? fileName : fileName.left(dot)).toString();
    return true;
}

QString ThmFileName(const QString &crwFileName)
{
    const QFileInfo file(crwFileName);
    const QString base = file.dir().filePath(file.completeBaseName());
    for (const QString &extension : {QStringLiteral(".thm"), QStringLiteral(".THM")})
        if (QFileInfo::exists(base + extension))
            return base + extension;
    return base + QStringLiteral(".thm");
}

bool HasValue(const TVuskImageDataList &list, int index)
{
    const TVuskImageDataItem *item = list.FindItem(index);
    return item && !item->IsEmpty();
}

QByteArray RawText(const TVuskImageDataList &list, int index)
{
    const TVuskImageDataItem *item = list.FindItem(index);
    return item ? item->GetRawData() : QByteArray();
}

int IntegerValue(const TVuskImageDataList &list, int index)
{
    const TVuskImageDataItem *item = list.FindItem(index);
    return item ? int(ImageDataVariantNumber(item->GetValue())) : 0;
}

// A pixel count (the reader keeps it as its decimal text): the same number
// as IntegerValue's, without a trip through a text and a locale.
int PixelCount(const TVuskImageDataList &list, int index)
{
    const TVuskImageDataItem *item = list.FindItem(index);
    const QByteArray raw = item ? item->GetRawData() : QByteArray();
    const QByteArrayView digits = raw.startsWith('-') ? QByteArrayView(raw).sliced(1) : QByteArrayView(raw);
    bool ok = !digits.isEmpty() && digits.size() <= 10
              && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
    const int value = ok ? raw.toInt(&ok) : 0;
    return ok ? value : IntegerValue(list, index);
}

// "N/D" of plain digits, as the reader gives a camera's rational: its two
// numbers read in place. Anything else is left to the general parse.
bool PlainFraction(QStringView text, int64_t &numerator, int64_t &denominator)
{
    // Fifteen digits keep a number exact as an int64 and as a double.
    constexpr qsizetype MostDigits = 15;
    const qsizetype slash = text.indexOf(u'/');
    if (slash <= 0 || slash > MostDigits || text.size() - slash - 1 <= 0 || text.size() - slash - 1 > MostDigits)
        return false;
    const auto digits = [](QStringView part, int64_t &value) {
        value = 0;
        for (const QChar c : part) {
            if (c < u'0' || c > u'9')
                return false;
            value = value * 10 + (c.unicode() - u'0');
        }
        return true;
    };
    return digits(text.first(slash), numerator) && digits(text.sliced(slash + 1), denominator);
}

// 10/2500 becomes 1/250, 1/1 becomes 1, 10/4 becomes 2.5.
void NormaliseExposureTime(TimageData &record)
{
    const TVariant exif = record.GetItemSourceValue(fiExposureTime, srcExif);
    const QString text = exif.IsNull() ? QString() : ImageDataVariantText(exif);
    if (text.isEmpty())
        return;
    int64_t numerator = 0;
    int64_t denominator = 1;
    double seconds = 0;
    if (PlainFraction(text, numerator, denominator)) {
        seconds = double(numerator) / double(denominator);
        // "1/N" below 1/900, as cameras write their times, is its own
        // normal form: lowest terms, and no other 1/(5k) lies within the
        // snap's millionth of it.
        if (numerator == 1 && denominator > 1 && denominator < 900 && text[1] == u'/' && text[2] != u'0') {
            record.SetExposureSeconds(seconds);
            return;
        }
    } else {
        QByteArray rest = text.toLatin1().trimmed();
        QByteArray numeratorText;
        CutNextToken(rest, '/', false, numeratorText);
        bool ok = false;
        numerator = numeratorText.trimmed().toLongLong(&ok);
        if (!ok)
            numerator = 0;
        denominator = rest.isEmpty() ? 1 : rest.trimmed().toLongLong(&ok);
        if (!ok)
            denominator = 1;
        const double numeratorValue = numeratorText.trimmed().toDouble(&ok);
        seconds = (ok ? numeratorValue : 0) / double(denominator);
    }
    QString normalised;
    if (denominator == 1)
        normalised = QString::number(numerator);
    else if (denominator < numerator)
        normalised = platform::FloatToStr(double(numerator) / double(denominator), platform::userFormatSettings());
    else {
        ReduceFraction(numerator, denominator, true);
        normalised = QString::number(numerator) + u'/' + QString::number(denominator);
    }
    record.AddSourceValue(fiExposureTime, srcExif, normalised);
    if (denominator != 0 && std::isfinite(seconds))
        record.SetExposureSeconds(seconds);
}

// An EXIF UTC offset "+hh:mm" or "-hh:mm" as a day fraction; not set for
// anything else, such as the blanks and colons of a camera that knows no zone.
double ExifUtcOffset(const TVuskImageDataList &list, int index)
{
    const QByteArray text = VuskTrimBytes(RawText(list, index));
    const auto digits = [&](int at) {
        return std::isdigit(uint8_t(text[at])) && std::isdigit(uint8_t(text[at + 1]))
                   ? (text[at] - '0') * 10 + (text[at + 1] - '0')
                   : -1;
    };
    if (text.size() != 6 || (text[0] != '+' && text[0] != '-') || text[3] != ':')
        return NoTimeZoneOffset;
    const int hours = digits(1), minutes = digits(4);
    if (hours < 0 || hours > 23 || minutes < 0 || minutes > 59)
        return NoTimeZoneOffset;
    const double offset = (hours * 60 + minutes) / 1440.0;
    return text[0] == '-' ? -offset : offset;
}

void ReadExifValues(TimageData &record, TVuskImageDataList &list)
{
    TVuskImageDataGpsData gps;
    gps.LoadFromList(list);
    const double latitude = gps.FLatitude.GetDecimal(), longitude = gps.FLongitude.GetDecimal();
    const double destLatitude = gps.FDestLatitude.GetDecimal(), destLongitude = gps.FDestLongitude.GetDecimal();
    record.SetSourcePosition(srcExif, 0, latitude, longitude);
    record.SetSourcePosition(srcExif, 1, destLatitude, destLongitude);
    record.AddSourceValue(fiCoordinates, srcExif, CoordinatePairText(latitude, longitude));
    record.AddSourceValue(fiGpsDestCoordinates, srcExif,
                          CoordinatePairText(destLatitude, destLongitude));
    if (gps.FAltitudeSet && !(gps.FAltitudeRef == -1 && gps.FAltitude == 0))
        record.AddSourceValue(fiAltitude, srcExif, gps.GetAltitude());
    record.AddSourceValue(fiGpsDirection, srcExif, gps.FImageDirection);
    if (gps.FImageDirectionRef == 'T')
        record.SetSourceDirectionRef(srcExif, 1);
    else if (gps.FImageDirectionRef == 'M')
        record.SetSourceDirectionRef(srcExif, 2);
    const double speedKmh = gps.GetSpeedKmh();
    record.AddSourceValue(fiSpeed, srcExif, speedKmh >= 0 ? speedKmh * 1000 / 3600 : -1.0);
    record.AddSourceValue(fiGpsDate, srcExif, TVariant::FromDateTime(gps.FDateStamp + gps.FTimeStamp));

    if (const TVuskImageDataItem *taken = list.FindItem(230))
        record.AddSourceValue(fiTakenDate, srcExif, TVariant::FromDateTime(taken->GetDateTime()));
    if (HasValue(list, 32)) {
        bool ok = false;
        const double fraction = ("0." + VuskTrimBytes(RawText(list, 32))).toDouble(&ok);
        if (ok && std::isfinite(fraction))
            record.SetTakenMilliseconds(int(platform::delphiRound(fraction * 1000)));
    }
    // The camera's own zone of the taken date: OffsetTimeOriginal, which
    // holds minutes too, before the older TimeZoneOffset in whole hours.
    double takenOffset = ExifUtcOffset(list, 474);
    if (const TVuskImageDataItem *zone = list.FindItem(227);
        !IsTimeZoneOffsetSet(takenOffset) && zone && zone->GetValueCount() > 0) {
        int hours = int(ImageDataVariantNumber(zone->GetArrayValue(0)));
        if (hours > 24)
            hours -= 65536;
        if (std::abs(hours) > 24)
            hours = 0;
        takenOffset = hours / 24.0;
    }
    // OffsetTimeDigitized, the zone of the camera's CreateDate, stands in for
    // a created date that brings none of its own. OffsetTime belongs to the
    // EXIF ModifyDate, which the record does not keep.
    record.SetSourceOffsets(srcExif, takenOffset, ExifUtcOffset(list, 475), NoTimeZoneOffset);
    const auto addValue = [&](int fieldId, int index) {
        if (const TVuskImageDataItem *item = list.FindItem(index); item && !item->IsEmpty())
            record.AddSourceValue(fieldId, srcExif, item->GetValue());
    };
    const auto addText = [&](int fieldId, int index) {
        if (const TVuskImageDataItem *item = list.FindItem(index); item && !item->IsEmpty())
            record.AddSourceValue(fieldId, srcExif, item->GetValueText());
    };
    addValue(fiAperture, 39);
    addValue(fiFocalLength, 53);
    addValue(fiFocalLength35mm, 72);
    addValue(fiISO, 42);
    addText(fiExposureTime, 38);
    addText(fiCameraMake, 9);
    addText(fiCameraModel, 10);
    addText(fiArtist, 26);
    if (HasValue(list, 25))
        record.SetRawText(fiCaption, srcExif, VuskTrimBytes(RawText(list, 25)));
    if (HasValue(list, 29)) {
        QByteArray copyright = RawText(list, 29);
        copyright.replace('\0', '\n');
        record.SetRawText(fiCopyright, srcExif, VuskTrimBytes(copyright));
    }
}

// "CCYYMMDD" and "HHMMSS+HHMM" of an IPTC date into the field's source-2
// value and offset.
void ReadIptcDate(TimageData &record, TVuskImageDataList &list, int fieldId, int dateIndex, int timeIndex,
                  double &sourceOffset)
{
    const QByteArray date = VuskTrimBytes(RawText(list, dateIndex));
    if (date.isEmpty())
        return;
    LogWriteLine(lcDataRead, [&] { return QStringLiteral("sValue (Date): ") + QString::fromLatin1(date); });
    TDateTime value = 0;
    if (!platform::TryEncodeDate(ParseDigitsAt(date.left(4), 1, 0), ParseDigitsAt(date.mid(4, 2), 1, 0),
                                 ParseDigitsAt(date.mid(6, 2), 1, 0), value))
        return;
    record.AddSourceValue(fieldId, srcIptc, TVariant::FromDateTime(value));
    const QByteArray time = VuskTrimBytes(RawText(list, timeIndex));
    if (time.isEmpty())
        return;
    LogWriteLine(lcDataRead, [&] { return QStringLiteral("sValue (Time): ") + QString::fromLatin1(time); });
    TDateTime timeOfDay = 0;
    if (platform::TryEncodeTime(ParseDigitsAt(time.left(2), 1, 0), ParseDigitsAt(time.mid(2, 2), 1, 0),
                                ParseDigitsAt(time.mid(4, 2), 1, 0), 0, timeOfDay))
        record.AddSourceValue(fieldId, srcIptc, TVariant::FromDateTime(value + timeOfDay));
    TDateTime offset = 0;
    if (time.size() >= 11
        && platform::TryEncodeTime(ParseDigitsAt(time.mid(7, 2), 1, 0), ParseDigitsAt(time.mid(9, 2), 1, 0), 0, 0,
                                   offset)) {
        sourceOffset = time[6] == '-' ? -offset : offset;
    }
}

void ReadIptcValues(TimageData &record, TVuskImageDataList &list, bool &iptcIsUtf8)
{
    if (GLogger)
        LogEnter(lcDataRead, QStringLiteral("IPTC"));
    // The reader trims its values, which takes the ESC off "ESC % G".
    iptcIsUtf8 = VuskTrimBytes(RawText(list, 420)) == "%G";
    Log(iptcIsUtf8 ? QStringLiteral("FIptcIsUnicode=True") : QStringLiteral("FIptcIsUnicode=False"));
    for (const TRawIptcEntry &entry : RawIptcEntries)
        if (HasValue(list, entry.Index))
            record.SetRawText(entry.FieldId, srcIptc, RawText(list, entry.Index));
    const struct {
        int FieldId, DateIndex, TimeIndex;
    } dates[] = {{fiCreatedDate, 435, 436}, {fiReleaseDate, 437, 438}};
    double offsets[2] = {NoTimeZoneOffset, NoTimeZoneOffset};
    for (int i = 0; i < 2; ++i) {
        LogEnter(lcDataRead, QStringLiteral("IptcCreatedDate"));
        LogWriteLine(lcDataRead, [i] { return QStringLiteral("i: %1").arg(i); });
        ReadIptcDate(record, list, dates[i].FieldId, dates[i].DateIndex, dates[i].TimeIndex, offsets[i]);
        LogLeave(lcDataRead, QStringLiteral("IptcCreatedDate"));
    }
    record.SetSourceOffsets(srcIptc, NoTimeZoneOffset, offsets[0], offsets[1]);
    const auto addDirect = [&](int fieldId, int index) {
        if (HasValue(list, index))
            record.AddSourceValue(fieldId, srcIptc, ImageDataVariantText(list.FindItem(index)->GetValue()));
    };
    addDirect(fiEditStatus, 448);
    addDirect(fiPriority, 450);
    addDirect(fiObjectCycle, 449);
    addDirect(fiSoftwareVersion, 447);
    if (HasValue(list, 446))
        record.SetRawText(fiSoftware, srcIptc, RawText(list, 446));
    if (HasValue(list, 471))
        record.SetRawText(fiUrl, srcIptc, RawText(list, 471));
    if (HasValue(list, 429) && record.GetItemSourceValue(fiContactAddress, srcIptc).IsNull())
        record.SetRawText(fiContactAddress, srcIptc, RawText(list, 429));
    LogLeave(lcDataRead, QStringLiteral("IPTC"));
}

struct TCameraData {
    int Width = 0, Height = 0;
    bool Portrait = false;
};

TCameraData ReadFileProperties(TimageData &record, TVuskImageDataList &list)
{
    const bool hasSize = HasValue(list, 4) && HasValue(list, 5);
    const int width = hasSize ? PixelCount(list, 4) : 0;
    const int height = hasSize ? PixelCount(list, 5) : 0;
    if (hasSize)
        record.AddSourceValue(fiImageResolution, srcExif, QString::number(width) + u'x' + QString::number(height));
    const auto addValue = [&](int fieldId, int index) {
        if (HasValue(list, index))
            record.AddSourceValue(fieldId, srcExif, list.FindItem(index)->GetValue());
    };
    addValue(fiImageMPixels, 6);
    addValue(fiFileSize, 3);
    addValue(fiFileDate, 2);
    bool portrait = width < height;
    if (!portrait && HasValue(list, 13)) {
        const int orientation = IntegerValue(list, 13);
        portrait = orientation >= 5 && orientation <= 8;
    }
    return {width, height, portrait};
}

void SortLineList(TimageData &record, int fieldId)
{
    const TVariant value = record.GetItemSourceValue(fieldId, srcIptc);
    if (value.IsNull())
        return;
    const QString text = ImageDataVariantText(value);
    // An empty list sorts to itself; only the log would tell.
    if (text.isEmpty() && !LogWanted(lcDataFunc))
        return;
    // Lines in strict order sort to themselves (ties could be swapped).
    if (!text.contains(u'\r') && ImageDataIsSortedList(text, true)) {
        record.AddSourceValue(fieldId, srcIptc, record.AdjustString(fieldId, text));
        return;
    }
    QStringList lines = text.split(u'\n');
    std::sort(lines.begin(), lines.end(),
              [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    record.AddSourceValue(fieldId, srcIptc, record.AdjustString(fieldId, lines.join(u'\n')));
}

// Early phones wrote no focal length.
double AssumedFocalLength(const TimageData &record)
{
    if (!record.GetItem(fiFocalLength).GetStoredValue().IsNull())
        return 0;
    const TVariant make = record.GetItem(fiCameraMake).GetStoredValue();
    const TVariant model = record.GetItem(fiCameraModel).GetStoredValue();
    if (make.IsNull() || model.IsNull())
        return 0;
    const QString modelText = ImageDataVariantText(model).trimmed();
    if (ImageDataVariantText(make).trimmed().compare(u"Apple", Qt::CaseInsensitive) != 0)
        return 0;
    for (const char *known : {"iPhone", "iPhone 3G", "iPhone 3Gs"})
        if (modelText.compare(QLatin1String(known), Qt::CaseInsensitive) == 0)
            return 3.85;
    return 0;
}

// Faces from the photo organiser, then one person for each name and
// rectangle (the XMP regions included).
void AddPicasaFaces(TimageData &record)
{
    const QString fileName = record.GetFileName();
    QStringList people;
    TPicasaContacts &contacts = GPicasaContacts();
    const int count = contacts.GetFaceCount(fileName);
    for (int i = 0; i < count; ++i) {
        const std::optional<TPicasaFace> face = contacts.GetFace(fileName, i);
        if (!face)
            continue;
        const TImageDataPerson person = TImageDataPerson::CreateFromFace(*face);
        record.AddPerson(person);
        people << person.GetName();
    }
    record.RemoveDuplicatePersons();
    record.AddSourceValue(fiPeople, srcExif, record.AdjustString(fiPeople, people.join(u'\n')));
}

} // namespace

namespace {
thread_local const TFoundXmpSidecar *GFoundXmpSidecar = nullptr;
} // namespace

TFoundXmpSidecar::TFoundXmpSidecar(const QString &imageFileName, const QString &sidecar)
    : FImage(imageFileName), FSidecar(sidecar), FOuter(GFoundXmpSidecar)
{
    GFoundXmpSidecar = this;
}

TFoundXmpSidecar::~TFoundXmpSidecar() { GFoundXmpSidecar = FOuter; }

const QString *TFoundXmpSidecar::For(const QString &imageFileName)
{
    for (const TFoundXmpSidecar *found = GFoundXmpSidecar; found; found = found->FOuter) {
        if (found->FImage == imageFileName)
            return &found->FSidecar;
    }
    return nullptr;
}

QString FindXmpSidecar(const QString &imageFileName)
{
    if (const QString *found = TFoundXmpSidecar::For(imageFileName))
        return *found;
    QString folder, name;
    if (!SplitCleanPath(imageFileName, folder, name)) {
        const QFileInfo image(imageFileName);
        folder = image.absolutePath();
        name = image.completeBaseName();
    }
    name += QStringLiteral(".xmp");
    // The folder's kept listing answers without looking the name up: a name
    // that is missing, as most sidecars are, costs the file system a search
    // of the folder each time.
    const std::optional<QString> found = SidecarCache().Find(folder, name);
    if (!found) {
        const QString exact = QFileInfo(imageFileName).dir().filePath(name);
        return QFileInfo(exact).isFile() ? exact : QString();
    }
    return found->isEmpty() ? QString() : QFileInfo(imageFileName).dir().filePath(*found);
}

bool ReadImageDataFile(TimageData &record)
{
    QElapsedTimer timer;
    timer.start();
    const QString fileName = record.GetFileName();
    // The log's name of the file, made only for a line that is written.
    const auto shortName = [&fileName] { return QFileInfo(fileName).fileName(); };
    LogEnter(lcDataRead, [&] {
        return platform::DelphiFormat(QStringLiteral("TImageData.Refresh: %s (gCriticalSection.Acquire)"), {shortName()});
    });
    Log(QStringLiteral("Start"));
    bool failed = true;
    try {
        // A CRW keeps its EXIF in the THM companion the camera wrote.
        const bool throughThm = record.HasThmFile();
        // The stamp of the image file named by the record (which file, its
        // size and times), taken no later than its bytes: a file swapped in or
        // written meanwhile is then seen as changed at the next save. Read
        // from the image itself, it is that of the very file whose bytes were
        // read.
        struct stat identity {};
        const bool crwKnown = throughThm && ::stat(QFile::encodeName(fileName).constData(), &identity) == 0;
        TVuskImageDataIO reader;
        // A JPEG's metadata segments, not its megabytes of picture; the few
        // files whose metadata point further are read again whole.
        const QString source = throughThm ? ThmFileName(fileName) : fileName;
        TVuskImageDataList &list = WantedList();
        bool ok = reader.ReadFromFile(source, &list, false, TVuskImageDataIO::TReadExtent::UpToImageData);
        if (reader.NeedsWholeFile()) {
            EmptyWantedList(list);
            ok = reader.ReadFromFile(source, &list, false);
        }
        failed = !ok;
        if (throughThm)
            record.SetReadFileStamp(crwKnown ? TFileStamp::Of(identity) : TFileStamp());
        else if (const auto &status = reader.FileStatus())
            record.SetReadFileStamp(*status);
        else
            record.SetReadFileStamp({});
        double cropFactor = 0;
        if (ok && list.HasExifValues()) {
            ReadExifValues(record, list);
            if (HasValue(list, 8))
                cropFactor = ImageDataVariantNumber(list.FindItem(8)->GetValue());
        }
        const TCameraData camera = ReadFileProperties(record, list);

        Log(QStringLiteral("Check IPTC"));
        bool hasIptc = false, iptcIsUtf8 = false;
        if (ok && list.HasIptcValues()) {
            hasIptc = true;
            ReadIptcValues(record, list, iptcIsUtf8);
        }
        record.SetFileFlags(false, false, hasIptc, iptcIsUtf8);

        LogEnter(lcDataRead, QStringLiteral("Check XMP"));
        QByteArray packet = RawText(list, 472);
        if (!packet.isEmpty())
            Log(QStringLiteral("Internal 1"));
        else if (!(packet = RawText(list, 180)).isEmpty())
            Log(QStringLiteral("Internal 2"));
        else
            Log(QStringLiteral("None"));
        LogWriteLine(lcDataRead,
                     [&] { return platform::DelphiFormat(QStringLiteral("Length(sXMP)=%d"), {int(packet.size())}); });
        bool hasXmp = false, hasSidecar = false, xmpUnreadable = false, sidecarUnreadable = false;
        if (!packet.isEmpty()) {
            xmpUnreadable = !record.ReadXmp(packet, srcXmp);
            hasXmp = true;
        }
        LogLeave(lcDataRead, QStringLiteral("Check XMP"));
        record.DecodeStoredTexts();

        LogEnter(lcDataRead, QStringLiteral("Check Sidecar-XMP"));
        const QString sidecar = FindXmpSidecar(fileName);
        if (!sidecar.isEmpty()) {
            QByteArray text;
            try {
                text = LoadFileToString(sidecar);
            } catch (const std::exception &e) {
                if (GLogger)
                    LogWriteLine(lcError, QStringLiteral("Sidecar: ") + sidecar, &e);
            }
            if (!text.isEmpty()) {
                sidecarUnreadable = !record.ReadXmp(text, srcSidecarXmp);
                hasSidecar = true;
            }
        }
        LogLeave(lcDataRead, QStringLiteral("Check Sidecar-XMP"));
        record.SetFileFlags(hasXmp, hasSidecar, hasIptc, iptcIsUtf8);
        record.SetXmpUnreadable(xmpUnreadable, sidecarUnreadable);

        NormaliseExposureTime(record);
        SortLineList(record, fiSuppCategories);
        SortLineList(record, fiKeywords);
        record.SetCameraData(cropFactor, AssumedFocalLength(record), camera.Width, camera.Height, camera.Portrait);
        AddPicasaFaces(record);
    } catch (const std::exception &e) {
        // A damaged file ends its read with what was found; the record still
        // counts as read, so that read-on-demand does not try it again, but
        // it is never saved.
        failed = true;
        if (GLogger)
            LogWriteLine(lcError, QStringLiteral("TImageData.Refresh: ") + shortName(), &e);
    } catch (...) {
        failed = true;
        if (GLogger)
            LogWriteLine(lcError, QStringLiteral("TImageData.Refresh: ") + shortName());
    }
    record.SetReadFailed(failed);
    record.InitGpsAndDateValues();
    GImageDataReads.Count.fetch_add(1, std::memory_order_relaxed);
    GImageDataReads.Nanoseconds.fetch_add(timer.nsecsElapsed(), std::memory_order_relaxed);
    Log(QStringLiteral("End"));
    LogLeave(lcDataRead, [&] { return platform::DelphiFormat(QStringLiteral("TImageData.Refresh: %s"), {shortName()}); });
    return true;
}

void InstallImageDataReader() { SetImageDataReadFunction(ReadImageDataFile); }

void TimageData::RemoveDuplicatePersons()
{
    std::lock_guard guard(FLock);
    constexpr double tolerance = 1e-4;
    const auto same = [](const TImageDataPerson &a, const TImageDataPerson &b) {
        return a.GetName().compare(b.GetName(), Qt::CaseInsensitive) == 0
               && std::abs(a.GetLeft(1) - b.GetLeft(1)) <= tolerance && std::abs(a.GetTop(1) - b.GetTop(1)) <= tolerance
               && std::abs(a.GetWidth(1) - b.GetWidth(1)) <= tolerance
               && std::abs(a.GetHeight(1) - b.GetHeight(1)) <= tolerance;
    };
    if (!FRare)
        return;
    std::vector<TImageDataPerson> &persons = FRare->Persons;
    for (size_t i = 0; i < persons.size(); ++i)
        for (size_t j = persons.size(); j-- > i + 1;)
            if (same(persons[i], persons[j]))
                persons.erase(persons.begin() + std::ptrdiff_t(j));
}
