// SPDX-License-Identifier: GPL-3.0-or-later
#include "geodata/ExportGoogleEarthThumbnails.h"

#include "foundation/FileRoutines.h"
#include <zip.h>
#include "imagedata/reader/ByteCursor.h"
#include "platform/ZipApi.h"

#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QtEndian>

#include <cstring>

namespace {

// The smallest entry (version 1 with an empty name): the version byte, the
// name's length, size, date, thumbnail size and quality.
constexpr int64_t MinEntryBytes = 1 + 4 + 8 + 8 + 4 + 4;

// Supports the export with a binary cache of thumbnail records, unique random file names, a pool
// of threads that encode pictures, and a KMZ archive edited in place. Cache records and archive
// entries are both found by a normalized name, so a difference in letter case does not make a
// second one. Jobs are queued to the pool and then waited for one by one, which lets the caller
// take results in its own order whichever thread finishes first. Archive changes are only
// collected until Commit writes them; an archive destroyed before that discards them.
QString NameKey(const QByteArray &name)
{
    return QString::fromUtf8(name).toLower();
}

// Sequential reads over outside bytes; every read checks what is left.
class TCacheReader {
public:
    explicit TCacheReader(const QByteArray &bytes) : FCursor(bytes) {}

    // LoadFromBytes uses this to test the stored entry count before it reads any entry.
    [[nodiscard]] int64_t Left() const { return FCursor.size() - FPos; }
    uint8_t Byte() { return FCursor.u8(FPos++); }
    int32_t Int32()
    {
        const uint32_t value = FCursor.u32(FPos, true);
        FPos += 4;
        return int32_t(value);
    }
    // Two little-endian halves, the low one first, which matches the byte order AppendInt64
    // writes.
    int64_t Int64()
    {
        const uint64_t low = FCursor.u32(FPos, true);
        const uint64_t high = FCursor.u32(FPos + 4, true);
        FPos += 8;
        return int64_t(low | high << 32);
    }
    double Double()
    {
        // The date is stored as the raw bits of the double, so it comes back exactly and can be
        // compared with a file's date without rounding.
        const uint64_t bits = uint64_t(Int64());
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    // A stored length of 0 or less is the empty text.
    QByteArray Text()
    {
        const int32_t length = Int32();
        if (length <= 0)
            return {};
        QByteArray text = FCursor.bytes(FPos, length);
        FPos += length;
        return text;
    }

private:
    TByteCursor FCursor;
    int64_t FPos = 0;
};

// The byte order is fixed as little-endian, whatever the processor uses, so the cache can be read
// on another machine.
void AppendInt32(QByteArray &out, int32_t value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

void AppendInt64(QByteArray &out, int64_t value)
{
    char bytes[8];
    qToLittleEndian(value, bytes);
    out.append(bytes, 8);
}

void AppendText(QByteArray &out, const QByteArray &text)
{
    AppendInt32(out, int32_t(text.size()));
    out.append(text);
}

// Reads the fields in the order SaveToBytes writes them, and accepts older entries too. Version 1
// ends after the quality, version 2 adds width and height, version 3 the marker size, and later
// ones put a separate image name in front. Fields an old entry lacks keep the defaults of the
// struct.
TExportGoogleEarthThumbnailInfo ReadEntry(TCacheReader &reader)
{
    TExportGoogleEarthThumbnailInfo info;
    const uint8_t version = reader.Byte();
    // Entries carry no length of their own, so one of an unknown version cannot be skipped; the
    // whole list is given up instead.
    if (version < 1 || version > TExportGoogleEarthThumbnailInfo::EntryVersion)
        throw TByteRangeError();
    if (version > 3)
        info.ImageName = reader.Text();
    info.ThumbnailName = reader.Text();
    // Up to version 3 one name served for both the image and its thumbnail.
    if (version <= 3)
        info.ImageName = info.ThumbnailName;
    info.FileSize = reader.Int64();
    info.FileDate = reader.Double();
    info.ThumbnailSize = reader.Int32();
    info.ThumbnailQuality = reader.Int32();
    if (version >= 2) {
        info.Width = reader.Int32();
        info.Height = reader.Int32();
    }
    if (version > 2)
        info.MarkerSize = reader.Int32();
    return info;
}

} // namespace

// A path that is not a regular file gives size -1, which no real file has, so it differs from an
// empty file with size 0. A date that cannot be read becomes 0.
void GetExportFileStamp(const QString &path, int64_t &size, TDateTime &date)
{
    const QFileInfo info(path);
    size = info.isFile() ? info.size() : -1;
    if (!GetFileModifiedTime(path, date))
        date = 0;
}

TExportGoogleEarthThumbnailInfo *TExportGoogleEarthThumbnailInfoList::FindOrAdd(const QString &imagePath,
                                                                                int thumbnailSize,
                                                                                int thumbnailQuality, int markerSize,
                                                                                const QByteArray &thumbnailName)
{
    // Only the file name is kept, without its folder, so two images of the same name in different
    // folders share one entry.
    const QByteArray imageName = QFile::encodeName(QFileInfo(imagePath).fileName());
    // An entry already present is returned unchanged: its stamp, sizes and thumbnail name may
    // differ from the arguments, and the caller has to compare them.
    if (TExportGoogleEarthThumbnailInfo *present = Find(imageName))
        return present;
    TExportGoogleEarthThumbnailInfo info;
    info.ImageName = imageName;
    info.ThumbnailName = thumbnailName;
    GetExportFileStamp(imagePath, info.FileSize, info.FileDate);
    info.ThumbnailSize = thumbnailSize;
    info.ThumbnailQuality = thumbnailQuality;
    info.MarkerSize = markerSize;
    return Add(info);
}

TExportGoogleEarthThumbnailInfo *TExportGoogleEarthThumbnailInfoList::Find(const QByteArray &imageName) const
{
    return FIndex.value(NameKey(imageName), nullptr);
}

TExportGoogleEarthThumbnailInfo *TExportGoogleEarthThumbnailInfoList::Add(const TExportGoogleEarthThumbnailInfo &info)
{
    // Each item is allocated separately, so the pointers held by FIndex and handed to callers stay
    // valid while the vector grows. They end with Clear.
    FItems.push_back(std::make_unique<TExportGoogleEarthThumbnailInfo>(info));
    TExportGoogleEarthThumbnailInfo *added = FItems.back().get();
    // The first entry of a name is the one found, as a linear search would.
    FIndex.insert(NameKey(info.ImageName), FIndex.value(NameKey(info.ImageName), added));
    return added;
}

// All or nothing: damaged bytes leave an empty list and return false, never a partly filled one.
bool TExportGoogleEarthThumbnailInfoList::LoadFromBytes(const QByteArray &bytes)
{
    Clear();
    TCacheReader reader(bytes);
    try {
        (void)reader.Byte(); // the list version, which no reader needs
        const int32_t count = reader.Int32();
        // Bounds the count by what the remaining bytes could hold at 29 bytes for the smallest
        // entry: 290 bytes left allow at most 10. A damaged count is refused before the loop
        // starts.
        if (count < 0 || count > reader.Left() / MinEntryBytes)
            throw TByteRangeError();
        for (int32_t i = 0; i < count; ++i)
            Add(ReadEntry(reader));
    } catch (const TByteRangeError &) {
        Clear();
        return false;
    }
    return true;
}

// Always writes the newest entry layout, so a list loaded from older entries is upgraded when it
// is saved. A change of field order here needs the same change in ReadEntry.
QByteArray TExportGoogleEarthThumbnailInfoList::SaveToBytes() const
{
    QByteArray out;
    out.append(char(ListVersion));
    AppendInt32(out, int32_t(FItems.size()));
    for (const auto &item : FItems) {
        out.append(char(TExportGoogleEarthThumbnailInfo::EntryVersion));
        AppendText(out, item->ImageName);
        AppendText(out, item->ThumbnailName);
        AppendInt64(out, item->FileSize);
        uint64_t dateBits;
        std::memcpy(&dateBits, &item->FileDate, sizeof dateBits);
        AppendInt64(out, int64_t(dateBits));
        AppendInt32(out, item->ThumbnailSize);
        AppendInt32(out, item->ThumbnailQuality);
        AppendInt32(out, item->Width);
        AppendInt32(out, item->Height);
        AppendInt32(out, item->MarkerSize);
    }
    return out;
}

QByteArray MakeRandomName(QRandomGenerator &random)
{
    QByteArray name(12, '0');
    for (char &c : name) {
        const int value = int(random.bounded(33));
        // Values 0 to 9 become digits, and 10 to 32 become letters: 10 + 88 is 'b' and 32 + 88 is
        // 'x'. With no capitals, two names cannot differ by case alone.
        c = value < 10 ? char('0' + value) : char(value + 88);
    }
    return name;
}

TExportRandomNames::TExportRandomNames() : TExportRandomNames(QRandomGenerator::system()->generate()) {}

TExportRandomNames::TExportRandomNames(quint32 seed) : FRandom(seed) {}

// Stored in lower case because Next compares its lower-case names directly with this set.
void TExportRandomNames::Reserve(const QByteArray &name)
{
    FInUse.insert(name.toLower());
}

// Draws again until the name is neither reserved nor handed out before, and records it at once.
// With 33 to the power of 12 possible names, repeats are rare.
QByteArray TExportRandomNames::Next()
{
    for (;;) {
        QByteArray name = MakeRandomName(FRandom);
        if (!FInUse.contains(name)) {
            FInUse.insert(name);
            return name;
        }
    }
}

// Accepts a bare file name only: separators and the dot names would lead to another folder, while
// quotes, angle brackets and ampersands have a meaning in markup.
bool IsPlainExportFileName(const QByteArray &name)
{
    if (name.isEmpty() || name == "." || name == "..")
        return false;
    // The cast matters where char is signed: bytes of UTF-8 letters from 0x80 up would be negative
    // there and be taken for control characters.
    for (const char c : name)
        if (uchar(c) < 0x20 || c == '/' || c == '\\' || c == '"' || c == '\'' || c == '<' || c == '>' || c == '&')
            return false;
    return true;
}

// --- the workers ---------------------------------------------------------------

TExportThumbnailWorkers::TExportThumbnailWorkers(int threadCount, std::function<bool()> cancelled,
                                                 std::function<void(const QString &)> beforeRead)
    : FThreadCount(std::max(1, threadCount)), FCancelled(std::move(cancelled)), FBeforeRead(std::move(beforeRead))
{
}

// Jobs still queued are dropped without becoming Done, so no thread may be waiting for one now. A
// job already being encoded is finished before its thread can be joined.
TExportThumbnailWorkers::~TExportThumbnailWorkers()
{
    {
        const std::lock_guard lock(FMutex);
        FStopping = true;
        FJobs.clear();
    }
    FQueued.notify_all();
    for (std::thread &thread : FThreads)
        thread.join();
}

int TExportThumbnailWorkers::DefaultThreadCount()
{
    // idealThreadCount may return -1 when the number of processors is unknown; one thread is then
    // used.
    return std::max(1, QThread::idealThreadCount());
}

// Threads are created as jobs arrive, up to the limit, so a short run does not start them all.
// FThreads is touched outside the lock, so calls must come from one thread, the one that also
// destroys the pool.
void TExportThumbnailWorkers::Queue(const std::shared_ptr<TExportThumbnailJob> &job)
{
    {
        const std::lock_guard lock(FMutex);
        FJobs.push_back(job);
    }
    // A thread more while there are jobs waiting for one.
    if (int(FThreads.size()) < FThreadCount)
        FThreads.emplace_back([this] { Work(); });
    FQueued.notify_one();
}

// Returns for encoded, skipped and failed jobs alike, so the caller has to look at Skipped and
// Fault before using Pictures. The job must have been queued, or this never returns.
void TExportThumbnailWorkers::Wait(const TExportThumbnailJob &job)
{
    std::unique_lock lock(FMutex);
    FDone.wait(lock, [&] { return job.Done; });
}

void TExportThumbnailWorkers::Work()
{
    std::unique_lock lock(FMutex);
    for (;;) {
        // The condition is tested under the lock before sleeping, so a job queued while this
        // thread was busy is not missed.
        FQueued.wait(lock, [this] { return FStopping || !FJobs.empty(); });
        if (FStopping)
            return;
        const std::shared_ptr<TExportThumbnailJob> job = FJobs.front();
        FJobs.pop_front();
        // The check runs with FMutex held, so the callback must be quick and must not call back
        // into the pool. Skipped jobs still become Done below, which releases their waiters.
        if (FCancelled && FCancelled()) {
            job->Skipped = true;
        } else {
            // Encoding runs unlocked, or the threads would work one after another. The job belongs
            // to this thread alone until Done is set.
            lock.unlock();
            try {
                if (FBeforeRead)
                    FBeforeRead(job->Path);
                EncodeResizedJpegs(job->Path, job->Pictures);
            } catch (...) {
                // An exception leaving a thread function would end the program, so it is kept in
                // the job for whoever waits.
                job->Fault = std::current_exception();
            }
            lock.lock();
        }
        // Set under the lock after the results are in place, so a thread that sees Done in Wait
        // also sees the pictures or the fault.
        job->Done = true;
        // Wakes all waiters because each may be waiting for a different job, and a single wake-up
        // could reach the wrong one.
        FDone.notify_all();
    }
}

// --- the archive ---------------------------------------------------------------

TExportKmzArchive::TExportKmzArchive(const QString &fileName) : FFileName(fileName)
{
    if (const QString missing = platform::ZipMissing(); !missing.isEmpty())
        throw EExportError(QStringLiteral("\"%1\" cannot be opened as a KMZ archive: %2").arg(fileName, missing));
    int error = 0;
    // ZIP_CREATE opens an existing archive or begins a new one, so entries of an earlier export
    // are there to be reused.
    FArchive = platform::Zip().open(QFile::encodeName(fileName).constData(), ZIP_CREATE, &error);
    if (!FArchive) {
        zip_error_t zipError;
        platform::Zip().error_init_with_code(&zipError, error);
        // The text belongs to zipError, so it is copied before error_fini releases it.
        const QString detail = QString::fromLocal8Bit(platform::Zip().error_strerror(&zipError));
        platform::Zip().error_fini(&zipError);
        throw EExportError(QStringLiteral("\"%1\" cannot be opened as a KMZ archive: %2").arg(fileName, detail));
    }
    // Indexes every entry under its normalized name. Deleting one does not shift the others'
    // numbers before the archive is closed, so the stored indexes stay valid throughout.
    const zip_int64_t count = platform::Zip().get_num_entries(FArchive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char *name = platform::Zip().get_name(FArchive, zip_uint64_t(i), ZIP_FL_ENC_RAW);
        if (!name)
            continue;
        const QByteArray key = NormalEntryName(name);
        // A second entry of one name in another spelling is shadowed: it can
        // be neither found nor kept.
        if (FEntries.contains(key))
            platform::Zip().delete_index(FArchive, zip_uint64_t(i));
        else
            FEntries.insert(key, zip_uint64_t(i));
    }
}

TExportKmzArchive::~TExportKmzArchive()
{
    if (FArchive)
        platform::Zip().discard(FArchive);
}

// "Files\Icon.PNG" becomes "files/icon.png", so entries written with other capitals or with
// backslashes are still found.
QByteArray TExportKmzArchive::NormalEntryName(const QByteArray &name)
{
    QByteArray normal = QString::fromUtf8(name).toLower().toUtf8();
    normal.replace('\\', '/');
    return normal;
}

QString TExportKmzArchive::ErrorText() const
{
    return QString::fromLocal8Bit(platform::Zip().strerror(FArchive));
}

bool TExportKmzArchive::HasEntry(const QByteArray &name) const
{
    return FEntries.contains(NormalEntryName(name));
}

// Gives empty bytes for an entry that is missing, cannot be read, has no known size or is larger
// than the limit. The size is checked before the buffer is allocated. An entry that really is
// empty looks the same to the caller.
QByteArray TExportKmzArchive::ReadEntry(const QByteArray &name, qint64 limit) const
{
    const auto found = FEntries.constFind(NormalEntryName(name));
    if (found == FEntries.constEnd())
        return {};
    zip_stat_t stat;
    platform::Zip().stat_init(&stat);
    if (platform::Zip().stat_index(FArchive, found.value(), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE)
        || stat.size > zip_uint64_t(limit))
        return {};
    zip_file_t *file = platform::Zip().fopen_index(FArchive, found.value(), 0);
    if (!file)
        return {};
    QByteArray bytes(qsizetype(stat.size), Qt::Uninitialized);
    const zip_int64_t read = platform::Zip().fread(file, bytes.data(), stat.size);
    platform::Zip().fclose(file);
    if (read < 0)
        return {};
    bytes.truncate(qsizetype(read));
    return bytes;
}

// Replaces an entry of the same normalized name. libzip reads the source file only when the
// archive is closed, so the file at this path has to stay in place until Commit has returned.
void TExportKmzArchive::AddFile(const QByteArray &name, const QString &path, bool store)
{
    const QByteArray key = NormalEntryName(name);
    if (const auto found = FEntries.constFind(key); found != FEntries.constEnd()) {
        platform::Zip().delete_index(FArchive, found.value());
        FEntries.remove(key);
    }
    zip_source_t *source = platform::Zip().source_file(FArchive, QFile::encodeName(path).constData(), 0, -1);
    if (!source)
        throw EExportError(QStringLiteral("\"%1\" cannot be added to the archive: %2").arg(path, ErrorText()));
    const zip_int64_t index = platform::Zip().file_add(FArchive, name.constData(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        // The archive takes over the source only when file_add succeeds; after a failure it still
        // has to be freed here.
        platform::Zip().source_free(source);
        throw EExportError(QStringLiteral("\"%1\" cannot be added to the archive: %2").arg(path, ErrorText()));
    }
    // Storing skips compression, which gains little on data that is already compressed, such as
    // JPEG.
    if (store)
        platform::Zip().set_file_compression(FArchive, zip_uint64_t(index), ZIP_CM_STORE, 0);
    FEntries.insert(key, zip_uint64_t(index));
}

// Gives a kept entry the exact spelling the caller uses, for example "files/a.jpg" for a stored
// "Files\A.jpg". The index needs no update, because both spellings have the same normalized name.
void TExportKmzArchive::NormalizeEntryName(const QByteArray &name)
{
    const auto found = FEntries.constFind(NormalEntryName(name));
    if (found == FEntries.constEnd())
        return;
    const char *present = platform::Zip().get_name(FArchive, found.value(), ZIP_FL_ENC_RAW);
    if (present && name != present)
        platform::Zip().file_rename(FArchive, found.value(), name.constData(), ZIP_FL_ENC_UTF_8);
}

// The names in keep must already be in the form NormalEntryName returns, since they are compared
// with the index keys as they stand.
void TExportKmzArchive::DeleteEntriesNotIn(const QSet<QByteArray> &keep)
{
    for (auto it = FEntries.begin(); it != FEntries.end();) {
        if (keep.contains(it.key())) {
            ++it;
            continue;
        }
        platform::Zip().delete_index(FArchive, it.value());
        it = FEntries.erase(it);
    }
}

void TExportKmzArchive::Commit()
{
    // A failed close leaves the archive open, so its error text can still be read and the
    // destructor discards it.
    if (platform::Zip().close(FArchive) != 0)
        throw EExportError(QStringLiteral("\"%1\" cannot be written: %2").arg(FFileName, ErrorText()));
    // A successful close has freed the handle; clearing it keeps the destructor from discarding it
    // again. No other method may be called after this.
    FArchive = nullptr;
}

// Returns the names as spelled in the archive, with pending additions and renames included.
// Deleted entries still count in the total but have no name, so they drop out here.
QList<QByteArray> TExportKmzArchive::EntryNames() const
{
    QList<QByteArray> names;
    const zip_int64_t count = platform::Zip().get_num_entries(FArchive, 0);
    for (zip_int64_t i = 0; i < count; ++i)
        if (const char *name = platform::Zip().get_name(FArchive, zip_uint64_t(i), ZIP_FL_ENC_RAW))
            names << QByteArray(name);
    return names;
}
