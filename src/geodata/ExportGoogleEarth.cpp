// SPDX-License-Identifier: GPL-3.0-or-later
#include "geodata/ExportGoogleEarth.h"

#include "foundation/ConsoleRunner.h"
#include "foundation/GeoCoordinate.h"
#include "foundation/Numbers.h"
#include "foundation/StringRoutines.h"
#include "foundation/Strings.h"
#include "foundation/Tokenizer.h"
#include "foundation/VuskLogger.h"
#include "geodata/ExportGoogleEarthSettings.h"
#include "geodata/ExportGoogleEarthThumbnails.h"
#include "geodata/GpsTracks.h"
#include "imagedata/ImageData.h"
#include "imagedata/ImageDataItem.h"
#include "imagedata/ImageInfoFields.h"
#include "imagedata/ImageRoutines.h"
#include "imagedata/TextTemplates.h"
#include "platform/DelphiFormat.h"
#include "platform/SafeFile.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <deque>

namespace {

// Turns photos that have coordinates, and on request GPS tracks, into a KMZ archive with a KML
// document, or into a folder of thumbnails. The constructor copies and sorts its input, start()
// launches one worker thread, and TRun does the export there from those copies. For a KMZ each
// placed image goes through PlanThumbnail, the thumbnail workers, TakeThumbnail and AddPlacemark,
// and FinishKmz then commits the archive. Both kinds compare the thumbnail cache of the previous
// export with the image files to reuse pictures, and write a new cache. Progress and the end come
// back as queued signals, and the thread is joined before OnTerminate is called.
constexpr int ExportMarkerSize = 48;
// Limit for a cache read into memory, from the archive or from the target folder. The product,
// 67,108,864, fits an int, so nothing overflows before it is widened.
constexpr qint64 MaxCacheBytes = 64 * 1024 * 1024;
constexpr QRgb IconBorderColor = 0xFFFFFF;

// The format string is read as Latin-1 and the result returned as UTF-8. Text outside ASCII
// belongs in an argument, since its UTF-8 bytes in the format itself would be encoded a second
// time.
QByteArray Format(const char *format, std::initializer_list<platform::FormatArg> args)
{
    return platform::DelphiFormat(QString::fromLatin1(format), args).toUtf8();
}

// Text as element content (quotes too when the text stands in an attribute
// or HTML): a "]]>" or "<script>" in metadata neither ends the character data
// of a description nor becomes markup in a balloon. Characters XML allows
// nowhere (control characters, U+FFFE, U+FFFF, surrogate halves on their own)
// are left out; the others are written in UTF-8.
QByteArray Escape(const QString &text, bool quotes)
{
    QByteArray out;
    const QByteArray utf8 = RemoveNonXmlCharacters(text).toUtf8();
    out.reserve(utf8.size());
    // Going byte by byte is correct for UTF-8: the bytes of a multi-byte character are all 0x80 or
    // above, so none can be mistaken for one of the five ASCII characters replaced here.
    for (const char c : utf8) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += quotes ? "&quot;" : "\""; break;
        // The numeric reference is used because HTML 4 does not define the name that XML has for
        // the apostrophe.
        case '\'': out += quotes ? "&#39;" : "'"; break;
        default: out += c; break;
        }
    }
    return out;
}

// Used for text inside a CDATA section. The XML parser leaves references there as they are, so
// this single round of escaping is what the balloon's HTML decodes.
QByteArray EscapeHtml(const QString &text)
{
    return Escape(text, true);
}

// The character references of EscapeUrlOrHtml, for names of tracks and their
// points; line breaks and tabs, which a name has no use for, left out.
QByteArray EscapeName(QString text)
{
    // The characters are dropped, not replaced by a space: "a", tab, "b" becomes "ab". The text is
    // taken by value because it is edited in place.
    text.removeIf([](QChar c) { return c.unicode() < 0x20; });
    return EscapeUrlOrHtml(text, false, false);
}

QString BaseName(const QString &path)
{
    // Cuts the last suffix alone, so "IMG.1.jpg" gives "IMG.1".
    return QFileInfo(path).completeBaseName();
}

// A caption of the UI-text table in the export's language, without "&".
QString Caption(quint16 id, const QByteArray &language)
{
    return GetUiText(id, language).remove(u'&');
}

// The picture's size fitted into a square of the box, never enlarged; false
// when either side is unknown.
bool FitIntoBox(int width, int height, int box, int &fittedWidth, int &fittedHeight)
{
    // On false the output sizes are left untouched, so callers set them to 0 beforehand.
    if (width <= 0 || height <= 0)
        return false;
    // The longer side decides: 4000 x 3000 in a box of 200 gives the scale 0.05 and 200 x 150. A
    // picture of 100 x 50 would get the scale 2, which the limit of 1.0 holds at its own size.
    const double scale = std::min(1.0, double(box) / double(std::max(width, height)));
    // A very long picture must not lose a side: 5000 x 10 in a box of 200 has the scale 0.04, and
    // the height 0.4 would round to 0, so it is raised to 1.
    fittedWidth = std::max(1, int(std::lround(width * scale)));
    fittedHeight = std::max(1, int(std::lround(height * scale)));
    return true;
}

QByteArray TakenDateStamp(TimageData &image)
{
    double taken = ImageDataVariantNumber(image.GetItemValue(fiTakenDate));
    // Zero stands for no date. The empty result makes AddPlacemark leave out the whole TimeStamp
    // element.
    if (taken == 0)
        return {};
    // Subtracting the offset turns local time into UTC: 12:00 taken at an offset of +2 hours
    // becomes 10:00. Without a known offset the local time is written as it stands.
    if (const double offset = image.GetTakenDateOffset(); IsTimeZoneOffsetSet(offset))
        taken -= offset;
    return FormatIsoDateTime(taken, NoTimeZoneOffset);
}

