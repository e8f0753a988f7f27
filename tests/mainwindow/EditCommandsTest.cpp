// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/EditCommands.h"

#include "dialogs/ufrmEditImageDataTextTemplate.h"
#include "dialogs/ufrmRenameResult.h"
#include "dialogs/ufrmSaveReport.h"
#include "foundation/ui/MessageDialog.h"
#include "imagedata/FileFormat.h"
#include "imagedata/ImageData.h"
#include "imagedata/ImageDataFields.h"
#include "imagedata/ImageDataRefresh.h"
#include "imagedata/ImageDataSave.h"
#include "imagedata/ExifToolSession.h"
#include "platform/Process.h"
#include "imagedata/ImageDataTestSupport.h"
#include "mainwindow/RenameFiles.h"
#include "mainwindow/ufrmLodestampMain.h"
#include "TestSettings.h"
#include "TestSupport.h"
#include "platform/DateTime.h"
#include "settings/SettingsRules.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTreeWidget>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <thread>
#include <sys/mount.h>
#include <unistd.h>

namespace {

std::unique_ptr<TimageData> ReadRecord(const QString &path, const std::function<void(TimageData &)> &fill = {})
{
    return imagedatatest::MakeReadRecord([&](TimageData &record) {
        record.SetFileName(path);
        if (fill)
            fill(record);
    });
}

// Scripts the window's modal dialogs for one test.
struct TDialogScript {
    explicit TDialogScript(std::function<int(QDialog &)> runner) { TfrmLodestampMain::DialogRunner = std::move(runner); }
    ~TDialogScript() { TfrmLodestampMain::DialogRunner = nullptr; }
};

// A save that writes nothing: the outcome comes from the file name.
class FakeSave {
public:
    TSaveFunction Function()
    {
        return [this](TimageData &image, TImageDataLogItems &log, TExifToolSession &) {
            const QString name = image.GetFileName();
            {
                std::lock_guard guard(FLock);
                ++Calls[name];
            }
            // Classified by the log: an "Error" line is an error, any other a warning.
            const bool error = name.contains(QLatin1String("error"));
            const QString output = error ? QStringLiteral("Error: cannot write")
                                         : name.contains(QLatin1String("warning")) ? QStringLiteral("Warning: minor")
                                                                                    : QString();
            log.Add(name, QStringLiteral("exiftool"), 0, output, error ? 1 : 0, nullptr, QByteArray());
            return !error;
        };
    }
    std::map<QString, int> Calls;

private:
    std::mutex FLock;
};

class EditCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Edits = Window.Edits;
        ASSERT_NE(Edits, nullptr);
        // The start-up's posted steps run first; the folder load they end in
        // starts a new undo history, which must not happen during a save.
        QSignalSpy started(Window.Action(QStringLiteral("acTimerAfterFilesRebuild")), &QAction::triggered);
        ASSERT_TRUE(started.wait(10000));
        Formats = CreateFileFormatOptions();
        Edits->FormatOptions = &Formats;
        Edits->AllImages = [this] { return Raw(Images); };
        Edits->SelectedImages = [this] { return Selected; };
        Edits->Simulate = [](TimageData &, TImageDataLogItems &) {};
        Edits->ReloadSavedImage = [this](TimageData *image) { Reloaded.push_back(image); };
        Edits->SaveFunction = Save.Function();
    }
    static std::vector<TimageData *> Raw(const std::vector<std::unique_ptr<TimageData>> &images)
    {
        std::vector<TimageData *> result;
        for (const auto &image : images)
            result.push_back(image.get());
        return result;
    }
    TimageData *AddChanged(const QString &name)
    {
        Images.push_back(ReadRecord(QStringLiteral("/photos/") + name));
        TimageData *image = Images.back().get();
        Edits->History().BeginChange();
        Edits->History().AddChange(image);
        image->SetItemValue(fiCity, QStringLiteral("Bern"));
        Edits->History().EndChange();
        return image;
    }

    TfrmLodestampMain Window;
    TEditCommands *Edits = nullptr;
    std::vector<TFileFormatOptions> Formats;
    std::vector<std::unique_ptr<TimageData>> Images;
    std::vector<TimageData *> Selected;
    std::vector<TimageData *> Reloaded;
    FakeSave Save;
};

} // namespace

TEST_F(EditCommandsTest, WorkersSaveEachRecordOnceAndFailuresKeepTheirChanges)
{
    for (const char *name : {"a.jpg", "b_warning.jpg", "c_error.jpg", "d.jpg", "e.jpg", "f.jpg"})
        AddChanged(QLatin1String(name));
    Edits->WorkerCount = 3;
    Edits->AfterSaveStep = 1;
    Edits->AfterSaveFolder = QStringLiteral("/next");
    QStringList opened;
    Edits->OpenFolder = [&](const QString &folder) { opened << folder; };
    int reportRows = -1;
    bool reportFiltered = false;
    TDialogScript dialogs([&](QDialog &dialog) {
        if (auto *report = dynamic_cast<TfrmSaveReport *>(&dialog)) {
            reportFiltered = report->GetModel().GetFilterErrorsAndWarnings();
            reportRows = report->GetModel().GetRowCount();
        }
        return 1;
    });

    EXPECT_FALSE(Edits->SaveChanges(false));
    for (const auto &image : Images)
        EXPECT_EQ(Save.Calls[image->GetFileName()], 1) << image->GetFileName().toStdString();
    EXPECT_EQ(Edits->SaveLog().GetCount(), 6);
    EXPECT_EQ(Reloaded.size(), 5u);
    EXPECT_EQ(Edits->SavedCount, 5);
    // The failed record is neither handed back nor forgotten by the history.
    TimageData *failed = Images[2].get();
    EXPECT_TRUE(failed->IsModified());
    EXPECT_EQ(std::count(Reloaded.begin(), Reloaded.end(), failed), 0);
    EXPECT_TRUE(Edits->History().CanUndo());
    Edits->History().Undo();
    EXPECT_EQ(failed->GetItemValue(fiCity).AsText(), QString());
    // The report opened by itself, listing only the two problems.
    EXPECT_TRUE(reportFiltered);
    EXPECT_EQ(reportRows, 2);
    // A run with problems drops the step that waited for it.
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(Edits->AfterSaveStep, 0);
    EXPECT_FALSE(Window.Busy.Working);
    EXPECT_TRUE(Window.pbFiles->isHidden());
}

