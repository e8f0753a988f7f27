// SPDX-License-Identifier: GPL-3.0-or-later
// Saves through the real ExifTool under faults: killed at every rename,
// full disks, files that changed or cannot be written, names that do not
// survive the file system's bytes. After each the image is either exactly as
// before or fully saved, nothing else in its folder changed, and the result
// says which.
#include "ReaderFixtures.h"
#include "SaveTestSupport.h"
#include "common/TestSupport.h"
#include "imagedata/ImageDataRefresh.h"
#include "platform/DateTime.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <map>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace savetest;

namespace {

// Checks each save by comparing snapshots: a test makes an image, brings about a fault, notes the
// file's bytes and the folder's listing, saves, and compares both again along with the tags and
// the log. The listing is sorted and includes hidden entries, so a working copy left behind under
// a dot name shows up. Edited builds a record with pending edits and SaveWith saves it with a
// chosen tool, which may be a shell script that kills ExifTool or a script that fails.
// ExpectWholeOrSaved then holds the save's own answer against the disk. Tests that depend on what
// was read before the save get their record from ReadRecord instead.
QStringList Listing(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Tries a harmless injection on /bin/true, because strace can be installed and still be denied
// tracing, as in some containers. strace passes on the exit code of its program, so 0 means the
// whole chain worked.
bool StraceInjects()
{
    const platform::ProcessResult r = platform::runProcess(
        "strace", {"-qq", "-o", "/dev/null", "-e", "inject=getpid:error=EPERM", "/bin/true"});
    return r.started && !r.crashed && r.exitCode == 0;
}

// A stand-in for ExifTool that kills the real one at its step-th rename. With
// a run number, only that run of the stand-in is killed (the stand-in counts
// its runs in a file beside it); 0 kills every run at that rename.
QString KillingExifTool(int step, int run = 0)
{
    // The temporary directory is gone again at the end of this statement; only its unique name is
    // used. The script thus lies outside the image's folder and does not show up in its listing.
    const QString wrapper = QTemporaryDir().path() + QStringLiteral("-killer");
    const QByteArray counter = QFile::encodeName(wrapper) + ".runs";
    // A count left from an earlier script of the same name would make the wrong run the killed
    // one.
    QFile::remove(QFile::decodeName(counter));
    // SIGKILL cannot be caught, so ExifTool gets no chance to tidy up. All three rename calls are
    // traced because the C library may use any of them, and -f follows child processes.
    const QByteArray killed = "strace -f -qq -o /dev/null -e trace=rename,renameat,renameat2 -e "
                              "inject=rename,renameat,renameat2:signal=KILL:when="
                              + QByteArray::number(step) + " exiftool \"$@\"\n";
    // exec puts strace in the place of the shell, so the caller deals directly with the process
    // whose end it has to notice.
    if (run == 0) {
        WriteScript(wrapper, "exec " + killed);
    } else {
        // With run 2, the first start finds no counter, takes 0 and writes 1, and runs the plain
        // exiftool; the second writes 2 and is the one killed.
        WriteScript(wrapper, "n=$(( $(cat '" + counter + "' 2>/dev/null || echo 0) + 1 ))\necho $n > '" + counter
                                 + "'\nif [ $n -eq " + QByteArray::number(run) + " ]; then exec " + killed
                                 + "fi\nexec exiftool \"$@\"\n");
    }
    return wrapper;
}

void RemoveKillingExifTool(const QString &wrapper)
{
    QFile::remove(wrapper);
    // Without a run number there is no counter file; the failed removal is ignored.
    QFile::remove(wrapper + QStringLiteral(".runs"));
}

class SaveFaultTest : public ::testing::TestWithParam<TExifToolMode> {
protected:
    void SetUp() override { UseShippedExifToolConfig(); }

    // An edit that needs both ExifTool commands: XMP and IPTC in the code page.
    static std::unique_ptr<TimageData> Edited(const QString &path)
    {
        auto record = RecordFor(path, true, false, true);
        // The ü differs in bytes between UTF-8 and a code page, so reading it back from both XMP
        // and IPTC shows that each was written in its own encoding.
        record->SetItemValue(fiCity, QStringLiteral("Zürich"));
        record->SetItemValue(fiCaption, QStringLiteral("new caption"));
        return record;
    }

    // Saves with the given tool and exactly the options listed in on. The request points at
    // options on this stack frame, which is enough because the request does not outlive the call.
    bool SaveWith(TimageData &record, const QString &tool, std::initializer_list<int> on, TImageDataLogItems &log)
    {
        TFileFormatOptions options = Options(on);
        TImageDataSaveRequest request;
        request.ExifToolPath = tool;
        request.Options = &options;
        // In the other mode the request keeps its default session and ExifTool gets a process of
        // its own.
        if (Resident())
            request.Session = &Session;
        return record.Save(request, log);
    }
    static bool Resident() { return GetParam() == TExifToolMode::Resident; }

    // Belongs to the fixture, so in resident mode the saves of one test share it, while the next
    // test starts with a new one.
    TExifToolSession Session;

    // Takes the save's answer as given and checks that the disk agrees. After a failure the bytes
    // and the listing must equal the snapshots; after a success the tags must hold the edits and a
    // backup must hold the old bytes. Both snapshots must be taken before the save.
    static void ExpectWholeOrSaved(bool saved, const TimageData &record, const QString &path,
                                   const QByteArray &before, const QStringList &listingBefore, bool backup)
    {
        EXPECT_EQ(record.GetSaveError(), !saved);
        const QString folder = QFileInfo(path).path();
        if (!saved) {
            // Compared inside EXPECT_TRUE, so that a mismatch does not print two whole images.
            EXPECT_TRUE(FileBytes(path) == before) << "the image changed although the save failed";
            EXPECT_EQ(Listing(folder), listingBefore);
            return;
        }
        const QJsonObject tags = ReadTags(path);
        EXPECT_EQ(tags.value(QStringLiteral("XMP:City")).toString(), QStringLiteral("Zürich"));
        EXPECT_EQ(tags.value(QStringLiteral("IPTC:City")).toString(), QStringLiteral("Zürich"));
        EXPECT_EQ(tags.value(QStringLiteral("IPTC:Caption-Abstract")).toString(), QStringLiteral("new caption"));
        // With a backup, a folder holding photo.jpg must now hold photo.jpg and
        // photo.jpg_original, and nothing else.
        QStringList expected = listingBefore;
        if (backup) {
            expected << QFileInfo(path).fileName() + QStringLiteral("_original");
            // Listing sorts by name, so the added entry has to be sorted into its place before
            // comparing.
            expected.sort();
            EXPECT_TRUE(FileBytes(path + QStringLiteral("_original")) == before);
        }
        EXPECT_EQ(Listing(folder), expected);
    }
};

// The tags of the file as `exiftool -a -G1 -s` lists them, by "group:name".
std::map<QString, QString> ListedTags(const QString &path)
{
    std::map<QString, QString> tags;
    // A line such as "[XMP-dc]  Title  : Theirs" has its bracket at 7; the group is the 6
    // characters before it, the name is the trimmed text up to the colon, and the entry becomes
    // "XMP-dc:Title" = "Theirs".
    for (const QByteArray &line : ExifTool({"-a", "-G1", "-s", QFile::encodeName(path)}).split('\n')) {
        const QString text = QString::fromUtf8(line);
        const qsizetype close = text.indexOf(u']');
        const qsizetype colon = text.indexOf(QLatin1String(": "));
        // A missing colon gives -1, which is below any bracket position, so the last test covers
        // that case as well.
        if (!text.startsWith(u'[') || close < 0 || colon < close)
            continue;
        // -a also lists duplicate tags; where group and name are the same, the last one listed
        // wins.
        tags[text.mid(1, close - 1) + u':' + text.mid(close + 1, colon - close - 1).trimmed()] = text.mid(colon + 2);
    }
    return tags;
}

// A missing tag comes back as "(none)", so a failed comparison tells it from a tag that is there
// but empty.
QString Listed(const std::map<QString, QString> &tags, const char *tag)
{
    const auto found = tags.find(QLatin1String(tag));
    return found == tags.end() ? QStringLiteral("(none)") : found->second;
}

// A record read from the file by the program's own read.
std::unique_ptr<TimageData> ReadRecord(const QString &path)
{
    auto record = std::make_unique<TimageData>();
    record->SetFileName(path);
    // The read function is set just around this Refresh and taken out again, so that later tests
    // do not inherit it.
    SetImageDataReadFunction(ReadImageDataFile);
    EXPECT_TRUE(record->Refresh(false));
    SetImageDataReadFunction(nullptr);
    return record;
}

} // namespace

// Moves the kill one rename further each round until a save gets through. Whether a given step
// kills before or after the image is replaced is left open: either result passes if the disk
// matches it.
TEST_P(SaveFaultTest, KillAtEveryRenameLeavesTheImageWholeOrSaved)
{
    if (!StraceInjects())
        GTEST_SKIP() << "strace cannot inject signals here";
    for (const char *extension : {"jpg", "tif"}) {
        for (const bool backup : {false, true}) {
            // Past the last rename of ExifTool the save runs to its end.
            bool completed = false;
            // If a save makes two renames, steps 1 and 2 are killed and step 3 is never reached,
            // so that round succeeds and ends the loop.
            for (int step = 1; step <= 8 && !completed; ++step) {
                SCOPED_TRACE(std::string(extension) + (backup ? " backup" : " overwrite") + " kill at rename "
                             + std::to_string(step));
                QTemporaryDir folder;
                const QString path = folder.filePath(QStringLiteral("photo.") + QLatin1String(extension));
                MakeImage(path);
                const QString wrapper = KillingExifTool(step);
                // Both snapshots are taken after the image is made and before the save, the one
                // moment at which they describe the untouched state.
                const QByteArray before = FileBytes(path);
                const QStringList listing = Listing(folder.path());
                auto record = Edited(path);
                TImageDataLogItems log;
                // Leaving out foOverwriteOriginal is what makes the save keep a _original file.
                const bool saved = backup ? SaveWith(*record, wrapper, {}, log)
                                          : SaveWith(*record, wrapper, {foOverwriteOriginal}, log);
                RemoveKillingExifTool(wrapper);
                ExpectWholeOrSaved(saved, *record, path, before, listing, backup);
                completed = saved;
            }
            // Without this check a save that failed at every step would pass, since each failure
            // on its own leaves the image whole.
            EXPECT_TRUE(completed) << "a save without a kill must succeed";
        }
    }
}

// A CRW keeps its texts in the THM beside it: the save writes the THM, then
// the CRW, each in a run of its own. Killed in either run, each of the two is
// whole or saved, and the log says which.
TEST_P(SaveFaultTest, KillAtEveryRenameLeavesCrwAndThmEachWholeOrSaved)
{
    if (!StraceInjects())
        GTEST_SKIP() << "strace cannot inject signals here";
    const TDateTime taken = testsupport::EncodeDateTime(2021, 6, 5, 4, 3, 2, 0);
    // A process per file is killed in its own run; the resident ExifTool
    // writes both, and its renames count across them (run 0).
    const std::vector<int> runs = Resident() ? std::vector<int>{0} : std::vector<int>{1, 2};
    for (const bool backup : {false, true}) {
        for (const int run : runs) {
            bool completed = false;
            for (int step = 1; step <= 8 && !completed; ++step) {
                SCOPED_TRACE(std::string(backup ? "backup" : "overwrite") + " run " + std::to_string(run)
                             + " kill at rename " + std::to_string(step));
                QTemporaryDir folder;
                const QString crw = folder.filePath(QStringLiteral("raw.crw"));
                const QString thm = folder.filePath(QStringLiteral("raw.thm"));
                testsupport::writeFile(crw, readerfixtures::crwFile(1600000000, 0));
                // The THM is an ordinary JPEG under another extension, so the format has to be
                // named when Qt saves it.
                QImage picture(160, 120, QImage::Format_RGB32);
                picture.fill(Qt::darkCyan);
                ASSERT_TRUE(picture.save(thm, "JPEG"));
                ExifTool({"-q", "-overwrite_original", "-EXIF:Make=Canon", QFile::encodeName(thm)});
                const QByteArray crwBefore = FileBytes(crw);
                const QByteArray thmBefore = FileBytes(thm);
                const QStringList listing = Listing(folder.path());

                auto record = Edited(crw);
                // The taken date is the edit that the test can find again in both files: as an
                // EXIF tag in the THM and in the maker notes of the CRW.
                record->SetItemValue(fiTakenDate, TVariant::FromDateTime(taken));
                const QString wrapper = KillingExifTool(step, run);
                TImageDataLogItems log;
                const bool saved = backup ? SaveWith(*record, wrapper, {}, log)
                                          : SaveWith(*record, wrapper, {foOverwriteOriginal}, log);
                RemoveKillingExifTool(wrapper);

                // What the log reports for each file.
                const auto reportedSaved = [&](const QString &file) {
                    // A file without any log entry counts as not saved, which is the case when the
                    // save stops before reaching it.
                    for (int i = 0; i < log.GetCount(); ++i)
                        if (log.GetItem(i)->FileName == file)
                            return !log.GetItem(i)->Error;
                    return false;
                };
                const bool thmSaved = reportedSaved(thm);
                const bool crwSaved = reportedSaved(crw);
                // The save as a whole succeeds only if both files did; a written THM with a failed
                // CRW is still an error on the record.
                EXPECT_EQ(saved, thmSaved && crwSaved);
                EXPECT_EQ(record->GetSaveError(), !saved);
                // Rules out one of the four combinations: a saved CRW beside an unsaved THM would
                // mean the order was reversed or a failure was passed over.
                EXPECT_TRUE(thmSaved || !crwSaved) << "the CRW is written after its THM";
                if (step == 1) {
                    // Each file is renamed at least once: the first kill always hits its run.
                    EXPECT_FALSE(saved);
                    // Run 2 is the CRW's own process, so the THM was already written in run 1. In
                    // run 1, and in run 0 where renames are counted across both files, the first
                    // rename belongs to the THM.
                    EXPECT_EQ(thmSaved, run == 2);
                }
                if (thmSaved) {
                    const QJsonObject tags = ReadTags(thm);
                    EXPECT_EQ(tags.value(QStringLiteral("XMP:City")).toString(), QStringLiteral("Zürich"));
                    EXPECT_EQ(tags.value(QStringLiteral("EXIF:DateTimeOriginal")).toString(),
                              QStringLiteral("2021:06:05 04:03:02"));
                } else {
                    EXPECT_TRUE(FileBytes(thm) == thmBefore) << "the THM changed although its save failed";
                }
                // The CRW is checked by its date alone, since the texts are kept in the THM.
                if (crwSaved)
                    EXPECT_EQ(ReadTags(crw).value(QStringLiteral("MakerNotes:DateTimeOriginal")).toString(),
                              QStringLiteral("2021:06:05 04:03:02"));
                else
                    EXPECT_TRUE(FileBytes(crw) == crwBefore) << "the CRW changed although its save failed";
                QStringList expected = listing;
                // Backups are expected per file: if the kill comes between the two,
                // raw.thm_original exists and raw.crw_original must not.
                if (backup) {
                    if (thmSaved) {
                        expected << QStringLiteral("raw.thm_original");
                        EXPECT_TRUE(FileBytes(thm + QStringLiteral("_original")) == thmBefore);
                    }
                    if (crwSaved) {
                        expected << QStringLiteral("raw.crw_original");
                        EXPECT_TRUE(FileBytes(crw + QStringLiteral("_original")) == crwBefore);
                    }
                    expected.sort();
                }
                EXPECT_EQ(Listing(folder.path()), expected);
                // The loop goes on while either file fails, so steps that kill the CRW after a
                // finished THM are covered too.
                completed = saved;
            }
            EXPECT_TRUE(completed) << "a save without a kill must succeed";
        }
    }
}

TEST_P(SaveFaultTest, FullDiskLeavesTheImageWhole)
{
    // Different amounts of free space let the write run out of room at different points.
    for (const qint64 leave : {qint64(0), qint64(4096), qint64(8192)}) {
        SCOPED_TRACE(leave);
        // A new file system for each round, so that the filling of one does not carry over into
        // the next.
        testsupport::SmallFileSystem fs(256);
        if (!fs.mounted())
            GTEST_SKIP() << fs.skipReason().toStdString();
        const QString path = fs.filePath(QStringLiteral("full.jpg"));
        MakeImage(path);
        // Filled only after the image is made, which needs room itself.
        fs.fill(leave);
        const QByteArray before = FileBytes(path);
        const QStringList listing = Listing(QFileInfo(path).path());
        auto record = Edited(path);
        record->SetItemValue(fiKeywords, QString(20000, QLatin1Char('k'))); // more than is left
        TImageDataLogItems log;
        EXPECT_FALSE(SaveWith(*record, QStringLiteral("exiftool"), {foOverwriteOriginal}, log));
        // Passing false selects the checks for a failed save: error flag set, same bytes, same
        // listing.
        ExpectWholeOrSaved(false, *record, path, before, listing, false);
    }
}

// Every case must end in one log entry that names its reason, with the folder exactly as the
// change left it. The snapshots are therefore taken after Change and not before it.
TEST_P(SaveFaultTest, ChangedUnwritableAndUnnamableTargetsAreRefused)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("photo.jpg"));
    struct TCase {
        const char *Name;
        std::function<void()> Change; // after the read, before the save
        const char *Reason;
    };
    const TCase cases[] = {
        {"became a folder", [&] {
             // ExifTool given a folder works on the images inside it, so an image is put there to
             // show whether the save went that far.
             QFile::remove(path);
             QDir().mkdir(path);
             MakeImage(path + QStringLiteral("/inside.jpg"));
         }, "no longer a regular file"},
        {"replaced by another file", [&] {
             // The other image is made while the first still exists, so the two cannot share an
             // inode; after the rename the name is the same and the file is not.
             const QString other = folder.filePath(QStringLiteral("other.jpg"));
             MakeImage(other);
             QFile::remove(path);
             QFile::rename(other, path);
         }, "replaced by another file"},
        {"write-protected", [&] { QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup); }, "write-protected"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        // The round before may have left a folder or a file under this name; one of the two calls
        // removes it.
        QDir(path).removeRecursively();
        QFile::remove(path);
        MakeImage(path);
        auto record = Edited(path);
        // Edited does not read the file through ReadRecord, so the stamp is set by hand. It is
        // what a replaced file can be told from.
        record->SetReadFileStamp(TFileStamp::OfFile(path));
        c.Change();
        const QStringList listing = Listing(folder.path());
        const QByteArray inside = FileBytes(path + QStringLiteral("/inside.jpg"));
        const QByteArray before = FileBytes(path);
        TImageDataLogItems log;
        EXPECT_FALSE(SaveWith(*record, QStringLiteral("exiftool"), {foOverwriteOriginal}, log));
        EXPECT_TRUE(record->GetSaveError());
        // Asserted and not just expected, because the next lines read entry 0.
        ASSERT_EQ(log.GetCount(), 1);
        EXPECT_TRUE(log.GetItem(0)->Error);
        EXPECT_TRUE(log.GetItem(0)->Output.contains(QLatin1String(c.Reason))) << log.GetItem(0)->Output.toStdString();
        EXPECT_EQ(Listing(folder.path()), listing);
        EXPECT_TRUE(FileBytes(path) == before);
        EXPECT_TRUE(FileBytes(path + QStringLiteral("/inside.jpg")) == inside);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    }

    // A Latin-1 name that UTF-8 cannot decode, beside its look-alike whose
    // name holds the replacement character: neither is touched.
    const QByteArray latin1 = QFile::encodeName(folder.path()) + "/caf\xE9.jpg";
    // Decoding the byte E9 as UTF-8 yields U+FFFD, so both files have the same name once it is a
    // QString.
    const QString lookAlike = folder.filePath(QStringLiteral("caf\uFFFD.jpg"));
    MakeImage(lookAlike);
    // MakeImage takes a QString, which cannot carry the raw byte. The image is therefore made
    // under the look-alike's name, linked to the Latin-1 name and unlinked from the first; the
    // look-alike is then made anew as a separate file.
    ASSERT_EQ(::link(QFile::encodeName(lookAlike).constData(), latin1.constData()), 0);
    ASSERT_EQ(::unlink(QFile::encodeName(lookAlike).constData()), 0);
    MakeImage(lookAlike);
    const QByteArray lookAlikeBefore = FileBytes(lookAlike);
    const QStringList listing = Listing(folder.path());
    // The record now carries the look-alike's name. A save that trusted it would write to the
    // wrong file.
    auto record = Edited(QFile::decodeName(latin1));
    TImageDataLogItems log;
    EXPECT_FALSE(SaveWith(*record, QStringLiteral("exiftool"), {foOverwriteOriginal}, log));
    ASSERT_EQ(log.GetCount(), 1);
    EXPECT_TRUE(log.GetItem(0)->Output.contains(QLatin1String("file name"))) << log.GetItem(0)->Output.toStdString();
    EXPECT_TRUE(FileBytes(lookAlike) == lookAlikeBefore);
    EXPECT_EQ(Listing(folder.path()), listing);
}