// The colour bytes of 0x00BBGGRR as KML's aabbggrr with full opacity.
QByteArray ColorElement(uint32_t color)
{
    // KML's order is the same as that of the number, from the high byte down, so 0x00336699
    // becomes FF336699. Each byte is padded to two digits, as 5 would otherwise give "5" and shift
    // the rest. The top byte of the input is ignored.
    return QByteArray("<color>FF")
           + QByteArray::number((color >> 16) & 0xFF, 16).rightJustified(2, '0')
           + QByteArray::number((color >> 8) & 0xFF, 16).rightJustified(2, '0')
           + QByteArray::number(color & 0xFF, 16).rightJustified(2, '0') + "</color>";
}

void WriteScratchFile(const QString &path, const QByteArray &bytes)
{
    // The working folder is private and thrown away: no sync is needed.
    QFile file(path);
    // A short write counts as a failure like a file that does not open. The exception ends the
    // whole export and is caught in run().
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw EExportError(QStringLiteral("\"%1\" cannot be written").arg(path));
}

void LoadCache(TExportGoogleEarthThumbnailInfoList &list, const QByteArray &bytes, const QString &where)
{
    // A damaged cache costs time but no result, so it is logged and the export goes on.
    if (!list.LoadFromBytes(bytes))
        LogWriteLine(lcError, QStringLiteral("The thumbnail cache of \"%1\" is damaged; its thumbnails are made anew.")
                                  .arg(where));
}

// The image file is as it was when the old entry was made: same size, same
// modification time within a millisecond.
bool SameFileStamp(const TExportGoogleEarthThumbnailInfo &old, const TExportGoogleEarthThumbnailInfo &now)
{
    // FileDate is a floating-point number, so it is compared with a tolerance and not for
    // equality.
    return old.FileSize == now.FileSize && std::abs(old.FileDate - now.FileDate) < platform::OneMillisecond;
}

// What a placemark needs of its image's thumbnail and icon.
struct TThumbnail {
    // Name and IconName are bare file names without their folders; IconName stays empty unless
    // each image has its own icon. A width or height of 0 means unknown, and Description then
    // writes no size attributes.
    QByteArray Name;
    QByteArray IconName;
    int Width = 0;
    int Height = 0;
};

// A placed image's thumbnail and icon: what the run decided for them in the
// images' order, and the job that makes what is new.
struct TThumbnailPlan {
    // Filled at planning time. For a thumbnail still to be made the size is 0 here until
    // TakeThumbnail copies it from the finished job.
    TThumbnail Result;
    // The image's new cache entry, or Unlisted for a second image of one name.
    TExportGoogleEarthThumbnailInfo *Entry = nullptr;
    // Entry may point to this member, so a plan must stay at its address. That is why plans are
    // handed around as unique_ptr and not moved by value.
    TExportGoogleEarthThumbnailInfo Unlisted;
    // Full entry names in the archive, with the folder "images/" or "icons/" in front.
    QByteArray ThumbnailEntry, IconEntry;
    bool NewThumbnail = false, NewIcon = false;
    // Null when thumbnail and icon are both reused. It is shared because the workers hold the job
    // as well while it is in their queue.
    std::shared_ptr<TExportThumbnailJob> Job;
};

} // namespace

// Compares the full paths, so images of one folder stay together after the sort. Paths that differ
// just in case count as equal.
int CompareImagesByFileName(const TimageData &a, const TimageData &b)
{
    return a.GetFileName().compare(b.GetFileName(), Qt::CaseInsensitive);
}

// --- the run ---------------------------------------------------------------------

// One run of the thread: everything lives on the worker thread.
class TExportGoogleEarthThread::TRun {
public:
    // The run keeps references into the thread object, which therefore has to outlive it. A given
    // NameSeed takes the place of the generator's default start.
    explicit TRun(TExportGoogleEarthThread &thread)
        : FThread(thread), FSettings(thread.FSettings),
          FNames(thread.NameSeed ? TExportRandomNames(*thread.NameSeed) : TExportRandomNames())
    {
    }

    void Execute();

private:
    [[nodiscard]] bool Terminated() const { return FThread.IsTerminated(); }
    // False when the balloon shows the originals from the web address themselves. No thumbnail is
    // then decoded or stored, though the cache entry still gets a name, from which an icon's name
    // is derived.
    [[nodiscard]] bool MakesThumbnails() const { return !(FSettings.LinkToOriginals && FSettings.UseOriginals); }

    // KMZ export.
    void ExportKmz();
    void PrepareKmz();
    std::unique_ptr<TThumbnailPlan> PlanThumbnail(TimageData &image);
    TThumbnail TakeThumbnail(TThumbnailPlan &plan);
    void FinishKmz(const QByteArray &document);
    void AddScratchFile(const QByteArray &entry, const QByteArray &bytes, bool store);
    // The document.
    void AddPlacemark(QByteArray &kml, TimageData &image, int index, int number, const TThumbnail &thumbnail);
    QByteArray PlacemarkName(TimageData &image, int index, int number);
    QByteArray Description(TimageData &image, const TThumbnail &thumbnail);
    void AddTrackStyles(QByteArray &kml);
    void AddTracks(QByteArray &kml);

    // Folder export.
    void ExportFolder();

    TExportGoogleEarthThread &FThread;
    const TExportGoogleEarthSettings &FSettings;
    // Made once per run, so all captions built from the template work with the same order.
    TIntegerArray FPermutation;
    TImageInfoFields FFields;
    QString FImagesCaption, FTracksCaption;

