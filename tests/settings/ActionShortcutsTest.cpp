// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/ActionShortcuts.h"

#include "TestSupport.h"
#include "foundation/VirtualKeys.h"
#include "imagedata/ImageSearch.h"
#include "platform/IniFile.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QHash>
#include <QTemporaryDir>

namespace {

// Checks how keyboard shortcuts are turned into 16-bit values and back, and how a table of them is
// kept in step with a list of actions, an ini file and the menu. The fixture's object list owns
// the actions; the table is built from them, changed or loaded, and then applied or saved. A value
// is a key code joined with modifier bits: 16467 is 16384 for Ctrl plus 83 for S. Zero stands for
// no shortcut. Reserved shortcuts are kept apart from the editable entries, and much of the
// checking concerns which side an action ends up on.
constexpr quint16 CtrlS = 16467;
constexpr quint16 CtrlR = scCtrl | 'R';

TEST(ShortcutKeys, ValuesAndKeySequences)
{
    // Function keys count up from F1 at 112, so F3 is 114 and F24 is 112 + 23 = 135, or 0x87. Each
    // row is checked in both directions, so a value must belong to one key sequence only.
    struct Case {
        const char *sequence;
        quint16 value;
    } cases[] = {
        {"Ctrl+S", CtrlS},
        {"F1", 112},
        {"Shift+F3", scShift | 114},
        {"Alt+Left", scAlt | 37},
        {"Ctrl+Shift+Z", scCtrl | scShift | 'Z'},
        {"Del", 46},
        {"Ctrl+0", scCtrl | '0'},
        {"Ctrl++", scCtrl | 0xBB},
        {"Esc", 27},
        {"F24", 0x87},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sequence);
        const QKeySequence sequence(QString::fromLatin1(c.sequence));
        EXPECT_EQ(ShortCutFromKeySequence(sequence), c.value);
        EXPECT_EQ(KeySequenceFromShortCut(c.value), sequence);
    }
    // The keypad modifier selects another key code: 5 on the keypad is 0x65, not the character
    // '5'. Likewise the keypad's plus below is 0x6B where the main one in the table is 0xBB.
    EXPECT_EQ(ShortCutFromKey(Qt::Key_5, Qt::KeypadModifier), 0x65);
    EXPECT_EQ(KeySequenceFromShortCut(0x65), QKeySequence(Qt::KeypadModifier | Qt::Key_5));
    EXPECT_EQ(ShortCutFromKey(Qt::Key_Plus, Qt::KeypadModifier | Qt::ControlModifier), scCtrl | 0x6B);
    // The value has no bit for Meta, so the whole sequence becomes 0 rather than a plain X.
    EXPECT_EQ(ShortCutFromKeySequence(QKeySequence(QStringLiteral("Meta+X"))), 0);
    EXPECT_EQ(ShortCutFromKeySequence(QKeySequence()), 0);
    EXPECT_TRUE(KeySequenceFromShortCut(0).isEmpty());
    // A modifier with an unknown key code gives an empty sequence, not the modifier alone.
    EXPECT_TRUE(KeySequenceFromShortCut(scCtrl | 0xFF).isEmpty());
}

// A menu bar as a map from an item (null: the bar) to its items.
class FakeMenu : public TMenuItems {
public:
    // An action without an entry yields an empty list, which ends a walk down the menu.
    QList<QAction *> GetItems(QAction *parent) const override { return Items.value(parent); }
    QHash<QAction *, QList<QAction *>> Items;
};

class ActionShortcutsTest : public ::testing::Test {
protected:
    // The object name is what ini entries and lookups by name refer to. FList is the parent, so it
    // deletes the action together with the fixture.
    QAction *Add(const char *name, const char *keys = "")
    {
        auto *action = new QAction(QString::fromLatin1(name), &FList);
        action->setObjectName(QString::fromLatin1(name));
        action->setShortcut(QKeySequence(QString::fromLatin1(keys)));
        return action;
    }
    [[nodiscard]] QString Ini() const { return FDir.filePath(QStringLiteral("config.ini")); }
    [[nodiscard]] static quint16 Of(const QAction *a) { return ShortCutFromKeySequence(a->shortcut()); }