// Another program writes the file in place (same inode) after the read.
// The save writes every text field from what was read, so it reads the file
// again first and puts the edits on top: what that program wrote stays where
// no edit replaces it.
TEST_P(SaveFaultTest, FileWrittenInPlaceSinceTheReadIsReadAgainAndTheEditsGoOnTop)
{
    // -P keeps the modification time, so the second case fails if the save notices changes by that
    // time alone.
    const struct {
        const char *Name;
        QList<QByteArray> Switches;
    } cases[] = {{"in place", {"-overwrite_original_in_place"}},
                 {"in place with its time kept", {"-overwrite_original_in_place", "-P"}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("photo.jpg"));
        MakeImage(path);
        ExifTool({"-q", "-overwrite_original", "-XMP:Title=First", "-XMP:Headline=First", QFile::encodeName(path)});
        auto record = ReadRecord(path);
        ASSERT_EQ(ImageDataVariantText(record->GetItemValue(fiObjectName)), QStringLiteral("First"));
        // The two edits differ on purpose: the other program leaves the caption alone but also
        // writes the headline, which makes a conflict.
        record->SetItemValue(fiCaption, QStringLiteral("mine"));
        record->SetItemValue(fiHeadline, QStringLiteral("my headline"));
        const TFileStamp read = TFileStamp::OfFile(path);
        ExifTool(c.Switches + QList<QByteArray>{"-q", "-XMP:Title=Theirs", "-XMP:Headline=Their headline",
                                                "-XMP:Source=their source", QFile::encodeName(path)});
        // Makes sure the case is the intended one: with a new inode the save would refuse the file
        // as replaced instead of reading it again.
        ASSERT_TRUE(TFileStamp::OfFile(path).IsSameFile(read)) << "written in place";

        TImageDataLogItems log;
        ASSERT_TRUE(SaveWith(*record, QStringLiteral("exiftool"), {foOverwriteOriginal}, log))
            << log.GetItem(log.GetCount() - 1)->GetText().toStdString();
        const auto tags = ListedTags(path);
        // Title and Source were not edited here, so the other program's values must survive; the
        // stale "First" from the earlier read must not be written back.
        EXPECT_EQ(Listed(tags, "XMP-dc:Title"), QStringLiteral("Theirs"));
        EXPECT_EQ(Listed(tags, "XMP-photoshop:Source"), QStringLiteral("their source"));
        EXPECT_EQ(Listed(tags, "XMP-photoshop:Headline"), QStringLiteral("my headline")) << "the edit wins";
        EXPECT_EQ(Listed(tags, "XMP-dc:Description"), QStringLiteral("mine"));
        EXPECT_EQ(Listed(tags, "IPTC:Caption-Abstract"), QStringLiteral("mine"));
        EXPECT_EQ(Listed(tags, "IFD0:Make"), QStringLiteral("Canon"));
    }
}

