// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/GpsSync.h"
#include "common/TestSupport.h"

#include "foundation/ui/MessageDialog.h"
#include "imagedata/ChangesHistory.h"
#include "imagedata/ImageDataFields.h"
#include "imagedata/ImageDataTestSupport.h"
#include "platform/DateTime.h"

#include <gtest/gtest.h>

#include <deque>

namespace {


// Drives whole synchronisation runs with the options dialog, the summary and the window's
// reactions replaced by scripts. A test fills Script and Summary with answers, calls Run, and then
// reads the image's position, the messages shown and the Log that the hooks append to. Window,
// History, Results and Log belong to the fixture, so they carry over from one Run to the next
// within a test. Times are in days, so Day + 10 * Hour is 10:00 on 1 May 2010.
const TDateTime Day = testsupport::EncodeDateTime(2010, 5, 1, 0, 0, 0, 0);
constexpr double Hour = 1.0 / 24;

// The options dialog, scripted: its answers in order, and the tracks it
// "loads" into the run's collection on OK.
class TScriptedDialog : public IGpsSyncDialog {
public:
    int ShowModal() override
    {
        ++Shown;
        if (ShownTotal)
            ++*ShownTotal;
        // An exhausted script answers 2 rather than the accepting 1, so a run that reopens the
        // dialog more often than the test planned is not accepted again.
        const int result = Results.empty() ? 2 : Results.front();
        if (!Results.empty())
            Results.pop_front();
        // The tracks are filled in only while the collection is empty; a second OK on a reopened
        // dialog keeps those already loaded.
        if (result == 1 && SyncTracks && Source && SyncTracks->GetCount() == 0)
            SyncTracks->AssignFrom(*Source, false);
        return result;
    }
    QByteArray GetTimeZoneId() const override { return ZoneId; }
    double GetTimeOffset() const override { return Offset; }
    bool GetUseWebServiceTimeZone() const override { return false; }
    bool GetIgnoreExistingTimeZone() const override { return IgnoreZone; }
    bool IsLocalTimeMode() const override { return false; }
    // Without interpolation a match takes the position of a track point, which is what LatitudeAt
    // computes.
    bool GetInterpolate() const override { return false; }
    // One minute, in days. The points lie ten minutes apart, so a test's corrected time has to
    // fall practically on a point to be matched.
    double GetMaxTimeDifference() const override { return 60 / 86400.0; }
    bool GetAddOffsetToTakenDate() const override { return AddOffset; }
    bool GetAddTimeZoneToTakenDate() const override { return AddZone; }

