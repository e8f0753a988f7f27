// SPDX-License-Identifier: GPL-3.0-or-later
// The built library driven as a file manager drives it: loaded from a
// temporary program folder, asked for its class object, handed a selection,
// a menu and commands, with a stub program recording what it was started with.
#include "ShellExtHost.h"
#include "ShellExtTree.h"
#include "TestSupport.h"

#include "shellext/ZqKontextMenuShellExt.h"

#include <QProcess>
#include <gtest/gtest.h>

#include <array>
#include <sys/stat.h>

namespace {

// Drives the built library through its exported entries, as a file manager would, and watches what
// it adds to a menu, starts or reports. The fixture lays out pictures in a temporary tree,
// installs the library and a stub program there and loads the library. Handler then takes the path
// factory, object, Initialize, context menu, and Invoke sends a command to the result. Arguments
// of a started program are fetched from FTree, while messages gather in FHost until a test clears
// them.
class ShellExtHostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char *name : {"a.JPG", "b.JPG", "c.jpg", "d.tif", "e.nef", "n.txt", "other/f.jpg"})
            testsupport::writeFile(Path(name), "x");
        // The library is loaded from the path the tree gives, so the tree must be installed before
        // Load.
        QDir().mkpath(Path("sub"));
        FTree.Install();
        Load();
    }

    void Load()
    {
        // emplace closes a copy that is still loaded before it opens the new one, so no handler of
        // the old copy may be alive here.
        FLibrary.emplace(FTree.LibraryPath());
        // A failed ASSERT leaves only this function. Within SetUp googletest then skips the test
        // body; a test that calls Load itself goes on.
        ASSERT_TRUE(FLibrary->Loaded());
    }
    [[nodiscard]] QString Path(const QString &name) const { return FTree.path(QStringLiteral("pics/") + name); }
    [[nodiscard]] QStringList Paths(const QStringList &names) const
    {
        // An empty name stands for the pictures folder itself, without the trailing slash that
        // Path would give it.
        QStringList paths;
        for (const QString &name : names)
            paths.append(name.isEmpty() ? FTree.path(QStringLiteral("pics")) : Path(name));
        return paths;
    }

    // A handler of the library initialised with the paths.
    TComPtr<IContextMenu> Handler(const QStringList &paths, HRESULT *initialized = nullptr)
    {
        // Factory, data object and the first interface are released on return; the returned
        // pointer alone keeps the handler alive for the test.
        TComPtr<IClassFactory> factory;
        EXPECT_EQ(FLibrary->GetClassObject(CLSID_ZqKontextMenuShellExt, IID_IClassFactory, factory.put()), S_OK);
        TComPtr<IShellExtInit> init;
        EXPECT_EQ(factory->CreateInstance(nullptr, IID_IShellExtInit, init.put()), S_OK);
        TComPtr<IDataObject> data(new TDropFilesDataObject(paths));
        // The result isn't checked here, so a handler with an unusable or empty selection can be
        // had as well; a caller that cares passes a pointer for it.
        const HRESULT result = init->Initialize(nullptr, data.get(), nullptr);
        if (initialized)
            *initialized = result;
        TComPtr<IContextMenu> menu;
        EXPECT_EQ(init->QueryInterface(IID_IContextMenu, menu.put()), S_OK);
        return menu;
    }
    HRESULT Invoke(IContextMenu *handler, const char *verb)
    {
        // The verb is either a text or a command number that MAKEINTRESOURCEA has packed into the
        // pointer. Messages of the command go to FHost.
        CMINVOKECOMMANDINFO info;
        info.host = &FHost;
        info.lpVerb = verb;
        return handler->InvokeCommand(&info);
    }

    // Members are destroyed in reverse order, so the library is closed before the tree it was
    // loaded from goes.
    TShellExtTree FTree;
    // Optional, so that a test can unload the library and load it again with another
    // configuration.
    std::optional<TLoadedShellExt> FLibrary;
    TRecordingHost FHost;
};

TEST_F(ShellExtHostTest, LibraryExportsItsFourEntriesOnly)
{
    // These are mangled names, which include the parameter types; when a signature changes, its
    // string here must change with it to keep the check meaningful.
    for (const char *inner : {"_Z24InitializeShellExtensionRK7QString", "_Z9GetUiTextt", "_Z14BindTextDomainRK7QStringS1_",
                              "_ZN8platform16RegistryFileNameEv"})
        EXPECT_FALSE(FLibrary->Exports(inner)) << inner;
}