TEST_F(EditCommandsTest, CleanRunPerformsTheWaitingStep)
{
    for (const char *name : {"a.jpg", "b.jpg"})
        AddChanged(QLatin1String(name));
    // The fake save does not clear the changes; the reload of a real run does.
    Edits->ReloadSavedImage = [](TimageData *image) { image->Refresh(false); };
    QStringList opened;
    Edits->OpenFolder = [&](const QString &folder) { opened << folder; };
    Edits->AfterSaveStep = 1;
    Edits->AfterSaveFolder = QStringLiteral("/next");
    int dialogs = 0;
    TDialogScript script([&](QDialog &) { return ++dialogs, 1; });
    SetImageDataReadFunction([](TimageData &) { return true; });
    EXPECT_TRUE(Edits->SaveChanges(false));
    SetImageDataReadFunction(nullptr);
    EXPECT_EQ(opened, QStringList{QStringLiteral("/next")});
    EXPECT_EQ(dialogs, 0);
    EXPECT_EQ(Edits->ChangedCount(), 0);
}

TEST_F(EditCommandsTest, EscapeStopsNewImagesAtOnce)
{
    for (int i = 0; i < 6; ++i)
        AddChanged(QStringLiteral("img%1.jpg").arg(i));
    Edits->WorkerCount = 1;
    // Escape while the first hand-off is served: the worker is parked in it.
    Edits->AfterImageSaved = [this](TimageData *) { Window.Action(QStringLiteral("acCancel"))->trigger(); };
    Edits->AfterSaveStep = 1;
    bool opened = false;
    Edits->OpenFolder = [&](const QString &) { opened = true; };
    EXPECT_FALSE(Edits->SaveChanges(false));
    int saved = 0;
    for (const auto &[name, calls] : Save.Calls)
        saved += calls;
    EXPECT_EQ(saved, 1);
    EXPECT_EQ(Edits->ChangedCount(), 6);
    EXPECT_FALSE(opened);
}