    QObject FList;
    QTemporaryDir FDir;
};

// A hidden command is listed only for its key, which as every key of an
// action in no menu is then reserved; one without a key is not offered.
TEST_F(ActionShortcutsTest, HiddenCommandsAreListedOnlyForTheirKeys)
{
    QAction *keyed = Add("acDebugKey", "Ctrl+Shift+Alt+8");
    QAction *keyless = Add("acHiddenFeature");
    MarkHiddenCommand(keyed);
    MarkHiddenCommand(keyless);
    Add("acVisible");
    TActionShortcuts shortcuts(FList);
    EXPECT_NE(shortcuts.FindByAction(keyed), nullptr);
    EXPECT_EQ(shortcuts.FindByAction(keyless), nullptr);
    shortcuts.ReadFromActions(FList);
    // The two are acDebugKey and acVisible. A visible action is listed even without a key.
    EXPECT_EQ(shortcuts.GetCount(), 2);
    EXPECT_EQ(shortcuts.FindByAction(keyless), nullptr);
}

TEST_F(ActionShortcutsTest, LoadingTakesShortcutsFromOtherActionsUnlessReserved)
{
    QAction *save = Add("acSaveChanges");
    QAction *other = Add("acOther", "Ctrl+S");
    QAction *refresh = Add("acRefresh", "Ctrl+R");
    QAction *hidden = Add("acHidden", "F2");
    hidden->setVisible(false);
    TActionShortcuts shortcuts(FList);
    // Four actions exist, but the invisible one is left out.
    EXPECT_EQ(shortcuts.GetCount(), 3);
    EXPECT_EQ(shortcuts.FindByAction(hidden), nullptr);
    // Reserving the key removes its holder acRefresh from the entries, which takes the count from
    // 3 to 2. Alt+X has no holder, yet it is reserved as well.
    shortcuts.ReserveShortcut(CtrlR);
    shortcuts.ReserveShortcut(scAlt | 'X');
    EXPECT_EQ(shortcuts.GetCount(), 2);
    EXPECT_EQ(shortcuts.GetReservedCount(), 2);
    EXPECT_FALSE(shortcuts.IsShortcutAllowed(CtrlR));
    EXPECT_FALSE(shortcuts.IsShortcutAllowed(scAlt | 'X'));
    // The holder of a reserved shortcut stays out of the entries when they
    // are read again.
    shortcuts.ReadFromActions(FList);
    EXPECT_EQ(shortcuts.GetCount(), 2);
    EXPECT_EQ(shortcuts.FindByAction(refresh), nullptr);
    // Zero must stay allowed, or a shortcut could not be cleared.
    EXPECT_TRUE(shortcuts.IsShortcutAllowed(0));

    // Names are matched without regard to case, and an entry for an unknown action is ignored.
    // 16467 is Ctrl+S, held by acOther until now.
    testsupport::writeFile(Ini(), "[Shortcuts]\r\nACSAVECHANGES=16467\r\nacNoSuchAction=112\r\n");
    shortcuts.LoadFromIni(FList, Ini(), QStringLiteral("Shortcuts"));
    EXPECT_EQ(Of(save), CtrlS);
    EXPECT_EQ(Of(other), 0) << "Ctrl+S was taken from its holder";

    // 16466 is 16384 + 82, the reserved Ctrl+R. Loading still gives it to acSaveChanges but does
    // not take it from acRefresh, so both hold it afterwards. The unreadable number leaves acOther
    // without a shortcut.
    testsupport::writeFile(Ini(), "[Shortcuts]\r\nacSaveChanges=16466\r\nacOther=junk\r\n");
    shortcuts.LoadFromIni(FList, Ini(), QStringLiteral("Shortcuts"));
    EXPECT_EQ(Of(save), CtrlR);
    EXPECT_EQ(Of(refresh), CtrlR) << "a reserved shortcut stays on its holder";
    EXPECT_EQ(Of(other), 0);
    // The invisible action was never an entry, so loading leaves its F2 (113) alone.
    EXPECT_EQ(Of(hidden), 113);
}