    // Declared before FArchive and therefore destroyed after it, so the scratch files handed over
    // by path exist as long as the archive object does.
    std::unique_ptr<QTemporaryDir> FWork;
    std::unique_ptr<TExportKmzArchive> FArchive;
    // The old list is consulted for reuse; the new one is filled during planning and saved at the
    // end. An image that is no longer exported thus drops out of the cache.
    TExportGoogleEarthThumbnailInfoList FOldList, FNewList;
    TExportRandomNames FNames;
    // Entries to keep, in their normal form.
    QSet<QByteArray> FKeep;
    // Last, so that its threads are gone before anything they use.
    std::unique_ptr<TExportThumbnailWorkers> FWorkers;
};

void TExportGoogleEarthThread::TRun::Execute()
{
    const int count = int(FThread.FImages.size());
    // Covers the image indexes 0 to count - 1, the same numbering as the index that PlacemarkName
    // gives to the text template.
    FPermutation = MakeRandomPermutation(0, count - 1);
    // Captions in the export's language, looked up without switching the
    // language of the user interface, which the UI thread is using.
    FFields.Assign(FSettings.Fields);
    FFields.SetCaptionsFixed(true, FSettings.Language);
    FImagesCaption = Caption(789, FSettings.Language);
    FTracksCaption = Caption(790, FSettings.Language);
    if (FThread.FKind == ekFolder)
        ExportFolder();
    else
        ExportKmz();
}

// Builds the document in memory and changes the target in FinishKmz, at the very end. A cancelled
// run returns before that and so commits nothing.
void TExportGoogleEarthThread::TRun::ExportKmz()
{
    PrepareKmz();
    QByteArray kml;
    kml += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    kml += "<kml xmlns=\"http://earth.google.com/kml/2.1\">\n";
    kml += "<Document>\n";
    // One style shared by all placemarks. AddPlacemark refers to it and FinishKmz adds its picture
    // under the same test of MarkerType; the three places have to agree.
    if (FSettings.MarkerType != 2)
        kml += "<Style id=\"LodestampStyle\">\n<IconStyle>\n<Icon><href>lodestamp.png</href></Icon>\n</IconStyle>\n"
               "</Style>\n";
    AddTrackStyles(kml);
    kml += "<Folder><name>" + Escape(FImagesCaption, false) + "</name>\n";
    // Thumbnails are planned a few images ahead, in the images' order, so
    // that the workers keep busy while placemarks are written in that order.
    const int workers =
        FThread.ThumbnailWorkers > 0 ? FThread.ThumbnailWorkers : TExportThumbnailWorkers::DefaultThreadCount();
    FWorkers = std::make_unique<TExportThumbnailWorkers>(workers, [this] { return Terminated(); },
                                                         FThread.BeforeThumbnailRead);
    const int count = int(FThread.FImages.size());
    // Limits how many finished pictures wait in memory: 4 workers give at most 8 plans in the
    // queue.
    const size_t ahead = size_t(workers) * 2;
    std::deque<std::unique_ptr<TThumbnailPlan>> planned;
    int nextToPlan = 0;
    // Counts placed images alone, unlike the index i. If the second of three images has no
    // coordinates, the others get the numbers 1 and 2 but the indexes 0 and 2.
    int number = 1;
    for (int i = 0; i < count; ++i) {
        TimageData &image = *FThread.FImages[size_t(i)];
        if (image.HasCoordinates(0)) {
            if (Terminated())
                return;
            // Planning walks the same list with the same test for coordinates as the outer loop,
            // so the front of the queue belongs to image i. An empty queue lets at least one plan
            // through, which keeps front() valid.
            for (; nextToPlan < count && (planned.empty() || planned.size() < ahead); ++nextToPlan)
                if (TimageData &next = *FThread.FImages[size_t(nextToPlan)]; next.HasCoordinates(0))
                    planned.push_back(PlanThumbnail(next));
            const std::unique_ptr<TThumbnailPlan> plan = std::move(planned.front());
            planned.pop_front();
            // Waits for this image's pictures if they are still being made. The sizes must be
            // known before the placemark is written.
            AddPlacemark(kml, image, i, number++, TakeThumbnail(*plan));
        }
        // Called for images without coordinates too, so the progress reaches the full number of
        // images.
        FThread.DoProgress();
    }
    FWorkers.reset();
    kml += "</Folder>\n";
    AddTracks(kml);
    kml += "</Document>\n</kml>\n";
    // The last point where cancelling has an effect: FinishKmz runs to its end once it has
    // started.
    if (Terminated())
        return;
    FinishKmz(kml);
    FThread.FSucceeded.store(true);
}

// Has to run before the first PlanThumbnail, which needs the open archive, the old cache and the
// reserved names.
void TExportGoogleEarthThread::TRun::PrepareKmz()
{
    const QString temp = GetTempFolder();
    if (temp.isEmpty())
        throw EExportError(QStringLiteral("There is no private temporary folder."));
    // The path is joined by plain concatenation, so it relies on GetTempFolder ending with a
    // separator. QTemporaryDir replaces the X's by random characters and removes the folder when
    // FWork is destroyed.
    FWork = std::make_unique<QTemporaryDir>(temp + QStringLiteral("lodestamp_kmz-XXXXXX"));
    if (!FWork->isValid())
        throw EExportError(QStringLiteral("The export's working folder cannot be made: %1").arg(FWork->errorString()));
    QDir work(FWork->path());
    // The subfolders mirror the entry names "images/..." and "icons/...", which AddScratchFile
    // uses as relative paths. Opening a file for writing does not create its folder.
    if (!work.mkdir(QStringLiteral("images")) || (FSettings.MarkerType == 2 && !work.mkdir(QStringLiteral("icons"))))
        throw EExportError(QStringLiteral("The export's working folder cannot be filled."));

    FArchive = std::make_unique<TExportKmzArchive>(FThread.FTarget);
    if (FArchive->HasEntry(ExportThumbnailCacheName))
        LoadCache(FOldList, FArchive->ReadEntry(ExportThumbnailCacheName, MaxCacheBytes), FThread.FTarget);
    // No new name may meet a file the archive holds or the cache names.
    for (const QByteArray &entry : FArchive->EntryNames()) {
        // Reduces an entry to the stem that new names are made of: "images/Ab12.jpg" gives "ab12".
        // Without a separator lastIndexOf returns -1, and the + 1 then keeps the whole name.
        QByteArray name = entry.mid(std::max(entry.lastIndexOf('/'), entry.lastIndexOf('\\')) + 1).toLower();
        if (name.endsWith(".jpg"))
            name.chop(4);
        // An icon shares the stem of its thumbnail: "icons/ab12_ico.jpg" has to reserve "ab12",
        // since a new thumbnail of that stem would lead to the same icon name.
        if (name.endsWith("_ico"))
            name.chop(4);
        FNames.Reserve(name);
    }
    // The cache can name thumbnails that the archive lacks, for instance after an export that
    // showed the originals, so its names are reserved separately.
    for (int i = 0; i < FOldList.GetCount(); ++i)
        FNames.Reserve(QFileInfo(QString::fromUtf8(FOldList.GetItem(i).ThumbnailName)).completeBaseName().toUtf8());
}