TEST_F(ShellExtHostTest, MenuHasTheSubmenuWithCommandsEnabledBySelection)
{
    struct Case {
        const char *Name;
        QStringList Selected;
        std::array<bool, 4> Enabled;
    };
    // The flags follow the command numbers 0 to 3. Browsing needs a folder that exists, so
    // missing/x.txt leaves everything disabled. For the other three an image extension is enough:
    // gone.jpg enables them without a file on disk.
    const Case cases[] = {
        {"one folder", {""}, {true, false, false, false}},
        {"a text file stands for its folder", {"n.txt"}, {true, false, false, false}},
        {"images", {"a.JPG", "e.nef"}, {true, true, true, true}},
        {"an image by its name alone", {"gone.jpg"}, {true, true, true, true}},
        {"nothing usable", {"missing/x.txt"}, {false, false, false, false}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        TComPtr<IContextMenu> handler = Handler(Paths(c.Selected));
        TMenu menu;
        menu.Append(MF_STRING, 1, QStringLiteral("Open"));
        menu.Append(MF_STRING, 2, QStringLiteral("Copy"));
        // Position 1 puts the new entry between Open and Copy; command ids may run from 100 to
        // 200.
        const HRESULT result = handler->QueryContextMenu(&menu, 1, 100, 200, CMF_NORMAL);
        EXPECT_TRUE(SUCCEEDED(result));
        // The code is the highest id offset used plus one: the commands take 100 to 103 and the
        // submenu entry 104, so 4 + 1 = 5. The host numbers the next extension from there.
        EXPECT_EQ(HRESULT_CODE(result), 5u);
        ASSERT_EQ(menu.Items.size(), 3u);
        const TMenuItem &item = menu.Items[1];
        EXPECT_EQ(item.Caption, QStringLiteral("Lodestamp"));
        EXPECT_EQ(item.Id, 104u);
        EXPECT_EQ(item.Bitmap.size(), QSize(12, 12));
        ASSERT_TRUE(item.Submenu);
        const QStringList captions{QStringLiteral("Browse Directory..."), QStringLiteral("Show On Map..."),
                                   QStringLiteral("Edit..."), QStringLiteral("Rename...")};
        ASSERT_EQ(item.Submenu->Items.size(), 4u);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(item.Submenu->Items[i].Caption, captions[i]);
            EXPECT_EQ(item.Submenu->Items[i].Id, UINT(100 + i));
            EXPECT_EQ(item.Submenu->Items[i].Enabled, c.Enabled[i]) << i;
        }
    }
}

TEST_F(ShellExtHostTest, CommandsStartTheProgramWithTheSelection)
{
    struct Case {
        const char *Name;
        QStringList Selected;
        UINT Command;
        QStringList Expected; // "{pics}" stands for the folder's path
    };
    // With command 0 an image gives its folder with a trailing slash, while a text file or the
    // folder itself gives it without one. Of several folders only the first is passed on, with
    // /SELECTALL.
    const Case cases[] = {
        {"a folder is browsed", {""}, 0, {"{pics}"}},
        {"a text file gives its folder", {"n.txt"}, 0, {"{pics}"}},
        {"an image gives its folder", {"c.jpg", ""}, 0, {"{pics}/"}},
        {"two images are edited by full path", {"a.JPG", "b.JPG"}, 2, {"{pics}/a.JPG", "{pics}/b.JPG", "/EDIT"}},
        {"shown on the map without a switch", {"c.jpg", "d.tif", "e.nef"}, 1, {"{pics}/c.jpg", "{pics}/d.tif", "{pics}/e.nef"}},
        {"folders alone are selected whole", {"", "sub"}, 3, {"{pics}", "/SELECTALL", "/RENAME"}},
        {"a folder beside images is left out", {"sub", "a.JPG"}, 2, {"{pics}/a.JPG", "/EDIT"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        TComPtr<IContextMenu> handler = Handler(Paths(c.Selected));
        EXPECT_EQ(Invoke(handler.get(), MAKEINTRESOURCEA(c.Command)), S_OK);
        QList<QByteArray> expected;
        for (const QString &word : c.Expected) {
            // replace changes the string in place, so it works on a copy of the constant table
            // entry.
            QString w = word;
            expected.append(QFile::encodeName(w.replace(QStringLiteral("{pics}"), FTree.path(QStringLiteral("pics")))));
        }
        EXPECT_EQ(FTree.TakeStartedArguments(), std::optional(expected));
        EXPECT_TRUE(FHost.Messages.isEmpty());
    }
}

TEST_F(ShellExtHostTest, ManyImagesGoThroughAPrivateListFile)
{
    // Five images are more than the command line takes as words, so they go through a list.
    const QStringList images = Paths({"a.JPG", "b.JPG", "c.jpg", "d.tif", "e.nef"});
    TComPtr<IContextMenu> handler = Handler(images);
    EXPECT_EQ(Invoke(handler.get(), MAKEINTRESOURCEA(3)), S_OK);
    const auto words = FTree.TakeStartedArguments();
    ASSERT_TRUE(words && words->size() == 2);
    EXPECT_EQ(words->at(1), "/RENAME");
    ASSERT_TRUE(words->at(0).startsWith("/PARAMS="));
    // Skips the eight characters of "/PARAMS="; the quotes of the command line text are no part of
    // the word.
    const QString list = QFile::decodeName(words->at(0).mid(8));
    EXPECT_EQ(QFileInfo(list).absolutePath(), FTree.path(QStringLiteral("run/lodestamp")));
    EXPECT_TRUE(QFileInfo(list).fileName().startsWith(QStringLiteral("LodestampParams-")));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(list).constData(), &st), 0);
    // Only the owner may read or write the list, since it names the user's files.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(testsupport::readFile(list), QFile::encodeName(images.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")));

    // Another start writes a list of its own: the first one is not overwritten.
    EXPECT_EQ(Invoke(handler.get(), MAKEINTRESOURCEA(1)), S_OK);
    const auto again = FTree.TakeStartedArguments();
    // Command 1 has no switch, so the list is the only word.
    ASSERT_TRUE(again && again->size() == 1);
    EXPECT_NE(again->at(0), words->at(0));
    EXPECT_EQ(testsupport::readFile(list).count('\n'), 5);
}

