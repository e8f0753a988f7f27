// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/SettingsDialogModel.h"
#include "dialogs/SettingsDialogRules.h"
#include "foundation/Strings.h"
#include "foundation/Strings2.h"
#include "foundation/VirtualKeys.h"
#include "imagedata/FileFormat.h"
#include "platform/DateTime.h"
#include "platform/DelphiFormat.h"
#include "settings/ActionShortcuts.h"

#include <QAction>
#include <QMenu>
#include <QObject>

#include <gtest/gtest.h>

#include <map>

namespace {

// The user's decimal separator for the scope of a test.
class ScopedDecimalSeparator {
public:
    // Keeps the whole settings before changing the one character. They are global to the process,
    // so two of these objects must end in reverse order of their creation.
    explicit ScopedDecimalSeparator(QChar separator) : FSaved(platform::userFormatSettings())
    {
        platform::FormatSettings settings = FSaved;
        settings.decimalSeparator = separator;
        platform::setUserFormatSettings(settings);
    }
    // Also runs when a failed ASSERT leaves the test early, so later tests get the old separator
    // back.
    ~ScopedDecimalSeparator() { platform::setUserFormatSettings(FSaved); }

private:
    platform::FormatSettings FSaved;
};

// A menu bar of named actions: "File" with "Open" and a submenu "Recent"
// holding "Clear", and "Help" with "About".
struct FakeMenu : TMenuItems {
    // Must stay the first member: the actions below are created by initialisers that run in
    // declaration order and take Owner as parent. It is also destroyed last and then deletes the
    // actions.
    QObject Owner;
    QAction *File = Make("&File", "mnuFile");
    QAction *Open = Make("&Open...", "acOpen");
    QAction *Recent = Make("&Recent", "subRecent");
    QAction *Clear = Make("C&lear", "acClear");
    QAction *Hidden = Make("Hidden", "acHidden");
    QAction *Help = Make("&Help", "mnuHelp");
    QAction *About = Make("&About", "acAbout");
    // These stay empty and only mark their actions as submenus; the items come from Children.
    QMenu FileMenu, RecentMenu, HelpMenu;
    // The items below each action in menu order, with nullptr as key for the menu bar itself.
    std::map<QAction *, QList<QAction *>> Children;

    FakeMenu()
    {
        File->setMenu(&FileMenu);
        Recent->setMenu(&RecentMenu);
        Help->setMenu(&HelpMenu);
        Hidden->setVisible(false);
        auto *separator = Make("", "");
        separator->setSeparator(true);
        Children[nullptr] = {File, Help};
        // Holds a separator and an invisible action besides the two entries, so that a walk over
        // the menu has something to leave out.
        Children[File] = {Open, separator, Recent, Hidden};
        Children[Recent] = {Clear};
        Children[Help] = {About};
    }
    QAction *Make(const char *text, const char *name)
    {
        auto *action = new QAction(QString::fromUtf8(text), &Owner);
        action->setObjectName(QString::fromLatin1(name));
        return action;
    }
    // A command has no entry in the map and gets an empty list, which ends a walk down the tree.
    [[nodiscard]] QList<QAction *> GetItems(QAction *parent) const override
    {
        const auto it = Children.find(parent);
        return it == Children.end() ? QList<QAction *>() : it->second;
    }
};

} // namespace