void TExportGoogleEarthThread::TRun::AddScratchFile(const QByteArray &entry, const QByteArray &bytes, bool store)
{
    // The entry name doubles as the path inside the working folder. Callers pass true for store
    // with JPEG and PNG, whose bytes are already compressed, and false for the document and the
    // cache.
    const QString path = FWork->filePath(QString::fromUtf8(entry));
    WriteScratchFile(path, bytes);
    FArchive->AddFile(entry, path, store);
}

// Decides what can be reused, without decoding the image. All changes to the name generator, the
// lists, FKeep and the archive happen on the run's thread, here and in TakeThumbnail; the workers
// get the picture work alone, so these members need no lock.
std::unique_ptr<TThumbnailPlan> TExportGoogleEarthThread::TRun::PlanThumbnail(TimageData &image)
{
    auto plan = std::make_unique<TThumbnailPlan>();
    const QString path = image.GetFileName();
    // The cache is keyed by the file name without its folder, so an image keeps its thumbnail when
    // its folder is moved.
    const QByteArray imageName = QFile::encodeName(QFileInfo(path).fileName());
    const int size = FSettings.ThumbnailSize;
    const int quality = FSettings.ThumbnailQuality;
    // A second image of the same name (from another folder) has no cache
    // entry of its own, so it gets a thumbnail of its own each time.
    TExportGoogleEarthThumbnailInfo *entry = nullptr;
    const TExportGoogleEarthThumbnailInfo *old = nullptr;
    if (FNewList.Find(imageName)) {
        entry = &plan->Unlisted;
        GetExportFileStamp(path, entry->FileSize, entry->FileDate);
    } else {
        // The thumbnail name is passed empty and filled in below. The pointer stays in the plan
        // while later images are added to the list, so the list must not move its entries.
        entry = FNewList.FindOrAdd(path, size, quality, ExportMarkerSize, {});
        old = FOldList.Find(imageName);
        // A name from the cache becomes part of an entry name and of the document. An entry whose
        // name fails the check is treated as if there were none, and the image gets a new name.
        if (old && !IsPlainExportFileName(old->ThumbnailName))
            old = nullptr;
    }
    plan->Entry = entry;
    const bool fileUnchanged = old && SameFileStamp(*old, *entry);

    // Without thumbnails an unchanged file is enough. With them, size and quality must match as
    // well and the picture must still be in the archive: going from 200 to 300 pixels makes a new
    // one even for an unchanged image.
    const bool reused = fileUnchanged
                        && (!MakesThumbnails()
                            || (old->ThumbnailSize == size && old->ThumbnailQuality == quality
                                && FArchive->HasEntry("images/" + old->ThumbnailName)));
    plan->NewThumbnail = !reused && MakesThumbnails();
    if (reused) {
        entry->ThumbnailName = old->ThumbnailName;
        entry->Width = old->Width;
        entry->Height = old->Height;
        if (MakesThumbnails())
            FArchive->NormalizeEntryName("images/" + entry->ThumbnailName);
    } else {
        // The old name is reserved, so the new one differs from it. The old picture is then
        // missing from FKeep, and FinishKmz deletes it.
        entry->ThumbnailName = FNames.Next() + ".jpg";
        entry->Width = 0;
        entry->Height = 0;
        // No job will report a size in this case, so it is worked out from the image's own
        // dimensions.
        if (!MakesThumbnails())
            FitIntoBox(image.GetImageWidth(), image.GetImageHeight(), size, entry->Width, entry->Height);
    }
    plan->ThumbnailEntry = "images/" + entry->ThumbnailName;
    if (MakesThumbnails())
        FKeep.insert(TExportKmzArchive::NormalEntryName(plan->ThumbnailEntry));

    plan->Result = TThumbnail{entry->ThumbnailName, {}, entry->Width, entry->Height};
    if (FSettings.MarkerType == 2) {
        // "ab12.jpg" leads to "ab12_ico.jpg". PrepareKmz undoes exactly this form when it reserves
        // names, so the two must change together.
        plan->Result.IconName =
            QFileInfo(QString::fromUtf8(entry->ThumbnailName)).completeBaseName().toUtf8() + "_ico.jpg";
        plan->IconEntry = "icons/" + plan->Result.IconName;
        FKeep.insert(TExportKmzArchive::NormalEntryName(plan->IconEntry));
        // A new thumbnail name also gives a new icon name, which the archive cannot hold yet. The
        // icon is then remade along with the thumbnail, even if the image file is unchanged.
        plan->NewIcon = !(fileUnchanged && old->MarkerSize == ExportMarkerSize && FArchive->HasEntry(plan->IconEntry));
        if (!plan->NewIcon)
            FArchive->NormalizeEntryName(plan->IconEntry);
    }
    if (!plan->NewThumbnail && !plan->NewIcon)
        return plan;
    // Thumbnail and icon come from one decoding of the image.
    plan->Job = std::make_shared<TExportThumbnailJob>();
    plan->Job->Path = path;
    // The order matters: TakeThumbnail reads the thumbnail from the front of the list and the icon
    // from the back. With one picture both are the same element.
    if (plan->NewThumbnail)
        plan->Job->Pictures.emplace_back(size, 0, 0, quality);
    // The picture is fitted into 46 pixels, which leaves one pixel of border on each side of the
    // 48 of the marker.
    if (plan->NewIcon)
        plan->Job->Pictures.emplace_back(ExportMarkerSize - 2, IconBorderColor, 1, 80);
    // Comes after the list of pictures is complete, as a worker may take the job at once.
    FWorkers->Queue(plan->Job);
    return plan;
}

