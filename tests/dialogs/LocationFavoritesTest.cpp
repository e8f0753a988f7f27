// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/LocationFavoritesFields.h"
#include "dialogs/ufrmLocationFavorites.h"
#include "dialogs/FieldHistory.h"
#include "dialogs/ufrmEditDataItemHistory.h"

#include "foundation/ui/MessageDialog.h"
#include "geodata/LocationFavorites.h"
#include "imagedata/ImageDataFields.h"
#include "platform/IniFile.h"

#include "TestSettings.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QMenu>
#include <QTreeView>

#include <gtest/gtest.h>

namespace {

// Adds a favourite at a fixed position with a 25 m radius and returns the list's own item, so a
// test can alter it in place. Tests keep such a reference while adding more favourites, so the
// list must not move its items.
TLocationFavorite &Add(TLocationFavorites &list, const QString &name, const QString &country = {},
                       const QString &city = {}, QStringList keywords = {})
{
    list.Add(name, 25, 47.5, 8.25, true, false, FavoriteNoAltitude, "", "", country, "", city, "", &keywords);
    return *list.GetFavorite(list.IndexOfName(name));
}

// The texts of the tree's top level and, indented, below.
QStringList TreeTexts(const QStandardItem *parent, const QString &indent = {})
{
    QStringList texts;
    for (int r = 0; r < parent->rowCount(); ++r) {
        texts.append(indent + parent->child(r)->text());
        // Children follow their parent directly with two more spaces, so one flat list checks
        // order and nesting together. A node without children adds nothing, which ends the
        // recursion.
        texts.append(TreeTexts(parent->child(r), indent + "  "));
    }
    return texts;
}

} // namespace

TEST(LocationFavoritesFields, ImperialRadiusAndAltitudeReadBackUnchanged)
{
    TLocationFavorite f;
    f.Name = "Home";
    f.Radius = 25;
    f.Altitude = 100;
    const TFavoriteFieldValues v = LoadFavoriteFields(f, {&f}, true, true, true, "c");
    // 25 m is 82.02 ft, shown as 82. Converted back that is 24.99 m, which rounds to 25, so an
    // untouched box neither counts as an edit nor alters the stored radius.
    EXPECT_EQ(v.Radius, 82);
    EXPECT_EQ(v.Altitude, FormatFavoriteAltitude(100, true));
    EXPECT_TRUE(FavoriteFieldsEqual(v, {}, true, f)) << "82 ft is the stored 25 m";
    TLocationFavorite copy;
    StoreFavoriteFields(v, {}, true, false, copy);
    EXPECT_EQ(copy.Radius, 25);
    // The altitude goes through its formatted text, where decimals are cut, so it comes back close
    // to 100 and not exactly equal.
    EXPECT_NEAR(copy.Altitude, 100, 0.02);

    // Comma and point are both taken as decimal separator, and blanks around the number are
    // dropped. Text that is no number means no altitude; "nan" has its own row because number
    // parsers may accept it. 100 ft are 30.48 m.
    struct Case {
        const char *Text;
        bool Imperial;
        double Metres;
    } cases[] = {{"123,4", false, 123.4}, {" 123.4 ", false, 123.4}, {"", false, FavoriteNoAltitude},
                 {"high", false, FavoriteNoAltitude}, {"100", true, 30.48}, {"nan", false, FavoriteNoAltitude}};
    for (const Case &c : cases)
        EXPECT_NEAR(ParseFavoriteAltitude(c.Text, c.Imperial), c.Metres, 1e-9) << c.Text;
    EXPECT_EQ(FormatFavoriteAltitude(FavoriteNoAltitude, false), "");
}