TEST_F(ActionShortcutsTest, SavingStoresOnlyChangedShortcuts)
{
    QAction *save = Add("acSaveChanges", "Ctrl+S");
    QAction *zoom = Add("acZoom", "F5");
    Add("acPlain");
    // The shortcuts read here are the ones that saving compares the actions with, so the table
    // must be built before the changes below.
    TActionShortcuts shortcuts(FList);
    testsupport::writeFile(Ini(), "[Other]\r\nk=v\r\n[Shortcuts]\r\nacStale=1\r\n");

    zoom->setShortcut(QKeySequence(QStringLiteral("F6")));
    save->setShortcut(QKeySequence(QStringLiteral("Ctrl+W")));
    // Changed and changed back counts as unchanged: the comparison is by value.
    save->setShortcut(QKeySequence(QStringLiteral("Ctrl+S")));
    {
        // The inner block ends the writing object before the file is opened again for the checks.
        platform::IniFile out(Ini());
        shortcuts.SaveToIni(FList, out, QStringLiteral("Shortcuts"));
        out.UpdateFile();
    }
    const platform::IniFile ini(Ini());
    // acStale is gone because saving replaces the section's old entries; the other section keeps
    // its own.
    EXPECT_EQ(ini.keys(QStringLiteral("Shortcuts")), QStringList{QStringLiteral("acZoom")});
    // F6 is 112 + 5 = 117.
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Shortcuts"), QStringLiteral("acZoom"), 0), 117);
    EXPECT_EQ(ini.ReadString(QStringLiteral("Other"), QStringLiteral("k"), {}), QStringLiteral("v"));

    // The entries keep the first shortcuts, so applying them undoes the change.
    shortcuts.ApplyToActions(FList);
    EXPECT_EQ(Of(zoom), 116);
}

TEST_F(ActionShortcutsTest, EditingComparingAndTheMenu)
{
    QAction *file = Add("acFile");
    QAction *open = Add("acOpen", "Ctrl+O");
    QAction *hidden = Add("acNotInMenu", "F9");
    QAction *none = Add("acNone");
    TActionShortcuts shortcuts(FList);
    // The copy is independent: later changes to shortcuts do not reach it, so it serves as the
    // state to compare with.
    const TActionShortcuts original(shortcuts);

    FakeMenu menu;
    // The null key stands for the bar, so acOpen is found only by going down through acFile.
    menu.Items[nullptr] = {file};
    menu.Items[file] = {open};
    EXPECT_TRUE(TActionShortcuts::IsInMenu(menu, {QStringLiteral("ACOPEN"), 0}));
    EXPECT_FALSE(TActionShortcuts::IsInMenu(menu, {QStringLiteral("acNotInMenu"), 0}));
    // Of the two actions outside the menu only acNotInMenu has a key, F9, so one shortcut is
    // reserved and that action leaves the entries.
    shortcuts.ReserveShortcutsNotInMenu(menu);
    EXPECT_EQ(shortcuts.GetReservedCount(), 1);
    EXPECT_FALSE(shortcuts.IsShortcutAllowed(0x78)); // F9
    EXPECT_NE(shortcuts.FindByAction(none), nullptr) << "no shortcut: stays editable";
    EXPECT_EQ(shortcuts.FindByAction(hidden), nullptr);

    // Setting a shortcut takes it from its present holder, here acOpen, so that no two entries
    // share it.
    shortcuts.SetShortcut(none, scCtrl | 'O');
    EXPECT_EQ(shortcuts.FindByAction(open)->ShortCut, 0);
    EXPECT_EQ(shortcuts.FindByShortcut(scCtrl | 'O')->Name, QStringLiteral("acNone"));
    // This is not the number of all unequal entries: acOpen and acNone both differ, yet the count
    // is 1 from either side.
    EXPECT_EQ(shortcuts.CountDifferences(original), 1) << "acOpen lost its shortcut; acNone had none before";
    EXPECT_EQ(original.CountDifferences(shortcuts), 1);
    // The sign tells the direction: -1 for a shortcut lost against the other table, 1 for one
    // gained, 0 for no difference or a null action.
    EXPECT_EQ(shortcuts.CompareWith(original, open), -1);
    EXPECT_EQ(shortcuts.CompareWith(original, none), 1);
    EXPECT_EQ(shortcuts.CompareWith(original, file), 0);
    EXPECT_EQ(original.CompareWith(shortcuts, hidden), 1) << "only here, with a shortcut";
    EXPECT_EQ(shortcuts.CompareWith(original, nullptr), 0);
    EXPECT_EQ(FindShortcutByActionName(original, QStringLiteral("ACNONE"))->ShortCut, 0);

    TActionShortcuts copy(original);
    copy.Assign(shortcuts);
    EXPECT_EQ(copy.CountDifferences(shortcuts), 0);
    // Assign() carries the reserved shortcuts over together with the entries.
    EXPECT_EQ(copy.GetReservedCount(), 1);
    copy.ApplyToActions(FList);
    EXPECT_EQ(Of(none), scCtrl | 'O');
    EXPECT_EQ(Of(hidden), 120) << "a reserved action keeps its shortcut";
}