TThumbnail TExportGoogleEarthThread::TRun::TakeThumbnail(TThumbnailPlan &plan)
{
    if (!plan.Job)
        return plan.Result;
    // The job's results belong to the worker until this returns, so nothing of them is read
    // earlier.
    FWorkers->Wait(*plan.Job);
    // A skipped job belongs to a cancelled run, which writes nothing.
    if (plan.Job->Skipped)
        return plan.Result;
    if (plan.Job->Fault) {
        try {
            // Rethrown to tell the kinds of failure apart. An unreadable image is logged and keeps
            // its placemark; any other exception passes on to run() and ends the export.
            std::rethrow_exception(plan.Job->Fault);
        } catch (const EImageError &e) {
            LogWriteLine(lcError, QStringLiteral("No thumbnail of \"%1\"").arg(plan.Job->Path), &e);
            return plan.Result;
        }
    }
    const std::vector<TResizedJpeg> &pictures = plan.Job->Pictures;
    if (plan.NewThumbnail) {
        AddScratchFile(plan.ThumbnailEntry, pictures.front().Bytes, true);
        // The size goes to two places: the cache entry, for the next export, and Result, which was
        // copied from the entry at planning time, when the size was still 0.
        plan.Entry->Width = plan.Result.Width = pictures.front().Width;
        plan.Entry->Height = plan.Result.Height = pictures.front().Height;
    }
    if (plan.NewIcon)
        AddScratchFile(plan.IconEntry, pictures.back().Bytes, true);
    return plan.Result;
}

void TExportGoogleEarthThread::TRun::FinishKmz(const QByteArray &document)
{
    AddScratchFile("temp.kml", document, false);
    // Saved after the last TakeThumbnail, so the entries already hold the sizes of the new
    // pictures.
    AddScratchFile(ExportThumbnailCacheName, FNewList.SaveToBytes(), false);
    FKeep.insert("temp.kml");
    FKeep.insert(ExportThumbnailCacheName);
    if (FSettings.MarkerType != 2) {
        const QString marker = FWork->filePath(QStringLiteral("lodestamp.png"));
        // A missing marker does not stop the export; the document and the thumbnails are still
        // written.
        if (!FThread.FMarkerImage.isNull() && FThread.FMarkerImage.save(marker, "PNG")) {
            FArchive->AddFile("lodestamp.png", marker, true);
            FKeep.insert("lodestamp.png");
        } else {
            LogWriteLine(lcError, QStringLiteral("The marker icon cannot be written; the export has none."));
        }
    }
    // Must follow the last insertion into FKeep. Whatever is not listed goes, such as thumbnails
    // of images no longer exported or icons after a change of the marker type.
    FArchive->DeleteEntriesNotIn(FKeep);
    FArchive->Commit();
}

// --- the document --------------------------------------------------------------

QByteArray TExportGoogleEarthThread::TRun::PlacemarkName(TimageData &image, int index, int number)
{
    switch (FSettings.CaptionType) {
    case 1:
        return Escape(platform::DateTimeToStr(ImageDataVariantNumber(image.GetItemValue(fiTakenDate))), false);
    case 2:
        return QByteArray::number(number);
    case 3:
        // The template gets the index among all images and their total number, not the running
        // number of placed images that case 2 shows.
        return Escape(ApplyTextTemplate(image, FSettings.CustomCaption, FPermutation, FThread.Display.Imperial,
                                        int(FThread.FImages.size()), index),
                      false);
    default:
        return Escape(BaseName(image.GetFileName()), false);
    }
}