    std::deque<int> Results;
    int Shown = 0;
    // Outlives the dialog, which the run deletes when it ends.
    int *ShownTotal = nullptr;
    QByteArray ZoneId;
    double Offset = 0;
    bool IgnoreZone = false;
    bool AddOffset = false;
    bool AddZone = false;
    TGpsTracks *SyncTracks = nullptr;
    TGpsTracks *Source = nullptr;
};

// A taken time of 0 gives an image without a date. An ownOffset of 1000 stands for "no zone of its
// own", while 0 is a real offset and is set.
std::unique_ptr<TimageData> Image(const QString &name, TDateTime taken, double ownOffset = 1000)
{
    auto image = imagedatatest::MakeReadRecord([&](TimageData &r) {
        r.SetFileName(name);
        if (taken > 0)
            r.AddSourceValue(fiTakenDate, srcExif, TVariant::FromDateTime(taken));
    });
    if (ownOffset != 1000)
        image->SetTakenDateOffset(ownOffset);
    return image;
}

// A track of points every ten minutes from 08:00 to 11:00 UTC, each further north.
TGpsTrack *AddTrack(TGpsTracks &tracks, const QString &file)
{
    // Ownership moves into the collection; the returned pointer is for use while the collection
    // keeps the track.
    auto track = std::make_unique<TGpsTrack>(&tracks, file);
    track->DisplayName = "Walk";
    track->Loaded = true;
    track->Timed = true;
    // Nineteen points: i = 0 is 08:00 at 47.00, i = 6 is 09:00 at 47.06, i = 18 is 11:00 at 47.18.
    for (int i = 0; i <= 18; ++i)
        track->AddPoint(Day + 8 * Hour + i * Hour / 6, 47.0 + 0.01 * i, 8.5);
    return tracks.AppendTrack(std::move(track));
}

double LatitudeAt(double hour)
{
    // Turns the hour back into the point's index and repeats AddTrack's formula, so exact
    // comparison works: 10.5 gives (10.5 - 8) * 6 = 15, hence 47.15. Rounding absorbs the error of
    // fractional hours.
    return 47.0 + 0.01 * std::lround((hour - 8) * 6);
}

class GpsSyncTest : public testing::Test {
protected:
    GpsSyncTest()
    {
        AddTrack(Source, "/elsewhere/walk.gpx");
        Hooks.CreateDialog = [this](const std::vector<TimageData *> &images, int, TGpsTracks &sync, TDateTime) {
            DialogImages = images.size();
            // The dialog gets a copy of Script, so a test must set its answers before Run, and
            // answers used up in the dialog stay in Script.
            auto dialog = std::make_unique<TScriptedDialog>(Script);
            dialog->SyncTracks = &sync;
            dialog->Source = &Source;
            dialog->ShownTotal = &DialogShown;
            Dialog = dialog.get();
            return dialog;
        };
        Hooks.ShowSummary = [this](const TGpsSyncItems &rows) {
            Log << QStringLiteral("summary %1/%2").arg(rows.GetAssignedCount()).arg(rows.GetCount());
            const int answer = Summary.empty() ? 2 : Summary.front();
            if (!Summary.empty())
                Summary.pop_front();
            return answer;
        };
        Hooks.RetrieveLocationInfo = [this](const std::vector<TimageData *> &) {
            // The look-up brackets its work in a history change of its own, which the run does not
            // count in UndoGroups.
            History.BeginChange();
            Log << "lookup";
            History.EndChange();
        };
        Hooks.ApplyFavorites = [this](const std::vector<TimageData *> &) { Log << "favorites"; };
        Hooks.UpdateLocationKeywords = [this](TimageData &) { Log << "keywords"; };
        // Logged as "write" because the repaint marks the end of the pass that writes the
        // positions.
        Hooks.RepaintList = [this] { Log << "write"; };
        Options.CurrentFolder = "/photos";
        Options.AutoAddLocationInfo = true;
    }

    TGpsSyncRun Run(const std::vector<TimageData *> &images)
    {
        std::vector<TGpsSyncCandidate> selected;
        for (TimageData *image : images)
            selected.push_back({image, true});
        TGpsSyncRun run(Window, History, Results, Hooks, Options);
        run.Run(selected, nullptr, 1000, 1000);
        // Returned so that a test can read PreviewCount and UndoGroups afterwards.
        return run;
    }

    TGpsTracks Source, Window;
    TChangesHistory History;
    TGpsSyncItems Results;
    TGpsSyncHooks Hooks;
    TGpsSyncOptions Options;
    TScriptedDialog Script;
    // Only compared: the run deletes the dialog when it ends.
    TScriptedDialog *Dialog = nullptr;
    int DialogShown = 0;
    size_t DialogImages = 0;
    std::deque<int> Summary;
    QStringList Log;
};

} // namespace

TEST_F(GpsSyncTest, ImagesWithoutDateAreCountedInTheQuestion)
{
    auto dated = Image("/photos/a.jpg", Day + 10 * Hour);
    auto undated = Image("/photos/b.jpg", 0);
    TMessageDialogScript messages{mrCancel};
    Run({dated.get(), undated.get()});
    ASSERT_EQ(messages.Texts().size(), 1);
    EXPECT_TRUE(messages.Texts()[0].contains("can only be done for 1/2 images")) << messages.Texts()[0].toStdString();
    // Dialog is set when the run creates one, so null shows that cancelling the question ended the
    // run before that.
    EXPECT_EQ(Dialog, nullptr);

    TMessageDialogScript none;
    Run({undated.get()});
    EXPECT_TRUE(none.Texts().value(0).startsWith("None of your selected images contains a date time value."));
}