TEST(LocationFavoritesFields, SeveralFavoritesShareOnlyWhatTheyHold)
{
    TLocationFavorites list;
    TLocationFavorite &a = Add(list, "A", {}, {}, {"lake", "both"});
    TLocationFavorite &b = Add(list, "B", {}, {}, {"Both"});
    // The two favourites now differ in this flag, so its check box must turn grey, while Snap is
    // equal in both and stays plain.
    b.AutoAssign = false;
    TFavoriteFieldValues v = LoadFavoriteFields(a, {&a, &b}, false, true, true, "c");
    EXPECT_TRUE(v.Name.isEmpty());
    // Both favourites stand at the same position, so the empty text comes from there being two of
    // them, not from a difference.
    EXPECT_TRUE(v.Coordinate.isEmpty());
    EXPECT_TRUE(v.AutoAssignGrey);
    EXPECT_FALSE(v.SnapGrey);
    ASSERT_EQ(v.Keywords.size(), 2u);
    // "lake" is held by one of the two and is partial. "both" and "Both" count as one keyword,
    // shown in the spelling of the first favourite.
    EXPECT_EQ(v.Keywords[0], (TFavoriteKeyword{"lake", kmPartial}));
    EXPECT_EQ(v.Keywords[1], (TFavoriteKeyword{"both", kmPlain}));

    // A typed keyword goes to both, the partial one stays where it was, the
    // grey flag keeps each favourite's own; only ticked fields are written.
    EXPECT_EQ(EnterFavoriteKeyword(v.Keywords, " new "), 2);
    // -1 says that no entry was added, whereas " new " gave its index 2. The existing entry still
    // changes: it takes the typed spelling and becomes kmNew.
    EXPECT_EQ(EnterFavoriteKeyword(v.Keywords, "BOTH"), -1);
    EXPECT_EQ(v.Keywords[1], (TFavoriteKeyword{"BOTH", kmNew}));
    v.City = "Ignored";
    // Name and City are unticked, so neither the empty shared name nor "Ignored" may reach the
    // favourites.
    TFavoriteActiveFields active;
    active.Name = false;
    active.City = false;
    for (TLocationFavorite *f : {&a, &b})
        StoreFavoriteFields(v, active, false, false, *f);
    // "BOTH" replaces the old spelling in each favourite instead of standing beside it, and " new
    // " was trimmed when entered. "lake" does not spread to the second one.
    EXPECT_EQ(a.Keywords, (QStringList{"lake", "BOTH", "new"}));
    EXPECT_EQ(b.Keywords, (QStringList{"BOTH", "new"}));
    EXPECT_TRUE(a.AutoAssign);
    EXPECT_FALSE(b.AutoAssign);
    EXPECT_EQ(a.Name, "A");
    EXPECT_EQ(b.City, "");

    std::vector<TFavoriteKeyword> pasted{{"x", kmPlain}};
    // Semicolon, comma and line end all separate keywords. "X" takes the place of "x", the line
    // end at the close adds no empty entry, and the blank before "z" is kept, unlike with a typed
    // keyword.
    PasteFavoriteKeywords(pasted, "X;y, z\r\n");
    ASSERT_EQ(pasted.size(), 3u);
    EXPECT_EQ(pasted[0].Text, "X");
    EXPECT_EQ(pasted[2].Text, " z");
}

TEST(LocationFavoritesFields, GroupPathSkipsEmptyLevels)
{
    TLocationFavorite f;
    f.Country = "Germany";
    f.Latitude = 52.556;
    f.Longitude = -13.4049;
    using Path = std::vector<std::pair<int, QString>>;
    // Each group kind is a bit position in the mask. City is asked for but empty, so the path ends
    // at the country instead of holding a blank level.
    EXPECT_EQ(FavoriteGroupPath(f, (1u << gkCountry) | (1u << gkCity)), (Path{{gkCountry, "Germany"}}));
    // Coordinates are grouped by two decimals: 52.556 becomes 52.56 and -13.4049 becomes -13.40.
    EXPECT_EQ(FavoriteGroupPath(f, 1u << gkCoordinate), (Path{{gkCoordinate, "52.56; -13.40"}}));
    EXPECT_TRUE(FavoriteGroupPath(f, 0).empty());
}