TEST(SettingsDialogRules, PagesHelpAndEdition)
{
    // In page order. The last page's context, 4000, is also the answer for a page number that
    // doesn't exist.
    const int contexts[SettingsPageCount] = {4010, 4015, 4020, 4030, 4040, 4043, 4045, 4050, 4060, 4070, 4000};
    for (int page = 0; page < SettingsPageCount; ++page)
        EXPECT_EQ(SettingsPageHelpContext(page), contexts[page]) << page;
    EXPECT_EQ(SettingsPageHelpContext(99), 4000);
    // The second argument is the edition: spMavelo shows in edition 2 but not in 1, while spWuro
    // shows in 0 but not in 2.
    EXPECT_TRUE(IsSettingsPageVisible(spWuro, 0));
    EXPECT_FALSE(IsSettingsPageVisible(spMavelo, 1));
    EXPECT_FALSE(IsSettingsPageVisible(spWuro, 2));
    EXPECT_TRUE(IsSettingsPageVisible(spMavelo, 2));
    EXPECT_EQ(ValidSettingsPage(spMenu, 0), spMenu);
    // A real page that this edition hides falls back to the first choice just as numbers outside
    // the range do.
    EXPECT_EQ(ValidSettingsPage(spMavelo, 0), spFileOptions);
    EXPECT_EQ(ValidSettingsPage(-3, 0), spFileOptions);
    EXPECT_EQ(ValidSettingsPage(42, 0), spFileOptions);
}

TEST(SettingsDialogRules, SaveOptionBoxesOverSeveralFileTypes)
{
    // The two sets disagree on option 4, agree on 6 being on and agree on 9 being off.
    TFileFormatOptions jpeg(0), canon(3);
    jpeg.SetOption(4, true);
    canon.SetOption(4, false);
    jpeg.SetOption(6, true);
    canon.SetOption(6, true);
    jpeg.SetOption(9, false);
    canon.SetOption(9, false);
    // Grey appears, and is allowed, only when the selected sets disagree. One set alone gives its
    // own value, and an empty selection gives an unticked box.
    const struct {
        int Option;
        std::vector<const TFileFormatOptions *> Selected;
        TTriState State;
        bool AllowGrayed;
    } cases[] = {
        {4, {&jpeg, &canon}, TTriState::Grayed, true},
        {6, {&jpeg, &canon}, TTriState::Checked, false},
        {9, {&jpeg, &canon}, TTriState::Unchecked, false},
        {4, {&jpeg}, TTriState::Checked, false},
        {4, {}, TTriState::Unchecked, false},
    };
    for (const auto &c : cases) {
        const TSaveOptionBox box = SaveOptionBoxOf(c.Selected, c.Option);
        EXPECT_EQ(box.State, c.State) << c.Option << " of " << c.Selected.size();
        EXPECT_EQ(box.AllowGrayed, c.AllowGrayed) << c.Option << " of " << c.Selected.size();
    }

    // A grey box changes neither set; a set box reaches both.
    StoreSaveOptionBox({&jpeg, &canon}, 4, TTriState::Grayed);
    // The sets still disagree, so storing a box that the user left grey loses nothing.
    EXPECT_TRUE(jpeg.GetOption(4));
    EXPECT_FALSE(canon.GetOption(4));
    StoreSaveOptionBox({&jpeg, &canon}, 4, TTriState::Checked);
    EXPECT_TRUE(canon.GetOption(4));
    StoreSaveOptionBox({&jpeg, &canon}, 4, TTriState::Unchecked);
    EXPECT_FALSE(jpeg.GetOption(4));
}

TEST(SettingsDialogRules, SaveOptionEnablesAndQuestions)
{
    // Option 0 switches between two groups: unticked leaves the XMP option open, ticked the other
    // two. Grey means that the file types differ, so both groups stay open.
    const struct {
        TTriState Option0;
        bool Sidecar, Xmp;
    } enables[] = {{TTriState::Unchecked, false, true}, {TTriState::Checked, true, false}, {TTriState::Grayed, true, true}};
    for (const auto &c : enables) {
        const TSaveOptionEnables e = SaveOptionEnables(c.Option0);
        EXPECT_EQ(e.UpdateExistingData, c.Sidecar);
        EXPECT_EQ(e.AlwaysUpdateExif, c.Sidecar);
        EXPECT_EQ(e.UpdateXmpWhenExists, c.Xmp);
    }

    // Only clearing option 1 or 2 asks something; 0 means no question. For option 1 the text
    // depends on option 2: ticked gives 742, grey or unticked 743.
    const struct {
        int Option;
        TTriState NewState, Option2;
        int Question;
    } questions[] = {
        {2, TTriState::Unchecked, TTriState::Unchecked, 744}, {1, TTriState::Unchecked, TTriState::Checked, 742},
        {1, TTriState::Unchecked, TTriState::Grayed, 743},    {1, TTriState::Unchecked, TTriState::Unchecked, 743},
        {1, TTriState::Checked, TTriState::Checked, 0},       {2, TTriState::Grayed, TTriState::Grayed, 0},
        {0, TTriState::Unchecked, TTriState::Checked, 0},     {6, TTriState::Unchecked, TTriState::Checked, 0},
    };
    for (const auto &c : questions)
        EXPECT_EQ(SaveOptionQuestion(c.Option, c.NewState, c.Option2), c.Question) << c.Option;
    // Taking back a change leads to grey or ticked but not to unticked, which is the very change
    // that was asked about.
    EXPECT_EQ(SaveOptionRevert(true), TTriState::Grayed);
    EXPECT_EQ(SaveOptionRevert(false), TTriState::Checked);
}

