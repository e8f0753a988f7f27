// SPDX-License-Identifier: GPL-3.0-or-later
// The ExifTool that a save worker keeps open between images: one that is
// killed between two images, answers without its ready marker, hangs or
// floods fails one image at most, leaves that file whole, and the next image
// gets a new ExifTool.
#include "SaveTestSupport.h"
#include "common/TestSupport.h"
#include "imagedata/ExifToolSession.h"
#include "imagedata/SaveDataThread.h"

#include <QCoreApplication>
#include <QDir>
#include <QScopeGuard>
#include <QTest>

#include <chrono>
#include <csignal>
#include <thread>
#include <sys/wait.h>

using namespace savetest;

namespace {

QStringList Listing(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}


class ResidentExifToolTest : public ::testing::Test {
protected:
    void SetUp() override { UseShippedExifToolConfig(); }

    QString Image(const QString &name)
    {
        const QString path = Dir.filePath(name);
        MakeImage(path);
        return path;
    }

    // The record of a new image at the path, its city edited.
    static std::unique_ptr<TimageData> EditedImage(const QString &path)
    {
        MakeImage(path);
        auto record = RecordFor(path, true, false, true);
        record->SetItemValue(fiCity, QStringLiteral("Zürich"));
        return record;
    }

    // The save options of a run through the tool.
    static TSaveDataOptions SaveOptions(const QString &tool)
    {
        TSaveDataOptions options;
        options.ExifToolPath = tool;
        options.IgnoreIptcProblems = true;
        return options;
    }

    bool Save(const QString &path, const QString &tool, TImageDataLogItems &log)
    {
        auto record = RecordFor(path, true, false, true);
        record->SetItemValue(fiCity, QStringLiteral("Zürich"));
        const TFileFormatOptions options = Options({foOverwriteOriginal});
        TImageDataSaveRequest request;
        request.ExifToolPath = tool;
        request.Options = &options;
        request.Session = &Session;
        return record->Save(request, log);
    }

    static QString City(const QString &path) { return ReadTags(path).value(QStringLiteral("XMP:City")).toString(); }

    QTemporaryDir Dir;
    TExifToolSession Session;
};

} // namespace

// What a process of its own would get as its command line reaches the resident
// ExifTool as the same commands, or not at all: an argument its input would
// change (ExifTool's argument-file filter) or one that changes the session
// sends the image to a process of its own.
TEST(ExifToolSessionCommands, SameCommandsAsOneProcessOrNone)
{
    using TCommands = TExifToolSession::TCommands;
    const QByteArray target = "/photos/-if x.jpg";
    const QByteArray argFile = "-overwrite_original\r\n-XMP:City=Bern\r\n-execute\r\n-L\r\n-IPTC:City=Bern";
    struct TCase {
        const char *Name;
        QList<QByteArray> Before, After;
        bool Common;
        std::optional<TCommands> Expected;
    };
    const TCase cases[] = {
        {"each command ends in the target", {"-v"}, {"-x"}, true,
         TCommands{{"-v", "-overwrite_original\r", "-XMP:City=Bern\r", target}, {"-L\r", "-IPTC:City=Bern", "-x", target}}},
        // Without -common_args a process of its own gets the target last only.
        {"the target ends the last command", {}, {}, false,
         TCommands{{"-overwrite_original\r", "-XMP:City=Bern\r"}, {"-L\r", "-IPTC:City=Bern", target}}},
        {"the user's own -execute", {"-a", "-EXECUTE", "-b"}, {}, true,
         TCommands{{"-a", target},
                   {"-b", "-overwrite_original\r", "-XMP:City=Bern\r", target},
                   {"-L\r", "-IPTC:City=Bern", target}}},
        {"a blank after =", {"-Artist= Me"}, {}, true, std::nullopt},
        {"a blank before =", {"-Artist =Me"}, {}, true, std::nullopt},
        {"a line break", {"-Title=a\nb"}, {}, true, std::nullopt},
        {"a leading blank", {" -v"}, {}, true, std::nullopt},
        {"a comment", {"#x"}, {}, true, std::nullopt},
        {"an empty argument", {""}, {}, true, std::nullopt},
        {"another argument file", {}, {"-@", "more.args"}, true, std::nullopt},
        {"the end of the options", {"--"}, {}, true, std::nullopt},
        {"stay_open", {"-stay_open", "False"}, {}, true, std::nullopt},
        {"common_args", {}, {"-COMMON_ARGS"}, true, std::nullopt},
        {"the minus sign", {"\xe2\x88\x92" "execute"}, {}, true, std::nullopt},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(TExifToolSession::Commands(c.Before, argFile, c.After, target, c.Common), c.Expected);
    }
    // A target its input cannot carry.
    EXPECT_EQ(TExifToolSession::Commands({}, argFile, {}, "/photos/a\nb.jpg", true), std::nullopt);
}