// Holds the caller's list and a settings file in a temporary folder. Dialogs live inside the test
// bodies, so they are gone before the folder is removed, and a test can end one and then read what
// it stored.
class LocationFavoritesDialog : public ::testing::Test {
protected:
    void SetUp() override { Settings.ConfigFileName = Dir.filePath("config.ini"); }
    // The arguments choose the mode: none gives the list, a favourite gives the single edit, a
    // name with a position gives add mode. The default 1000 lies outside any latitude or longitude
    // and so stands for no position.
    std::unique_ptr<TfrmLocationFavorites> Open(const TLocationFavorite *favorite = nullptr,
                                                const QString &name = {}, double lat = 1000, double lng = 1000)
    {
        return std::make_unique<TfrmLocationFavorites>(nullptr, List, favorite, name, lat, lng, Settings);
    }
    // The dialog edits its own copy of the list, so SelectFavorites needs pointers from that copy
    // and not from List.
    const TLocationFavorite *Working(const TfrmLocationFavorites &dialog, const QString &name)
    {
        return dialog.WorkingCopy().GetFavorite(dialog.WorkingCopy().IndexOfName(name));
    }
    QTemporaryDir Dir;
    TLocationFavoritesSettings Settings;
    TLocationFavorites List;
};

TEST_F(LocationFavoritesDialog, ListModeGroupsByCountryThenCityAndCountsEachFavoriteOnce)
{
    Add(List, "Home", "Germany", "Berlin");
    // The lower-case country joins the "Germany" node, which keeps the spelling of the first
    // favourite. "Nowhere" has neither country nor city and stands at the top level.
    Add(List, "Work", "germany", "Berlin");
    Add(List, "Bridge", "Germany", "Dresden");
    Add(List, "Nowhere");
    auto dialog = Open();
    EXPECT_EQ(dialog->Mode(), fmList);
    EXPECT_EQ(dialog->windowTitle(), "Edit Location Favorites");
    EXPECT_EQ(dialog->GroupBits(), (1u << gkCountry) | (1u << gkCity));
    EXPECT_EQ(TreeTexts(dialog->TreeModel()->invisibleRootItem()),
              (QStringList{"Germany (3)", "  Berlin (2)", "    Home", "    Work", "  Dresden (1)", "    Bridge",
                           "Nowhere"}));

    dialog->tvItems->selectAll();
    // Selecting everything also takes the three group nodes. A favourite reached both directly and
    // through its groups must count once, hence 4.
    EXPECT_EQ(dialog->Selection().size(), 4u);
    EXPECT_EQ(dialog->lblItemsStatus->text(), "4 Items (4 Selected)");
    EXPECT_FALSE(dialog->edName->isEnabled());
    EXPECT_TRUE(dialog->lblCity->isHidden()) << "check boxes stand in for the labels";

    // The grouping is remembered.
    dialog->acGroupByNone->trigger();
    EXPECT_EQ(dialog->TreeModel()->rowCount(), 4);
    // The dialog is ended before the file is read, so its settings have been written by then.
    dialog.reset();
    platform::IniFile ini(Settings.ConfigFileName);
    // The default is true, so a missing key would fail the test just as a wrong value would.
    EXPECT_FALSE(ini.ReadBool("Favorites", "GroupByCountry", true));
}