// A file that another program emptied in place takes no save, and the
// edits wait.
TEST_P(SaveFaultTest, FileEmptiedInPlaceTakesNoSaveAndTheEditsWait)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("photo.jpg"));
    MakeImage(path);
    auto record = ReadRecord(path);
    record->SetItemValue(fiCaption, QStringLiteral("mine"));
    {
        // Truncated through an open handle, which keeps the inode, so the file does not count as
        // replaced by another.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.resize(0));
    }
    const QStringList listing = Listing(folder.path());
    TImageDataLogItems log;
    EXPECT_FALSE(SaveWith(*record, QStringLiteral("exiftool"), {foOverwriteOriginal}, log));
    // The save must not fill the empty file from what the record remembers.
    EXPECT_EQ(QFileInfo(path).size(), 0);
    EXPECT_EQ(Listing(folder.path()), listing);
    EXPECT_TRUE(record->IsModified());
    EXPECT_EQ(ImageDataVariantText(record->GetItemValue(fiCaption)), QStringLiteral("mine"));
}

// Edits that cannot be carried over to the file as it is now leave the
// record as it was; carried over, they stay edits of the new values, with
// every field that was not edited as the file now holds it.
TEST(SaveReadAgainTest, EditsGoOnTopOfTheNewReadOrTheRecordStaysAsItWas)
{
    UseShippedExifToolConfig();
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("photo.jpg"));
    MakeImage(path);
    ExifTool({"-q", "-overwrite_original", "-XMP:Title=First", "-IPTC:City=Bern", QFile::encodeName(path)});
    auto record = ReadRecord(path);
    record->SetItemValue(fiCaption, QStringLiteral("mine"));
    record->SetItemValue(fiCity, QStringLiteral("Thun"));
    record->SetPosition(false, 0, 46.5, 7.5, 1000, 1000, 1000, true);
    record->SetTakenDateOffset(2.0 / 24);
    ExifTool({"-q", "-overwrite_original_in_place", "-XMP:Title=Theirs", QFile::encodeName(path)});

    // Returns true but marks the read as failed, so ReadAgainKeepingEdits has to look at the
    // record's state and not only at the returned value.
    const auto failing = [](TimageData &r) {
        r.SetReadFailed(true);
        return true;
    };
    EXPECT_FALSE(record->ReadAgainKeepingEdits(failing));
    // The file already says "Theirs"; "First" shows that nothing of the failed read got into the
    // record.
    EXPECT_EQ(ImageDataVariantText(record->GetItemValue(fiObjectName)), QStringLiteral("First"));
    EXPECT_EQ(ImageDataVariantText(record->GetItemValue(fiCaption)), QStringLiteral("mine"));

    ASSERT_TRUE(record->ReadAgainKeepingEdits(ReadImageDataFile));
    EXPECT_EQ(ImageDataVariantText(record->GetItemValue(fiObjectName)), QStringLiteral("Theirs"));
    // The new title came from the file, so it must not look like an edit.
    EXPECT_FALSE(record->GetItemChanged(fiObjectName));
    EXPECT_EQ(ImageDataVariantText(record->GetItemValue(fiCaption)), QStringLiteral("mine"));
    EXPECT_EQ(ImageDataVariantText(record->GetItemValue(fiCity)), QStringLiteral("Thun"));
    // The original value is the one on disk, Bern, and the edit stays Thun; the field counts as
    // changed because the two differ.
    EXPECT_EQ(ImageDataVariantText(record->GetItemOriginalValue(fiCity)), QStringLiteral("Bern"));
    EXPECT_TRUE(record->GetItemChanged(fiCity));
    EXPECT_DOUBLE_EQ(record->GetLatitude(0), 46.5);
    EXPECT_DOUBLE_EQ(record->GetLongitude(0), 7.5);
    EXPECT_TRUE(record->GetItemChanged(fiCoordinates));
    EXPECT_DOUBLE_EQ(record->GetTakenDateOffset(), 2.0 / 24);
    // The stamp has to move on with the new read, or the next save would take the same change for
    // a new one.
    EXPECT_TRUE(record->GetReadFileStamp() == TFileStamp::OfFile(path));
}