TEST_F(ShellExtHostTest, OnlyNormalExploreOrVerbRequestsGetTheMenu)
{
    // CMF_DEFAULTONLY alone keeps the menu away, but together with CMF_EXPLORE it doesn't.
    // CMF_CANRENAME is a mere addition and changes nothing.
    const struct {
        UINT Flags;
        bool Added;
    } cases[] = {
        {CMF_NORMAL, true},
        {CMF_DEFAULTONLY, false},
        {CMF_VERBSONLY, true},
        {CMF_EXPLORE, true},
        {CMF_EXPLORE | CMF_DEFAULTONLY, true},
        {CMF_NOVERBS, false},
        {CMF_CANRENAME, true},
    };
    TComPtr<IContextMenu> handler = Handler(Paths({"a.JPG"}));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Flags);
        TMenu menu;
        // A refused request is still a success, with code 0: no ids used and no entry added.
        const HRESULT result = handler->QueryContextMenu(&menu, 0, 1, 100, c.Flags);
        EXPECT_TRUE(SUCCEEDED(result));
        EXPECT_EQ(HRESULT_CODE(result), c.Added ? 5u : 0u);
        EXPECT_EQ(menu.Items.size(), c.Added ? 1u : 0u);
    }
}

TEST_F(ShellExtHostTest, VerbsOtherThanTheCommandsAreRefused)
{
    TComPtr<IContextMenu> handler = Handler(Paths({"a.JPG"}));
    EXPECT_EQ(Invoke(handler.get(), "open"), E_FAIL);
    // Number 4 is the submenu entry itself (id 104 when the ids start at 100): it is accepted and
    // starts nothing. Number 5 is the first one out of range.
    EXPECT_EQ(Invoke(handler.get(), MAKEINTRESOURCEA(4)), S_OK);
    EXPECT_EQ(Invoke(handler.get(), MAKEINTRESOURCEA(5)), E_INVALIDARG);
    EXPECT_EQ(handler->InvokeCommand(nullptr), E_INVALIDARG);
    EXPECT_EQ(FTree.TakeStartedArguments(), std::nullopt);
}