// Each of the four branches for the picture opens the CDATA section once, and the end of the
// method closes it. What is put in between has to pass through EscapeHtml, which turns ">" into a
// reference, so no text can close the section early.
QByteArray TExportGoogleEarthThread::TRun::Description(TimageData &image, const TThumbnail &thumbnail)
{
    QByteArray text;
    const QString fileName = QFileInfo(image.GetFileName()).fileName();
    if (MakesThumbnails()) {
        const QByteArray source = "images/" + EscapeHtml(QString::fromUtf8(thumbnail.Name));
        if (thumbnail.Width > 0 && thumbnail.Height > 0)
            text += "<![CDATA[<img src=\"" + source + "\" width=\"" + QByteArray::number(thumbnail.Width)
                    + "\" height=\"" + QByteArray::number(thumbnail.Height) + "\">\n";
        else
            text += "<![CDATA[<img src=\"" + source + "\">\n";
    } else {
        // The file name is escaped for the URL first; the HTML escaping then covers the whole
        // address, as it stands in an attribute.
        const QByteArray address = EscapeHtml(AddTrailingSlashW(FSettings.WebAddress)
                                              + QString::fromLatin1(EscapeUrlOrHtml(fileName, true, false)));
        int width = 0, height = 0;
        // The original is shown at thumbnail size through the attributes, since the file behind
        // the address has its full size.
        if (FitIntoBox(image.GetImageWidth(), image.GetImageHeight(), FSettings.ThumbnailSize, width, height))
            text += "<![CDATA[<a href=\"" + address + "\"><img src=\"" + address + "\" width=\""
                    + QByteArray::number(width) + "\" height=\"" + QByteArray::number(height) + "\"></a>\n";
        else
            text += "<![CDATA[<a href=\"" + address + "\"><img src=\"" + address + "\"></a>\n";
    }
    if (FSettings.LinkToOriginals && !FSettings.UseOriginals) {
        // Without a web address the link leads to the local file.
        const QString link = FSettings.WebAddress.isEmpty() ? image.GetFileName()
                                                            : AddTrailingSlashW(FSettings.WebAddress) + fileName;
        text += "<br><a href=\"" + EscapeHtml(link) + "\" target=\"_blank\">Link To Original</a>\n";
    }

    QByteArray table;
    bool groupPending = false;
    const QByteArray separator = FSettings.FieldsWithLineBreaks ? "<br>" : "; ";
    for (int i = 0; i < FFields.GetCount(); ++i) {
        const TImageInfoField *field = FFields.GetField(i);
        if (!field->Visible)
            continue;
        // The mark is remembered until a field with a value follows. With A filled, B starting a
        // group but empty, and C filled, the rule still appears between A and C. A hidden field
        // does not start a group, because it is skipped before this test.
        if (field->GroupStart)
            groupPending = true;
        const QString value =
            image.GetItemText(field->GetFieldId(), srcCurrent, true, FThread.Display.FormattedCoordinates,
                              FThread.Display.SexagesimalSeconds ? 1 : 0, FThread.Display.Imperial,
                              FSettings.Language, 0);
        // A lone "-" counts as no value, so the field is left out together with its caption.
        if (value.isEmpty() || value == QLatin1String("-"))
            continue;
        if (groupPending) {
            table += "<hr>";
            groupPending = false;
        } else if (!table.isEmpty()) {
            table += separator;
        }
        table += "<b>" + EscapeHtml(field->GetCaption()) + ":</b>&nbsp;" + EscapeHtml(value);
    }
    // With caption type 0 the placemark's name is already the file's base name; for the other
    // types the balloon shows it as a heading.
    if (FSettings.CaptionType != 0)
        table = "<b>" + EscapeHtml(BaseName(fileName)) + "</b><hr>" + table;
    if (!table.isEmpty())
        table = "<br>" + table;
    text += table + "]]>\n";
    return text;
}

void TExportGoogleEarthThread::TRun::AddPlacemark(QByteArray &kml, TimageData &image, int index, int number,
                                                  const TThumbnail &thumbnail)
{
    kml += "<Placemark>\n";
    if (FSettings.MarkerType == 2)
        kml += "<Style><IconStyle><Icon><href>icons/" + Escape(QString::fromUtf8(thumbnail.IconName), false)
               + "</href></Icon></IconStyle></Style>\n";
    else
        kml += "<styleUrl>#LodestampStyle</styleUrl>\n";
    kml += "<name>" + PlacemarkName(image, index, number) + "</name>\n";
    // The empty Snippet keeps Google Earth from showing the start of the description below the
    // name in its list of places.
    kml += "<Snippet></Snippet>\n<description>\n";
    kml += Description(image, thumbnail);
    kml += "</description>\n";
    if (FSettings.ExportImageDateTime)
        if (const QByteArray when = TakenDateStamp(image); !when.isEmpty())
            kml += "<TimeStamp><when>" + when + "</when></TimeStamp>\n";
    const double latitude = image.GetLatitude(0);
    const double longitude = image.GetLongitude(0);
    if (image.HasAltitude())
        kml += Format("<Point><coordinates>%.8f,%.8f,%.8f</coordinates></Point>\n",
                      {longitude, latitude, ImageDataVariantNumber(image.GetItemValue(fiAltitude))});
    else
        kml += Format("<Point><coordinates>%.8f,%.8f</coordinates></Point>\n", {longitude, latitude});
    kml += "</Placemark>\n";
}

void TExportGoogleEarthThread::TRun::AddTrackStyles(QByteArray &kml)
{
    const TGpsTracks &tracks = *FThread.FTracks;
    // The same test stands in AddTracks, so that styles are written exactly when tracks refer to
    // them.
    if (!FSettings.IncludeTracks || tracks.GetVisibleCount() == 0)
        return;
    for (int i = 0; i < tracks.GetCount(); ++i) {
        const TGpsTrack *track = tracks.GetTrack(i);
        if (!track->Visible)
            continue;
        // The number is the position among all tracks, hidden ones included: with the second of
        // three hidden, the ids are track_style1 and track_style3. AddTracks builds its references
        // by the same rule.
        kml += FSettings.TrackColorFromMap ? Format("<Style id=\"track_style%d\">\n", {i + 1})
                                           : QByteArray("<Style id=\"track_style\">\n");
        kml += "<LineStyle>\n";
        kml += ColorElement(FSettings.TrackColorFromMap ? track->GetColor() : uint32_t(FSettings.TrackColorCustom));
        kml += "\n" + Format("<width>%d</width>\n", {FSettings.TrackWidth});
        kml += "</LineStyle>\n</Style>\n";
        // With one custom colour a single style serves all tracks, so the first visible one is
        // enough.
        if (!FSettings.TrackColorFromMap)
            break;
    }
}