// What the program itself does to the file is no change behind the record's
// back: a second save without a read between, a save after a failed one, and
// a save after the file date was set from the taken date all write.
TEST_P(SaveFaultTest, OwnSavesAndFileDatesAreNoChangeByAnotherProgram)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("photo.jpg"));
    MakeImage(path);
    ExifTool({"-q", "-overwrite_original", "-EXIF:DateTimeOriginal=2020:01:02 03:04:05", QFile::encodeName(path)});
    auto record = ReadRecord(path);
    const QString failing = folder.filePath(QStringLiteral("failing-exiftool"));
    WriteScript(failing, "echo 'Error: cannot write' >&2\nexit 1\n");
    // Gives an empty string for success and the log's text for failure, so a failed comparison
    // prints the reason. The "?" keeps a failure without a log entry from looking like success.
    const auto save = [&](const QString &tool) {
        TFileFormatOptions options = Options({foOverwriteOriginal});
        TImageDataSaveRequest request;
        request.ExifToolPath = tool;
        request.Options = &options;
        // A failing stand-in gets a process of its own.
        if (Resident() && tool == QLatin1String("exiftool"))
            request.Session = &Session;
        TImageDataLogItems log;
        const bool saved = record->Save(request, log);
        return saved ? std::string() : log.GetCount() > 0 ? log.GetItem(0)->GetText().toStdString() : std::string("?");
    };
    record->SetItemValue(fiCaption, QStringLiteral("one"));
    EXPECT_EQ(save(QStringLiteral("exiftool")), "");
    record->SetItemValue(fiHeadline, QStringLiteral("two"));
    // The failed save must leave the headline pending; the next call writes it without any new
    // edit.
    EXPECT_NE(save(failing), "");
    EXPECT_EQ(save(QStringLiteral("exiftool")), "");
    // Changes the file's date from outside ExifTool; the save after it must not take that for
    // another program's work.
    record->SetFileDateFromTakenDate();
    record->SetItemValue(fiCity, QStringLiteral("three"));
    EXPECT_EQ(save(QStringLiteral("exiftool")), "");
    const auto tags = ListedTags(path);
    // Each text was written by a different save, so this also shows that no later save dropped an
    // earlier one's.
    EXPECT_EQ(Listed(tags, "IPTC:Caption-Abstract"), QStringLiteral("one"));
    EXPECT_EQ(Listed(tags, "IPTC:Headline"), QStringLiteral("two"));
    EXPECT_EQ(Listed(tags, "IPTC:City"), QStringLiteral("three"));
}

