// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/StartupOptions.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Checks how command line words become startup options: switches, files, folders, lists of words
// read from files, and the check for dashed options. Options are built from a list of words or
// filled by Parse from one byte string, for which the words are joined here with the parser's
// separator. The fixture supplies real files in a temporary folder, so expected folders and files
// can be given as full paths. A second Parse on the same object replaces most of its state, so the
// order of calls matters where one object is used again.
QByteArray Words(std::initializer_list<QByteArray> words)
{
    QByteArray text;
    for (const QByteArray &w : words) {
        // The separator goes between words only. An empty first word would leave no trace, so it
        // must not be passed.
        if (!text.isEmpty())
            text += TStartupOptions::WordSeparator;
        text += w;
    }
    return text;
}

// The folder names are chosen for the search for a common folder: siblings (a/b and a/c), a name
// that is the beginning of another (Photos and Photos2), and a folder inside another (Photos/sub).
class StartupOptionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        for (const char *f : {"a/b/1.jpg", "a/b/2.jpg", "a/b/3.jpg", "a/c/4.jpg", "x/5.jpg", "p/Photos2/6.jpg",
                              "p/Photos/7.jpg", "p/Photos/sub/8.jpg"})
            testsupport::writeFile(Path(f), "x");
    }
    [[nodiscard]] QString Path(const QString &relative) const { return FDir.path() + QLatin1Char('/') + relative; }
    // Command line words are bytes in the encoding of file names, not QString.
    [[nodiscard]] QByteArray Arg(const QString &relative) const { return QFile::encodeName(Path(relative)); }

    QTemporaryDir FDir;
};

// Names of switches are compared without case and as whole words.
TEST_F(StartupOptionsTest, SwitchesIgnoreCaseAndOnOffValues)
{
    struct Case {
        QByteArray word;
        // Three states: 0 is not given, 1 is on, 2 is off. A value that is neither ON nor OFF
        // leaves 0, yet the word still counts as known.
        quint8 markers;
        quint8 tracks;
    } cases[] = {
        {"/SHOWALLMARKERS=on", 1, 0},
        {"/showallmarkers=off", 2, 0},
        {"/SHOWALLMARKERS=YES", 0, 0},
        {"/SHOWALLMARKERS=", 0, 0},
        {"/LoadDirTracks=OFF", 0, 2},
        {"/LOADDIRTRACKS=ONE", 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.word.constData());
        // A new object for each case, so no value is left over from the one before.
        TStartupOptions o;
        o.Parse(c.word);
        EXPECT_EQ(o.ShowAllMarkers, c.markers);
        EXPECT_EQ(o.LoadDirTracks, c.tracks);
        EXPECT_EQ(o.GetUnknownParamCount(), 0);
    }
    // "/EDITS" begins with a valid switch and must still end up among the unknown words.
    TStartupOptions o({"/edit", "/Rename", "/selectALL", "/zoom", "/showposition", "/upload_mavelo", "/collection",
                       "/CONFIG=/tmp/My.ini", "/favorites=/tmp/Fav.xml", "/EDITS"});
    EXPECT_TRUE(o.Edit && o.Rename && o.SelectAll && o.Zoom && o.ShowPosition && o.UploadMavelo && o.Collection);
    // Only the name of the switch ignores case; the value keeps its own, which matters for paths.
    EXPECT_EQ(o.ConfigFile, QStringLiteral("/tmp/My.ini"));
    EXPECT_EQ(o.FavoritesFile, QStringLiteral("/tmp/Fav.xml"));
    ASSERT_EQ(o.GetUnknownParamCount(), 1);
    EXPECT_EQ(o.GetUnknownParam(0), QByteArray("/EDITS"));
    // An index past the end gives an empty word, so callers may ask without checking the count.
    EXPECT_EQ(o.GetUnknownParam(1), QByteArray());
}