// Escape during a save whose ExifTool hangs ends that ExifTool, not only the
// images after it: the run is over at once and every edit stays pending.
TEST_F(EditCommandsTest, EscapeEndsTheExifToolAtWork)
{
    AddChanged(QStringLiteral("a.jpg"));
    AddChanged(QStringLiteral("b.jpg"));
    Edits->WorkerCount = 1;
    const qint64 timeout = platform::processTimeout();
    platform::setProcessTimeout(120000); // far beyond what Escape may take
    const auto restoreTimeout = qScopeGuard([timeout] { platform::setProcessTimeout(timeout); });
    // The kept-open ExifTool, and one of the save's own (a name the kept-open
    // one cannot take, a THM file, a metadata copy).
    for (const bool ownProcess : {false, true}) {
        SCOPED_TRACE(ownProcess ? "own process" : "kept open");
        QTemporaryDir tools;
        const QString tool = tools.filePath(QStringLiteral("hanging-exiftool"));
        const QString hung = tools.filePath(QStringLiteral("hung"));
        const QByteArray record = "echo $$ > '" + QFile::encodeName(hung) + "'";
        testsupport::writeFile(tool, "#!/bin/sh\n"
                                         + (ownProcess ? record + "; exec sleep 1000\n"
                                                       : "while IFS= read -r l; do case \"$l\" in -execute*) " + record
                                                             + "; sleep 1000;; esac; done\n"));
        ASSERT_TRUE(QFile::setPermissions(tool, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QByteArray errors; // written by the worker, read after the run
        Edits->SaveFunction = [&](TimageData &, TImageDataLogItems &, TExifToolSession &exifTool) {
            const TExifToolRun run = ownProcess ? RunExifTool(tool, {"-ver"}) : exifTool.Run(tool, {{"-ver"}}, "-ver");
            errors += run.ErrorOutput;
            return run.Ran;
        };
        QTimer escape;
        escape.setInterval(5);
        QObject::connect(&escape, &QTimer::timeout, [&] {
            if (!QFile::exists(hung) || QFile(hung).size() == 0)
                return;
            escape.stop();
            Window.Action(QStringLiteral("acCancel"))->trigger();
        });
        escape.start();
        EXPECT_FALSE(Edits->SaveChanges(false));
        ASSERT_TRUE(QFile::exists(hung));
        EXPECT_TRUE(testsupport::processGone(testsupport::readFile(hung).trimmed().toLongLong()))
            << "the hung ExifTool lives on";
        EXPECT_EQ(Edits->ChangedCount(), 2);
        // Ended by Escape, not by the time-out.
        EXPECT_TRUE(errors.contains("Error: cancelled")) << errors.constData();
    }
}

TEST_F(EditCommandsTest, SelectionRunsAndEmptyRuns)
{
    // Changed images, none selected: nothing is written and some stay changed.
    AddChanged(QStringLiteral("a.jpg"));
    int zoneQuestions = 0;
    Edits->TimeZoneSelection = [&](const std::vector<TimageData *> &) {
        ++zoneQuestions;
        return TTimeZoneAnswer{};
    };
    EXPECT_FALSE(Edits->SaveChanges(true));
    EXPECT_TRUE(Save.Calls.empty());
    EXPECT_EQ(zoneQuestions, 0);
    // Nothing changed at all: the run passes through and reports success.
    Images.clear();
    EXPECT_TRUE(Edits->SaveChanges(false));
    EXPECT_FALSE(Window.Busy.Working);
}

TEST_F(EditCommandsTest, UnknownFileFormatEndsTheRunBeforeAnythingIsWritten)
{
    AddChanged(QStringLiteral("a.jpg"));
    AddChanged(QStringLiteral("notes.xyz"));
    TMessageDialogScript box{mrOk};
    EXPECT_FALSE(Edits->SaveChanges(false));
    EXPECT_TRUE(Save.Calls.empty());
    ASSERT_EQ(box.Texts().size(), 1);
    EXPECT_EQ(box.Texts()[0], QStringLiteral("Asking for option of unknown file format: /photos/notes.xyz"));
    EXPECT_EQ(box.Requests()[0].Type, mtError);
}

TEST_F(EditCommandsTest, CopyOfUnreadableDataSaysWhyAndKeepsTheClipboard)
{
    Images.push_back(ReadRecord(QStringLiteral("/photos/good.jpg")));
    Selected = {Images.back().get()};
    Edits->CopyImageData();
    ASSERT_NE(Edits->DataClipboard(), nullptr);

    // Read before and failed; not read yet and failing when the copy reads it.
    Images.push_back(ReadRecord(QStringLiteral("/photos/IMG_7.CR2"), [](TimageData &r) { r.SetReadFailed(true); }));
    TimageData *failedBefore = Images.back().get();
    Images.push_back(std::make_unique<TimageData>());
    TimageData *failingNow = Images.back().get();
    failingNow->SetFileName(QStringLiteral("/photos/raw/broken.nef"));
    SetImageDataReadFunction([](TimageData &r) {
        r.SetReadFailed(true);
        return false;
    });
    const auto unset = qScopeGuard([] { SetImageDataReadFunction(nullptr); });
    const std::pair<TimageData *, QString> cases[] = {
        {failedBefore, QStringLiteral("The data of \"IMG_7.CR2\" could not be read.")},
        {failingNow, QStringLiteral("The data of \"broken.nef\" could not be read.")},
    };
    for (const auto &[source, text] : cases) {
        SCOPED_TRACE(text.toStdString());
        Selected = {source};
        TMessageDialogScript box{mrOk};
        Edits->CopyImageData();
        ASSERT_EQ(box.Texts().size(), 1);
        EXPECT_EQ(box.Texts()[0], text);
        EXPECT_EQ(box.Requests()[0].Type, mtInformation);
        ASSERT_NE(Edits->DataClipboard(), nullptr);
        EXPECT_EQ(Edits->DataClipboard()->GetFileName(), QStringLiteral("/photos/good.jpg"));
    }
    EXPECT_TRUE(failingNow->IsRead());
}

TEST_F(EditCommandsTest, MissingTimeZonesAreAskedFor)
{
    const double taken = testsupport::EncodeDateTime(2024, 7, 1, 12, 0, 0, 0);
    const auto withDate = [&](const QString &name, bool gps) {
        Images.push_back(ReadRecord(QStringLiteral("/photos/") + name, [&](TimageData &r) {
            r.AddSourceValue(fiTakenDate, 0, TVariant::FromDateTime(taken));
            if (gps)
                r.AddSourceValue(fiGpsDate, 0, TVariant::FromDateTime(taken - 2.0 / 24));
        }));
        Images.back()->SetItemValue(fiCity, QStringLiteral("Bern"));
        return Images.back().get();
    };
    TimageData *noZone = withDate(QStringLiteral("a.jpg"), false);
    TimageData *fromGps = withDate(QStringLiteral("b.jpg"), true);
    std::vector<std::vector<TimageData *>> asked;
    int answer = 2;
    Edits->TimeZoneSelection = [&](const std::vector<TimageData *> &images) {
        asked.push_back(images);
        TTimeZoneAnswer a;
        a.Result = answer;
        a.GetOffset = [](double) { return 1.0 / 24; };
        return a;
    };
    std::vector<int> editorPages;
    Edits->OpenEditor = [&](const std::vector<TimageData *> &images, int first, int page) {
        EXPECT_EQ(images, std::vector<TimageData *>{noZone});
        EXPECT_EQ(first, 0);
        editorPages.push_back(page);
        return true;
    };
    EXPECT_FALSE(Edits->SaveChanges(false)); // Cancel
    answer = 8;
    EXPECT_FALSE(Edits->SaveChanges(false)); // Edit Images
    EXPECT_TRUE(Save.Calls.empty());
    EXPECT_EQ(editorPages, std::vector<int>{EditorDatePage});
    // The GPS date gave the other image its zone without asking.
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0], std::vector<TimageData *>{noZone});
    EXPECT_NEAR(fromGps->GetTakenDateOffset(), 2.0 / 24, 1e-9);
    answer = 1;
    Edits->SaveChanges(false);
    EXPECT_NEAR(noZone->GetTakenDateOffset(), 1.0 / 24, 1e-9);
    EXPECT_EQ(Save.Calls.size(), 2u);
}