// ExifTool's word that it wrote is checked on what it wrote: a stand-in that
// says "1 image files updated" but writes nothing, or writes the file cut
// off, gets the image refused as not saved. The image stays as it was, no
// copy is left, and the edit waits for the next save.
TEST(SaveResultTest, AWriteThatDidNotHappenOrCutTheFileOffIsNoSave)
{
    UseShippedExifToolConfig();
    // The stand-ins work on the last argument, as ExifTool does: a new file
    // renamed over the name it was given.
    const struct {
        const char *Name;
        // Shell lines that run once $last holds the file name. The third case keeps all but the
        // final 10 bytes, and the last one writes a GIF signature followed by 1000 zeros.
        QByteArray Body;
        // Words that the log must contain, which shows that the intended check refused the file
        // and not some other one.
        const char *Reason;
    } cases[] = {
        {"writes nothing", "", "does not hold the new Caption"},
        {"keeps 200 bytes", "head -c 200 \"$last\" > \"$last.new\" && mv \"$last.new\" \"$last\"\n", "no whole image"},
        {"drops the last bytes", "head -c -10 \"$last\" > \"$last.new\" && mv \"$last.new\" \"$last\"\n",
         "no whole image"},
        {"writes another format", "printf 'GIF89a%01000d' 0 > \"$last.new\" && mv \"$last.new\" \"$last\"\n",
         "no longer an image of its format"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("photo.jpg"));
        MakeImage(path);
        // Puts a known caption on disk, so the check after the refused save can tell the old text
        // from the new.
        ExifTool({"-q", "-overwrite_original", "-IPTC:Caption-Abstract=as read", QFile::encodeName(path)});
        const QString tool = folder.filePath(QStringLiteral("lying-exiftool"));
        // The empty loop walks through all arguments and leaves the last one in $last. Whatever
        // the body did, the script then reports one updated file and exits with 0.
        WriteScript(tool, "for last; do :; done\n" + c.Body + "echo '    1 image files updated'\nexit 0\n");
        auto record = ReadRecord(path);
        record->SetItemValue(fiCaption, QStringLiteral("mine"));
        const QByteArray before = FileBytes(path);
        const QStringList listing = Listing(folder.path());

        TFileFormatOptions options = Options({foOverwriteOriginal});
        TImageDataSaveRequest request;
        request.ExifToolPath = tool;
        request.Options = &options;
        TImageDataLogItems log;
        EXPECT_FALSE(record->Save(request, log));
        EXPECT_TRUE(record->GetSaveError());
        ASSERT_EQ(log.GetCount(), 1);
        EXPECT_TRUE(log.GetItem(0)->Error);
        EXPECT_TRUE(log.GetItem(0)->Output.contains(QLatin1String("not saved")));
        EXPECT_TRUE(log.GetItem(0)->Output.contains(QLatin1String(c.Reason))) << log.GetItem(0)->Output.toStdString();
        EXPECT_TRUE(FileBytes(path) == before) << "the image was replaced";
        EXPECT_EQ(Listing(folder.path()), listing);
        const auto tags = ListedTags(path);
        EXPECT_EQ(Listed(tags, "IPTC:Caption-Abstract"), QStringLiteral("as read"));
        EXPECT_EQ(Listed(tags, "IFD0:Make"), QStringLiteral("Canon"));
        EXPECT_TRUE(record->IsModified());
        EXPECT_EQ(ImageDataVariantText(record->GetItemValue(fiCaption)), QStringLiteral("mine"));

        // The real ExifTool then saves the edit.
        request.ExifToolPath = QStringLiteral("exiftool");
        EXPECT_TRUE(record->Save(request, log)) << log.GetItem(log.GetCount() - 1)->GetText().toStdString();
        EXPECT_EQ(Listed(ListedTags(path), "IPTC:Caption-Abstract"), QStringLiteral("mine"));
    }
}