TEST_F(LocationFavoritesDialog, AcceptedCityMovesTheNodeAndCancelKeepsTheCallersList)
{
    Add(List, "Home", "Germany", "Berlin");
    Add(List, "Work", "Germany", "Potsdam");
    auto dialog = Open();
    dialog->SelectFavorites({Working(*dialog, "Home")});
    EXPECT_EQ(dialog->edName->text(), "Home");
    EXPECT_FALSE(dialog->IsEditing());
    // An open edit locks the tree and OK until it is accepted or discarded, so the selection
    // cannot change beneath half-typed fields.
    dialog->edCity->setEditText("Potsdam");
    EXPECT_TRUE(dialog->IsEditing());
    EXPECT_FALSE(dialog->tvItems->isEnabled());
    EXPECT_FALSE(dialog->btnOk->isEnabled());
    dialog->btnAccept->click();
    EXPECT_FALSE(dialog->IsEditing());
    // The accepted city regroups the tree at once: Berlin has lost its last favourite and
    // disappears, Potsdam counts two, and the moved favourite stays selected.
    EXPECT_EQ(TreeTexts(dialog->TreeModel()->invisibleRootItem()),
              (QStringList{"Germany (2)", "  Potsdam (2)", "    Home", "    Work"}));
    EXPECT_EQ(dialog->Selection().size(), 1u);

    // Renaming onto another favourite's name asks; No keeps editing.
    dialog->edName->setText("work");
    // "work" clashes with "Work" since names are compared without regard to case. The single
    // answer No leaves the edit open, and Discard then restores the stored name.
    TMessageDialogScript script({mrNo});
    dialog->btnAccept->click();
    EXPECT_TRUE(dialog->IsEditing());
    ASSERT_EQ(script.Requests().size(), 1u);
    EXPECT_TRUE(script.Requests()[0].Message.startsWith("The item \"work\" exists already."));
    dialog->btnDiscard->click();
    EXPECT_EQ(dialog->edName->text(), "Home");

    dialog->reject();
    // The accepted move to Potsdam reached just the working copy, so cancelling leaves the
    // caller's favourite in Berlin.
    EXPECT_EQ(List.GetFavorite(List.IndexOfName("Home"))->City, "Berlin");
}

TEST_F(LocationFavoritesDialog, ImperialRadiusUnchangedIsNoEdit)
{
    // Set before the dialog opens, so the fields are loaded in feet: the stored 25 m show as 82.
    Settings.Imperial = true;
    Add(List, "Home");
    auto dialog = Open();
    dialog->SelectFavorites({Working(*dialog, "Home")});
    EXPECT_EQ(dialog->edRadius->value(), 82);
    EXPECT_FALSE(dialog->IsEditing());
    dialog->btnAdittionalInfoClearAll->click();
    EXPECT_TRUE(dialog->IsEditing()) << "clearing a set radius is a change";
}

TEST_F(LocationFavoritesDialog, CopyCountsUpAndDeletingTheLastClearsTheFields)
{
    Add(List, "Home 3");
    Add(List, "Home 4");
    auto dialog = Open();
    dialog->SelectFavorites({Working(*dialog, "Home 3")});
    dialog->acListItemCopy->trigger();
    // "Home 4" is taken, so copying "Home 3" counts on to 5. The copy becomes the selection and
    // fills the fields.
    ASSERT_NE(Working(*dialog, "Home 5"), nullptr);
    EXPECT_EQ(dialog->edName->text(), "Home 5");

    dialog->tvItems->selectAll();
    dialog->acListItemRemove->trigger();
    EXPECT_EQ(dialog->WorkingCopy().GetCount(), 0);
    EXPECT_EQ(dialog->edName->text(), "");
    // An empty list is a valid result: no edit is open, OK stays enabled, and it carries the
    // emptied copy back to the caller's list.
    EXPECT_TRUE(dialog->btnOk->isEnabled());
    dialog->btnOk->click();
    EXPECT_EQ(dialog->result(), 1);
    EXPECT_EQ(List.GetCount(), 0);
}

TEST_F(LocationFavoritesDialog, AddModeProposesAFreeNonameAndOkAddsIt)
{
    Add(List, "Noname");
    Add(List, "noname 1");
    auto dialog = Open(nullptr, "  ", 52.5, 13.4);
    EXPECT_EQ(dialog->Mode(), fmAdd);
    EXPECT_EQ(dialog->windowTitle(), "Edit/Add Favorite for Current Location");
    // A blank name calls for a proposal. "Noname" and, whatever its case, "noname 1" are taken, so
    // 2 is the first free number.
    EXPECT_EQ(dialog->edName->text(), "Noname 2");
    EXPECT_EQ(dialog->edRadius->value(), 25);
    EXPECT_TRUE(dialog->cbtnAutoAssign->isChecked());
    EXPECT_TRUE(dialog->grpItems->isHidden());
    dialog->edAltitude->setText("123,4");
    dialog->btnOk->click();
    EXPECT_EQ(dialog->result(), 1);
    const TLocationFavorite *added = List.GetFavorite(List.IndexOfName("Noname 2"));
    ASSERT_NE(added, nullptr);
    EXPECT_DOUBLE_EQ(added->Latitude, 52.5);
    EXPECT_NEAR(added->Altitude, 123.4, 1e-9);
    EXPECT_EQ(added->Radius, 25);
}

