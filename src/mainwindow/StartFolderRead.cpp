// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/StartFolderRead.h"

#include "foundation/Parts.h"
#include "foundation/StringRoutines.h"
#include "foundation/VuskLogger.h"
#include "imagedata/FileFormat.h"
#include "imagedata/ImageDataRefresh.h"
#include "imagedata/ImageDataRefreshThread.h"
#include "imagedata/PicasaContacts.h"
#include "mainwindow/FilePaneRules.h"
#include "mainwindow/ProgramMain.h"
#include "settings/StartupOptions.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace {

qint64 NanosecondsOf(const timespec &time) { return qint64(time.tv_sec) * 1000000000 + time.tv_nsec; }

qint64 NowNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return NanosecondsOf(now);
}

// A folder's time stamp moves in steps as coarse as two seconds (FAT): an
// entry made in the same step as the listing leaves it where it was.
constexpr qint64 RacyFolderNanoseconds = 3000000000;

// The read ahead shares the cores with the thread that builds the window,
// which comes first.
void YieldToTheWindow() { (void)setpriority(PRIO_PROCESS, id_t(gettid()), 10); }

struct TDirCloser {
    void operator()(DIR *dir) const { closedir(dir); }
};

std::mutex GRegisteredLock;
TStartFolderRead *GRegistered = nullptr;

} // namespace

bool TStartFolderItems::IsValid(const TItem &ahead, TimageData &record, qint64 size, qint64 modified) const
{
    if (!record.IsRead())
        return false;
    // The file the record was read from must be the one listed, unchanged.
    const TFileStamp read = record.GetReadFileStamp();
    if (!read.IsKnown() || read.Size != size ||
        qint64(read.Modified.tv_sec) * 1000 + read.Modified.tv_nsec / 1000000 != modified)
        return false;
    // And so must its sidecar: the same one, unchanged, or still none.
    if (!ahead.Sidecar.isEmpty()) {
        if (FindXmpSidecar(ahead.Item->GetPath()) != ahead.Sidecar ||
            !TFileStamp::OfFile(ahead.Sidecar).HasSameContent(ahead.SidecarStamp))
            return false;
    } else if (FEntriesMayHaveChanged && !FindXmpSidecar(ahead.Item->GetPath()).isEmpty()) {
        return false;
    }
    // The IPTC code page was chosen after the read: 8-bit IPTC texts are
    // read again in it, every other record only takes it.
    const int codePage = GDefaultIptcCodePage.load();
    if (record.GetIptcCodePage() != codePage) {
        if (record.HasIptc() && !record.IsIptcUtf8())
            return false;
        record.SetIptcCodePage(codePage);
    }
    return true;
}

void TStartFolderItems::LookAtAll(int threads, const TLook &look)
{
    std::vector<std::pair<const QString *, TItem *>> items;
    items.reserve(FItems.size());
    for (auto &[name, item] : FItems)
        items.emplace_back(&name, &item);
    const auto lookAt = [&items, &look](size_t first, size_t end) {
        for (size_t i = first; i < end; ++i) {
            TItem &item = *items[i].second;
            item.Looked = look(*items[i].first, item.LookedSize, item.LookedModified);
        }
    };
    constexpr size_t filesPerThread = 128;
    const size_t count = items.size();
    const size_t parts = std::clamp<size_t>(count / filesPerThread, 1, size_t(std::max(threads, 1)));
    RunInParts(parts, [&](size_t part) { lookAt(count * part / parts, count * (part + 1) / parts); });
}

bool TStartFolderItems::Looked(const QString &name, qint64 &size, qint64 &modified) const
{
    const auto found = FItems.find(name);
    if (found == FItems.end() || !found->second.Looked)
        return false;
    size = found->second.LookedSize;
    modified = found->second.LookedModified;
    return true;
}

std::unique_ptr<TMyExplorerItem> TStartFolderItems::Take(const QString &name, qint64 size, qint64 modified)
{
    const auto found = FItems.find(name);
    if (found == FItems.end())
        return nullptr;
    TItem ahead = std::move(found->second);
    FItems.erase(found);
    if (TimageData *record = ahead.Item->Data(); record && !IsValid(ahead, *record, size, modified))
        ahead.Item->SetReadData(nullptr);
    return std::move(ahead.Item);
}

struct TStartFolderRead::TShared {
    std::atomic<bool> Stop{false};
    std::atomic<size_t> Next{0};
    // Written by the lister before the readers start, read after the join.
    std::vector<TStartFolderItems::TItem> Items;
    std::vector<QString> Names;
    bool Listed = false;
    qint64 FolderModified = 0;
    qint64 ListedAt = 0;
    // Started by the lister once the items are there; joined after it.
    std::vector<std::thread> Readers;
    bool Taken = false;
};

TStartFolderRead::TStartFolderRead(const QString &folder, int workers, TImageDataReadFunction read)
    : FFolder(AddTrailingSlashW(QDir::cleanPath(folder))), FRead(std::move(read)), FWorkers(std::max(1, workers)),
      F(std::make_unique<TShared>())
{
    {
        std::lock_guard guard(GRegisteredLock);
        if (!GRegistered)
            GRegistered = this;
    }
    FLister = std::thread([this] {
        YieldToTheWindow();
        List();
        for (int i = 1; i < FWorkers && !F->Stop.load() && F->Items.size() > size_t(i); ++i)
            F->Readers.emplace_back([this] {
                YieldToTheWindow();
                ReadItems();
            });
        ReadItems();
    });
}