TEST_P(SaveFaultTest, LinkStaysALinkAndItsFileIsSaved)
{
    QTemporaryDir folder;
    const QString real = folder.filePath(QStringLiteral("real.jpg"));
    const QString link = folder.filePath(QStringLiteral("link.jpg"));
    MakeImage(real);
    // The link's target is relative, as the final listing covers just this one folder.
    ASSERT_TRUE(QFile::link(QStringLiteral("real.jpg"), link));
    const QByteArray before = FileBytes(real);
    auto record = Edited(link);
    TImageDataLogItems log;
    // Saved without foOverwriteOriginal, so that the place of the backup shows which file was
    // really written.
    ASSERT_TRUE(SaveWith(*record, QStringLiteral("exiftool"), {}, log)) << log.GetItem(0)->GetText().toStdString();
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(ReadTags(real).value(QStringLiteral("XMP:City")).toString(), QStringLiteral("Zürich"));
    EXPECT_TRUE(FileBytes(real + QStringLiteral("_original")) == before);
    // A link.jpg_original here would mean that the link itself had been moved aside and replaced.
    EXPECT_EQ(Listing(folder.path()),
              (QStringList{QStringLiteral("link.jpg"), QStringLiteral("real.jpg"), QStringLiteral("real.jpg_original")}));
}