TEST_F(ShellExtHostTest, HelpTextOfTheFirstCommandFitsTheBuffer)
{
    // The text has 14 characters, so 15 bytes hold it with its terminator, 5 bytes hold "Lode" and
    // 1 byte holds the terminator alone. Size 0 leaves no room even for that and is an error.
    // Other kinds of text succeed without writing.
    const struct {
        std::uintptr_t Command;
        UINT Type;
        UINT Size;
        HRESULT Result;
        const char *Text; // what the buffer holds afterwards
    } cases[] = {
        {0, GCS_HELPTEXTA, 64, S_OK, "Lodestamp Hint"},
        {0, GCS_HELPTEXTA, 15, S_OK, "Lodestamp Hint"},
        {0, GCS_HELPTEXTA, 5, S_OK, "Lode"},
        {0, GCS_HELPTEXTA, 1, S_OK, ""},
        {0, GCS_HELPTEXTA, 0, E_UNEXPECTED, "untouched"},
        {0, GCS_VERBA, 64, S_OK, "untouched"},
        {0, GCS_HELPTEXTW, 64, S_OK, "untouched"},
        {1, GCS_HELPTEXTA, 64, E_INVALIDARG, "untouched"},
        {4, GCS_HELPTEXTA, 64, E_INVALIDARG, "untouched"},
    };
    TComPtr<IContextMenu> handler = Handler(Paths({"a.JPG"}));
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.Command << " " << c.Type << " " << c.Size);
        // Filled anew for each case, so that "untouched" proves nothing was written; it is larger
        // than any size passed.
        char buffer[80] = "untouched";
        EXPECT_EQ(handler->GetCommandString(c.Command, c.Type, nullptr, buffer, c.Size), c.Result);
        EXPECT_STREQ(buffer, c.Text);
    }
}

TEST_F(ShellExtHostTest, WithoutDataObjectInitializeFails)
{
    TComPtr<IClassFactory> factory;
    ASSERT_EQ(FLibrary->GetClassObject(CLSID_ZqKontextMenuShellExt, IID_IClassFactory, factory.put()), S_OK);
    TComPtr<IShellExtInit> init;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IShellExtInit, init.put()), S_OK);
    EXPECT_EQ(init->Initialize(nullptr, nullptr, nullptr), E_INVALIDARG);
}

TEST_F(ShellExtHostTest, NothingToStartIsReportedToTheHost)
{
    // Files deleted after the menu was built, an empty selection, no program.
    TComPtr<IContextMenu> gone = Handler(Paths({"gone.jpg"}));
    // The command was offered by extension alone; whether the file exists is checked only now. The
    // host gets S_OK all the same, and the user learns of it by the message.
    EXPECT_EQ(Invoke(gone.get(), MAKEINTRESOURCEA(1)), S_OK);
    TComPtr<IContextMenu> empty = Handler({});
    EXPECT_EQ(Invoke(empty.get(), MAKEINTRESOURCEA(0)), S_OK);
    EXPECT_EQ(FHost.Messages, QStringList(2, QStringLiteral("No Items Selected.")));
    EXPECT_EQ(FTree.TakeStartedArguments(), std::nullopt);

    FHost.Messages.clear();
    // Without the program a valid selection ends in a message that names the path where it was
    // expected.
    ASSERT_TRUE(QFile::remove(FTree.ProgramFolder() + QStringLiteral("/lodestamp")));
    TComPtr<IContextMenu> images = Handler(Paths({"a.JPG"}));
    EXPECT_EQ(Invoke(images.get(), MAKEINTRESOURCEA(2)), S_OK);
    EXPECT_EQ(FHost.Messages,
              QStringList{QStringLiteral("Lodestamp not found:\n") + FTree.ProgramFolder() + QStringLiteral("/lodestamp")});
    EXPECT_EQ(FTree.TakeStartedArguments(), std::nullopt);
}