TEST_F(LocationFavoritesDialog, AddModeOkOverAnIdenticalOrAClashingFavorite)
{
    TLocationFavorite &home = Add(List, "Home");
    // The favourite has to equal what the dialog will hold. Add mode starts with radius 25, so the
    // test sets 0 there as well.
    home.Radius = 0;
    home.AutoAssign = true;
    {
        // Same name, position and values: nothing to add, and OK still closes.
        auto dialog = Open(nullptr, "Home", home.Latitude, home.Longitude);
        dialog->edRadius->setValue(0);
        // An empty script offers no answers; the test then checks that no question was asked.
        TMessageDialogScript script;
        dialog->btnOk->click();
        EXPECT_TRUE(script.Requests().empty());
        EXPECT_EQ(dialog->result(), 1);
        EXPECT_EQ(List.GetCount(), 1);
    }
    {
        // Elsewhere: Replace? No keeps the dialog open and the list as it was.
        auto dialog = Open(nullptr, "Home", 10, 20);
        // The same name at another position is a real clash and asks before replacing. After No,
        // the old latitude 47.5 shows that nothing was written.
        TMessageDialogScript script({mrNo});
        dialog->btnOk->click();
        EXPECT_EQ(script.Requests().size(), 1u);
        EXPECT_NE(dialog->result(), 1);
        EXPECT_DOUBLE_EQ(List.GetFavorite(0)->Latitude, 47.5);
    }
}

TEST_F(LocationFavoritesDialog, SingleEditWritesTheFieldsAndLeavingAddModeAsks)
{
    const TLocationFavorite &home = Add(List, "Home", "Germany", "Berlin");
    auto dialog = Open(&home);
    EXPECT_EQ(dialog->Mode(), fmEditSingle);
    EXPECT_EQ(dialog->edCity->currentText(), "Berlin");
    // The blanks around the city are trimmed when OK stores the field.
    dialog->edCity->setEditText(" Potsdam ");
    dialog->btnOk->click();
    EXPECT_EQ(List.GetFavorite(0)->City, "Potsdam");

    auto adding = Open(nullptr, "Lake", 1, 2);
    // Leaving add mode asks each time: Cancel stays in it, Yes goes on to the list, where the tree
    // is shown again.
    TMessageDialogScript script({mrCancel, mrYes});
    adding->btnToggleEditMode->click();
    EXPECT_EQ(adding->Mode(), fmAdd);
    adding->btnToggleEditMode->click();
    EXPECT_EQ(adding->Mode(), fmList);
    EXPECT_FALSE(adding->grpItems->isHidden());
}

TEST_F(LocationFavoritesDialog, GetFromWebWithoutAnAltitudeShowsNone)
{
    // Stands in for the web lookup. It changes the favourite it is handed and puts its city at the
    // head of the suggestions; returning true makes the dialog take over the result.
    Settings.GetFromWeb = [](QWidget *, TLocationFavorite &f, QStringList *, QStringList *cities, QStringList *) {
        f.City = "Found";
        f.Altitude = FavoriteNoAltitude;
        f.TimeZone.clear();
        cities->prepend("Found");
        return true;
    };
    auto dialog = Open(nullptr, "Lake", 1, 2);
    dialog->edAltitude->setText("5");
    dialog->btnGetLocationInfo->click();
    // The "5" typed before must go: a result without altitude empties the box instead of leaving
    // the old number or showing the marker value.
    EXPECT_EQ(dialog->edAltitude->text(), "");
    EXPECT_EQ(dialog->edCity->currentText(), "Found");
    EXPECT_EQ(dialog->edName->text(), "Lake");
    EXPECT_EQ(dialog->edCity->itemText(0), "Found");
}