TStartFolderRead::~TStartFolderRead()
{
    Drop();
}

void TStartFolderRead::List()
{
    const QByteArray encoded = QFile::encodeName(FFolder);
    struct stat folder {};
    if (::stat(encoded.constData(), &folder) != 0 || !S_ISDIR(folder.st_mode))
        return;
    // Faces of a Picasa file are loaded with the listing, before any read.
    if (!TPicasaContacts::FolderFileName(FFolder).isEmpty())
        return;
    const qint64 listedAt = NowNanoseconds();
    const std::unique_ptr<DIR, TDirCloser> stream(opendir(encoded.constData()));
    if (!stream)
        return;
    // The kinds the list admits without settings; a kind the settings leave
    // out is read in vain, one they add is read by the refresh thread.
    const TFileFormatGroups groups;
    while (const dirent *entry = readdir(stream.get())) {
        if (F->Stop.load())
            return;
        // Without a stat: a folder the entry's kind does not show is read
        // in vain (and never taken, the list lists it as a folder).
        if (entry->d_name[0] == '.' || entry->d_type == DT_DIR)
            continue;
        QString name = QFile::decodeName(entry->d_name);
        if (IsFileAdmitted(name, groups, {}))
            F->Names.push_back(std::move(name));
    }
    // In the list's order, so that the items are numbered as the list makes them.
    std::sort(F->Names.begin(), F->Names.end(),
              [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    F->Items.reserve(F->Names.size());
    for (const QString &name : F->Names)
        F->Items.push_back({std::make_unique<TMyExplorerItem>(FFolder, name, false), {}, {}});
    F->FolderModified = NanosecondsOf(folder.st_mtim);
    F->ListedAt = listedAt;
    F->Listed = true;
}

void TStartFolderRead::ReadItems()
{
    const size_t count = F->Items.size();
    while (!F->Stop.load()) {
        const size_t index = F->Next.fetch_add(1);
        if (index >= count)
            return;
        TStartFolderItems::TItem &ahead = F->Items[index];
        // The sidecar's stamp no later than its bytes, and the read takes
        // the sidecar that was stamped.
        const QString path = ahead.Item->GetPath();
        ahead.Sidecar = FindXmpSidecar(path);
        if (!ahead.Sidecar.isEmpty())
            ahead.SidecarStamp = TFileStamp::OfFile(ahead.Sidecar);
        const TFoundXmpSidecar found(path, ahead.Sidecar);
        auto record = std::make_unique<TimageData>(ahead.Item.get(), nullptr);
        record->RefreshWith(FRead, false);
        ahead.Item->SetReadData(std::move(record));
    }
}

void TStartFolderRead::StopAndJoin()
{
    {
        std::lock_guard guard(GRegisteredLock);
        if (GRegistered == this)
            GRegistered = nullptr;
    }
    F->Stop = true;
    if (FLister.joinable())
        FLister.join();
    for (std::thread &reader : F->Readers)
        reader.join();
    F->Readers.clear();
}

TStartFolderItems TStartFolderRead::TakeItems()
{
    StopAndJoin();
    if (F->Taken || !F->Listed)
        return {};
    F->Taken = true;
    std::unordered_map<QString, TStartFolderItems::TItem> items;
    items.reserve(F->Items.size());
    for (size_t i = 0; i < F->Items.size(); ++i)
        items.emplace(F->Names[i], std::move(F->Items[i]));
    F->Items.clear();
    F->Names.clear();
    // Entries made since the listing move the folder's time stamp, unless
    // they came in the same step of it.
    struct stat folder {};
    const bool unchanged = ::stat(QFile::encodeName(FFolder).constData(), &folder) == 0 &&
                           NanosecondsOf(folder.st_mtim) == F->FolderModified &&
                           F->ListedAt >= F->FolderModified + RacyFolderNanoseconds;
    // Faces of a Picasa file that came meanwhile are loaded with the
    // listing; a log the settings ask for writes every read.
    if (!TPicasaContacts::FolderFileName(FFolder).isEmpty() || LogWanted(lcDataRead) || LogWanted(lcDataFunc))
        return {};
    return TStartFolderItems(std::move(items), !unchanged);
}

void TStartFolderRead::Drop()
{
    StopAndJoin();
    F->Taken = true;
    F->Items.clear();
    F->Names.clear();
}

TStartFolderItems TakeStartFolderItems(const QString &folder)
{
    TStartFolderRead *ahead = nullptr;
    {
        std::lock_guard guard(GRegisteredLock);
        std::swap(ahead, GRegistered);
    }
    if (!ahead)
        return {};
    if (ahead->Folder() != folder) {
        ahead->Drop();
        return {};
    }
    return ahead->TakeItems();
}

std::unique_ptr<TStartFolderRead> StartFolderReadAhead(const QStringList &arguments)
{
    QList<QByteArray> words;
    for (const QString &word : ForwardedWords(arguments))
        words << word.toUtf8();
    const QString folder = TStartupOptions(words).Folder;
    if (folder.isEmpty())
        return nullptr;
    return std::make_unique<TStartFolderRead>(folder, TImageDataRefreshThread::ProgramWorkerCount(),
                                              ReadImageDataFile);
}