TEST_F(ActionShortcutsTest, SearchActionsFollowTheNamedSearches)
{
    Add("acSearch", "F3");
    Add("SearchBox"); // named like a search action, but not generated
    TActionShortcuts shortcuts(FList);
    TImageSearch searches;
    searches.StoreCurrentAs(QStringLiteral("Holiday"));
    searches.StoreCurrentAs(QStringLiteral("Trip"));
    shortcuts.UpdateSearchActions(FList, searches);
    // The digits derive from the search's name alone, and its Search and Filter actions share
    // them.
    EXPECT_EQ(TActionShortcuts::SearchActionName(QStringLiteral("Holiday")),
              QStringLiteral("Search84B8343A7057DCAB0A7C7ACB6DD4862E"));
    auto *search = FList.findChild<QAction *>(QStringLiteral("Search84B8343A7057DCAB0A7C7ACB6DD4862E"));
    auto *filter = FList.findChild<QAction *>(QStringLiteral("Filter84B8343A7057DCAB0A7C7ACB6DD4862E"));
    ASSERT_TRUE(search && filter);
    EXPECT_EQ(search->text(), QStringLiteral("Holiday"));
    EXPECT_EQ(filter->data().toInt(), 0);
    // Two actions of the test plus a search and a filter for each of two names make 2 + 2 * 2 = 6.
    EXPECT_EQ(ActionsOfList(FList).size(), 6);
    EXPECT_NE(shortcuts.FindByAction(filter), nullptr);

    // A stored shortcut of the old name finds no action after a rename.
    testsupport::writeFile(Ini(), "[Shortcuts]\r\nSearch84B8343A7057DCAB0A7C7ACB6DD4862E=112\r\n");
    shortcuts.UpdateSearchActions(FList, searches); // nothing changed: nothing recreated
    // Comparing pointers shows that the same object is still there, so a menu or button holding it
    // stays valid.
    EXPECT_EQ(FList.findChild<QAction *>(search->objectName()), search);
    searches.Rename(QStringLiteral("Holiday"), QStringLiteral("Urlaub 2024"));
    shortcuts.UpdateSearchActions(FList, searches);
    // The renamed search gets new actions under a new name. The pointers search and filter are not
    // used from here on.
    EXPECT_EQ(FList.findChild<QAction *>(QStringLiteral("Search84B8343A7057DCAB0A7C7ACB6DD4862E")), nullptr);
    EXPECT_EQ(shortcuts.FindByName(QStringLiteral("Filter84B8343A7057DCAB0A7C7ACB6DD4862E")), nullptr);
    auto *renamed = FList.findChild<QAction *>(QStringLiteral("SearchF79CDE4F2A906A27856CD9C0CD8CA6B1"));
    ASSERT_NE(renamed, nullptr);
    shortcuts.LoadFromIni(FList, Ini(), QStringLiteral("Shortcuts"));
    EXPECT_TRUE(renamed->shortcut().isEmpty());
    // Generated actions are not recognised by the start of their name, or this one would have been
    // removed with them.
    EXPECT_NE(FList.findChild<QAction *>(QStringLiteral("SearchBox")), nullptr);
    EXPECT_EQ(ActionsOfList(FList).size(), 6);
}

} // namespace