TEST_F(ResidentExifToolTest, KilledBetweenTwoImagesTheNextGetsANewOne)
{
    const QString first = Image(QStringLiteral("first.jpg"));
    const QString second = Image(QStringLiteral("second.jpg"));
    TImageDataLogItems log;
    ASSERT_TRUE(Save(first, QStringLiteral("exiftool"), log)) << log.GetItem(0)->GetText().toStdString();
    const qint64 killed = Session.ProcessId();
    ASSERT_GT(killed, 0);
    ASSERT_EQ(::kill(pid_t(killed), SIGKILL), 0);
    siginfo_t info {};
    ASSERT_EQ(::waitid(P_PID, id_t(killed), &info, WEXITED | WNOWAIT), 0);

    EXPECT_TRUE(Save(second, QStringLiteral("exiftool"), log)) << log.GetItem(1)->GetText().toStdString();
    EXPECT_EQ(City(first), QStringLiteral("Zürich"));
    EXPECT_EQ(City(second), QStringLiteral("Zürich"));
    EXPECT_NE(Session.ProcessId(), killed);
    EXPECT_GT(Session.ProcessId(), 0);
}

TEST_F(ResidentExifToolTest, FaultyExifToolFailsOneImageAtMost)
{
    const qint64 timeout = platform::processTimeout();
    const QByteArray helperPid = QFile::encodeName(Dir.filePath(QStringLiteral("helper.pid")));
    struct TCase {
        const char *Name;
        QByteArray Fault; // what its first start does before it is ExifTool
        bool Saved;
        const char *Output;
        qint64 TimeoutMs; // for the first image; 0: the setting's
    };
    const TCase cases[] = {
        {"ends without its ready marker",
         "while IFS= read -r l; do case \"$l\" in -execute*) echo '    1 image files updated'; exit 0;; esac; done",
         false, "Error: ExifTool ended without its ready marker (exit code 0)", 0},
        // Killed at the time-out with the helper it started.
        {"hangs without its ready marker",
         "while IFS= read -r l; do case \"$l\" in -execute*) echo '    1 image files updated'; sleep 1000 & echo $! > '"
             + helperPid + "'; wait;; esac; done",
         false, "stopped after the time-out of 2 s", 2000},
        // Ended at a few megabytes, not read to the end nor to the time-out.
        {"floods its error output", "head -c 20000000 /dev/zero | tr '\\000' e >&2", false,
         "Error: ExifTool wrote more than 8 MB for one command and was ended", 0},
        {"floods its output without end", "cat /dev/zero", false,
         "Error: ExifTool wrote more than 8 MB for one command and was ended", 0},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        const QString tool = Dir.filePath(QStringLiteral("faulty-exiftool"));
        const QByteArray starts = QFile::encodeName(Dir.filePath(QStringLiteral("starts")));
        QFile::remove(QFile::decodeName(starts));
        WriteScript(tool, "n=$(( $(cat '" + starts + "' 2>/dev/null || echo 0) + 1 )); echo $n > '" + starts
                              + "'\nif [ $n -eq 1 ]; then " + c.Fault + "\nfi\nexec exiftool \"$@\"\n");
        QTemporaryDir folder;
        const QString first = folder.filePath(QStringLiteral("first.jpg"));
        const QString second = folder.filePath(QStringLiteral("second.jpg"));
        MakeImage(first);
        MakeImage(second);
        const QByteArray before = FileBytes(first);
        const QStringList listing = Listing(folder.path());

        TImageDataLogItems log;
        if (c.TimeoutMs > 0)
            platform::setProcessTimeout(c.TimeoutMs);
        EXPECT_EQ(Save(first, tool, log), c.Saved);
        platform::setProcessTimeout(timeout);
        ASSERT_EQ(log.GetCount(), 1);
        const TImageDataLogItem *entry = log.GetItem(0);
        EXPECT_TRUE(entry->Output.contains(QLatin1String(c.Output))) << entry->Output.left(300).toStdString();
        if (c.Saved) {
            EXPECT_TRUE(entry->Warning);
            EXPECT_EQ(City(first), QStringLiteral("Zürich"));
        } else {
            EXPECT_TRUE(entry->Error);
            EXPECT_TRUE(FileBytes(first) == before) << "the image changed although the save failed";
            EXPECT_EQ(Listing(folder.path()), listing);
        }
        if (QFile::exists(QFile::decodeName(helperPid))) {
            const qint64 helper = FileBytes(QFile::decodeName(helperPid)).trimmed().toLongLong();
            EXPECT_TRUE(QTest::qWaitFor([&] { return testsupport::processGone(helper); })) << "the hung ExifTool's helper lives on";
            QFile::remove(QFile::decodeName(helperPid));
        }

        // The next image: the same ExifTool when it is still fine, else a new one.
        EXPECT_TRUE(Save(second, tool, log)) << log.GetItem(1)->GetText().toStdString();
        EXPECT_EQ(City(second), QStringLiteral("Zürich"));
        EXPECT_EQ(FileBytes(QFile::decodeName(starts)).trimmed(), c.Saved ? "1" : "2");
        Session.Close();
    }
}