void TExportGoogleEarthThread::TRun::AddTracks(QByteArray &kml)
{
    const TGpsTracks &tracks = *FThread.FTracks;
    if (!FSettings.IncludeTracks || tracks.GetVisibleCount() == 0)
        return;
    const bool points = FSettings.ExportTracksAsWaypoints;
    kml += "<Folder><name>" + Escape(FTracksCaption, false) + "</name>\n";
    for (int i = 0; i < tracks.GetCount(); ++i) {
        const TGpsTrack *track = tracks.GetTrack(i);
        if (!track->Visible)
            continue;
        const QString fileName = QFileInfo(track->FileName).fileName();
        const QByteArray name =
            EscapeName(track->DisplayName.isEmpty() ? fileName : fileName + QStringLiteral(" - ") + track->DisplayName);
        // With points, a folder of its own holds the line and a subfolder of the points; both are
        // closed at the end of the loop. Otherwise the line's placemark carries the track's name
        // itself.
        if (points)
            kml += "<Folder>\n<name>" + name + "</name>\n<Placemark>\n<name>"
                   + EscapeName(Caption(1027, FSettings.Language)) + "</name>\n";
        else
            kml += "<Placemark>\n<name>" + name + "</name>\n";
        kml += FSettings.TrackColorFromMap ? Format("<styleUrl>#track_style%d</styleUrl>\n", {i + 1})
                                           : QByteArray("<styleUrl>#track_style</styleUrl>\n");
        kml += "<LineString>\n<extrude>0</extrude>\n<tessellate>1</tessellate>\n<coordinates>\n";
        // Altitudes are left out of the line: it lies on the ground, and tessellate lets it follow
        // the terrain.
        for (const TGpsTrackItem &point : track->Points)
            kml += Format("%.8f,%.8f\n", {point.Longitude, point.Latitude});
        kml += "</coordinates>\n</LineString>\n</Placemark>\n";
        if (!points)
            continue;
        kml += "<Folder><name>" + EscapeName(Caption(1028, FSettings.Language)) + "</name>\n";
        for (size_t p = 0; p < track->Points.size(); ++p) {
            const TGpsTrackItem &point = track->Points[p];
            // Points without a name are numbered from 1, by their position in the track.
            const QByteArray pointName = point.Name.isEmpty() ? QByteArray::number(qulonglong(p + 1))
                                                              : EscapeName(point.Name);
            // The points start out hidden, so a long track does not cover the map until the user
            // switches them on.
            kml += "<Placemark><name>" + pointName + "</name><visibility>false</visibility><TimeStamp><when>"
                   + FormatIsoDateTime(point.Time, NoTimeZoneOffset) + "</when></TimeStamp>"
                   + Format("<Point><coordinates>%.8f,%.8f,%.1f</coordinates></Point></Placemark>\n",
                            {point.Longitude, point.Latitude, point.Altitude});
        }
        kml += "</Folder>\n</Folder>\n";
    }
    kml += "</Folder>\n";
}

// --- folder export -------------------------------------------------------------------

void TExportGoogleEarthThread::TRun::ExportFolder()
{
    const QString folder = QDir(FThread.FTarget).absolutePath() + u'/';
    // Thumbnails take the images' own names: in an image's own folder they
    // would replace the pictures themselves.
    const QString canonicalTarget = QFileInfo(folder).canonicalFilePath();
    for (const auto &image : FThread.FImages) {
        // The canonical path is empty when the target does not exist yet, and then it cannot hold
        // an image. Otherwise symbolic links are resolved, so a folder reached by another path is
        // recognised. The check precedes mkpath, so a refused export creates nothing.
        if (!canonicalTarget.isEmpty() && image->HasCoordinates(0)
            && QFileInfo(QFileInfo(image->GetFileName()).absolutePath()).canonicalFilePath() == canonicalTarget)
            throw EExportError(
                QStringLiteral("\"%1\" holds exported images; thumbnails cannot be written there.").arg(folder));
    }
    if (!QDir().mkpath(folder))
        throw EExportError(QStringLiteral("\"%1\" cannot be made.").arg(folder));
    const QString cacheFile = folder + QLatin1String(ExportThumbnailCacheName);
    if (QFileInfo::exists(cacheFile)) {
        QFile file(cacheFile);
        // A cache above the limit is treated like one that cannot be opened: it is logged, and the
        // thumbnails are made anew.
        if (file.size() <= MaxCacheBytes && file.open(QIODevice::ReadOnly))
            LoadCache(FOldList, file.readAll(), cacheFile);
        else
            LogWriteLine(lcError, QStringLiteral("The thumbnail cache \"%1\" cannot be read.").arg(cacheFile));
    }

    QSet<QString> made;
    for (const auto &image : FThread.FImages) {
        if (Terminated())
            return;
        if (image->HasCoordinates(0)) {
            const QString path = image->GetFileName();
            const QString thumbnailName = BaseName(path) + QStringLiteral(".jpg");
            // Different images can lead to one thumbnail: "a.png" and "A.jpg" both want "a.jpg"
            // where case does not count. The first in sorted order gets it.
            if (made.contains(thumbnailName.toLower())) {
                LogWriteLine(lcError, QStringLiteral("\"%1\" is left out: the thumbnail \"%2\" was made for another "
                                                     "image of this export.")
                                          .arg(path, thumbnailName));
            } else {
                made.insert(thumbnailName.toLower());
                const QString thumbnailPath = folder + thumbnailName;
                const QByteArray imageName = QFile::encodeName(QFileInfo(path).fileName());
                const TExportGoogleEarthThumbnailInfo *entry = FNewList.FindOrAdd(
                    path, FSettings.ThumbnailSize, FSettings.ThumbnailQuality, ExportMarkerSize, imageName);
                // An old entry is of use only if its thumbnail is still in the folder; a deleted
                // one is made again.
                const TExportGoogleEarthThumbnailInfo *old =
                    QFileInfo::exists(thumbnailPath) ? FOldList.Find(imageName) : nullptr;
                const bool reused = old && SameFileStamp(*old, *entry)
                                    && old->ThumbnailSize == FSettings.ThumbnailSize
                                    && old->ThumbnailQuality == FSettings.ThumbnailQuality;
                if (!reused) {
                    try {
                        // The sizes are required by the call but not used further, as this kind of
                        // export writes no document.
                        int width = 0, height = 0;
                        SaveResizedJpeg(path, thumbnailPath, FSettings.ThumbnailSize, 0, 0, width, height,
                                        FSettings.ThumbnailQuality);
                    } catch (const EImageError &e) {
                        LogWriteLine(lcError, QStringLiteral("No thumbnail of \"%1\"").arg(path), &e);
                    }
                }
            }
        }
        FThread.DoProgress();
    }
    // Written after all thumbnails. A cancelled run returns from the loop above and leaves the
    // previous cache file as it was.
    if (const platform::Status written = platform::writeFileSafely(cacheFile, FNewList.SaveToBytes()); !written)
        throw EExportError(written.error());
    FThread.FSucceeded.store(true);
}

