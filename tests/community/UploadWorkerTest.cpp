// SPDX-License-Identifier: GPL-3.0-or-later
// Upload runs of both workers against the fake services, with real pictures,
// the real reader and the real ExifTool.
#include "community/ImageCommunityAddThread.h"
#include "community/ImageCommunityMavelo.h"
#include "community/ImageCommunitySync.h"
#include "community/ImageCommunityWuro.h"
#include "foundation/ConsoleRunner.h"
#include "foundation/VuskLogger.h"
#include "imagedata/ImageDataFields.h"
#include "imagedata/ImageDataLogItems.h"
#include "settings/Settings.h"

#include "CommunityFakes.h"
#include "TestSettings.h"
#include "TestSupport.h"
#include "UploadFixtures.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <stdexcept>
#include <sys/stat.h>

using namespace communitytest;
using namespace uploadtest;

namespace {

constexpr int WorkerPatience = 60000; // ms; only a hang ever waits this long

// What the events of a run reported, in order.
struct Report {
    QStringList Started;
    QStringList Converted;
    // The total of each OnWorkBegin; a data-only run reports the file's size in bytes here.
    QList<qint64> WorkBegun;
    int Done = 0;
    int Changed = 0;
    int Finished = 0;
    QStringList Errors;
    int WaitCursor = 0; // pushes less pops
    // Stays set once a checked handler has run on another thread. The start, progress and conflict
    // handlers do the check, and Run expects false.
    bool OffThread = false;
};

// Member order matters. The client receives pointers to the settings and the log and a factory
// from Clients, so these are declared before it and destroyed after it. Tests steer a run through
// Options, Conflict and Work, and read the outcome from R, the client's counts and the requests
// the server received.
template <typename TClient>
struct Upload : ::testing::Test {
    testsupport::TestSettings Fixture;
    FakeCommunityServer Server;
    HttpClients Clients;
    TImageDataLogItems Log;
    std::unique_ptr<TClient> Client;
    QTemporaryDir Dir;
    // Records owns the image data, while Images holds bare pointers to it. A run removes finished
    // images from Images, and the records stay alive so that a test can still tell which ones are
    // left.
    std::vector<std::unique_ptr<TimageData>> Records;
    QList<TimageData *> Images;
    TImageCommunitySyncOptions Options;
    Report R;
    // Optional hooks for a single test. Conflict answers through its two bool references, and
    // leaving both untouched means neither cancel nor skip.
    std::function<void(TImageCommunitySyncData &, bool &, bool &, int)> Conflict;
    std::function<void(qint64)> Work;

    Upload()
    {
        UseRealExifToolAndReader();
        Fixture.Settings->ProxyFromIE = false;
        Client = std::make_unique<TClient>(Fixture.Settings.get(), &Log, Clients.Factory());
        Client->SetApiUrl(Server.Base());
        // The user name becomes part of the stored keys, as in "wuro me:77", so the tests that
        // write or expect such keys depend on "me".
        Client->SetUserName("me");
        Client->SetPassword("secret");
        Client->WaitCursor = [this](bool wait) { R.WaitCursor += wait ? 1 : -1; };
        // The handlers below capture this lambda by copy, because it is a local of the constructor
        // and a reference to it would dangle by the time an event arrives.
        const auto onUiThread = [this] {
            if (QThread::currentThread() != qApp->thread())
                R.OffThread = true;
        };
        TImageCommunityEvents &e = Client->Events;
        e.OnImageStart = [=, this](TImageCommunity *, const QString &file, int) {
            onUiThread();
            R.Started << QFileInfo(file).fileName();
        };
        e.OnImageConverted = [=, this](TImageCommunity *, const QString &file, int) { R.Converted << file; };
        e.OnWorkBegin = [=, this](TImageCommunity *, const QString &, qint64 total) { R.WorkBegun << total; };
        e.OnWork = [=, this](TImageCommunity *, qint64 position) {
            onUiThread();
            // Calling an empty std::function throws std::bad_function_call, which would look like
            // a failing progress report, so an unset hook is skipped.
            if (Work)
                Work(position);
        };
        e.OnImageDone = [=, this](TImageCommunity *) { ++R.Done; };
        e.OnImageDataChanged = [=, this](TimageData *) { ++R.Changed; };
        e.OnConflict = [=, this](TImageCommunity *, TImageCommunitySyncData &data, bool &cancel, bool &skip,
                                 int left) {
            onUiThread();
            if (Conflict)
                Conflict(data, cancel, skip, left);
        };
        e.OnFinished = [=, this](TImageCommunity *) { ++R.Finished; };
        e.OnError = [=, this](std::exception_ptr error) {
            // An exception_ptr gives no access to its exception, so it is rethrown here to read
            // the text. A type not derived from std::exception would leave this handler.
            try {
                std::rethrow_exception(error);
            } catch (const std::exception &x) {
                R.Errors << QString::fromUtf8(x.what());
            }
        };
    }