// Escape during a save whose ExifTool hangs ends that ExifTool at once: the
// file stays as it was, its edits stay pending, and the next save gets a new
// ExifTool.
TEST_F(ResidentExifToolTest, EscapeEndsAHungExifTool)
{
    const qint64 timeout = platform::processTimeout();
    platform::setProcessTimeout(300000); // far beyond what the cancel may take
    const auto restoreTimeout = qScopeGuard([timeout] { platform::setProcessTimeout(timeout); });
    const QString tool = Dir.filePath(QStringLiteral("hanging-exiftool"));
    const QString hung = Dir.filePath(QStringLiteral("hung"));
    const QByteArray starts = QFile::encodeName(Dir.filePath(QStringLiteral("starts")));
    WriteScript(tool, "n=$(( $(cat '" + starts + "' 2>/dev/null || echo 0) + 1 )); echo $n > '" + starts
                          + "'\nif [ $n -eq 1 ]; then while IFS= read -r l; do case \"$l\" in -execute*) echo $$ > '"
                          + QFile::encodeName(hung) + "'; sleep 1000;; esac; done; fi\nexec exiftool \"$@\"\n");
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("a.jpg"));
    auto record = EditedImage(path);
    const QByteArray before = FileBytes(path);
    TimageData *image = record.get();

    const TSaveDataOptions options = SaveOptions(tool);
    TSaveWorkers workers;
    TSaveRun run(MakeExifToolSaveFunction(options, nullptr), 1, &workers);
    // Escape once the ExifTool sits in the command.
    std::thread escape([&] {
        for (int i = 0; i < 6000 && !QFile::exists(hung); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        run.Abort();
    });
    TImageDataLogItems log;
    EXPECT_EQ(run.Execute({image}, {}, log), 0);
    escape.join();
    ASSERT_TRUE(QFile::exists(hung));
    const qint64 hungPid = FileBytes(hung).trimmed().toLongLong();
    EXPECT_TRUE(testsupport::processGone(hungPid)) << "the hung ExifTool lives on";
    ASSERT_EQ(log.GetCount(), 1);
    EXPECT_TRUE(log.GetItem(0)->Error);
    EXPECT_TRUE(log.GetItem(0)->Output.contains(QLatin1String("Error: cancelled")))
        << log.GetItem(0)->Output.left(300).toStdString();
    EXPECT_TRUE(FileBytes(path) == before) << "the image changed although the save was cancelled";
    EXPECT_TRUE(image->IsModified()) << "the edits are no longer pending";

    TSaveRun again(MakeExifToolSaveFunction(options, nullptr), 1, &workers);
    TImageDataLogItems next;
    EXPECT_EQ(again.Execute({image}, {}, next), 1);
    EXPECT_EQ(City(path), QStringLiteral("Zürich"));
}