TEST_F(EditCommandsTest, BatchEditsMakeOneUndoSetAndFoldersOnlyNone)
{
    // A selection of folders only: no file items, nothing changes, no set.
    Edits->SetRating(4);
    EXPECT_FALSE(Edits->History().CanUndo());

    Images.push_back(ReadRecord(QStringLiteral("/photos/a.jpg")));
    Images.push_back(ReadRecord(QStringLiteral("/photos/b.jpg")));
    Selected = Raw(Images);
    int refreshed = 0;
    Edits->AfterImagesChanged = [&] { ++refreshed; };
    Edits->SetRating(4);
    EXPECT_EQ(Edits->History().GetSetCount(), 1);
    EXPECT_EQ(refreshed, 1);
    for (TimageData *image : Selected)
        EXPECT_EQ(image->GetItemValue(fiRating).AsInteger(), 4);
    Edits->Undo();
    for (TimageData *image : Selected)
        EXPECT_FALSE(image->IsModified());
    Edits->Redo();
    EXPECT_EQ(Selected[1]->GetItemValue(fiRating).AsInteger(), 4);
    // The same rating again changes nothing and leaves no new set.
    Edits->SetRating(4);
    EXPECT_EQ(Edits->History().GetSetCount(), 1);
}

// The bar of "Loading Data of Selected Files" moves one step per selected
// image, and the title follows it.
TEST_F(EditCommandsTest, ReadingTheSelectionMovesTheProgressBar)
{
    for (int i = 0; i < 4; ++i)
        Images.push_back(std::make_unique<TimageData>());
    Selected = Raw(Images);
    QList<int> bar;
    QStringList titles;
    SetImageDataReadFunction([&](TimageData &) {
        bar << Window.pbFiles->value();
        titles << Window.windowTitle();
        return true;
    });
    const auto noReader = qScopeGuard([] { SetImageDataReadFunction(nullptr); });
    std::vector<TimageData *> images;
    ASSERT_TRUE(Edits->ReadSelectedFilesData(images, true));
    EXPECT_EQ(images.size(), 4u);
    EXPECT_EQ(bar, (QList<int>{0, 1, 2, 3})) << "each image is read, then the bar steps";
    EXPECT_TRUE(titles.value(3).endsWith(QStringLiteral(" 75%"))) << titles.value(3).toStdString();
    EXPECT_TRUE(Window.pbFiles->isHidden());
}

// Reading an unread selection is busy work over all selected images that
// Escape stops; a command started while other work runs says why it does nothing.
TEST_F(EditCommandsTest, ReadingTheSelectionCountsItsImagesStopsOnEscapeAndRefusesWhileBusy)
{
    Images.push_back(ReadRecord(QStringLiteral("/photos/a.jpg")));
    Images.push_back(std::make_unique<TimageData>());
    Images.push_back(std::make_unique<TimageData>());
    Selected = Raw(Images);
    int reads = 0, barMaximum = -1;
    QString caption;
    SetImageDataReadFunction([&](TimageData &) {
        ++reads;
        barMaximum = Window.pbFiles->maximum();
        caption = Window.Busy.WorkCaption;
        return true;
    });
    const auto noReader = qScopeGuard([] { SetImageDataReadFunction(nullptr); });
    Edits->SetRating(2);
    EXPECT_EQ(reads, 2);
    EXPECT_EQ(barMaximum, 3) << "the bar counts the selected images, read or not";
    EXPECT_EQ(caption, QStringLiteral("Loading Data of Selected Files (press ESC to cancel)"));
    for (TimageData *image : Selected)
        EXPECT_EQ(image->GetItemValue(fiRating).AsInteger(), 2);
    EXPECT_FALSE(Window.Busy.Working);
    const int sets = Edits->History().GetSetCount();

    // Escape while the first unread image is read: nothing is edited.
    Images.push_back(std::make_unique<TimageData>());
    Images.push_back(std::make_unique<TimageData>());
    Selected = {Images[3].get(), Images[4].get()};
    SetImageDataReadFunction([&](TimageData &) {
        Window.Busy.Cancel();
        return true;
    });
    Edits->SetRating(5);
    EXPECT_EQ(Edits->History().GetSetCount(), sets);
    EXPECT_FALSE(Images[4]->IsRead());
    EXPECT_FALSE(Window.Busy.Working);

    // Other work runs: the command is refused with the reason.
    Selected = Raw(Images);
    TMessageDialogScript script;
    Window.Busy.Working = true;
    Edits->SetRating(1);
    Window.Busy.Working = false;
    EXPECT_EQ(script.Texts(), QStringList{QStringLiteral("Selecting of Files not possible. Application already working!")});
    EXPECT_EQ(Edits->History().GetSetCount(), sets);
    EXPECT_EQ(Images[0]->GetItemValue(fiRating).AsInteger(), 2);
}