    // The tags are ExifTool arguments such as "-XMP:Headline=Local". The picture lies in the
    // test's temporary folder and goes away with it.
    QString Picture(const QString &name, int width = 64, int height = 48, const QList<QByteArray> &tags = {})
    {
        return MakePicture(Dir.filePath(name), width, height, tags);
    }
    void Add(const QString &path)
    {
        // The record is read from the file at this moment, so the picture needs its tags before it
        // is added.
        Records.push_back(ReadRecord(path));
        Images << Records.back().get();
    }
    void Run(const QString &album = {}, bool dataOnly = false, int maxSize = 0, int privacy = ipPublic,
             const QString &categories = {})
    {
        TImageCommunityRun run;
        run.AlbumName = album;
        run.Images = &Images;
        run.SyncOptions = &Options;
        run.DataOnly = dataOnly;
        run.MaxSize = maxSize;
        run.Privacy = privacy;
        run.CategoriesText = categories;
        // The count is taken before the start, so an early finish is not missed. Comparing with it
        // instead of zero lets a test run the same client several times.
        const int finished = R.Finished;
        Client->UploadAndSync(run);
        // qWaitFor processes events while it waits, which lets events from a worker thread reach
        // the handlers. On a timeout the ASSERT leaves this method alone; the calling test goes
        // on.
        ASSERT_TRUE(QTest::qWaitFor([&] { return R.Finished > finished; }, WorkerPatience));
        EXPECT_FALSE(R.OffThread);
        // Each wait cursor that was pushed must have been popped by the end of the run, including
        // runs that fail or are cancelled.
        EXPECT_EQ(R.WaitCursor, 0);
    }
    // The image parts the service received, in order.
    [[nodiscard]] std::vector<TPart> Received(const std::string &key, const std::string &part) const
    {
        std::vector<TPart> parts;
        // Requests without the named part are passed over, so the result can be shorter than the
        // number of requests.
        for (const TRequest &request : Server.RequestsOf(key))
            if (const TPart *found = request.FindPart(part))
                parts.push_back(*found);
        return parts;
    }
};

struct WuroUpload : Upload<TImageCommunityWuro> {
    WuroUpload()
    {
        // Standing answers for a service that knows no photo yet and accepts everything. A test
        // replaces one with On, or puts single answers ahead of it with Next; these are used up in
        // order before the standing answer applies again.
        Server.On("get_api_signature.php", "SIG");
        Server.On("get_photos_xml.php", WuroPhotos(""));
        Server.On("post_photo_xml.php", WuroPosted("77"));
        Server.On("update_photo_xml.php", Ok("update_photo"));
        Server.On("delete_photo_xml.php", Ok("delete_photo"));
    }
};

// Sets no standing answers, so a test has to supply those it needs before its run.
struct MaveloUpload : Upload<TImageCommunityMavelo> {};

} // namespace