// An image whose name the kept-open ExifTool cannot take gets an ExifTool of
// its own. Escape ends that one too when it hangs, and one that floods its
// output is ended at the cap: the file stays as it was, its edits pending.
TEST_F(ResidentExifToolTest, EscapeOrAFloodEndsAnExifToolOfItsOwn)
{
    const testsupport::TProcessTimeoutScope timeout(120000);
    const QString started = Dir.filePath(QStringLiteral("started"));
    const QByteArray record = "echo $$ > '" + QFile::encodeName(started) + "'\n";
    struct TCase {
        const char *Name;
        QByteArray Then;
        bool Escape;
        const char *Error;
    };
    for (const TCase &c : {TCase{"hanging", "exec sleep 1000\n", true, "Error: cancelled"},
                           TCase{"flooding", "exec yes\n", false, "wrote more than 8 MB and was ended"}}) {
        SCOPED_TRACE(c.Name);
        QFile::remove(started);
        const QString tool = Dir.filePath(QString::fromLatin1(c.Name));
        WriteScript(tool, record + c.Then);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("line\nbreak.jpg"));
        const auto image = EditedImage(path);
        const QByteArray before = FileBytes(path);

        TSaveWorkers workers;
        TSaveRun run(MakeExifToolSaveFunction(SaveOptions(tool), nullptr), 1, &workers);
        std::thread escape([&] {
            if (!c.Escape)
                return;
            for (int i = 0; i < 12000 && !QFile::exists(started); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            run.Abort();
        });
        TImageDataLogItems log;
        EXPECT_EQ(run.Execute({image.get()}, {}, log), 0);
        escape.join();
        ASSERT_TRUE(QFile::exists(started));
        EXPECT_TRUE(testsupport::processGone(FileBytes(started).trimmed().toLongLong())) << "the ExifTool lives on";
        ASSERT_EQ(log.GetCount(), 1);
        EXPECT_TRUE(log.GetItem(0)->Error);
        EXPECT_TRUE(log.GetItem(0)->Output.contains(QLatin1String(c.Error)))
            << log.GetItem(0)->Output.left(300).toStdString();
        EXPECT_FALSE(log.GetItem(0)->Output.contains(QLatin1String("time-out")));
        EXPECT_TRUE(FileBytes(path) == before) << "the image changed";
        EXPECT_EQ(Listing(folder.path()), QStringList{QStringLiteral("line\nbreak.jpg")});
        EXPECT_TRUE(image->IsModified()) << "the edits are no longer pending";
    }
}

// A run without the program's save workers has workers of its own: each
// starts one ExifTool, with its first image, and it ends with the run.
TEST_F(ResidentExifToolTest, EachWorkerKeepsOneExifToolForTheRun)
{
    const QString tool = Dir.filePath(QStringLiteral("counting-exiftool"));
    const QString starts = Dir.filePath(QStringLiteral("starts"));
    WriteScript(tool, "echo $$ >> '" + QFile::encodeName(starts) + "'\nexec exiftool \"$@\"\n");
    std::vector<std::unique_ptr<TimageData>> records;
    std::vector<TimageData *> images;
    for (int i = 0; i < 6; ++i) {
        records.push_back(RecordFor(Image(QStringLiteral("run%1.jpg").arg(i)), true, false, true));
        records.back()->SetItemValue(fiCity, QStringLiteral("Bern %1").arg(i));
        images.push_back(records.back().get());
    }
    TSaveDataOptions options;
    options.ExifToolPath = tool;
    options.IgnoreIptcProblems = true;
    TSaveRun run(MakeExifToolSaveFunction(options, nullptr), 2);
    TImageDataLogItems log;
    EXPECT_EQ(run.Execute(images, {}, log), 6);
    EXPECT_EQ(log.GetErrorCount(), 0);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(ReadTags(images[size_t(i)]->GetFileName()).value(QStringLiteral("XMP:City")).toString(),
                  QStringLiteral("Bern %1").arg(i));
    const QByteArrayList pids = FileBytes(starts).trimmed().split('\n');
    EXPECT_GE(pids.size(), 1);
    EXPECT_LE(pids.size(), 2);
    for (const QByteArray &pid : pids)
        EXPECT_TRUE(testsupport::processGone(pid.toLongLong())) << "ExifTool " << pid.toStdString() << " outlived the run";
}