TEST(SettingsDialogRules, StoredNumbers)
{
    // Metres to feet and back; OK stores metres from either unit.
    EXPECT_DOUBLE_EQ(ConvertSplitDistance(3048, false, true), 10000);
    // The second argument says whether the value is in feet, the third whether the result should
    // be: 10000 ft × 0.3048 = 3048 m. With equal units the value passes unchanged.
    EXPECT_DOUBLE_EQ(ConvertSplitDistance(10000, true, false), 3048);
    EXPECT_DOUBLE_EQ(ConvertSplitDistance(2000, true, true), 2000);
    // 2000 m becomes about 6561.68 ft and must come back as 2000 m, so switching units before OK
    // doesn't shift the stored distance.
    EXPECT_DOUBLE_EQ(SplitMetersToStore(ConvertSplitDistance(2000, false, true), true), 2000);
    EXPECT_DOUBLE_EQ(SplitMetersToStore(2000, false), 2000);

    // Stored values other than 0 and 1, negative ones included, end up at choice 2.
    const std::pair<int, int> elevation[] = {{0, 0}, {1, 1}, {2, 2}, {5, 2}, {-1, 2}};
    for (const auto &[stored, choice] : elevation)
        EXPECT_EQ(ElevationChoiceOf(stored), choice) << stored;

    // Unknown stored values select the last entry, 3, and an index of -1 is stored as 3 below.
    const std::pair<int, int> wuro[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {7, 3}, {-1, 3}};
    for (const auto &[stored, index] : wuro)
        EXPECT_EQ(WuroPrivacyIndexOf(stored), index) << stored;
    const std::pair<int, int> wuroStored[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {-1, 3}};
    for (const auto &[index, stored] : wuroStored)
        EXPECT_EQ(WuroPrivacyToStore(index), stored) << index;
    // There are only two entries here, so each stored value except 0 shows as the second. Storing
    // that entry writes 3, which means that a stored 1 or 2 turns into 3 on the way through the
    // dialog.
    const std::pair<int, int> mavelo[] = {{0, 0}, {2, 1}, {3, 1}, {1, 1}};
    for (const auto &[stored, index] : mavelo)
        EXPECT_EQ(MaveloPrivacyIndexOf(stored), index) << stored;
    EXPECT_EQ(MaveloPrivacyToStore(0), 0);
    EXPECT_EQ(MaveloPrivacyToStore(1), 3);
    EXPECT_EQ(MaveloPrivacyToStore(-1), 3);

    // Seconds in the dialog, milliseconds in the settings.
    EXPECT_EQ(TimeoutToStore(7), 7000);
    EXPECT_EQ(TimeoutToStore(0), 0);
    EXPECT_EQ(TimeoutSecondsOf(5000), 5);
    // The division cuts off: 5999 ms shows as 5 s, not 6.
    EXPECT_EQ(TimeoutSecondsOf(5999), 5);

    // Blanks around the number are ignored. Text that is no number, a negative one and 70000,
    // which is above the highest port 65535, all give 0.
    const std::pair<const char *, int> ports[] = {{"8080", 8080}, {" 80 ", 80}, {"x", 0}, {"", 0}, {"70000", 0}, {"-1", 0}};
    for (const auto &[text, port] : ports)
        EXPECT_EQ(ProxyPortOf(QString::fromLatin1(text)), port) << text;

    // The closing slash is taken off for editing, and an empty address stays empty.
    EXPECT_EQ(GeoNamesUrlForEdit("http://geo.example/"), "http://geo.example");
    EXPECT_EQ(GeoNamesUrlForEdit(""), "");
}