TEST_F(ShellExtHostTest, ClassObjectServesOneClassAndUnloadWaitsForObjects)
{
    TComPtr<IClassFactory> factory;
    constexpr CLSID other = {0x7506374C, 0xA693, 0x427B, {0x8D, 0xDD, 0x99, 0xDA, 0xFB, 0x79, 0x43, 0x3E}};
    EXPECT_EQ(FLibrary->GetClassObject(other, IID_IClassFactory, factory.put()), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(FLibrary->GetClassObject(CLSID_ZqKontextMenuShellExt, IID_IContextMenu, factory.put()), E_NOINTERFACE);
    ASSERT_EQ(FLibrary->GetClassObject(CLSID_ZqKontextMenuShellExt, IID_IClassFactory, factory.put()), S_OK);
    TComPtr<IUnknown> outer;
    // The outer object only has to be non-null to ask for aggregation, so the factory's own
    // pointer serves.
    EXPECT_EQ(factory->CreateInstance(reinterpret_cast<IUnknown *>(factory.get()), IID_IShellExtInit, outer.put()),
              CLASS_E_NOAGGREGATION);
    // The factory is still held here, yet the library may unload: handlers and server locks count,
    // a class object doesn't.
    EXPECT_EQ(FLibrary->CanUnloadNow(), S_OK);
    {
        // The block ends the handler's life, which must bring the answer back to S_OK.
        TComPtr<IContextMenu> handler = Handler({});
        EXPECT_EQ(FLibrary->CanUnloadNow(), S_FALSE);
    }
    EXPECT_EQ(FLibrary->CanUnloadNow(), S_OK);
    EXPECT_EQ(factory->LockServer(true), S_OK);
    EXPECT_EQ(FLibrary->CanUnloadNow(), S_FALSE);
    EXPECT_EQ(factory->LockServer(false), S_OK);
    EXPECT_EQ(FLibrary->CanUnloadNow(), S_OK);
}

// Compiles one catalogue of the menu captions with msgfmt.
void MakeCatalogue(const QString &localeFolder, const QString &language, const QByteArray &suffix)
{
    const QString dir = localeFolder + QLatin1Char('/') + language + QStringLiteral("/LC_MESSAGES");
    // The entry with the empty msgid is the catalogue's header; gettext takes the character set
    // from it.
    QByteArray po = "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n";
    // The captions are listed without their dots, which the library appends after translating.
    for (const char *id : {"Browse Directory", "Show On Map", "Edit", "Rename", "No Items Selected."})
        po += QByteArray("msgid \"") + id + "\"\nmsgstr \"" + id + " " + suffix + "\"\n\n";
    testsupport::writeFile(dir + QStringLiteral("/default.po"), po);
    QProcess msgfmt;
    msgfmt.start(QStringLiteral("msgfmt"),
                 {QStringLiteral("-o"), dir + QStringLiteral("/default.mo"), dir + QStringLiteral("/default.po")});
    ASSERT_TRUE(msgfmt.waitForFinished(30000));
    ASSERT_EQ(msgfmt.exitCode(), 0) << msgfmt.readAllStandardError().toStdString();
}

TEST_F(ShellExtHostTest, CaptionsFollowTheProgramsLanguage)
{
    const QString documents = FTree.path(QStringLiteral("home/Documents/Lodestamp"));
    // Each language exists in one place only, so the suffix of a caption tells which configuration
    // was followed and where the catalogue was found.
    MakeCatalogue(FTree.ProgramFolder() + QStringLiteral("/locale"), QStringLiteral("de"), "(de)");
    MakeCatalogue(documents + QStringLiteral("/locale"), QStringLiteral("fr"), "(fr)");
    // "DE" must find the folder "de", so the language is taken without regard to case. A language
    // without a catalogue leaves the captions as they are in the code.
    const struct {
        const char *Name;
        const char *ProgramConfig; // null: none beside the program
        const char *DocumentsConfig;
        const char *Suffix; // of the translations expected
    } cases[] = {
        {"the program's config.ini wins", "[Misc]\nLanguage=DE\n", "[Misc]\nLanguage=fr\n", " (de)"},
        {"else the one in Documents", nullptr, "[Misc]\nLanguage=fr\n", " (fr)"},
        {"a language without catalogue", "[Misc]\nLanguage=it\n", nullptr, ""},
        {"no configuration at all", nullptr, nullptr, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case needs a fresh load to see its own configuration. The handler of the preceding
        // round is already released, as it must be before its code is unloaded.
        FLibrary.reset();
        // Both files are removed first, since a null entry means that the file must not exist; a
        // failed removal of a missing file doesn't matter.
        QFile::remove(FTree.ProgramFolder() + QStringLiteral("/config.ini"));
        QFile::remove(documents + QStringLiteral("/config.ini"));
        if (c.ProgramConfig)
            testsupport::writeFile(FTree.ProgramFolder() + QStringLiteral("/config.ini"), c.ProgramConfig);
        if (c.DocumentsConfig)
            testsupport::writeFile(documents + QStringLiteral("/config.ini"), c.DocumentsConfig);
        Load();
        TComPtr<IContextMenu> handler = Handler({});
        TMenu menu;
        ASSERT_TRUE(SUCCEEDED(handler->QueryContextMenu(&menu, 0, 1, 10, CMF_NORMAL)));
        const QString suffix = QLatin1String(c.Suffix);
        EXPECT_EQ(menu.Items.at(0).Submenu->Items.at(3).Caption, QStringLiteral("Rename") + suffix + QStringLiteral("..."));
        // The messages speak the same language.
        EXPECT_EQ(Invoke(handler.get(), MAKEINTRESOURCEA(0)), S_OK);
        EXPECT_EQ(FHost.Messages, QStringList{QStringLiteral("No Items Selected.") + suffix});
        // FHost outlives the round, and the next one expects exactly one message.
        FHost.Messages.clear();
    }
}

} // namespace