// The statistics count the metadata reads since the folder's load, on
// whichever thread each ran, and name the time the folder took to prepare
// its images.
TEST_F(EditCommandsTest, StatisticsCountTheReadsSinceTheFolderLoad)
{
    Edits->ImagesInitializingSeconds = [] { return 0.25; };
    Edits->ResetReadStatistics();
    EXPECT_TRUE(Edits->StatisticsText().contains(
        QStringLiteral("Calls to image data read function: 0\r\nAverage time for reading: 0.00 seconds\r\n"
                       "InitializingImages: 0.25 seconds")))
        << Edits->StatisticsText().toStdString();

    // A file that is not there is read (and fails) all the same.
    const auto readOn = [](const QString &path) {
        TimageData record;
        record.SetFileName(path);
        ReadImageDataFile(record);
    };
    readOn(QStringLiteral("/missing/a.jpg"));
    std::thread worker(readOn, QStringLiteral("/missing/b.jpg"));
    worker.join();
    EXPECT_TRUE(Edits->StatisticsText().contains(QStringLiteral("Calls to image data read function: 2\r\n")))
        << Edits->StatisticsText().toStdString();
    Edits->ResetReadStatistics();
    EXPECT_TRUE(Edits->StatisticsText().contains(QStringLiteral("Calls to image data read function: 0\r\n")));
}

// The batch-file command starts in the stored folder and asks before it
// takes a file that exists; No shows the chooser again.
TEST_F(EditCommandsTest, BatchFileChoiceStartsInItsFolderAndAsksBeforeOverwriting)
{
    testsupport::TestSettings store;
    TSettings *saved = std::exchange(GSettings, store.Settings.get());
    const auto restore = qScopeGuard([&] { GSettings = saved; });
    QTemporaryDir folder;
    GSettings->SaveBatchPath = folder.path();
    const QString existing = folder.filePath(QStringLiteral("run.bat"));
    testsupport::writeFile(existing, "rem\n");
    QStringList directories;
    const TDialogScript dialogs([&](QDialog &dialog) {
        auto &files = dynamic_cast<QFileDialog &>(dialog);
        directories << files.directory().absolutePath();
        files.selectFile(existing);
        return int(QDialog::Accepted);
    });
    TMessageDialogScript answers{mrNo, mrYes};
    Edits->SaveChangesToFile();
    EXPECT_EQ(directories, (QStringList{QDir(folder.path()).absolutePath(), QDir(folder.path()).absolutePath()}));
    EXPECT_EQ(answers.Texts(), QStringList(2, QStringLiteral("The file \"%1\" exists already.\r\n\r\nOverwrite?").arg(existing)));
    EXPECT_EQ(testsupport::readFile(existing), "rem\n") << "nothing is written";
}

// The read handler of a folder of 60 rows (a folder first): while the window
// is busy the counts wait until near the end; then the check that every file
// is read looks at each row about once in all, not once per read record, and
// starts again when rows come; a burst of reports asks for the counts once.
TEST_F(EditCommandsTest, ReadEventsThrottleTheCountsAndCheckEachRowOnce)
{
    constexpr int Rows = 60;
    std::vector<std::unique_ptr<TimageData>> rows;
    for (int row = 0; row < Rows; ++row)
        rows.push_back(row == 0 ? nullptr : std::make_unique<TimageData>());
    int looks = 0, counts = 0;
    Edits->ListItemCount = [&] { return int(rows.size()); };
    Edits->ListImage = [&](int row) { return ++looks, rows[size_t(row)].get(); };
    Edits->UpdateFileCounts = [&] { ++counts; };
    Edits->ResetReadStatistics();
    // The counts run after the report, once for the reports of one pass.
    const auto deliver = [&] { QCoreApplication::sendPostedEvents(Edits, QEvent::MetaCall); };
    const auto read = [&](int row) {
        rows[size_t(row)]->Refresh(false);
        Edits->OnImageDataRead(rows[size_t(row)].get());
        deliver();
    };

    Window.Busy.Working = true;
    for (int row = 1; row < 40; ++row) // notifications 1..39, below 60 - 20
        read(row);
    EXPECT_EQ(counts, 0);
    EXPECT_EQ(looks, 0);
    read(40); // the 40th is not held back any more, busy or not
    EXPECT_GT(looks, 0);
    Window.Busy.Working = false;
    for (int row = 41; row < Rows; ++row)
        read(row);
    EXPECT_EQ(Edits->ReadNotifications, Rows - 1);
    // The 50th notification and the last one (every file read) update the counts.
    EXPECT_EQ(counts, 2);
    EXPECT_LE(looks, 2 * Rows);
    // Binding the records of a folder that is read already reports each at once.
    for (int row = 1; row < Rows; ++row)
        Edits->OnImageDataRead(rows[size_t(row)].get());
    deliver();
    EXPECT_EQ(counts, 3);
    EXPECT_LE(looks, 2 * Rows);

    // A row that came unread: the check starts again and waits for it.
    rows.insert(rows.begin() + 1, std::make_unique<TimageData>());
    Edits->RestartReadCheck();
    Edits->OnImageDataRead(rows[5].get());
    deliver();
    EXPECT_EQ(counts, 3);
    read(1);
    EXPECT_EQ(counts, 4);
}