TEST(SettingsDialogRules, CaptionsUseTheUsersDecimalSeparator)
{
    // Set before the captions are built, since they take the separator at the time of the call.
    const ScopedDecimalSeparator comma(u',');
    const TCoordinateCaptions withSeconds = CoordinateFormatCaptions(QStringLiteral("en"), true);
    EXPECT_EQ(withSeconds.Decimal, GetUiText(976) + " (52,552089)");
    EXPECT_TRUE(withSeconds.Sexagesimal.startsWith(GetUiText(975) + " (N52°33'"));
    EXPECT_NE(withSeconds.Sexagesimal, CoordinateFormatCaptions(QStringLiteral("en"), false).Sexagesimal);
    // Both examples are the same latitude: 30 seconds are 30 / 60 = 0.5 minutes, so 33'30,00"
    // equals 33,5000'.
    EXPECT_EQ(SexagesimalExampleCaptions(), (QStringList{"N52°33'30,00\"", "N52°33,5000'"}));
    EXPECT_EQ(CropFactorText(1.5), "1,500");
}

TEST(SettingsDialogRules, AccountInformationMessages)
{
    TGeoNamesSettings::TAccountInfo info;
    // With false as first argument the request itself failed, so the text is fixed and info plays
    // no part.
    EXPECT_EQ(AccountInfoMessage(false, "anna", info).Text, GetUiText2(188));
    EXPECT_TRUE(AccountInfoMessage(false, "anna", info).Error);

    // A request that went through can still bring an error from the service; its text follows ours
    // after a blank line.
    info.Error = QStringLiteral("user does not exist.");
    const TAccountInfoMessage problem = AccountInfoMessage(true, "anna", info);
    EXPECT_TRUE(problem.Error);
    EXPECT_EQ(problem.Text, GetUiText2(189) + "\r\n\r\nuser does not exist.");

    info.Error.clear();
    info.CreditsTotal = 1000;
    info.CreditsTotalUsed = 12;
    info.CreditLimitPerHour = 20;
    // A negative limit stands for unknown and shows as a question mark, while 0 is a real value
    // and shows as 0.
    info.CreditLimitPerDay = -1;
    info.CreditLimitPerWeek = 0;
    // The blanks around the user name must not reach the message.
    const TAccountInfoMessage account = AccountInfoMessage(true, " anna ", info);
    EXPECT_FALSE(account.Error);
    const QStringList lines = account.Text.split("\r\n");
    // Three lines of heading and six of values. This has to be an ASSERT because the lines are
    // read by index next.
    ASSERT_EQ(lines.size(), 9) << account.Text.toStdString();
    EXPECT_EQ(lines[0], "The following information has been retrieved");
    EXPECT_EQ(lines[1], "from GeoNames for the user \"anna\":");
    EXPECT_EQ(lines.mid(3), (QStringList{"Account valid until: ?", "Credits total: 1000", "Credits used: 12",
                                         "Limit per hour: 20", "Limit per day: ?", "Limit per week: 0"}));
    // Until now the date was unset and shown as a question mark; once set, it is written in the
    // user's date format.
    info.ValidTill = platform::EncodeDate(2030, 1, 31);
    EXPECT_TRUE(AccountInfoMessage(true, "anna", info).Text.contains(": " + platform::DateToStr(info.ValidTill)));
}

