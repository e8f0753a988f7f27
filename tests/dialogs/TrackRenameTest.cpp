// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/TrackRename.h"

#include "foundation/ui/MessageDialog.h"
#include "geodata/GpsTracks.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

// Checks the renaming of a track file on disk together with the loaded tracks that refer to it.
// The name rules come first, then RenameTrackFile runs on real files in a temporary folder, and
// last the dialog applies the same name rules to its OK button. In each file test the returned
// result, the track list and the folder contents have to tell the same story.
TEST(TrackRename, NamesThatEnableOk)
{
    struct Case {
        const char *Typed;
        bool Ok;
    } cases[] = {{"walk", false},    {"  ", false},       {"Walk", true}, {" walk2 ", true},
                 {"a/b", false},     {"..", false},        {".", false},   {"a\\b", false}};
    // Typed text is compared after trimming but with its case, so "Walk" counts as a new name for
    // "walk". Separators and the two dot names are refused because they would not name a file in
    // the same folder.
    for (const Case &c : cases)
        EXPECT_EQ(TrackRenameNameAcceptable(c.Typed, "walk"), c.Ok) << c.Typed;
    EXPECT_EQ(TrackFileBaseName("/t/walk.day.gpx"), "walk.day");
    // The whole base name is replaced, so ".day" disappears too, while the folder stays.
    EXPECT_EQ(TrackRenameTarget("/t/walk.day.gpx", " hike "), "/t/hike.gpx");
}

class TrackRenameFiles : public testing::Test {
protected:
    QString Write(const QString &name, const QByteArray &bytes)
    {
        const QString path = Dir.filePath(name);
        testsupport::writeFile(path, bytes);
        return path;
    }
    TGpsTrack *Add(const QString &path)
    {
        // Tracks takes ownership; the returned pointer is only for comparing and reading while the
        // track is still in the list.
        return Tracks.AppendTrack(std::make_unique<TGpsTrack>(&Tracks, path));
    }
    QTemporaryDir Dir;
    TGpsTracks Tracks;
    QString Message;
};

TEST_F(TrackRenameFiles, ReplacingATargetRemovesItsTracksOnlyAfterTheRename)
{
    const QString a = Write("a.gpx", "A"), b = Write("b.gpx", "B");
    TGpsTrack *mine = Add(a);
    Add(b);
    int asked = 0;
    // The question receives the bare file name, without its folder.
    const auto decline = [&asked](const QString &name) {
        ++asked;
        EXPECT_EQ(name, "b.gpx");
        return false;
    };
    // Declining has to leave both files and both tracks as they were, which also lets the second
    // call start from the same state.
    EXPECT_EQ(RenameTrackFile(Tracks, a, "b", decline, Message), TTrackRenameResult::Declined);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(Tracks.GetCount(), 2);
    EXPECT_EQ(testsupport::readFile(b), "B");

    EXPECT_EQ(RenameTrackFile(Tracks, a, "b", [](const QString &) { return true; }, Message),
              TTrackRenameResult::Renamed);
    EXPECT_EQ(Tracks.GetCount(), 1);
    // The renamed track survives as the same object with a new file name; the track that stood for
    // the overwritten file is the one removed.
    EXPECT_EQ(Tracks.GetTrack(0), mine);
    EXPECT_EQ(mine->FileName, b);
    EXPECT_EQ(testsupport::readFile(b), "A");
    EXPECT_FALSE(QFile::exists(a));
}

TEST_F(TrackRenameFiles, AFailedRenameKeepsTheTargetAndItsTracks)
{
    const QString a = Write("a.gpx", "A");
    const QString dirTarget = Dir.filePath("sub.gpx");
    ASSERT_TRUE(QDir().mkpath(dirTarget + "/x")); // a non-empty folder cannot be replaced by a file
    TGpsTrack *mine = Add(a);
    Add(dirTarget);
    // Consent is given here, so the failure comes from the file system. The target's track must
    // still be listed, which holds only if removal waits for a successful rename.
    EXPECT_EQ(RenameTrackFile(Tracks, a, "sub", [](const QString &) { return true; }, Message),
              TTrackRenameResult::Failed);
    EXPECT_EQ(Message, "The file \r\n\r\na.gpx\r\n\r\ncouldn't be renamed to\r\n\r\nsub.gpx");
    EXPECT_EQ(Tracks.GetCount(), 2);
    EXPECT_EQ(mine->FileName, a);
    EXPECT_EQ(testsupport::readFile(a), "A");
}

TEST_F(TrackRenameFiles, ANewSpellingOfTheSameFileAsksAndRemovesNothing)
{
    const QString a = Write("a.gpx", "A");
    const QString link = Dir.filePath("A.gpx");
    // A hard link gives one file two spellings, as a case-insensitive file system would. POSIX
    // rename does nothing and reports success when both names are links to the same file, so a
    // plain rename would leave a.gpx behind.
    ASSERT_EQ(::link(QFile::encodeName(a).constData(), QFile::encodeName(link).constData()), 0);
    TGpsTrack *mine = Add(a);
    int asked = 0;
    EXPECT_EQ(RenameTrackFile(Tracks, a, "A", [&asked](const QString &) { return ++asked, true; }, Message),
              TTrackRenameResult::Renamed);
    // The target exists but is the file itself, so there is nothing to overwrite and no question
    // to ask.
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(Tracks.GetCount(), 1);
    EXPECT_EQ(mine->FileName, link);
    EXPECT_FALSE(QFile::exists(a));
    EXPECT_EQ(testsupport::readFile(link), "A");
    // Listing hidden files as well shows that no temporary name is left over.
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"A.gpx"});
}

TEST_F(TrackRenameFiles, DialogEnablesOkForACaseOnlyChange)
{
    const QString a = Write("walk.gpx", "A");
    TfrmTrackRename dialog(nullptr, a, Tracks);
    EXPECT_EQ(dialog.edName->text(), "walk");
    // The dialog opens with the present name, which is no change, so OK starts disabled.
    EXPECT_FALSE(dialog.btnOk->isEnabled());
    dialog.edName->setText("Walk");
    EXPECT_TRUE(dialog.btnOk->isEnabled());
    dialog.edName->setText("../walk");
    EXPECT_FALSE(dialog.btnOk->isEnabled());
}