// The keyword entry keeps a history as the place fields do: read from the
// settings file, its "..." menu opens the history editor on it, Enter puts
// the keyword on top, and the dialog's end writes it back.
TEST_F(LocationFavoritesDialog, KeywordEntryHasItsHistoryAndTheHistoryEditor)
{
    // Written before the dialog opens, so its entries are there to be read.
    SaveFieldHistories(Settings.ConfigFileName, {{fiKeywords, {"Alps", "Lake"}}, {fiCity, {"Bern"}}});
    const TLocationFavorite &home = Add(List, "Home", "Germany", "Berlin", {"Old"});
    QStringList editorFields;
    QString shownField;
    // Takes the place of running a dialog modally: it notes what the history editor offers and
    // which field it shows, then answers Rejected, so the test neither blocks nor changes a
    // history.
    Settings.RunModal = [&](QDialog &d) {
        if (auto *editor = dynamic_cast<TfrmEditDataItemHistory *>(&d)) {
            auto *fields = editor->findChild<QComboBox *>(QStringLiteral("coItems"));
            for (int i = 0; fields && i < fields->count(); ++i)
                editorFields << fields->itemText(i);
            shownField = fields ? fields->currentText() : QString();
        }
        return int(QDialog::Rejected);
    };
    auto dialog = Open(&home);
    dialog->show();
    QComboBox *entry = dialog->edKeywords;
    ASSERT_EQ(entry->count(), 2);
    EXPECT_EQ(entry->itemText(0), "Alps");
    // Although the history has entries, none may be preselected, or Enter could add a keyword
    // nobody typed.
    EXPECT_TRUE(entry->currentText().isEmpty());

    // The button's object name ends in the field's number, which is how the test finds the one
    // beside the keyword box.
    auto *button = dialog->findChild<QToolButton *>(QStringLiteral("btnField%1").arg(int(fiKeywords)));
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isEnabled());
    ASSERT_NE(button->menu(), nullptr);
    button->menu()->actions().value(0)->trigger();
    EXPECT_EQ(editorFields, (QStringList{GetFieldCaption(fiState), GetFieldCaption(fiCity),
                                         GetFieldCaption(fiSublocation), GetFieldCaption(fiKeywords)}));
    // Keywords come last of the four fields, so showing them proves that the editor opened on the
    // field whose button was used.
    EXPECT_EQ(shownField, GetFieldCaption(fiKeywords));

    // Typed (the window hands the key to the box), then handed to the line
    // edit itself; the second time the keyword is there already.
    for (QWidget *to : {static_cast<QWidget *>(entry), static_cast<QWidget *>(entry->lineEdit())}) {
        entry->setFocus();
        entry->setEditText(QStringLiteral("Lake"));
        QTest::keyClick(to, Qt::Key_Return);
        EXPECT_TRUE(dialog->isVisible()) << "Enter takes the keyword, it does not close the dialog";
        // Using "Lake" moves it from second place to the top without a second entry, so the count
        // stays 2.
        EXPECT_EQ(entry->itemText(0), "Lake");
        EXPECT_EQ(entry->count(), 2);
        EXPECT_EQ(dialog->lbKeywords->findItems(QStringLiteral("Lake"), Qt::MatchFixedString).size(), 1);
    }
    dialog->btnOk->click();
    // Sorted first, because the test is about which keywords were stored and not about their
    // order.
    QStringList keywords = List.GetFavorite(0)->Keywords;
    keywords.sort();
    EXPECT_EQ(keywords, (QStringList{"Lake", "Old"}));
    // The history is written when the dialog ends, so it must be gone before the file is loaded
    // again.
    dialog.reset();

    TFieldHistories stored{{fiKeywords, {}}};
    LoadFieldHistories(Settings.ConfigFileName, stored);
    EXPECT_EQ(stored[fiKeywords], (QStringList{"Lake", "Alps"}));
}