TEST(SettingsDialogRules, CameraRowsByModeAndFilter)
{
    // Five cameras in all. The second argument of SetFactor is true for a camera of the user's
    // own, here the Pentax.
    TVuskCameraCropFactors table;
    table.SetFactor("Canon EOS 5D", false, 1.0);
    table.SetFactor("Canon EOS 400D", false, 1.6);
    table.SetFactor("Nikon D70", false, 1.5);
    table.SetFactor("Pentax K10D", true, 1.53);
    // Puts a changed value on a listed camera, which makes the Nikon count as custom until
    // ResetFactor takes it away again.
    table.SetEditedFactor("Nikon D70", 1.52);
    // A camera without a known factor is still a row, which brings the full list to five.
    table.SetFactor("Sony Alpha", false, 0);
    const auto keys = [](const std::vector<TVuskCameraCropFactorData> &rows) {
        QStringList names;
        for (const auto &row : rows)
            names << QString::fromLatin1(row.Name);
        return names;
    };
    EXPECT_EQ(CameraRows(table, cvmAll, {}, "").size(), 5u);
    EXPECT_EQ(keys(CameraRows(table, cvmCustom, {}, "")), (QStringList{"Nikon D70", "Pentax K10D"}));
    // The selected names match in any case, and the Pentax given twice appears once.
    EXPECT_EQ(keys(CameraRows(table, cvmSelection, {"canon eos 400d", "Pentax K10D", "Pentax K10D"}, "")),
              (QStringList{"Canon EOS 400D", "Pentax K10D"}));
    // The filter is trimmed and ignores case. The rows come sorted by name, so the 400D stands
    // before the 5D although it was added later.
    EXPECT_EQ(keys(CameraRows(table, cvmAll, {}, " eos ")), (QStringList{"Canon EOS 400D", "Canon EOS 5D"}));
    // The filter narrows what the mode has left, and neither custom camera contains the text.
    EXPECT_EQ(keys(CameraRows(table, cvmCustom, {}, "eos")), QStringList());

    // The first true argument wins: a selection comes before custom cameras, and all cameras are
    // shown when there is neither.
    EXPECT_EQ(InitialCameraViewMode(true, false), cvmSelection);
    EXPECT_EQ(InitialCameraViewMode(true, true), cvmSelection);
    EXPECT_EQ(InitialCameraViewMode(false, true), cvmCustom);
    EXPECT_EQ(InitialCameraViewMode(false, false), cvmAll);
    // Both parts are trimmed and joined by a blank. The maker may be missing, but without a model
    // there is no key.
    EXPECT_EQ(CameraKeyOf(" Canon", "EOS 7D "), "Canon EOS 7D");
    EXPECT_EQ(CameraKeyOf("", "Model"), "Model");
    EXPECT_EQ(CameraKeyOf("Canon", ""), "");

    TVuskCameraCropFactorData entry;
    ASSERT_TRUE(table.FindFactor("Nikon D70", entry));
    // With true as second argument an edited camera is bold, a listed one grey and the user's own
    // normal. With false the listed Canon turns bold.
    EXPECT_EQ(CameraRowStyle(entry, true), TCameraRowStyle::Bold);
    ASSERT_TRUE(table.FindFactor("Canon EOS 5D", entry));
    EXPECT_EQ(CameraRowStyle(entry, true), TCameraRowStyle::Grey);
    EXPECT_EQ(CameraRowStyle(entry, false), TCameraRowStyle::Bold);
    ASSERT_TRUE(table.FindFactor("Pentax K10D", entry));
    EXPECT_EQ(CameraRowStyle(entry, true), TCameraRowStyle::Normal);

    table.ResetFactor("Nikon D70");
    // After the reset the Nikon is no longer custom, so only the Pentax is left to copy.
    EXPECT_EQ(CamerasClipboardText(CameraRows(table, cvmCustom, {}, "")), "Pentax K10D = 1.53");
    EXPECT_EQ(CamerasClipboardText(CameraRows(table, cvmAll, {}, "nikon sony")), "");
}