TEST_F(StartupOptionsTest, FilesFoldersAndTheCommonFolder)
{
    // Folder is the deepest folder common to the files. For a/b/1.jpg and a/c/4.jpg that is a,
    // which is neither file's own folder, so Collection is set. For Photos/sub/8.jpg and
    // Photos/7.jpg it is Photos, the folder of one of them, and Collection stays off. If only the
    // root is shared, Folder is empty, and a later file from a known branch does not bring it
    // back.
    struct Case {
        const char *name;
        QList<QByteArray> args;
        QString folder;
        int files;
        bool collection;
        // True in the cases with files, unless /RENAME is among the words; a folder alone does not
        // need the map.
        bool mapNeeded;
    } cases[] = {
        {"folder", {Arg("a/b/")}, Path("a/b"), 0, false, false},
        {"root", {"/"}, QStringLiteral("/"), 0, false, false},
        {"three files", {Arg("a/b/1.jpg"), Arg("a/b/2.jpg"), Arg("a/b/3.jpg")}, Path("a/b"), 3, false, true},
        {"with rename", {Arg("a/b/1.jpg"), "/RENAME", Arg("a/b/2.jpg")}, Path("a/b"), 2, false, false},
        {"bare second name", {Arg("a/b/1.jpg"), "2.jpg", "3.jpg"}, Path("a/b"), 3, false, true},
        {"siblings", {Arg("a/b/1.jpg"), Arg("a/c/4.jpg")}, Path("a"), 2, true, true},
        {"only the root shared", {Arg("a/b/1.jpg"), "/etc/hostname"}, QString(), 2, true, true},
        {"name prefix is no parent", {Arg("p/Photos2/6.jpg"), Arg("p/Photos/7.jpg")}, Path("p"), 2, true, true},
        {"a subfolder first", {Arg("p/Photos/sub/8.jpg"), Arg("p/Photos/7.jpg")}, Path("p/Photos"), 2, false, true},
        {"disjoint then shared", {Arg("a/b/1.jpg"), "/etc/hostname", Arg("a/c/4.jpg")}, QString(), 3, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const TStartupOptions o(c.args);
        EXPECT_EQ(o.Folder, c.folder);
        EXPECT_EQ(o.Files.size(), c.files);
        EXPECT_EQ(o.Collection, c.collection);
        EXPECT_EQ(o.MapNeeded, c.mapNeeded);
        // "/" and "/etc/hostname" start like switches but must be taken as paths.
        EXPECT_EQ(o.GetUnknownParamCount(), 0) << o.GetUnknownParam(0).constData();
    }
}

// First a start with autoplay, then a second line parsed into the same object.
TEST_F(StartupOptionsTest, AutoPlayAndForwardedCommandLine)
{
    TStartupOptions o({"/AUTOPLAY", Arg("x"), "/CONFIG=c.ini", "bogus"});
    EXPECT_EQ(o.AutoPlayFolder, Path("x"));
    // Autoplay switches the markers on although no word asked for it.
    EXPECT_EQ(o.ShowAllMarkers, 1);
    EXPECT_TRUE(o.HasAutoPlayFolder());

    // A forwarded line replaces the state but keeps the config file and the unknown words.
    o.Parse(Words({Arg("x/5.jpg"), "/EDIT"}));
    EXPECT_EQ(o.Folder, Path("x"));
    EXPECT_EQ(o.Files, QStringList{Path("x/5.jpg")});
    EXPECT_TRUE(o.Edit);
    // The second line names no autoplay folder, so this and the markers it had switched on must be
    // gone.
    EXPECT_TRUE(o.AutoPlayFolder.isEmpty());
    EXPECT_EQ(o.ShowAllMarkers, 0);
    EXPECT_EQ(o.ConfigFile, QStringLiteral("c.ini"));
    EXPECT_EQ(o.UnknownParams, QList<QByteArray>{"bogus"});
}

TEST_F(StartupOptionsTest, ParamsFiles)
{
    // One word a line, CR LF or LF, switches included; a quoted name with a doubled quote.
    testsupport::writeFile(Path("list \"1\".txt"), Arg("a/b/1.jpg") + "\r\n" + Arg("a/c/4.jpg") + "\n/ZOOM\n\n");
    // Inside the quotes two quote characters stand for one, so this names the file list "1".txt
    // written above.
    TStartupOptions o({"/PARAMS=\"" + Arg("list \"\"1\"\".txt") + "\"", "/EDIT"});
    // The files keep the order of the lines, and the blank line at the end adds nothing.
    EXPECT_EQ(o.Files, (QStringList{Path("a/b/1.jpg"), Path("a/c/4.jpg")}));
    EXPECT_EQ(o.Folder, Path("a"));
    // Zoom comes from the file, Edit from the command line after it: both feed the same options.
    EXPECT_TRUE(o.Zoom && o.Edit && o.Collection);

    // A file that names itself, directly or through another, is read once per chain.
    testsupport::writeFile(Path("self.txt"), "/PARAMS=" + Arg("other.txt") + "\n" + Arg("x/5.jpg"));
    testsupport::writeFile(Path("other.txt"), "/PARAMS=" + Arg("self.txt") + "\n/SELECTALL");
    o.Parse("/PARAMS=" + Arg("self.txt"));
    // self.txt leads to other.txt, whose reference back is skipped; /SELECTALL is then read, and
    // after the return the photo is added, once.
    EXPECT_EQ(o.Files, QStringList{Path("x/5.jpg")});
    EXPECT_TRUE(o.SelectAll);

    // A chain of files is followed to a fixed depth only.
    constexpr int Chain = TStartupOptions::MaxParamsFileDepth + 2;
    for (int i = 0; i < Chain; ++i)
        testsupport::writeFile(Path(QStringLiteral("chain%1.txt").arg(i)),
                               "/PARAMS=" + Arg(QStringLiteral("chain%1.txt").arg(i + 1)) + "\n"
                                   + Arg(QStringLiteral("chain%1.txt").arg(i)));
    o.Parse("/PARAMS=" + Arg(QStringLiteral("chain0.txt")));
    EXPECT_EQ(o.Files.size(), TStartupOptions::MaxParamsFileDepth);

    // A missing file contributes nothing and is no unknown word.
    o.Parse("/PARAMS=" + Arg("missing.txt"));
    EXPECT_TRUE(o.Files.isEmpty());
    EXPECT_EQ(o.GetUnknownParamCount(), 0);
}

TEST(StartupOptions, UsageText)
{
    // Compared exactly: CR LF between the lines and none after the last. This text leaves out
    // /PARAMS, /COLLECTION, /AUTOPLAY and /UPLOAD_MAVELO, which the longer help further down must
    // name.
    EXPECT_EQ(TStartupOptions::GetUsageText(),
              QStringLiteral("DIRECTORY or FILE1 FILE2 FILE3...\r\n/SHOWPOSITION\r\n/EDIT\r\n/RENAME\r\n/SELECTALL\r\n"
                             "/ZOOM\r\n/SHOWALLMARKERS=[ON,OFF]\r\n/LOADDIRTRACKS=[ON,OFF]\r\n/CONFIG=[FILE]\r\n"
                             "/FAVORITES=[FILE]"));
}

TEST(StartupOptions, TheCommandLineIsCheckedBeforeAnyWindow)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // As a full path the name starts with a slash, so its dash does not make it an option.
    const QByteArray dashFile = QFile::encodeName(dir.filePath("-x.jpg"));
    testsupport::writeFile(dir.filePath("-x.jpg"), "jpeg");
    // The working folder decides whether a bare "-x.jpg" names a file.
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    struct TCase {
        QList<QByteArray> Words;
        TCommandLineRequest Request;
        // The word that decided the result; empty when the program may run.
        QByteArray Word;
    } const cases[] = {
        {{}, TCommandLineRequest::Run, {}},
        {{"/EDIT", "photo.jpg"}, TCommandLineRequest::Run, {}},
        {{"--help"}, TCommandLineRequest::Help, "--help"},
        {{"/ZOOM", "-h"}, TCommandLineRequest::Help, "-h"},
        {{"--version"}, TCommandLineRequest::Version, "--version"},
        {{"--bogus", "--help"}, TCommandLineRequest::Help, "--help"},
        {{"--bogus", "-q"}, TCommandLineRequest::UnknownOption, "--bogus"},
        {{"-platform", "offscreen"}, TCommandLineRequest::UnknownOption, "-platform"},
        {{"-x.jpg"}, TCommandLineRequest::Run, {}},
        {{dashFile}, TCommandLineRequest::Run, {}},
        {{"-"}, TCommandLineRequest::Run, {}},
    };
    // A request for help wins even after an unknown option. Without one, the first unknown option
    // is reported, so "--bogus" and not "-q".
    for (const TCase &c : cases) {
        SCOPED_TRACE(QByteArrayList(c.Words).join(' ').toStdString());
        const TCommandLineCheck check = CheckCommandLine(c.Words);
        EXPECT_EQ(check.Request, c.Request);
        EXPECT_EQ(check.Word, c.Word);
    }
    // The second list names options that are accepted in addition.
    EXPECT_EQ(CheckCommandLine({"--crash-report"}, {"--crash-report"}).Request, TCommandLineRequest::Run);
    // A selected file so named is a file.
    testsupport::writeFile(dir.filePath("--version"), "a file so named");
    // The file is created only after the table, in which the same word has to mean the version
    // request.
    EXPECT_EQ(CheckCommandLine({"a.jpg", "--version"}).Request, TCommandLineRequest::Run);
    // Left before the temporary folder is deleted at the end of the test, and so that later tests
    // find the working folder unchanged.
    ASSERT_TRUE(QDir::setCurrent(before));

    // The help names every switch the parser takes.
    const QString help = TStartupOptions::GetCommandLineHelp(QStringLiteral("lodestamp"));
    for (const char *option : {"/SELECTALL", "/EDIT", "/RENAME", "/SHOWPOSITION", "/ZOOM", "/SHOWALLMARKERS=",
                               "/LOADDIRTRACKS=", "/CONFIG=", "/FAVORITES=", "/PARAMS=", "/COLLECTION", "/AUTOPLAY",
                               "/UPLOAD_MAVELO", "--help", "--version"})
        EXPECT_TRUE(help.contains(QLatin1String(option))) << option;
}

} // namespace