TEST_F(WuroUpload, EachKindOfFileBecomesItsUpload)
{
    struct Case {
        const char *What;
        QString Name;
        int Width, Height;
        QList<QByteArray> Tags;
        int MaxSize;
        bool Converted;   // named by OnImageConverted
        bool SameBytes;   // the file itself is sent
        QSize Sent;
        int Quantisation; // of the sent picture; 0: not checked
    };
    // A MaxSize of 0 sets no limit. For big.jpg the width of 1700 becomes 1600 and the height 1000
    // * 1600 / 1700 = 941. Orientation 6 stands for a quarter turn, so 64x48 arrives as 48x64. A
    // first quantisation value of 2 fits quality 95: the standard table's 16 is scaled to a tenth,
    // 1.6, and rounded.
    const Case cases[] = {
        {"a small JPEG goes itself", QStringLiteral("small.jpg"), 64, 48, {}, 1600, false, true, {64, 48}, 0},
        {"a TIFF becomes a quality-95 copy", QStringLiteral("pic.tif"), 64, 48, {}, 0, true, false, {64, 48}, 2},
        {"so does a .jpeg", QStringLiteral("pic.jpeg"), 64, 48, {}, 0, true, false, {64, 48}, 2},
        {"a large .jpg is scaled without being named", QStringLiteral("big.jpg"), 1700, 1000, {}, 1600, false, false,
         {1600, 941}, 2},
        {"orientation 6 is turned upright losslessly", QStringLiteral("turned.jpg"), 64, 48,
         {"-EXIF:Orientation#=6"}, 0, true, false, {48, 64}, 0},
        {"a turned .jpeg copy stands upright as well", QStringLiteral("turned.jpeg"), 64, 48,
         {"-EXIF:Orientation#=6"}, 0, true, false, {48, 64}, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.What);
        Server.ClearRequests();
        // The handlers reach R through the fixture, so assigning a fresh report resets what they
        // write to without connecting them again.
        R = Report();
        const QString path = Picture(c.Name, c.Width, c.Height, c.Tags);
        const QByteArray before = FileBytes(path); // the file changes when its id is stored
        Add(path);
        // The client's counters run on from one run to the next, so each case compares with the
        // count before it.
        const int uploadedBefore = Client->UploadedCount();
        Run({}, false, c.MaxSize);
        ASSERT_TRUE(R.Errors.isEmpty()) << R.Errors.join(u'\n').toStdString();
        EXPECT_TRUE(Images.isEmpty());
        EXPECT_EQ(Client->UploadedCount(), uploadedBefore + 1);
        EXPECT_EQ(R.Started, QStringList{c.Name});
        EXPECT_EQ(R.Done, 1);
        const std::vector<TPart> sent = Received("post_photo_xml.php", "file");
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].Content == before.toStdString(), c.SameBytes);
        EXPECT_EQ(PictureSize(sent[0].Content), c.Sent);
        if (c.Quantisation)
            EXPECT_EQ(FirstQuantisationValue(sent[0].Content), c.Quantisation);
        // Asserting the size first matters, since the loop below would pass without checking
        // anything if the list were empty.
        ASSERT_EQ(R.Converted.size(), c.Converted ? 1 : 0);
        for (const QString &copy : R.Converted) {
            EXPECT_TRUE(QFileInfo(copy).fileName().startsWith(u"lodestamp")) << copy.toStdString();
            EXPECT_TRUE(copy.endsWith(u".jpg"));
            EXPECT_FALSE(QFileInfo::exists(copy)) << "the copy outlived its image";
        }
        if (!c.SameBytes) {
            // The copy took the image's tags, upright.
            const QString received = Dir.filePath(QStringLiteral("received.jpg"));
            testsupport::writeFile(received, QByteArray::fromStdString(sent[0].Content));
            const QJsonObject tags = ReadTags(received);
            EXPECT_EQ(tags.value(QStringLiteral("IFD0:Make")).toString(), QStringLiteral("Canon"));
            // A missing orientation tag counts as 1, upright, so the copy may either drop the tag
            // or reset it.
            EXPECT_EQ(tags.value(QStringLiteral("IFD0:Orientation")).toInt(1), 1);
        }
        // The service's photo id went into the image file.
        EXPECT_EQ(StoredKeys(path), QStringList{QStringLiteral("wuro me:77")});
        EXPECT_EQ(R.WorkBegun.size(), 1);
    }
}