// --- the thread ----------------------------------------------------------------------

TExportGoogleEarthThread::TExportGoogleEarthThread(TExportGoogleEarthKind kind, const QImage &markerImage,
                                                   TExportGoogleEarthSettings &settings, const TGpsTracks &tracks,
                                                   const QString &target, const std::vector<TimageData *> &images,
                                                   QObject *parent)
    : QObject(parent), FKind(kind), FMarkerImage(markerImage), FSettings(settings),
      FTracks(TGpsTracks::CreateCopy(tracks)), FTarget(target)
{
    FSettings.MarkerSize = ExportMarkerSize;
    for (TimageData *image : images) {
        if (!image)
            continue;
        auto copy = std::make_unique<TimageData>();
        // The run works on copies, so the owner can go on changing its images meanwhile.
        copy->Assign(*image);
        FImages.push_back(std::move(copy));
    }
    // The order settles the running numbers and which of two images of the same name gets the
    // cache entry. Being stable, the sort keeps images with equal paths in the order given.
    std::stable_sort(FImages.begin(), FImages.end(),
                     [](const auto &a, const auto &b) { return CompareImagesByFileName(*a, *b) < 0; });
    for (int i = 0; i < tracks.GetCount(); ++i)
        if (const TGpsTrack *track = tracks.GetTrack(i); track->Visible && !track->IsWaypointTrack)
            FTracks->AddCopy(*track);
    // Made here, on the owner's thread: the run's thread only emits.
    connect(this, &TExportGoogleEarthThread::RunEnded, this, [this] { TakeEnd(); }, Qt::QueuedConnection);
    // The handler is looked up when the signal is delivered on the owner's thread, so it may be
    // set after construction or cleared at any time there.
    connect(this, &TExportGoogleEarthThread::ImageExported, this, [this] {
        if (OnProgress)
            OnProgress(this);
    }, Qt::QueuedConnection);
}

// The order counts. Stop() runs an event loop that can deliver waiting signals, so the handlers
// are cleared first; the images and tracks are freed after it, because the run reads them until it
// is joined.
TExportGoogleEarthThread::~TExportGoogleEarthThread()
{
    // A thread being freed calls no handler of its owner.
    OnProgress = nullptr;
    OnTerminate = nullptr;
    Stop();
    FImages.clear();
    FTracks.reset();
    // An exception that left the destructor would end the program, so a failed save is just
    // logged.
    try {
        FSettings.SaveTemplate(QString());
    } catch (const std::exception &e) {
        LogWriteLine(lcError, QStringLiteral("The export settings cannot be saved"), &e);
    }
}

// Waits in a local event loop rather than in the join, so the owner's thread still handles events
// other than user input. A queued RunEnded can be delivered in that loop, so OnTerminate may be
// called before Stop returns.
void TExportGoogleEarthThread::Stop()
{
    Terminate();
    if (isRunning()) {
        QEventLoop loop;
        connect(this, &TExportGoogleEarthThread::RunEnded, &loop, &QEventLoop::quit, Qt::QueuedConnection);
        // Set before RunEnded is emitted: either it is seen here, or the
        // signal comes after the connection and ends the loop.
        if (!FRunEnded.load())
            loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    wait();
}

// Can be called repeatedly: once joined, the thread is no longer joinable and the call returns at
// once.
void TExportGoogleEarthThread::wait()
{
    if (!FThread.joinable())
        return;
    // The join orders all the run did before what the owner does next.
    FThread.join();
    FJoined = true;
}

// Joins first, so the handler can read plain members such as FErrorText that the run wrote. The
// flag is set before the handler is called, so a nested or second delivery does not call it again.
void TExportGoogleEarthThread::TakeEnd()
{
    wait();
    if (FEndTaken)
        return;
    FEndTaken = true;
    if (OnTerminate)
        OnTerminate(this);
}

void TExportGoogleEarthThread::DoProgress()
{
    // A signal, not a functor made here: the queued call is Qt's own, and
    // the run hands nothing of its own to the owner's thread.
    emit ImageExported();
}

// One object serves one run. Assigning to a std::thread that is still joinable would end the
// program, and FJoined rules out a restart after the join.
void TExportGoogleEarthThread::start()
{
    if (FThread.joinable() || FJoined)
        return;
    FThread = std::thread([this] { run(); });
}

// No exception may leave a thread's function, as that would end the program, hence the second
// catch for everything else. A cancelled run returns normally: FSucceeded stays false and no error
// text is set here.
void TExportGoogleEarthThread::run()
{
    FSucceeded.store(false);
    try {
        // The temporary TRun is destroyed at the end of this statement, also when it throws. Its
        // workers and its working folder are therefore gone before the owner learns of the end.
        TRun(*this).Execute();
    } catch (const std::exception &e) {
        FErrorText = QString::fromStdString(e.what());
        LogWriteLine(lcError, QStringLiteral("The export to \"%1\" failed").arg(FTarget), &e);
    } catch (...) {
        FErrorText = QStringLiteral("The export failed.");
        LogWriteLine(lcError, QStringLiteral("The export to \"%1\" failed").arg(FTarget));
    }
    FRunEnded.store(true);
    emit RunEnded();
}