TEST(SettingsDialogRules, CropFactorTexts)
{
    const ScopedDecimalSeparator point(u'.');
    EXPECT_EQ(CropFactorText(0), "");
    // Treated like 0, although three decimals would round it up to 0.001.
    EXPECT_EQ(CropFactorText(0.0009), "");
    EXPECT_EQ(CropFactorText(1.5), "1.500");
    // Comma and point are both read, whatever the user's separator. Values outside 0 to 20 are
    // moved to the nearer end, so 25 gives 20 and -1 gives 0. Text that is no usable number, "nan"
    // included, gives the second argument, 1.3.
    const struct {
        const char *Text;
        double Expected;
    } cases[] = {{"1,6", 1.6}, {"1.6", 1.6}, {" 2 ", 2}, {"word", 1.3}, {"", 1.3}, {"25", 20}, {"-1", 0}, {"nan", 1.3}};
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(ParseCropFactor(QString::fromLatin1(c.Text), 1.3), c.Expected) << c.Text;
}

TEST(SettingsDialogRules, ShortcutTreePathsAndCells)
{
    FakeMenu menu;
    QObject actions;
    // The action list has actions of its own, tied to the menu's by object name only. The hidden
    // one is listed too, so its absence from the tree must come from being invisible, not from a
    // missing entry.
    for (QAction *action : {menu.Open, menu.Clear, menu.Hidden, menu.About}) {
        auto *listed = new QAction(&actions);
        listed->setObjectName(action->objectName());
    }
    // Comes before the shortcuts object is built from the list. Index 0 is acOpen, the first one
    // added.
    ActionsOfList(actions)[0]->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    const TActionShortcuts shortcuts(actions);

    // Menus always; commands with an entry; the hidden one is left out.
    const std::vector<TShortcutNode> tree = ShortcutTree(menu, shortcuts);
    ASSERT_EQ(tree.size(), 2u);
    EXPECT_EQ(tree[0].Item, menu.File);
    // Two of the four items under File remain, as the separator and the hidden action drop out.
    ASSERT_EQ(tree[0].Children.size(), 2u);
    EXPECT_EQ(tree[0].Children[0].Item, menu.Open);
    EXPECT_EQ(tree[0].Children[1].Item, menu.Recent);
    ASSERT_EQ(tree[0].Children[1].Children.size(), 1u);
    EXPECT_EQ(tree[0].Children[1].Children[0].Item, menu.Clear);
    EXPECT_EQ(tree[1].Children.size(), 1u);

    // The name is found in any case, and the path shows the captions without their ampersands. A
    // name that no menu has comes back as it was given.
    EXPECT_EQ(GetActionMenuPath(menu, "acclear"), "File | Recent | Clear");
    EXPECT_EQ(GetActionMenuPath(menu, "acNowhere"), "acNowhere");
    const quint16 ctrlO = ShortCutFromKeySequence(QKeySequence(Qt::CTRL | Qt::Key_O));
    EXPECT_EQ(FindShortcutOwnerText(menu, shortcuts, ctrlO), "File | Open...");
    // 0 means no shortcut. Clear and About have none either, and they must not be named as its
    // owners.
    EXPECT_EQ(FindShortcutOwnerText(menu, shortcuts, 0), "");
    EXPECT_EQ(FindShortcutOwnerText(menu, shortcuts, ShortCutFromKeySequence(QKeySequence(Qt::Key_F9))), "");

    // The first argument is 0 in both lines, so it is the second that tells a removed shortcut
    // from one that was not there.
    EXPECT_EQ(ShortcutCellText(0, -1), "removed");
    EXPECT_EQ(ShortcutCellText(0, 0), "");
    EXPECT_EQ(ShortcutCellText(ctrlO, 1), QKeySequence(Qt::CTRL | Qt::Key_O).toString(QKeySequence::NativeText));
}