TEST_F(WuroUpload, DataOnlyRunsUploadNothingAndDropTheIdOfAMissingPhoto)
{
    // The image carries the ids of two users. As the standing lookup answer is empty, photo 41
    // counts as gone and its key is removed, while the key of "ann" has to survive.
    const QString path = Picture(QStringLiteral("known.jpg"), 64, 48, {"-XMP-lodestamp:ForeignKeys=wuro me:41",
                                                                        "-XMP-lodestamp:ForeignKeys+=wuro ann:5"});
    const QByteArray before = FileBytes(path);
    Add(path);
    Run({}, true);
    ASSERT_TRUE(R.Errors.isEmpty()) << R.Errors.join(u'\n').toStdString();
    EXPECT_EQ(Server.CountOf("post_photo_xml.php"), 0);
    // Looked up by the content's digest, then by the stored id.
    const std::vector<TRequest> lookups = Server.RequestsOf("get_photos_xml.php");
    ASSERT_EQ(lookups.size(), 2u);
    EXPECT_EQ(lookups[0].Query("photo_name"), Md5Hex(before.toStdString()));
    EXPECT_EQ(lookups[1].Query("photo_id"), "41");
    EXPECT_EQ(StoredKeys(path), QStringList{QStringLiteral("wuro ann:5")});
    // Removing the stale id is itself a change to the file, which is why a run that sends nothing
    // still counts one local update.
    EXPECT_EQ(Client->UpdatedLocallyCount(), 1);
    EXPECT_EQ(Client->UploadedCount(), 0);
    EXPECT_EQ(R.WorkBegun, QList<qint64>{before.size()}); // shown complete at once
}

TEST_F(WuroUpload, SkippingAConflictSendsNothingAndKeepsTheId)
{
    const QString path = Picture(QStringLiteral("ask.jpg"), 64, 48,
                                 {"-XMP-lodestamp:ForeignKeys=wuro me:41", "-XMP:Headline=Local"});
    Add(path);
    Add(Picture(QStringLiteral("second.jpg")));
    // The answers follow the order of the lookups: the first, by digest, finds nothing, and the
    // second, by stored id, finds photo 41 with another caption. The second image then gets the
    // standing empty answer and is uploaded as new.
    Server.Next("get_photos_xml.php", WuroPhotos(""));
    Server.Next("get_photos_xml.php", WuroPhotos(WuroPhoto("41", "other", "<caption>Remote</caption>")));
    Options.Items(sfCaption)->Ask = true;
    int asked = 0;
    Conflict = [&](TImageCommunitySyncData &data, bool &, bool &skip, int left) {
        ++asked;
        // The number left includes the image being asked about: this one and the second make 2.
        EXPECT_EQ(left, 2);
        EXPECT_TRUE(data.IsDifferent(sfCaption));
        skip = true;
    };
    Run();
    ASSERT_TRUE(R.Errors.isEmpty()) << R.Errors.join(u'\n').toStdString();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(Client->IgnoredCount(), 1);
    EXPECT_EQ(Client->UploadedCount(), 1); // the second image
    EXPECT_EQ(Server.CountOf("post_photo_xml.php"), 1);
    EXPECT_EQ(Server.CountOf("update_photo_xml.php"), 1); // the second image's album-less update
    EXPECT_EQ(Server.CountOf("delete_photo_xml.php"), 0);
    // A skip leaves the link to the remote photo in place, so a later run can find it by id again.
    EXPECT_EQ(StoredKeys(path), QStringList{QStringLiteral("wuro me:41")});
    EXPECT_TRUE(Images.isEmpty());
}