TEST_F(GpsSyncTest, PendingShiftAndOwnZoneDecideTheMatchedTime)
{
    TMessageDialogScript messages{mrNo, mrNo, mrNo};
    // Taken at 10:00 with a pending shift of -1 h and a zero offset: matched at 09:00 UTC.
    auto shifted = Image("/photos/shifted.jpg", Day + 10 * Hour, 0);
    shifted->SetTakenDateShift(-Hour);
    auto zoned = Image("/photos/zoned.jpg", Day + 11 * Hour, 2 * Hour);
    TrackZoneOffset = [](const QByteArray &zone, bool, double &offset, TDateTime) {
        if (zone != "Test/Plus1")
            return false;
        offset = Hour;
        return true;
    };
    Script.ZoneId = "Test/Plus1";
    Script.Results = {1};
    Summary = {mrYes};
    Script.AddZone = true;
    Run({shifted.get(), zoned.get()});
    EXPECT_EQ(Log.count(QStringLiteral("write")), 1); // one repaint for the pass
    EXPECT_DOUBLE_EQ(shifted->GetLatitude(0), LatitudeAt(9));
    EXPECT_DOUBLE_EQ(zoned->GetLatitude(0), LatitudeAt(9)); // own +02:00, not the chosen +01:00
    EXPECT_NEAR(zoned->GetTakenDateOffset(), 2 * Hour, 1e-9);

    // Ignoring the own zone takes the chosen one: 11:00 +01:00 is 10:00 UTC.
    auto ignored = Image("/photos/ignored.jpg", Day + 11 * Hour, 2 * Hour);
    Script.IgnoreZone = true;
    Script.Results = {1};
    // Summary is consumed in the fixture itself, unlike Script.Results, so each further run needs
    // a fresh answer here.
    Summary = {mrYes};
    Run({ignored.get()});
    EXPECT_DOUBLE_EQ(ignored->GetLatitude(0), LatitudeAt(10));
    EXPECT_NEAR(ignored->GetTakenDateOffset(), Hour, 1e-9);
    // This function is shared beyond the fixture, so it is put back before the test ends. The
    // checks above are EXPECTs, which carry on after a failure; an ASSERT there could leave it
    // installed.
    TrackZoneOffset = nullptr;

    // No zone applied: "add time zone" leaves the taken date's zone alone.
    auto plain = Image("/photos/plain.jpg", Day + 9 * Hour, 1000);
    Script.ZoneId.clear();
    Script.Results = {1};
    Summary = {mrYes};
    Run({plain.get()});
    EXPECT_DOUBLE_EQ(plain->GetLatitude(0), LatitudeAt(9));
    EXPECT_FALSE(IsTimeZoneOffsetSet(plain->GetTakenDateOffset()));
}

// The camera clock's offset is what the clock lags behind the GPS: added to
// the taken time, whichever way the clock was wrong; "add to the taken date"
// keeps it as the image's pending shift.
TEST_F(GpsSyncTest, CameraClockOffsetIsAddedInBothDirections)
{
    // Each sum lands exactly on a track point: 8.5 + 1.5 = 10, 10.5 - 0.5 = 10, 9.25 + 1.25 =
    // 10.5.
    const struct {
        double Taken, Offset, MatchedHour;
    } cases[] = {{8.5, 1.5 * Hour, 10}, {10.5, -0.5 * Hour, 10}, {9.25, 1.0 * Hour + Hour / 4, 10.5}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Offset / Hour);
        // The used track is offered for saving: not now.
        TMessageDialogScript messages{mrNo, mrNo};
        auto image = Image("/photos/clock.jpg", Day + c.Taken * Hour);
        Script.Offset = c.Offset;
        Script.AddOffset = true;
        Script.Results = {1};
        Summary = {mrYes};
        Run({image.get()});
        EXPECT_DOUBLE_EQ(image->GetLatitude(0), LatitudeAt(c.MatchedHour));
        EXPECT_NEAR(image->GetTakenDateShift(), c.Offset, 1e-9);
        // Results holds the latest run's rows, one even after several passes of this loop.
        ASSERT_EQ(Results.GetCount(), 1);
        EXPECT_NEAR(Results.GetGroupItem(0, 0)->UtcTime, Day + c.MatchedHour * Hour, 1e-6);
    }
}

