// SPDX-License-Identifier: GPL-3.0-or-later
// Switching the context menu from the program: the built library, copied
// into a temporary program folder, registers itself for a temporary user.
#include "ShellExtTree.h"
#include "TestSupport.h"

#include "platform/IniFile.h"
#include "settings/ShellExtensionRegistry.h"

#include <QDirIterator>
#include <QScopeGuard>
#include <QProcess>
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>

namespace {

// Runs the switch for the shell extension against real files and checks what it leaves on disk.
// The tests that load the library first install it in a temporary tree, then call
// RegisterShellExtension with true or false and the program folder. The result is read back in two
// ways: as sections and values of the registry file, which has the form of an INI file, and as a
// map of the files below the data folder. IsShellExtensionRegistered must agree with both after
// each switch.
const QString Clsid = QLatin1String(ShellExtensionClassId);

// Google Test builds a new fixture object for each test, so each starts with its own FTree and no
// test relies on what another has registered.
class ShellExtensionRegistryTest : public ::testing::Test {
protected:
    // Opens the file anew on each call, so a result shows what is on disk at that moment and not
    // an earlier state.
    [[nodiscard]] QStringList Sections() const
    {
        return platform::IniFile(FTree.RegistryFile()).sections();
    }
    // Every file below the user's data folder with its bytes and whether it may run.
    [[nodiscard]] std::map<QString, std::pair<QByteArray, bool>> DataFiles() const
    {
        // Keys are paths relative to the data folder; the added 1 drops the slash. With a data
        // folder "/t/data" the file "/t/data/kio/x" is cut at 8 and becomes "kio/x".
        std::map<QString, std::pair<QByteArray, bool>> files;
        // Hidden is needed for dot files to be listed as well. Folders are not listed, so an empty
        // folder left behind does not show up here and has to be checked by its path.
        QDirIterator it(FTree.DataHome(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            files[file.mid(FTree.DataHome().size() + 1)] = {testsupport::readFile(file), QFileInfo(file).isExecutable()};
        }
        return files;
    }

    TShellExtTree FTree;
};

// Pins down the full result of one registration, then registers again and expects the same bytes.
TEST_F(ShellExtensionRegistryTest, RegisteringTwiceLeavesOneSetOfKeysAndFiles)
{
    FTree.Install();
    // Installing the files must not count as registering, or the check after the switch would
    // prove nothing.
    EXPECT_FALSE(IsShellExtensionRegistered(FTree.RegistryFile()));
    RegisterShellExtension(true, FTree.ProgramFolder());
    ASSERT_TRUE(IsShellExtensionRegistered(FTree.RegistryFile()));

    // The list is in the order in which the sections stand in the file. The checks below pick keys
    // by index: 0 is the class, 1 its server, 4 and 7 the two handlers, 8 the approved list.
    // Inserting a key means renumbering them.
    const QStringList keys{
        QStringLiteral("Software\\Classes\\CLSID\\") + Clsid,
        QStringLiteral("Software\\Classes\\CLSID\\") + Clsid + QStringLiteral("\\InprocServer32"),
        QStringLiteral("Software\\Classes\\Folder\\shellex"),
        QStringLiteral("Software\\Classes\\Folder\\shellex\\ContextMenuHandlers"),
        QStringLiteral("Software\\Classes\\Folder\\shellex\\ContextMenuHandlers\\LodestampShellExt"),
        QStringLiteral("Software\\Classes\\*\\shellex"),
        QStringLiteral("Software\\Classes\\*\\shellex\\ContextMenuHandlers"),
        QStringLiteral("Software\\Classes\\*\\shellex\\ContextMenuHandlers\\LodestampShellExt"),
        QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Shell Extensions\\Approved"),
    };
    // List equality covers order and count, so an additional or doubled section fails too.
    EXPECT_EQ(Sections(), keys);
    const platform::IniFile registry(FTree.RegistryFile());
    // The name "@" holds the default value of a key.
    EXPECT_EQ(registry.ReadString(keys[0], QStringLiteral("@"), {}), QStringLiteral("LodestampShellExt"));
    EXPECT_EQ(registry.ReadString(keys[1], QStringLiteral("@"), {}), FTree.LibraryPath());
    EXPECT_EQ(registry.ReadString(keys[1], QStringLiteral("ThreadingModel"), {}), QStringLiteral("Apartment"));
    EXPECT_EQ(registry.ReadString(keys[4], QStringLiteral("@"), {}), Clsid);
    EXPECT_EQ(registry.ReadString(keys[7], QStringLiteral("@"), {}), Clsid);
    // Here the class id is the name of a value, while under keys 4 and 7 it is the value itself.
    EXPECT_EQ(registry.ReadString(keys[8], Clsid, {}), QStringLiteral("LodestampShellExt"));

    // Kept until the end of the test, where the state after the second registration is compared
    // with it.
    const auto files = DataFiles();
    std::map<QString, bool> runnable;
    for (const auto &[name, content] : files)
        runnable[name] = content.second;
    // Both maps are sorted by name, so the order written here does not matter, but one file too
    // many or a wrong run flag fails. The service menus and scripts must be executable, the Nemo
    // actions must not.
    const std::map<QString, bool> expected{
        {QStringLiteral("kio/servicemenus/lodestamp.desktop"), true},
        {QStringLiteral("kio/servicemenus/lodestamp-images.desktop"), true},
        {QStringLiteral("nautilus/scripts/Lodestamp/Browse Directory..."), true},
        {QStringLiteral("nautilus/scripts/Lodestamp/Show On Map..."), true},
        {QStringLiteral("nautilus/scripts/Lodestamp/Edit..."), true},
        {QStringLiteral("nautilus/scripts/Lodestamp/Rename..."), true},
        {QStringLiteral("nemo/actions/lodestamp-browse.nemo_action"), false},
        {QStringLiteral("nemo/actions/lodestamp-map.nemo_action"), false},
        {QStringLiteral("nemo/actions/lodestamp-edit.nemo_action"), false},
        {QStringLiteral("nemo/actions/lodestamp-rename.nemo_action"), false},
    };
    EXPECT_EQ(runnable, expected);
    // A failed comparison above does not end the test, so this uses at(): a missing file then
    // throws and fails the test instead of yielding empty bytes.
    const QByteArray images = files.at(QStringLiteral("kio/servicemenus/lodestamp-images.desktop")).first;
    // The line breaks on both sides make this match a whole line; a longer submenu name would not
    // pass.
    EXPECT_TRUE(images.contains("\nX-KDE-Submenu=Lodestamp\n"));
    EXPECT_TRUE(images.contains("\nMimeType=image/jpeg;image/tiff;image/x-adobe-dng;image/x-canon-cr2;image/x-canon-crw;"
                                "image/x-minolta-mrw;image/x-nikon-nef;image/x-olympus-orf;image/x-pentax-pef;"
                                "image/x-fuji-raf;\n"));
    // The path is quoted so that a program folder with spaces stays one word, and is encoded as
    // file names are on disk.
    EXPECT_TRUE(images.contains("\nExec=\"" + QFile::encodeName(FTree.LauncherPath()) + "\" --command 3 -- %F\n"));

    // desktop-file-validate knows service menus as a KDE type of their own:
    // what it may say of them is only that their keys belong to applications.
    for (const char *menu : {"kio/servicemenus/lodestamp.desktop", "kio/servicemenus/lodestamp-images.desktop"}) {
        QProcess validate;
        // Merging the channels lets the loop below see messages from standard error as well as
        // standard output.
        validate.setProcessChannelMode(QProcess::MergedChannels);
        validate.start(QStringLiteral("desktop-file-validate"), {FTree.DataHome() + QLatin1Char('/') + QLatin1String(menu)});
        // This is also false when the tool cannot be started, so the test fails on a machine
        // without it.
        ASSERT_TRUE(validate.waitForFinished(30000));
        // Splitting after the last line break leaves an empty piece, which the loop skips. No
        // output at all passes.
        const QList<QByteArray> lines = validate.readAll().split('\n');
        for (const QByteArray &line : lines)
            if (!line.isEmpty())
                EXPECT_TRUE(line.contains("while this key is only valid for type \"Application\""))
                    << menu << ": " << line.constData();
    }

    // Bytes are compared and not sections, so that changed values or a new order are noticed as
    // well.
    const QByteArray registryBytes = testsupport::readFile(FTree.RegistryFile());
    RegisterShellExtension(true, FTree.ProgramFolder());
    EXPECT_EQ(testsupport::readFile(FTree.RegistryFile()), registryBytes);
    EXPECT_EQ(DataFiles(), files);
}

// Entries of other programs are put in place first and must outlive a full round of switching on
// and off.
TEST_F(ShellExtensionRegistryTest, UnregisteringKeepsWhatOthersShare)
{
    FTree.Install();
    const QString foreignHandler = QStringLiteral("Software\\Classes\\*\\shellex\\ContextMenuHandlers\\Other");
    const QString foreignScript = FTree.DataHome() + QStringLiteral("/nautilus/scripts/Lodestamp/Mine");
    const QString foreignMenu = FTree.DataHome() + QStringLiteral("/kio/servicemenus/other.desktop");
    // Written before the registration, which is why this section comes first in the list expected
    // below.
    testsupport::writeFile(FTree.RegistryFile(), "[" + foreignHandler.toUtf8() + "]\n@={0000}\n");
    testsupport::writeFile(foreignScript, "#!/bin/sh\n# mine\n");
    testsupport::writeFile(foreignMenu, "[Desktop Entry]\n");

    RegisterShellExtension(true, FTree.ProgramFolder());
    ASSERT_TRUE(IsShellExtensionRegistered(FTree.RegistryFile()));
    RegisterShellExtension(false, FTree.ProgramFolder());
    EXPECT_FALSE(IsShellExtensionRegistered(FTree.RegistryFile()));
    // The "*" branch stays because the foreign handler hangs below it, while the Folder branch,
    // which held nothing else, is gone. The approved list stays as a section.
    EXPECT_EQ(Sections(), (QStringList{
                              QStringLiteral("Software\\Classes\\*\\shellex\\ContextMenuHandlers\\Other"),
                              QStringLiteral("Software\\Classes\\*\\shellex"),
                              QStringLiteral("Software\\Classes\\*\\shellex\\ContextMenuHandlers"),
                              QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Shell Extensions\\Approved"),
                          }));
    std::map<QString, std::pair<QByteArray, bool>> left = DataFiles();
    // Together with the two names below, the count proves that nothing else is left.
    EXPECT_EQ(left.size(), 2u);
    EXPECT_TRUE(left.count(QStringLiteral("nautilus/scripts/Lodestamp/Mine")));
    EXPECT_TRUE(left.count(QStringLiteral("kio/servicemenus/other.desktop")));

    // Without anything of another program the script folder goes too.
    QFile::remove(foreignScript);
    // The first round already removed the program's own scripts, so the folder has to be filled
    // again before its removal can be tested.
    RegisterShellExtension(true, FTree.ProgramFolder());
    RegisterShellExtension(false, FTree.ProgramFolder());
    // Asked by path, since DataFiles would not show an empty folder.
    EXPECT_FALSE(QFileInfo::exists(FTree.DataHome() + QStringLiteral("/nautilus/scripts/Lodestamp")));
}

// Switching off needs the library in the program folder; when it is gone, the call must leave the
// registration as it was.
TEST_F(ShellExtensionRegistryTest, WithoutTheLibraryNothingChanges)
{
    FTree.Install();
    RegisterShellExtension(true, FTree.ProgramFolder());
    const QByteArray registered = testsupport::readFile(FTree.RegistryFile());
    // Removed only after registering, so that there is a state that could be damaged.
    ASSERT_TRUE(QFile::remove(FTree.LibraryPath()));

    RegisterShellExtension(false, FTree.ProgramFolder());
    EXPECT_TRUE(IsShellExtensionRegistered(FTree.RegistryFile()));
    EXPECT_EQ(testsupport::readFile(FTree.RegistryFile()), registered);
    // Nor is a library of that name taken from anywhere but the folder given.
    RegisterShellExtension(false, FTree.path(QStringLiteral("elsewhere")));
    EXPECT_TRUE(IsShellExtensionRegistered(FTree.RegistryFile()));
}

// Puts a library where a search by bare name would find it and checks that no call loads it.
TEST_F(ShellExtensionRegistryTest, ALibraryOutsideTheProgramFolderIsNeverLoaded)
{
    FTree.Install();
    ASSERT_TRUE(QFile::remove(FTree.LibraryPath()));
    const QString elsewhere = FTree.path(QStringLiteral("elsewhere"));
    // The path of a file whose existence would show that the planted library was loaded.
    const QString loaded = FTree.PlantRecordingLibrary(elsewhere);
    // One in the working folder and on the library path. A process reads
    // that path only when it starts: a new process of this test checks it.
    const QString workingFolder = QDir::currentPath();
    // The optional keeps an unset variable apart from an empty one, so that each can be put back
    // as it was.
    const std::optional<QByteArray> libraryPath =
        qEnvironmentVariableIsSet("LD_LIBRARY_PATH") ? std::optional(qgetenv("LD_LIBRARY_PATH")) : std::nullopt;
    const QString deathTestStyle = QString::fromStdString(GTEST_FLAG_GET(death_test_style));
    // Working folder, environment and test flag belong to the whole process. The guard restores
    // them on every return, also when an ASSERT below ends the test early.
    const auto restore = qScopeGuard([&] {
        QDir::setCurrent(workingFolder);
        if (libraryPath)
            qputenv("LD_LIBRARY_PATH", *libraryPath);
        else
            qunsetenv("LD_LIBRARY_PATH");
        GTEST_FLAG_SET(death_test_style, deathTestStyle.toStdString());
    });
    ASSERT_TRUE(QDir::setCurrent(elsewhere));
    qputenv("LD_LIBRARY_PATH", QFile::encodeName(elsewhere));

    // The program folder without its library, and the running program's.
    const auto switchBothWays = [this] {
        // Two folders times on and off make four calls, and the registry is checked after each, so
        // a later call cannot hide an earlier registration.
        for (const QString &folder : {FTree.ProgramFolder(), QString()})
            for (bool on : {true, false}) {
                RegisterShellExtension(on, folder);
                if (IsShellExtensionRegistered(FTree.RegistryFile()))
                    return false;
            }
        return true;
    };
    EXPECT_TRUE(switchBothWays());
    EXPECT_FALSE(QFileInfo::exists(loaded));
    // In this style the child process starts the test program again and runs this test up to the
    // exit statement, so its loader reads the library path set above. A plain fork would keep the
    // loader state of the parent.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The result travels as the exit code: 0 only if none of the four calls registered anything.
    // _Exit ends the child without running destructors or exit handlers. The empty pattern accepts
    // any error output.
    EXPECT_EXIT(std::_Exit(switchBothWays() ? 0 : 1), ::testing::ExitedWithCode(0), "");
    EXPECT_FALSE(QFileInfo::exists(loaded));
    // Stronger than asking for the registration: the calls must not even have created the file.
    EXPECT_FALSE(QFileInfo::exists(FTree.RegistryFile()));
}

// The query is tested on hand-written files, without the library.
TEST_F(ShellExtensionRegistryTest, TheTestKeyComparesWithoutCase)
{
    EXPECT_FALSE(IsShellExtensionRegistered(FTree.RegistryFile()));
    // Mixes upper and lower case in the path and the id; the value "x" shows that its content is
    // not examined.
    testsupport::writeFile(FTree.RegistryFile(), "[SOFTWARE\\CLASSES\\clsid\\" + Clsid.toLower().toUtf8()
                                                     + "\\inprocserver32]\n@=x\n");
    EXPECT_TRUE(IsShellExtensionRegistered(FTree.RegistryFile()));
    // The class key alone is not enough: without its InprocServer32 key the extension counts as
    // not registered.
    testsupport::writeFile(FTree.RegistryFile(), "[Software\\Classes\\CLSID\\" + Clsid.toUtf8() + "]\n@=x\n");
    EXPECT_FALSE(IsShellExtensionRegistered(FTree.RegistryFile()));
}

} // namespace