TEST_F(WuroUpload, AReplacedPhotoIsDeletedAndTheUpdateIsLogged)
{
    const QString logFile = Dir.filePath(QStringLiteral("run.log"));
    TVuskLogger logger(QFile::encodeName(logFile));
    logger.SetCategoryEnabled(lcCommunity, true);
    logger.SetActive(true);
    GLogger = &logger;
    // Declared after the logger, so it runs first and clears the global pointer before the logger
    // is destroyed, even when an ASSERT leaves the test early.
    const auto noLogger = qScopeGuard([] { GLogger = nullptr; });

    const QString path =
        Picture(QStringLiteral("replace.jpg"), 64, 48, {"-XMP-lodestamp:ForeignKeys=wuro me:41", "-XMP:Headline=New"});
    Add(path);
    Server.Next("get_photos_xml.php", WuroPhotos(""));
    Server.Next("get_photos_xml.php", WuroPhotos(WuroPhoto("41", "old", "<caption>Old</caption>")));
    // The refusal of this follow-up update must not fail the run: no error is reported, the photo
    // still counts as replaced, and the log below holds the refusal.
    Server.On("update_photo_xml.php", Refused("update_photo", 212, "Photo doesn't exists"));
    // Asks for a new picture in place of photo 41. The run posts photo 77, sends the caption to it
    // and deletes 41, after which the file's key names 77 alone.
    Options.Items(sfImage)->Action = caReplaceOnServer;
    Run({}, false, 0, ipPrivate); // the posted photo is private already: only the caption goes
    ASSERT_TRUE(R.Errors.isEmpty()) << R.Errors.join(u'\n').toStdString();
    EXPECT_EQ(Client->ReplacedCount(), 1);
    EXPECT_EQ(Client->UploadedCount(), 0);
    EXPECT_EQ(Client->UpdatedOnServerCount(), 0); // the update went to the new photo
    const std::vector<TRequest> updates = Server.RequestsOf("update_photo_xml.php");
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0].Query("photo_id"), "77");
    EXPECT_EQ(updates[0].Query("caption"), "New");
    const std::vector<TRequest> deletions = Server.RequestsOf("delete_photo_xml.php");
    ASSERT_EQ(deletions.size(), 1u);
    EXPECT_EQ(deletions[0].Query("photo_id"), "41");
    EXPECT_EQ(StoredKeys(path), QStringList{QStringLiteral("wuro me:77")});

    // The log names the update's keys and its refusal, never the sign-in.
    const QByteArray log = FileBytes(logFile);
    EXPECT_TRUE(log.contains("TImageCommunityWuroAddThread.Execute Update")) << log.toStdString();
    EXPECT_TRUE(log.contains("Width FCommunity.FPostedImage.ID: &caption=New")) << log.toStdString();
    EXPECT_TRUE(log.contains("The update of photo 77 failed")) << log.toStdString();
    // "SIG" is the fake service's signature answer and "secret" the fixture's password; the other
    // two are names of sign-in parameters.
    for (const char *secret : {"SIG", "auth_token", "api_signature", "secret"})
        EXPECT_FALSE(log.contains(secret)) << secret;
}

TEST_F(WuroUpload, ACancelDuringTheUploadEndsQuietlyAndKeepsTheImage)
{
    const QString path = Picture(QStringLiteral("slow.tif"));
    Add(path);
    // The held answer keeps the upload open, so the cancel from the progress event arrives while
    // the transfer is still under way. A TIFF is used because it needs a temporary copy, whose
    // removal can then be checked.
    Server.Hold("post_photo_xml.php");
    Work = [&](qint64) { Client->Cancel(); };
    Run();
    Server.Release();
    // A cancel is neither an error nor a failed run. The image stays in the list and gets no key,
    // so it can be uploaded by a later run.
    EXPECT_TRUE(R.Errors.isEmpty()) << R.Errors.join(u'\n').toStdString();
    EXPECT_FALSE(Client->RunFailed());
    EXPECT_EQ(Client->UploadedCount(), 0);
    EXPECT_EQ(Images.size(), 1);
    EXPECT_EQ(R.Done, 0);
    ASSERT_EQ(R.Converted.size(), 1);
    EXPECT_FALSE(QFileInfo::exists(R.Converted[0])) << "the copy outlived the cancel";
    EXPECT_TRUE(StoredKeys(path).isEmpty());
}

