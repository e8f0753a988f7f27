// SPDX-License-Identifier: GPL-3.0-or-later
#include "ShellExtTree.h"
#include "TestSupport.h"

#include "platform/Process.h"
#include "settings/StartupOptions.h"
#include "shellext/ZqKontextMenuShellExt.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Checks how a selection of files becomes the command line of the main program, and how the
// program reads that line back. BuildMainProgramCall takes a command number, full paths and a
// function that writes a list file. Its result is compared as text, as separate words and, through
// TStartupOptions, as the options the program ends up with. Some tests pass a stub writer, which
// keeps the list in memory; others pass WriteParamsListFile and work on real files in the folder
// of a TShellExtTree.
TEST(MainProgramCall, CommandLineTextAndWordsAgree)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString root = dir.path();
    for (const char *name : {"p/a.jpg", "p/b.jpg", "p/c.jpg", "p/d.jpg", "q/e.jpg", "p/say \"cheese\".jpg"})
        testsupport::writeFile(root + QLatin1Char('/') + QLatin1String(name), "x");
    QDir().mkpath(root + QStringLiteral("/p/sub"));

    // Command 0 gives a folder, 1 adds no switch, 2 adds /EDIT and 3 adds /RENAME. Three files of
    // one folder still go as quoted words; a fourth file, or a second folder as with p/a.jpg and
    // q/e.jpg, moves the names to a list.
    const struct {
        const char *Name;
        UINT Command;
        QStringList Selected;
        const char *Parameters; // "@" stands for the folder of the tree
        QStringList ListFiles;  // what the list holds, when one is written
    } cases[] = {
        {"browse a folder", 0, {"p"}, "\"@/p\"", {}},
        {"browse the folder of a file", 0, {"p/a.jpg"}, "\"@/p/\"", {}},
        {"browse an entry that is gone", 0, {"gone"}, "\"@/gone\"", {}},
        {"one file", 1, {"p/a.jpg"}, "\"@/p/a.jpg\"", {}},
        {"three files", 2, {"p/a.jpg", "p/b.jpg", "p/c.jpg"}, "\"@/p/a.jpg\" \"@/p/b.jpg\" \"@/p/c.jpg\" /EDIT", {}},
        {"a quote is doubled", 3, {"p/say \"cheese\".jpg"}, "\"@/p/say \"\"cheese\"\".jpg\" /RENAME", {}},
        {"four files", 1, {"p/a.jpg", "p/b.jpg", "p/c.jpg", "p/d.jpg"}, "/PARAMS=\"LIST\"",
         {"p/a.jpg", "p/b.jpg", "p/c.jpg", "p/d.jpg"}},
        {"a file from elsewhere", 2, {"p/a.jpg", "q/e.jpg"}, "/PARAMS=\"LIST\" /EDIT", {"p/a.jpg", "q/e.jpg"}},
        {"folders only", 1, {"p/sub", "p"}, "\"@/p/sub\" /SELECTALL", {}},
        {"entries that are gone are skipped", 2, {"gone.jpg", "p/sub", "p/a.jpg"}, "\"@/p/a.jpg\" /EDIT", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        QStringList selection;
        for (const QString &entry : c.Selected)
            selection.append(root + QLatin1Char('/') + entry);
        QStringList listed;
        // The stub's return value shows up in /PARAMS. When no list is needed the stub isn't
        // called and "listed" stays empty, which the comparison at the end of the loop relies on.
        const auto call = BuildMainProgramCall(c.Command, selection, [&listed](const QStringList &files) {
            listed = files;
            return QStringLiteral("LIST");
        });
        ASSERT_TRUE(call);
        // The text is compared as bytes in the encoding of file names, so the expected string is
        // encoded the same way after the folder is filled in.
        EXPECT_EQ(call->Parameters, QFile::encodeName(QString::fromUtf8(c.Parameters).replace(QLatin1Char('@'), root)));
        // The words the program receives are those the text names.
        EXPECT_EQ(call->Arguments, platform::splitWindowsCommandLine(call->Parameters));
        QStringList expectedList;
        for (const QString &file : c.ListFiles)
            expectedList.append(root + QLatin1Char('/') + file);
        EXPECT_EQ(listed, expectedList);
    }

    // Throwing makes the test fail if a call without usable files still asks for a list.
    const auto noWriter = [](const QStringList &) -> QString { throw std::runtime_error("no list expected"); };
    // Command 1 needs a file that exists, whereas command 0 above accepts an entry that is gone.
    EXPECT_FALSE(BuildMainProgramCall(1, {root + QStringLiteral("/gone.jpg")}, noWriter));
    EXPECT_FALSE(BuildMainProgramCall(0, {}, noWriter));
}

TEST(MainProgramCall, TheProgramReadsTheSelectionBack)
{
    TShellExtTree tree; // the lists go to a private temporary folder of its own
    QStringList all;
    // Blanks at the start of a folder and of a name show that nothing is trimmed; the other names
    // need UTF-8.
    for (const char *name : {"p/Müller 1.jpg", "p/b.jpg", "q/日本 .NEF", "p/c.jpg", " p/ d.jpg"}) {
        all.append(tree.path(QString::fromUtf8(name)));
        testsupport::writeFile(all.last(), "x");
    }
    const struct {
        const char *Name;
        UINT Command;
        QStringList Selected;
    } cases[] = {
        {"names beside the first file", 2, {all[0], all[1]}},
        {"files of several folders, as a search view shows them", 1, {all[1], all[2]}},
        {"a list of UTF-8 names", 3, all},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        const auto call = BuildMainProgramCall(c.Command, c.Selected, WriteParamsListFile);
        ASSERT_TRUE(call);
        const TStartupOptions options(call->Arguments);
        // The comparison includes the order: the program gets the files in the order of the
        // selection, by words or by list.
        EXPECT_EQ(options.Files, c.Selected);
        EXPECT_TRUE(options.UnknownParams.isEmpty());
        EXPECT_EQ(options.Edit, c.Command == 2);
        EXPECT_EQ(options.Rename, c.Command == 3);
    }
}