// While a folder is read, the counts show progress at most once per interval:
// the reports in between put off one walk, and the last record's report walks
// at once. Without it every 25th record walked every row.
TEST_F(EditCommandsTest, ReadProgressCountsWaitOutTheirInterval)
{
    constexpr int Rows = 200;
    std::vector<std::unique_ptr<TimageData>> rows;
    for (int row = 0; row < Rows; ++row)
        rows.push_back(std::make_unique<TimageData>());
    int counts = 0;
    Edits->ListItemCount = [&] { return int(rows.size()); };
    Edits->ListImage = [&](int row) { return rows[size_t(row)].get(); };
    Edits->UpdateFileCounts = [&] { ++counts; };
    const auto deliver = [&] { QCoreApplication::sendPostedEvents(Edits, QEvent::MetaCall); };
    const auto readAll = [&](int interval, std::vector<int> &walksAfter) {
        Edits->ProgressCountsIntervalMs = interval;
        Edits->ResetReadStatistics();
        counts = 0;
        walksAfter.clear();
        for (auto &row : rows)
            row = std::make_unique<TimageData>();
        for (auto &row : rows) {
            row->Refresh(false);
            Edits->OnImageDataRead(row.get());
            deliver();
            walksAfter.push_back(counts);
        }
    };
    std::vector<int> walks;
    readAll(3600 * 1000, walks);
    EXPECT_EQ(walks[23], 0);
    EXPECT_EQ(walks[24], 1);  // the first progress walk comes at once
    EXPECT_EQ(walks[198], 1); // 50, 75 ... 175 wait out the interval
    EXPECT_EQ(walks[199], 2); // every record read
    // With no interval every 25th report walks, as does the last.
    readAll(0, walks);
    EXPECT_EQ(walks[49], 2);
    EXPECT_EQ(walks[199], 8);
}

// --- Renaming ------------------------------------------------------------------------