TEST_F(WuroUpload, ARefusedUploadStopsAtItsImage)
{
    for (const char *name : {"one.jpg", "two.tif", "three.jpg"})
        Add(Picture(QLatin1String(name)));
    // The first post is accepted, and the standing refusal then meets the second. The run stops
    // there: one.jpg has left the list, two.tif is now at the front, and three.jpg was not
    // started.
    Server.Next("post_photo_xml.php", WuroPosted("77"));
    Server.On("post_photo_xml.php", Refused("post_photo", 210));
    Run();
    // A refusal by the service is reported through RunFailed, LastErrorCode and FailedFileName,
    // not through OnError.
    ASSERT_TRUE(R.Errors.isEmpty()) << R.Errors.join(u'\n').toStdString();
    EXPECT_TRUE(Client->RunFailed());
    EXPECT_EQ(Client->LastErrorCode(), 210);
    EXPECT_EQ(QFileInfo(Client->FailedFileName()).fileName(), QStringLiteral("two.tif"));
    ASSERT_EQ(Images.size(), 2);
    EXPECT_EQ(Images[0], Records[1].get());
    EXPECT_EQ(Client->UploadedCount(), 1);
    EXPECT_EQ(R.Started, (QStringList{"one.jpg", "two.tif"}));
    ASSERT_EQ(R.Converted.size(), 1);
    EXPECT_FALSE(QFileInfo::exists(R.Converted[0])) << "the copy outlived the refusal";
}

TEST_F(WuroUpload, ACancelledConflictStopsTheRunAndAMissingAlbumFailsIt)
{
    const QString path = Picture(QStringLiteral("ask.jpg"), 64, 48, {"-XMP:Headline=Local"});
    Add(path);
    // The lookup by digest already finds a photo here, so the differing captions lead to the
    // question without any stored id.
    Server.Next("get_photos_xml.php", WuroPhotos(WuroPhoto("41", "x", "<caption>Remote</caption>")));
    Options.Items(sfCaption)->Ask = true;
    Conflict = [&](TImageCommunitySyncData &, bool &cancel, bool &, int) { cancel = true; };
    Run();
    EXPECT_EQ(Images.size(), 1);
    EXPECT_EQ(Server.CountOf("post_photo_xml.php") + Server.CountOf("update_photo_xml.php"), 0);
    EXPECT_FALSE(Client->RunFailed());

    // An album the service will not create ends the run before any image.
    Server.On("get_albums_xml.php", Refused("album_list", 206));
    // The cancelled run has already put its image into this list, and Run does not reset the
    // report. Without clearing it, the last check would see the earlier start.
    R.Started.clear();
    Run(QStringLiteral("Trip"));
    EXPECT_TRUE(Client->RunFailed());
    EXPECT_EQ(Client->LastErrorCode(), 206);
    EXPECT_TRUE(R.Started.isEmpty());
}

TEST_F(WuroUpload, AnHttpErrorReachesOnError)
{
    Add(Picture(QStringLiteral("a.tif")));
    // An HTTP status of 500 is no answer from the service itself, so it arrives as an exception in
    // OnError, and the image stays in the list.
    Server.On("post_photo_xml.php", "", 500);
    Run();
    ASSERT_EQ(R.Errors.size(), 1);
    EXPECT_EQ(Images.size(), 1);
    ASSERT_EQ(R.Converted.size(), 1);
    EXPECT_FALSE(QFileInfo::exists(R.Converted[0])) << "the copy outlived the failure";
}