// A name with a line break cannot travel on the resident ExifTool's input: that
// image gets an ExifTool of its own, and is saved all the same.
TEST_F(ResidentExifToolTest, NameItsInputCannotCarryGoesToAProcessOfItsOwn)
{
    const QString path = Image(QStringLiteral("line\nbreak.jpg"));
    TImageDataLogItems log;
    ASSERT_TRUE(Save(path, QStringLiteral("exiftool"), log)) << log.GetItem(0)->GetText().toStdString();
    EXPECT_EQ(City(path), QStringLiteral("Zürich"));
    EXPECT_EQ(Session.ProcessId(), 0);
    EXPECT_TRUE(log.GetItem(0)->CommandLine.contains(".arg\"")) << log.GetItem(0)->CommandLine.toStdString();
}

// The program's save workers keep their ExifTools from one run to the next.
// One that was killed, or whose program or configuration file changed on
// disk, starts again; an idle one closes after its idle time; none outlives
// the workers.
TEST_F(ResidentExifToolTest, SaveWorkersKeepTheirExifToolsBetweenRuns)
{
    const QString tool = Dir.filePath(QStringLiteral("tool-exiftool"));
    const QString starts = Dir.filePath(QStringLiteral("starts"));
    const auto writeTool = [&] {
        QFile::remove(tool);
        WriteScript(tool, "echo $$ >> '" + QFile::encodeName(starts) + "'\nexec exiftool \"$@\"\n");
    };
    writeTool();
    QTemporaryDir home;
    const QString config = home.filePath(QStringLiteral(".ExifTool_config"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(LODESTAMP_BINARY_DIR "/bin/.ExifTool_config"), config));
    SetExifToolConfigFolder(home.path());
    const auto restore = qScopeGuard([] { UseShippedExifToolConfig(); });

    int round = 0;
    // Saves two images on one worker and gives its ExifTool's process id.
    const auto run = [&](TSaveWorkers &workers) -> qint64 {
        std::vector<std::unique_ptr<TimageData>> records;
        std::vector<TimageData *> images;
        for (int i = 0; i < 2; ++i) {
            records.push_back(RecordFor(Image(QStringLiteral("r%1-%2.jpg").arg(round).arg(i)), true, false, true));
            records.back()->SetItemValue(fiCity, QStringLiteral("Bern %1").arg(round));
            images.push_back(records.back().get());
        }
        ++round;
        TSaveDataOptions options;
        options.ExifToolPath = tool;
        options.IgnoreIptcProblems = true;
        TSaveRun saveRun(MakeExifToolSaveFunction(options, nullptr), 1, &workers);
        TImageDataLogItems log;
        EXPECT_EQ(saveRun.Execute(images, {}, log), 2);
        EXPECT_EQ(log.GetErrorCount(), 0);
        for (TimageData *image : images)
            EXPECT_EQ(City(image->GetFileName()), QStringLiteral("Bern %1").arg(round - 1));
        const std::vector<qint64> ids = workers.ExifToolProcessIds();
        return ids.size() == 1 ? ids[0] : 0;
    };

    auto workers = std::make_unique<TSaveWorkers>();
    qint64 pid = run(*workers);
    ASSERT_GT(pid, 0);
    EXPECT_FALSE(testsupport::processGone(pid));
    EXPECT_EQ(run(*workers), pid) << "the second run started another ExifTool";

    const std::pair<const char *, std::function<void()>> restarts[] = {
        {"killed", [&] {
             ::kill(pid_t(pid), SIGKILL);
             EXPECT_TRUE(QTest::qWaitFor([&] { return testsupport::processGone(pid); }, 10000));
         }},
        {"program replaced", writeTool},
        {"configuration changed", [&] {
             QFile file(config);
             ASSERT_TRUE(file.open(QIODevice::Append));
             file.write("\n# changed\n1;\n");
         }},
    };
    for (const auto &[what, change] : restarts) {
        SCOPED_TRACE(what);
        change();
        const qint64 next = run(*workers);
        ASSERT_GT(next, 0);
        EXPECT_NE(next, pid);
        EXPECT_TRUE(testsupport::processGone(pid));
        pid = next;
    }
    workers.reset();
    EXPECT_TRUE(testsupport::processGone(pid)) << "ExifTool outlived the save workers";

    TSaveWorkers idle(std::chrono::milliseconds(50));
    (void)run(idle);
    const qint64 idlePid = FileBytes(starts).trimmed().split('\n').last().toLongLong();
    ASSERT_GT(idlePid, 0);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return idle.ExifToolProcessIds() == std::vector<qint64>{0} && testsupport::processGone(idlePid); },
        10000));
}