namespace {

class RenameTest : public EditCommandsTest {
protected:
    void SetUp() override
    {
        EditCommandsTest::SetUp();
        // As in the window's list, where selecting files focuses the first.
        Edits->HasFocusedItem = [this] { return !Selected.empty(); };
        Edits->FocusedImage = [this] { return Selected.empty() ? nullptr : Selected.front(); };
    }
    QString Path(const QString &name) const { return QDir(Folder).filePath(name); }
    TimageData *AddFile(const QString &name, const QString &city = {})
    {
        QFile file(Path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(name.toUtf8());
        file.close();
        Images.push_back(ReadRecord(Path(name), [city](TimageData &r) {
            if (!city.isEmpty())
                r.AddSourceValue(fiCity, 0, city);
        }));
        Selected.push_back(Images.back().get());
        return Images.back().get();
    }
    QByteArray Content(const QString &name) const
    {
        QFile file(Path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    // Runs the rename command: the editor gets the template, the preview is
    // confirmed; returns the error list's rows (empty when none opened).
    QStringList RunRename(const QString &textTemplate)
    {
        QStringList errors;
        TDialogScript script([&](QDialog &dialog) {
            if (auto *editor = dynamic_cast<TfrmEditImageDataTextTemplate *>(&dialog)) {
                editor->SetTemplateText(textTemplate);
                return 1;
            }
            if (auto *result = dynamic_cast<TfrmRenameResult *>(&dialog)) {
                if (result->IsErrorMode())
                    for (int g = 0; g < result->EasyListview1->topLevelItemCount(); ++g)
                        for (int r = 0; r < result->EasyListview1->topLevelItem(g)->childCount(); ++r)
                            errors << result->EasyListview1->topLevelItem(g)->child(r)->text(0);
                return 1;
            }
            return 2;
        });
        Edits->RenameFiles();
        return errors;
    }
    QTemporaryDir Dir;
    QString Folder = Dir.path();
};

} // namespace

TEST_F(RenameTest, SwappedPairDuplicateAndSidecar)
{
    // Each new name is the other's present name.
    TimageData *a = AddFile(QStringLiteral("A.jpg"), QStringLiteral("B"));
    TimageData *b = AddFile(QStringLiteral("B.jpg"), QStringLiteral("A"));
    // As a read leaves them: our own move is no change that a save refuses.
    for (TimageData *image : {a, b})
        image->SetReadFileStamp(TFileStamp::OfFile(image->GetFileName()));
    QStringList moved;
    Edits->RenameInList = [&](TimageData *, const QString &from, const QString &to) {
        moved << QFileInfo(from).fileName() + QLatin1String(">") + QFileInfo(to).fileName();
    };
    EXPECT_TRUE(RunRename(QStringLiteral("{City}")).isEmpty());
    EXPECT_EQ(Content(QStringLiteral("B.jpg")), "A.jpg");
    EXPECT_EQ(Content(QStringLiteral("A.jpg")), "B.jpg");
    EXPECT_EQ(a->GetFileName(), Path(QStringLiteral("B.jpg")));
    EXPECT_EQ(b->GetFileName(), Path(QStringLiteral("A.jpg")));
    EXPECT_EQ(moved, (QStringList{"B.jpg>B_2.jpg", "A.jpg>B.jpg", "B_2.jpg>A.jpg"}));
    EXPECT_TRUE(a->IsFileAsRead());
    EXPECT_TRUE(b->IsFileAsRead());
}

TEST_F(RenameTest, DuplicateNamesAndCompanionsKeepTheirCase)
{
    AddFile(QStringLiteral("IMG_1.JPG"));
    {
        QFile sidecar(Path(QStringLiteral("IMG_1.XMP")));
        ASSERT_TRUE(sidecar.open(QIODevice::WriteOnly));
        sidecar.write("xmp");
    }
    AddFile(QStringLiteral("IMG_2.JPG"));
    EXPECT_TRUE(RunRename(QStringLiteral("A")).isEmpty());
    EXPECT_EQ(Content(QStringLiteral("A.JPG")), "IMG_1.JPG");
    EXPECT_EQ(Content(QStringLiteral("A.XMP")), "xmp");
    EXPECT_EQ(Content(QStringLiteral("A_2.JPG")), "IMG_2.JPG");
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files).size(), 3);
}

// An image moves with ExifTool's backup of it, its sidecar, its THM file and
// their backups; when one of them cannot follow, none moves and the image is
// listed as not renamed.
TEST_F(RenameTest, BackupsAndCompanionsMoveWithTheImageOrNoneMoves)
{
    const QStringList companions = {"a.jpg_original", "a.xmp", "a.xmp_original", "a.THM"};
    struct TCase {
        const char *Name;
        QString Blocking; // a file already under a companion's new name
        QStringList Expected;
    };
    const TCase cases[] = {
        {"all follow", {}, {"b.THM", "b.jpg", "b.jpg_original", "b.xmp", "b.xmp_original"}},
        {"the sidecar's backup is in the way", "b.xmp_original",
         {"a.THM", "a.jpg", "a.jpg_original", "a.xmp", "a.xmp_original", "b.xmp_original"}},
        {"the backup is in the way", "b.jpg_original",
         {"a.THM", "a.jpg", "a.jpg_original", "a.xmp", "a.xmp_original", "b.jpg_original"}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        for (const QString &name : QDir(Folder).entryList(QDir::Files))
            QFile::remove(Path(name));
        Images.clear();
        Selected.clear();
        TimageData *image = AddFile(QStringLiteral("a.jpg"), QStringLiteral("b"));
        for (const QString &name : companions)
            testsupport::writeFile(Path(name), name.toUtf8());
        if (!c.Blocking.isEmpty())
            testsupport::writeFile(Path(c.Blocking), "in the way");
        const QStringList errors = RunRename(QStringLiteral("{City}"));
        EXPECT_EQ(errors, c.Blocking.isEmpty() ? QStringList() : QStringList{QStringLiteral("a.jpg")});
        EXPECT_EQ(QDir(Folder).entryList(QDir::Files, QDir::Name), c.Expected);
        EXPECT_EQ(image->GetFileName(), Path(c.Blocking.isEmpty() ? QStringLiteral("b.jpg") : QStringLiteral("a.jpg")));
        const QString moved = c.Blocking.isEmpty() ? QStringLiteral("b") : QStringLiteral("a");
        EXPECT_EQ(Content(moved + QStringLiteral(".xmp_original")), "a.xmp_original");
        EXPECT_EQ(Content(moved + QStringLiteral(".jpg_original")), "a.jpg_original");
        if (!c.Blocking.isEmpty())
            EXPECT_EQ(Content(c.Blocking), "in the way");
    }
}

TEST_F(RenameTest, NoReplaceAndReadOnlyFolderOpenTheErrorList)
{
    // A file that appears after the names were built is never overwritten.
    AddFile(QStringLiteral("one.jpg"));
    QFile late(Path(QStringLiteral("late.jpg")));
    ASSERT_TRUE(late.open(QIODevice::WriteOnly));
    late.write("late");
    late.close();
    TRenameRun run;
    run.Images = Selected;
    run.NewNames = {Path(QStringLiteral("late.jpg"))};
    run.TemporaryNames = {QString()};
    EXPECT_FALSE(run.Execute());
    EXPECT_EQ(run.Outcomes, std::vector<int>{0});
    EXPECT_EQ(Content(QStringLiteral("late.jpg")), "late");
    EXPECT_EQ(Content(QStringLiteral("one.jpg")), "one.jpg");

    // A folder the system refuses to change: read-only permissions, which
    // root ignores, so root gets a file system mounted read-only.
    Images.clear();
    Selected.clear();
    testsupport::SmallFileSystem fs(256);
    const bool root = ::geteuid() == 0;
    if (root) {
        if (!fs.mounted())
            GTEST_SKIP() << fs.skipReason().toStdString();
        Folder = QFileInfo(fs.filePath(QStringLiteral("x"))).path();
    }
    AddFile(QStringLiteral("two.jpg"));
    const QByteArray folder = QFile::encodeName(Folder);
    if (root)
        ASSERT_EQ(::mount(nullptr, folder.constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
    else
        QFile::setPermissions(Folder, QFile::ReadOwner | QFile::ExeOwner);
    const QStringList errors = RunRename(QStringLiteral("{Filename}_x"));
    if (!root)
        QFile::setPermissions(Folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(errors, QStringList{QStringLiteral("two.jpg")});
    EXPECT_EQ(Content(QStringLiteral("two.jpg")), "two.jpg");
    EXPECT_EQ(Selected[0]->GetFileName(), Path(QStringLiteral("two.jpg")));
}

// The real pipeline: the workers run ExifTool on a JPEG; ExifTool reads the
// values back, and the saved record leaves the undo history.
TEST_F(EditCommandsTest, JourneyThroughExifTool)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("trip.jpg"));
    QImage picture(32, 24, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    ASSERT_TRUE(picture.save(path));
    SetExifToolConfigFolder(QStringLiteral(LODESTAMP_BINARY_DIR "/bin"));
    for (TFileFormatOptions &options : Formats)
        for (int i = 0; i < FileFormatOptionCount; ++i)
            options.SetOption(i, i == foOverwriteOriginal);
    TSaveDataOptions saveOptions;
    saveOptions.ExifToolPath = QStringLiteral("exiftool");
    Edits->SaveFunction = MakeExifToolSaveFunction(saveOptions, &Formats);
    Edits->ReloadSavedImage = [](TimageData *) {};

    // As a read of a file with XMP and IPTC would leave the record.
    Images.push_back(ReadRecord(path, [](TimageData &r) {
        r.SetFileFlags(true, false, true, false);
        r.SetIptcCodePage(1252);
    }));
    Selected = Raw(Images);
    Edits->BatchEdit([](TimageData &image) {
        image.SetItemValue(fiCity, QStringLiteral("Zürich"));
        image.SetItemValue(fiRating, TVariant(int32_t(4)));
    });
    ASSERT_TRUE(Edits->History().CanUndo());
    int reports = 0;
    TDialogScript dialogs([&](QDialog &) { return ++reports, 1; });
    Edits->SaveChanges(false);
    ASSERT_EQ(Edits->SaveLog().GetCount(), 1);
    EXPECT_FALSE(Edits->SaveLog().GetItem(0)->Error) << Edits->SaveLog().GetItem(0)->Output.toStdString();
    EXPECT_EQ(reports, 0) << Edits->SaveLog().GetItem(0)->Output.toStdString();
    EXPECT_FALSE(Edits->History().CanUndo());

    const platform::ProcessResult run = platform::runProcess(
        "exiftool", {"-j", "-n", "-City", "-Rating", QFile::encodeName(path)}, {},
        {"EXIFTOOL_HOME=" + QByteArray(LODESTAMP_BINARY_DIR "/bin")});
    ASSERT_TRUE(run.started);
    const QJsonObject tags = QJsonDocument::fromJson(run.standardOutput).array().first().toObject();
    EXPECT_EQ(tags.value(QStringLiteral("City")).toString(), QStringLiteral("Zürich"));
    EXPECT_EQ(tags.value(QStringLiteral("Rating")).toInt(), 4);
}

// Without ExifTool every file would fail alike: the save says what is
// missing and what to install, writes nothing and keeps the changes.
TEST_F(EditCommandsTest, AMissingExifToolIsNamedBeforeTheSave)
{
    testsupport::TestSettings settings;
    settings.Settings->ExifToolProgram = QStringLiteral("/nonexistent/exiftool");
    TSettings *const before = GSettings;
    GSettings = settings.Settings.get();
    const auto restore = qScopeGuard([&] { GSettings = before; });
    Edits->SaveFunction = nullptr;
    TimageData *image = AddChanged(QStringLiteral("a.jpg"));
    int reports = 0;
    TDialogScript dialogs([&](QDialog &) { return ++reports, 1; });
    TMessageDialogScript boxes({1});
    EXPECT_FALSE(Edits->SaveChanges(false));
    ASSERT_EQ(boxes.Texts().size(), 1);
    EXPECT_TRUE(boxes.Texts().first().contains(QLatin1String("ExifTool was not found"))) << boxes.Texts().first().toStdString();
    EXPECT_TRUE(boxes.Texts().first().contains(QLatin1String("libimage-exiftool-perl")));
    EXPECT_EQ(reports, 0);
    EXPECT_EQ(Edits->SaveLog().GetCount(), 0);
    EXPECT_TRUE(image->IsModified());
    EXPECT_FALSE(Window.Busy.Working);
}

TEST_F(EditCommandsTest, TemplateWithBlanksAppliesWhole)
{
    QTemporaryDir templates;
    QFile file(templates.filePath(QStringLiteral("my trip.xmp")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
               "<rdf:Description rdf:about=\"\" xmlns:photoshop=\"http://ns.adobe.com/photoshop/1.0/\" "
               "xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" photoshop:City=\"Bern\" xmp:Rating=\"3\"/>"
               "</rdf:RDF></x:xmpmeta>");
    file.close();
    Edits->TemplatesFolder = templates.path();
    Images.push_back(ReadRecord(QStringLiteral("/photos/a.jpg")));
    Images.push_back(ReadRecord(QStringLiteral("/photos/b.jpg")));
    Selected = Raw(Images);
    QString asked;
    Edits->SelectPasteFields = [&](const QString &name, std::vector<int> &fields, TimageData::TCopyOptions &) {
        asked = name;
        fields = {fiCity, fiRating};
        return true;
    };
    QMenu menu;
    Edits->BuildTemplatesMenu(&menu);
    QAction *entry = menu.actions().last();
    ASSERT_EQ(entry->data().toString(), QStringLiteral("my trip"));
    entry->trigger();
    EXPECT_EQ(asked, QStringLiteral("my trip"));
    for (TimageData *image : Selected) {
        EXPECT_EQ(image->GetItemValue(fiCity).AsText(), QStringLiteral("Bern"));
        EXPECT_EQ(image->GetItemValue(fiRating).AsInteger(), 3);
    }
    EXPECT_EQ(Edits->History().GetSetCount(), 1);
    // Cancelling the field choice changes nothing and makes no set.
    Edits->SelectPasteFields = [](const QString &, std::vector<int> &, TimageData::TCopyOptions &) { return false; };
    entry->trigger();
    EXPECT_EQ(Edits->History().GetSetCount(), 1);
}