// A save that cannot be written says why, in words about the image and its
// folder (never a working copy's name), and what to do about it.
TEST_P(SaveFaultTest, FailuresNameTheCauseAndTheRemedy)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a read-only disk and a full one need root to mount";
    struct TCase {
        const char *Name;
        // Called after the image is made and the edits are set, so the fault hits nothing but the
        // save.
        std::function<void(testsupport::SmallFileSystem &, const QString &path)> Fault;
        const char *Cause;
        const char *Remedy;
    };
    const TCase cases[] = {
        {"read-only folder",
         [](testsupport::SmallFileSystem &, const QString &path) {
             const QByteArray folder = QFile::encodeName(QFileInfo(path).path());
             // A remount works only on a mount point, so the image must lie directly in the root
             // of the small file system. A failed ASSERT leaves just this lambda, which is allowed
             // because it returns nothing.
             ASSERT_EQ(::mount(nullptr, folder.constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
         },
         "is read-only", "make it writable, or copy the image to a writable folder, and save again"},
        {"full disk", [](testsupport::SmallFileSystem &fs, const QString &) { fs.fill(0); }, "is full",
         "free some space on it and save again"},
        {"write-protected file",
         [](testsupport::SmallFileSystem &, const QString &path) {
             QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup);
         },
         "it is write-protected", "allow writing to the file"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        testsupport::SmallFileSystem fs(256);
        if (!fs.mounted())
            GTEST_SKIP() << fs.skipReason().toStdString();
        const QString path = fs.filePath(QStringLiteral("photo.jpg"));
        MakeImage(path);
        auto record = Edited(path);
        record->SetItemValue(fiKeywords, QString(20000, QLatin1Char('k'))); // more than a full disk has left
        c.Fault(fs, path);
        const QByteArray before = FileBytes(path);
        TImageDataLogItems log;
        EXPECT_FALSE(SaveWith(*record, QStringLiteral("exiftool"), {foOverwriteOriginal}, log));
        ASSERT_EQ(log.GetCount(), 1);
        const QString text = log.GetItem(0)->Output;
        EXPECT_TRUE(log.GetItem(0)->Error);
        EXPECT_TRUE(text.startsWith(QStringLiteral("Error: ") + path + QStringLiteral(" not saved: "))) << text.toStdString();
        EXPECT_TRUE(text.contains(QLatin1String(c.Cause))) << text.toStdString();
        EXPECT_TRUE(text.contains(QLatin1String(c.Remedy))) << text.toStdString();
        // The opening words already hold the path, so the cause after them must not repeat it.
        EXPECT_EQ(text.count(path), 1) << text.toStdString();
        // This text is part of a working copy's file name, which would tell the user nothing.
        EXPECT_FALSE(text.contains(QLatin1String("lodestamp-save"))) << text.toStdString();
        EXPECT_TRUE(FileBytes(path) == before);
    }
}

// Runs each TEST_P of the fixture once per mode. The parameters are applied when the tests are
// registered at start-up, so the one defined below is included.
INSTANTIATE_TEST_SUITE_P(ExifTool, SaveFaultTest,
                         ::testing::Values(TExifToolMode::OwnProcess, TExifToolMode::Resident), ModeName);

// A save killed with our process leaves its working copies; the next save of
// that file removes them, and nothing of another file's.
TEST_P(SaveFaultTest, CopiesLeftByAKilledSaveGoWithTheNextSave)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("photo.jpg"));
    MakeImage(path);
    // Listed before the leftovers are added, so the other file's copy is the single entry to add
    // to the expected result.
    const QStringList listing = Listing(folder.path());
    // The name is built from a dot, the image's name, the marker, an identifier and the extension.
    // The image's name in it is what lets a save tell its own leftovers from another file's.
    const QString mine = folder.filePath(QStringLiteral(".photo.jpg.lodestamp-save-0000BEEF.jpg"));
    const QString other = folder.filePath(QStringLiteral(".other.jpg.lodestamp-save-0000BEEF.jpg"));
    // The third file stands for ExifTool's own temporary file, made beside the working copy it was
    // writing; it has to go too.
    for (const QString &copy : {mine, other, mine + QStringLiteral("_exiftool_tmp")})
        testsupport::writeFile(copy, "partial");
    auto record = Edited(path);
    TImageDataLogItems log;
    ASSERT_TRUE(SaveWith(*record, QStringLiteral("exiftool"), {foOverwriteOriginal}, log));
    QStringList expected = listing;
    expected << QFileInfo(other).fileName();
    expected.sort();
    EXPECT_EQ(Listing(folder.path()), expected);
}