TEST_F(WuroUpload, ACopyIsPrivateAndGoesWhateverFailureEndsTheRun)
{
    struct Case {
        const char *What;
        std::function<void()> BeforeRun;
        std::function<void()> OnConversion; // while the copy exists
    };
    // The break in the connection is set off from the conversion event, when the copy already
    // exists. In the last two cases the exception comes from a handler and has to end up in
    // OnError as well, just like a failure of the transfer.
    const Case cases[] = {
        {"the service answers 500", [&] { Server.On("post_photo_xml.php", "", 500); }, [] {}},
        {"the connection breaks", [] {}, [&] { Clients.Failures = 1; }},
        {"a progress report throws mid-transfer", [&] { Work = [](qint64) { throw std::runtime_error("report"); }; },
         [] {}},
        {"the conversion's report throws", [] {}, [] { throw std::runtime_error("conversion report"); }},
    };
    const QString privateFolder = QDir(GetTempFolder()).absolutePath();
    ASSERT_FALSE(privateFolder.isEmpty());
    // lstat does not follow links, so a link in the copy's place would show its own mode. The mask
    // also keeps the set-id and sticky bits, so the comparisons are exact, and -1 for a failed
    // call matches none of the expected modes.
    const auto modeOf = [](const QString &path) {
        struct stat st {};
        return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.What);
        // Undoes what the case before has set. This has to come before BeforeRun, which installs
        // the failure for the current case.
        Server.On("post_photo_xml.php", WuroPosted("77"));
        Work = nullptr;
        R = Report();
        c.BeforeRun();
        QString copy;
        int copyMode = -1;
        // Replaces the fixture's handler, so R.Converted stays empty in this test. Path and mode
        // are recorded before OnConversion may throw, and the mode is read here because the copy
        // is gone after the run. The handler refers to locals of this round, so each round
        // installs a new one.
        Client->Events.OnImageConverted = [&](TImageCommunity *, const QString &file, int) {
            copy = file;
            copyMode = modeOf(file);
            c.OnConversion();
        };
        // The failed image of the round before is still in the list and would otherwise be
        // uploaded along with the new one.
        Images.clear();
        Add(Picture(QStringLiteral("fail.tif")));
        Run();
        EXPECT_EQ(R.Errors.size(), 1) << R.Errors.join(u'\n').toStdString();
        EXPECT_EQ(Client->UploadedCount(), 0);
        EXPECT_EQ(Images.size(), 1);
        // Without a recorded path, the checks below would say nothing about a copy.
        ASSERT_FALSE(copy.isEmpty());
        // Only this user can read the copy, in the program's private folder.
        EXPECT_EQ(QFileInfo(copy).absolutePath().toStdString(), privateFolder.toStdString());
        EXPECT_EQ(copyMode, 0600);
        EXPECT_EQ(modeOf(privateFolder), 0700);
        EXPECT_FALSE(QFileInfo::exists(copy)) << "the copy outlived the failure";
    }
}

TEST_F(MaveloUpload, AnImageGoesIntoTheAlbumWithEveryField)
{
    Server.On("get_api_sig", "S");
    // The album exists already with id 5, so its name "Trip" is turned into that id for the post.
    Server.On("get_albums", MaveloAlbums(MaveloAlbum("5", "Trip", 1, 0)));
    Server.On("post_photo", MaveloPosted("123"));
    Server.On("update_photo", Ok("update_photo"));
    const QString path = Picture(QStringLiteral("m.jpg"), 64, 48,
                                 {"-XMP:Headline=Title", "-XMP-dc:Subject=b", "-XMP-dc:Subject+=a"});
    Add(path);
    // Read before the run, because storing the photo id changes the file afterwards.
    const QByteArray before = FileBytes(path);
    Run(QStringLiteral("Trip"), false, 0, ipPublic, QStringLiteral("Nature,City"));
    ASSERT_TRUE(R.Errors.isEmpty()) << R.Errors.join(u'\n').toStdString();
    EXPECT_EQ(Client->UploadedCount(), 1);
    const std::vector<TRequest> posts = Server.RequestsOf("post_photo");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].Query("album_id"), "5");
    // The post carries the picture as its single part, byte for byte, and the album id travels in
    // the query. Title, tags and category follow in a separate update for the id that the post
    // returned.
    ASSERT_EQ(posts[0].Parts.size(), 1u);
    EXPECT_EQ(posts[0].Parts[0].Content, before.toStdString());
    const std::vector<TRequest> updates = Server.RequestsOf("update_photo");
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0].Query("photo_id"), "123");
    // The order of the parts is checked too. The picture was given no description, and no part is
    // sent for one.
    EXPECT_EQ(updates[0].PartNames(), (std::vector<std::string>{"title", "tags", "category"}));
    // The subjects were written as b, then a, and arrive sorted and joined by a comma without a
    // space. The category text passes through as it was given.
    EXPECT_EQ(updates[0].FindPart("tags")->Content, "a,b");
    EXPECT_EQ(updates[0].FindPart("category")->Content, "Nature,City");
    EXPECT_EQ(StoredKeys(path), QStringList{QStringLiteral("mavelo me:123")});
}