TEST_F(GpsSyncTest, NoWithMatchesReopensTheDialogThenFourUndoGroupsInOrder)
{
    auto image = Image("/photos/a.jpg", Day + 9 * Hour, 0);
    // Two acceptances, since the No in the summary brings the dialog back; with a single one the
    // reopened dialog would answer 2.
    Script.Results = {1, 1};
    Summary = {mrNo, mrYes};
    TMessageDialogScript messages{mrNo};
    const int setsBefore = History.GetSetCount();
    const TGpsSyncRun run = Run({image.get()});
    ASSERT_NE(Dialog, nullptr);
    EXPECT_EQ(DialogShown, 2);
    EXPECT_EQ(run.PreviewCount, 2);
    // Two summaries but one "write": the refused preview changes nothing, and the follow-up steps
    // come after the positions are written.
    EXPECT_EQ(Log, (QStringList{"summary 1/1", "summary 1/1", "write", "lookup", "favorites", "keywords"}));
    EXPECT_EQ(run.UndoGroups, 3); // plus the look-up's own group
    EXPECT_GE(History.GetSetCount(), setsBefore + 1);
    EXPECT_DOUBLE_EQ(image->GetLatitude(0), LatitudeAt(9));
}

TEST_F(GpsSyncTest, UsedTracksAreOfferedForSavingOnlyFromElsewhere)
{
    struct Case {
        const char *What;
        QString TrackFile;
        bool InWindowAlready;
        int Questions;
        int WindowTracksAfter;
    } cases[] = {
        {"file elsewhere: offered, then copied", "/elsewhere/walk.gpx", false, 1, 1},
        {"file in the listed folder: not offered", "/photos/walk.gpx", false, 0, 1},
        {"same as a window track: reused", "/elsewhere/walk.gpx", true, 0, 1},
    };
    for (const Case &c : cases) {
        // The previous case leaves its track in Window, which would turn the next case into one of
        // reuse. Clearing Source also drops the track added by the constructor.
        Source.Clear();
        Window.Clear();
        AddTrack(Source, c.TrackFile);
        if (c.InWindowAlready)
            AddTrack(Window, c.TrackFile);
        auto image = Image("/photos/a.jpg", Day + 9 * Hour, 0);
        Script.Results = {1};
        Summary = {mrYes};
        TMessageDialogScript messages{mrNo};
        Run({image.get()});
        // Counts the questions really asked; in the cases expecting none, the scripted mrNo stays
        // unused.
        EXPECT_EQ(int(messages.Requests().size()), c.Questions) << c.What;
        // Has to stop the test on failure, because the next line reads track 0.
        ASSERT_EQ(Window.GetCount(), c.WindowTracksAfter) << c.What;
        EXPECT_TRUE(Window.GetTrack(0)->Visible) << c.What;
    }
}

TEST_F(GpsSyncTest, SavingUsedTracksRefusesNamesWithSeparators)
{
    auto image = Image("/photos/a.jpg", Day + 9 * Hour, 0);
    Script.Results = {1};
    Summary = {mrYes};
    // The first name is refused for its separator and asked for again; the second is accepted with
    // its blanks trimmed, and becomes walk.ltk in the listed folder.
    QStringList answers{"sub/walk", " walk "};
    Hooks.AskTrackFileName = [&answers](QString &name) {
        // Declines once the answers run out, so a further question does not take from an empty
        // list.
        if (answers.isEmpty())
            return false;
        name = answers.takeFirst();
        return true;
    };
    QString savedTo;
    Hooks.SaveTracks = [&savedTo](const std::vector<TGpsTracks::SaveItem> &items, const QString &path) {
        savedTo = path;
        return items.size() == 1;
    };
    // mrYes accepts the offer to save, mrOk closes the message about the refused name, which is
    // therefore text 1 below.
    TMessageDialogScript messages{mrYes, mrOk};
    Run({image.get()});
    EXPECT_EQ(messages.Texts().value(1), "Please specify a filename for the tracks to be saved.");
    EXPECT_EQ(savedTo, "/photos/walk.ltk");
}