TEST(MainProgramCall, ImagesAreKnownByTheirExtension)
{
    // Case doesn't matter, and a name that is nothing but the extension counts too.
    for (const char *name : {"a.jpg", "A.JPG", "b.Jpe", "c.jpeg", "d.tif", "e.TIFF", "f.dng", "g.cr2", "h.crw", "i.mrw",
                             "j.nef", "k.orf", "l.pef", "m.raf", "/x.y/.jpg"})
        EXPECT_TRUE(IsShellExtensionImageFile(QLatin1String(name))) << name;
    // The last extension of the last path part decides, and it must match whole: "a.jpgx" and
    // "/x.jpg/file" are no images.
    for (const char *name : {"a.png", "a.jpg.txt", "jpg", "/x.jpg/file", "a.cr3", "a.jpgx", ""})
        EXPECT_FALSE(IsShellExtensionImageFile(QLatin1String(name))) << name;
}

TEST(MainProgramCall, ListFileIsPrivateUtf8AndTakesNoNameWithALineBreak)
{
    TShellExtTree tree; // a private temporary folder of its own
    const QString folder = tree.path(QStringLiteral("run/lodestamp"));
    // The folder is made beforehand so that old files can lie in it before the first list is
    // written.
    QDir().mkpath(folder);
    const QString stale = folder + QStringLiteral("/LodestampParams-0000AAAA.txt");
    const QString recent = folder + QStringLiteral("/LodestampParams-0000BBBB.txt");
    const QString foreign = folder + QStringLiteral("/Lodestamp.log");
    for (const QString &file : {stale, recent, foreign})
        testsupport::writeFile(file, "old");
    // Only one of the two aged files is named like a list, so age and name are tested apart.
    for (const QString &file : {stale, foreign}) {
        // setFileTime works only on an open file.
        QFile old(file);
        ASSERT_TRUE(old.open(QIODevice::ReadWrite));
        ASSERT_TRUE(old.setFileTime(QDateTime::currentDateTime().addDays(-2), QFileDevice::FileModificationTime));
    }

    for (const QString &broken : {QStringLiteral("/p/two\nlines.jpg"), QStringLiteral("/p/cr\r.jpg")})
        EXPECT_THROW((void)WriteParamsListFile({QStringLiteral("/p/a.jpg"), broken}), std::invalid_argument);
    // These images don't exist on disk: the writer takes names as they are and leaves checking to
    // its caller.
    const QString list = WriteParamsListFile({QStringLiteral("/p/Müller.jpg"), QStringLiteral("/q/ü ß.NEF")});
    EXPECT_EQ(QFileInfo(list).absolutePath(), folder);
    // Each name ends with CR LF, the last one too, and no byte order mark comes first.
    EXPECT_EQ(testsupport::readFile(list), QByteArray("/p/M\xC3\xBCller.jpg\r\n/q/\xC3\xBC \xC3\x9F.NEF\r\n"));
    EXPECT_EQ(QFileInfo(list).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
    // Our lists older than a day go; anything else stays.
    EXPECT_FALSE(QFile::exists(stale));
    EXPECT_TRUE(QFile::exists(recent));
    EXPECT_TRUE(QFile::exists(foreign));
}

// Names that look like options, and names the list cannot hold, reach the
// program whole and as themselves.
TEST(MainProgramCall, NoNameIsTakenForAnOptionOrLeftOut)
{
    TShellExtTree tree;
    // A Qt program takes words such as -style=x as its own options, so a bare file name beginning
    // with a dash would be lost.
    const QStringList names{QStringLiteral("p/-stylesheet=evil.jpg"), QStringLiteral("p/-style=x.jpg"),
                            QStringLiteral("p/two\nlines.jpg"), QStringLiteral("q/a.jpg"), QStringLiteral("q/--.jpg")};
    QStringList all;
    for (const QString &name : names) {
        all.append(tree.path(name));
        testsupport::writeFile(all.last(), "x");
    }
    const struct {
        const char *Name;
        QStringList Selected;
    } cases[] = {
        {"words beside each other", all.mid(0, 3)},
        {"a list with a name apart", all},
        {"only names the list cannot hold", {all[2]}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        const auto call = BuildMainProgramCall(2, c.Selected, WriteParamsListFile);
        ASSERT_TRUE(call);
        // Full paths and the program's switches both begin with a slash, so no word can begin with
        // a dash.
        for (const QByteArray &word : call->Arguments)
            EXPECT_TRUE(word.startsWith('/')) << word.constData();
        const TStartupOptions options(call->Arguments);
        // A name with a line break travels as a word of its own beside the list, which may change
        // the order; both sides are therefore sorted before comparing.
        QStringList expected = c.Selected;
        QStringList read = options.Files;
        expected.sort();
        read.sort();
        EXPECT_EQ(read, expected);
        EXPECT_TRUE(options.UnknownParams.isEmpty());
        EXPECT_TRUE(options.Edit);
    }
}

} // namespace