TEST(SettingsDialogRules, ShortcutAndListStates)
{
    // Assign needs an entry, an allowed key and a typed value that differs from the current one.
    // Typing 0 over 6 therefore counts as a change, the removal. Set to default depends on Compare
    // being other than 0, even when the typed key isn't allowed, as in the fourth case.
    const struct {
        bool HasEntry;
        quint16 Typed, Current;
        bool Allowed;
        int Compare;
        bool Edit, Assign, Default;
    } cases[] = {
        {false, 5, 0, true, 0, false, false, false}, {true, 5, 5, true, 0, true, false, false},
        {true, 5, 6, true, 1, true, true, true},     {true, 5, 6, false, -1, true, false, true},
        {true, 0, 6, true, 0, true, true, false},
    };
    for (const auto &c : cases) {
        const TShortcutStates s = ShortcutStates(c.HasEntry, c.Typed, c.Current, c.Allowed, c.Compare);
        EXPECT_EQ(s.Edit, c.Edit);
        EXPECT_EQ(s.Assign, c.Assign);
        EXPECT_EQ(s.SetToDefault, c.Default);
    }
    // Up needs an index above 0 and Down one below Count - 1. No selection, -1, needs its own
    // rule, because -1 < 2 alone would enable Down.
    const struct {
        int Selected, Count;
        bool Up, Down;
    } moves[] = {{-1, 3, false, false}, {0, 3, false, true}, {1, 3, true, true}, {2, 3, true, false}, {0, 1, false, false}};
    for (const auto &c : moves) {
        EXPECT_EQ(ListMoveStates(c.Selected, c.Count).Up, c.Up) << c.Selected;
        EXPECT_EQ(ListMoveStates(c.Selected, c.Count).Down, c.Down) << c.Selected;
    }
    // The arguments are the ticked and the total number. Each button is on only while it would
    // change something, so an empty list has nothing to untick.
    EXPECT_TRUE(CheckAllStates(0, 3).All);
    EXPECT_FALSE(CheckAllStates(0, 3).None);
    EXPECT_FALSE(CheckAllStates(3, 3).All);
    EXPECT_TRUE(CheckAllStates(3, 3).None);
    EXPECT_FALSE(CheckAllStates(0, 0).None);
}

TEST(SettingsDialogRules, ControlStates)
{
    // The values are chosen so that each dependent control follows from a setting made here.
    TSettingsValues v;
    v.InitialMapPositionUseLast = false;
    v.StartupFilter = 2;
    v.ProxyFromSystem = false;
    v.GeoNamesUseCommercial = true;
    v.Mavelo.PrivacyUseLast = false;
    TSettingsStates s = SettingsStates(v);
    EXPECT_TRUE(s.HomeFavorite);
    EXPECT_TRUE(s.FilterTemplate);
    EXPECT_TRUE(s.ProxyEdits);
    EXPECT_FALSE(s.GeoNamesPublicUrl);
    EXPECT_TRUE(s.GeoNamesCommercial);
    // Only the other service was changed, so this one must keep its own state.
    EXPECT_FALSE(s.WuroPrivacy);
    EXPECT_TRUE(s.MaveloPrivacy);

    // Only the location keywords and the created date let the auto fields on.
    v.AutoFieldsAfterReading = true;
    // Stays on until the end of the test, which shows that it doesn't count as a source for the
    // auto fields.
    v.FlickrKeywords = true;
    v.LocationKeywords[3] = true;
    EXPECT_TRUE(SettingsStates(v).AutoFieldsAfterReading);
    v.LocationKeywords[3] = false;
    EXPECT_FALSE(SettingsStates(v).AutoFieldsAfterReading);
    // Writes back into the values: an option whose control is disabled is cleared, so a tick that
    // can't be seen as active isn't stored.
    ApplySettingsStates(v);
    EXPECT_FALSE(v.AutoFieldsAfterReading);
    // The second source is enough on its own, with the location keyword still off, so the tick now
    // survives.
    v.CreatedDateFromTakenDate = true;
    v.AutoFieldsAfterReading = true;
    ApplySettingsStates(v);
    EXPECT_TRUE(v.AutoFieldsAfterReading);
}
