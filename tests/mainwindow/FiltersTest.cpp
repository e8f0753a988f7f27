// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/Filters.h"

#include "foundation/ui/MessageDialog.h"
#include "imagedata/ImageData.h"
#include "imagedata/ImageDataFields.h"
#include "imagedata/ImageDataItem.h"
#include "imagedata/ImageSearch.h"
#include "imagedata/ImageSearchItems.h"
#include "mainwindow/BusyState.h"
#include "settings/ActionShortcuts.h"

#include <QAction>
#include <QObject>

#include <gtest/gtest.h>

namespace {

// A refresh queue that reads nothing, so a record made with it stays unread.
struct TIdleQueue : TImageDataRefreshQueue {
    void Enqueue(TimageData *, bool) override {}
    void Dequeue(TimageData *) override {}
};

// Builds a record that counts as read: a temporary global read function fills in name, city and
// rating while Refresh runs, and is removed again before returning. With modified set, the caption
// is edited after the read, so it is a pending change rather than part of the data read.
std::unique_ptr<TimageData> ReadImage(const QString &path, const QString &city, int rating, bool modified = false)
{
    // The lambda holds references to this function's parameters, so it must not stay installed
    // after the return. Refresh has to run between this call and the reset to nullptr.
    SetImageDataReadFunction([&](TimageData &record) {
        record.SetFileName(path);
        record.AddSourceValue(fiCity, srcIptc, city);
        record.AddSourceValue(fiRating, srcXmp, TVariant(int32_t(rating)));
        return true;
    });
    auto record = std::make_unique<TimageData>();
    record->Refresh(false);
    SetImageDataReadFunction(nullptr);
    if (modified)
        record->SetItemValue(fiCaption, QStringLiteral("changed"));
    return record;
}

// One row of the fake list. Image is null for a row that is not a file, such as the folder row
// pushed with File set to false, so File has to be checked before Image is used.
struct TItem {
    QString Path;
    std::unique_ptr<TimageData> Image;
    bool File = true;
    bool Visible = true;
    bool Marker = false;
};

class TFakeList : public TFilterListAccess {
public:
    // Before the items: their records leave it as they go.
    TIdleQueue Queue;
    std::vector<TItem> Items;
    // -1 means that no row has the focus. Tests assign this directly to set a starting point,
    // which leaves Selected as it was, unlike FocusItemAt.
    int Focused = -1;
    QList<int> Selected;
    QStringList Log;

    void Add(std::unique_ptr<TimageData> image, bool marker = false)
    {
        // Taken before the pointer is moved into the row; afterwards image is null and could not
        // be asked for its name.
        const QString path = image->GetFileName();
        Items.push_back({path, std::move(image), true, true, marker});
    }
    void AddUnread(const QString &path)
    {
        // The record gets a name but is never refreshed, and its queue ignores requests, so a
        // filter can judge it by nothing but the file name.
        auto image = std::make_unique<TimageData>(nullptr, &Queue);
        image->SetFileName(path);
        Items.push_back({path, std::move(image), true, true, false});
    }
    int Count() const override { return int(Items.size()); }
    bool IsFile(int i) const override { return Items[size_t(i)].File; }
    TimageData *Image(int i) const override { return Items[size_t(i)].Image.get(); }
    QString Path(int i) const override { return Items[size_t(i)].Path; }
    bool IsVisible(int i) const override { return Items[size_t(i)].Visible; }
    void SetVisible(int i, bool v) override { Items[size_t(i)].Visible = v; }
    int FocusedIndex() const override { return Focused; }
    // Focusing a row makes it the whole selection, while AddToSelection appends to what is there.
    // A multiple selection therefore has to be added after the focus has moved.
    void FocusItemAt(int i) override
    {
        Focused = i;
        Selected = {i};
    }
    void FocusFirstFile() override { Log << "first"; }
    void ClearSelection() override { Selected.clear(); }
    void AddToSelection(int i) override { Selected << i; }
    bool HasMarker(int i) const override { return Items[size_t(i)].Marker; }
    // Only the call is logged and the Marker flag stays set. A row whose marker was hidden still
    // answers true to HasMarker, which is how a later pass can ask to show it again.
    void HideMarker(int i) override { Log << QStringLiteral("hide %1").arg(i); }
    void ShowMarker(int i) override { Log << QStringLiteral("show %1").arg(i); }
    void ReadAllFilesData() override { Log << "read all"; }
    QList<bool> Visibility() const
    {
        QList<bool> v;
        for (const TItem &item : Items)
            v << item.Visible;
        return v;
    }
};

// Wires a TFilters to a real filter store and the fake list. Store, List and Busy are declared
// before Filters because its constructor takes them, and members are built in declaration order
// and destroyed in reverse.
struct FiltersFixture : ::testing::Test {
    TFilterStore Store;
    TFakeList List;
    TBusyState Busy;
    TFilters Filters{Store.Groups(), List, Busy};
    // Holds the last label state pushed through ShowFilterInfo, so a test can see what a user
    // would be shown without asking Filters for it.
    TFilterInfo Shown;
    bool Flat = false;
    QStringList Calls;

    FiltersFixture()
    {
        Filters.ShowFilterInfo = [this](const TFilterInfo &info) { Shown = info; };
        Filters.IsFlatMode = [this] { return Flat; };
        // Switches the flag that IsFlatMode reports and logs both arguments as digits: leaving
        // flat mode with a rebuild gives "flat 0 1".
        Filters.SetFlatMode = [this](bool on, bool rebuild) {
            Flat = on;
            Calls << QStringLiteral("flat %1 %2").arg(on).arg(rebuild);
        };
        Filters.RebuildFlatList = [this] { Calls << "rebuild flat"; };
    }
};

} // namespace

TEST_F(FiltersFixture, UnreadImagesPassOnTheirNameAloneReadOnesOnTheirData)
{
    ASSERT_TRUE(Store.Custom->SetAsText("(City = 'Rome') AND (FILE_TYPE = Jpeg)"));
    Store.FiltersEnabled = true;
    List.AddUnread(QStringLiteral("/p/unread.jpg"));
    List.AddUnread(QStringLiteral("/p/unread.cr2"));
    List.Add(ReadImage(QStringLiteral("/p/rome.jpg"), QStringLiteral("Rome"), 0));
    List.Add(ReadImage(QStringLiteral("/p/paris.jpg"), QStringLiteral("Paris"), 0));
    // The rating group works together with the custom condition, and both are in place before the
    // filter is applied, so rows added earlier are judged by it too.
    Store.Rating->SetRatingItem(2, cmpGreaterEqual);
    List.Add(ReadImage(QStringLiteral("/p/rome2.jpg"), QStringLiteral("Rome"), 3));
    List.Items.push_back({QStringLiteral("/p/sub"), nullptr, false, true, false});

    Filters.ReapplyFilter();
    // In order: unread.jpg passes because its name fits Jpeg and its unknown city and rating do
    // not count against it; unread.cr2 fails on the type; rome.jpg fails with rating 0; paris.jpg
    // fails on city and rating; rome2.jpg passes with rating 3; the folder is not a file and stays
    // visible.
    EXPECT_EQ(List.Visibility(), (QList<bool>{true, false, false, false, true, true}));
    EXPECT_TRUE(List.Log.contains("read all"));

    Filters.SetFilterEnabled(false);
    EXPECT_EQ(List.Visibility(), (QList<bool>{true, true, true, true, true, true}));
    EXPECT_FALSE(Shown.InfoVisible);
}

TEST_F(FiltersFixture, ReapplyMovesMarkersAndKeepsTheFocusNearby)
{
    List.Add(ReadImage(QStringLiteral("/p/a.jpg"), QStringLiteral("Rome"), 1), true);
    List.Add(ReadImage(QStringLiteral("/p/b.jpg"), QStringLiteral("Bern"), 1), true);
    List.Add(ReadImage(QStringLiteral("/p/c.jpg"), QStringLiteral("Rome"), 1), false);
    List.Focused = 1;
    ASSERT_TRUE(Store.Custom->SetAsText("City = 'Rome'"));
    ASSERT_TRUE(Filters.SetFilterEnabled(true));
    // Only row 1 is both marked and filtered out. Row 0 keeps its marker because it still matches,
    // and row 2 has none. The data of all files is requested before the rows are judged.
    EXPECT_EQ(List.Log, (QStringList{"read all", "hide 1"}));
    EXPECT_EQ(List.Focused, 0) << "the previous visible file takes the focus";

    List.Log.clear();
    Filters.SetFilterEnabled(false);
    EXPECT_EQ(List.Log, (QStringList{"show 1"}));

    // In flat mode the listing is built again instead, after the save question.
    Flat = true;
    // A false answer to the save question must cancel the switch: SetFilterEnabled returns false
    // and the filter stays off. Without a callback, the next call goes ahead unasked.
    bool saveAsked = false;
    Filters.QuerySaveChanges = [&] {
        saveAsked = true;
        return false;
    };
    EXPECT_FALSE(Filters.SetFilterEnabled(true));
    EXPECT_TRUE(saveAsked);
    EXPECT_FALSE(Filters.IsFilterEnabled());
    Filters.QuerySaveChanges = nullptr;
    EXPECT_TRUE(Filters.SetFilterEnabled(true));
    // One entry for two attempts shows that the refused one did not rebuild the listing.
    EXPECT_EQ(Calls, (QStringList{"rebuild flat"}));
}

TEST_F(FiltersFixture, RatingChosenTwiceClearsItsGroupAndTheSwitch)
{
    List.Add(ReadImage(QStringLiteral("/p/a.jpg"), {}, 2));
    List.Add(ReadImage(QStringLiteral("/p/b.jpg"), {}, 4));
    Filters.RatingClicked(3);
    EXPECT_TRUE(Filters.IsFilterEnabled());
    EXPECT_EQ(List.Visibility(), (QList<bool>{false, true}));
    // Fetches the menu anew on each call, so the tags reflect the current rating group and not the
    // state at the time the lambda was made.
    const auto checked = [this] {
        QList<int> tags;
        for (const TFilterMenuEntry &entry : Filters.RatingMenu())
            if (entry.Checked)
                tags << entry.Tag;
        return tags;
    };
    EXPECT_EQ(checked(), (QList<int>{3}));
    Filters.RatingClicked(102);
    EXPECT_EQ(checked(), (QList<int>{102})) << "another rating replaces the first";
    EXPECT_EQ(List.Visibility(), (QList<bool>{true, false}));
    // Choosing the checked entry again removes it. That leaves no condition in any group, so the
    // filter switch goes off as well and both rows return.
    Filters.RatingClicked(102);
    EXPECT_EQ(Store.Rating->GetCount(), 0);
    EXPECT_FALSE(Filters.IsFilterEnabled());
    EXPECT_EQ(List.Visibility(), (QList<bool>{true, true}));
}

TEST_F(FiltersFixture, LocationItemsExcludeEachOtherAndResetClearsAll)
{
    QAction empties, filled, custom;
    // QAction ignores setChecked while it is not checkable, so without this the isChecked
    // expectations below could not hold.
    for (QAction *a : {&empties, &filled, &custom})
        a->setCheckable(true);
    Filters.acFilesFilterGeocodedShowEmpties = &empties;
    Filters.acFilesFilterGeocodedShowFilled = &filled;
    Filters.acFilesFilterCustomEnabled = &custom;
    Filters.LocationFilterClicked(true);
    EXPECT_TRUE(empties.isChecked());
    EXPECT_TRUE(Store.Location->HasEmptyCoordinatesItem());
    Filters.LocationFilterClicked(false);
    EXPECT_FALSE(empties.isChecked());
    EXPECT_TRUE(filled.isChecked());
    // One item, not two: choosing the filled entry took the empties entry out of the group instead
    // of adding to it.
    EXPECT_EQ(Store.Location->GetCount(), 1);
    Filters.LocationFilterClicked(false);
    EXPECT_FALSE(filled.isChecked());
    EXPECT_EQ(Store.Location->GetCount(), 0);
    EXPECT_FALSE(Filters.IsFilterEnabled());

    // Fills two groups and checks both their actions, so the reset has to clear more than the
    // group used last.
    Filters.LocationFilterClicked(true);
    Store.Custom->SetAsText("City = 'X'");
    custom.setChecked(true);
    Filters.ResetFilter();
    EXPECT_FALSE(empties.isChecked());
    EXPECT_FALSE(custom.isChecked());
    EXPECT_FALSE(Store.Custom->IsEnabled());
    EXPECT_EQ(Store.Location->GetCount(), 0);
    EXPECT_FALSE(Filters.IsFilterEnabled());
}

TEST_F(FiltersFixture, LabelsFollowTheirPrecedence)
{
    struct Case {
        bool Flat, Filter, Collection, AutoPlay;
        const char *Info;
    };
    // The rows fix the order in which modes win. Auto play beats everything, a filter is combined
    // with flat mode or else with collection mode, and flat mode hides collection mode when no
    // filter is on.
    const Case cases[] = {
        {true, true, false, false, "Filter and Flat Mode activated"},
        {false, true, true, false, "Filter and Collection Mode activated"},
        {true, false, true, false, "Flat Mode activated"},
        {false, false, true, false, "Collection Mode activated"},
        {false, true, false, false, "Filter activated"},
        {true, true, false, true, "Removable Disk /media/card"},
        {false, false, false, false, ""},
    };
    for (const Case &c : cases) {
        Flat = c.Flat;
        // Written straight to the store instead of through SetFilterEnabled, so no rows are
        // refiltered and only the label logic is exercised.
        Store.FiltersEnabled = c.Filter;
        Filters.CollectionShown = c.Collection;
        Filters.AutoPlayMode = c.AutoPlay;
        // The expected label ends in "/media/card", so the trailing slash is dropped for display.
        Filters.AutoPlayFolder = QStringLiteral("/media/card/");
        const TFilterInfo info = Filters.FilterInfo();
        EXPECT_EQ(info.Info, QString::fromUtf8(c.Info)) << c.Info;
        EXPECT_EQ(info.InfoVisible, *c.Info != 0) << c.Info;
        // The description depends on the filter switch alone. It stays visible in the auto play
        // row, although the label there does not mention the filter.
        EXPECT_EQ(info.DescriptionVisible, c.Filter) << c.Info;
    }
}

TEST_F(FiltersFixture, ChangedOnlyHidingCountsAsAFilter)
{
    List.Add(ReadImage(QStringLiteral("/p/a.jpg"), {}, 0, true));
    List.Add(ReadImage(QStringLiteral("/p/b.jpg"), {}, 0, false));
    List.Focused = 1;
    // Hides the unchanged row 1, which had the focus, so the focus moves to row 0. The label
    // reports a filter although the store's switch was never set, and the description stays hidden
    // for that reason.
    Filters.ShowChanged(0);
    EXPECT_EQ(List.Visibility(), (QList<bool>{true, false}));
    EXPECT_EQ(List.Focused, 0);
    EXPECT_EQ(Shown.Info, "Filter activated");
    EXPECT_TRUE(Shown.InfoVisible);
    EXPECT_FALSE(Shown.DescriptionVisible);
    Filters.ShowChanged(2);
    EXPECT_EQ(List.Visibility(), (QList<bool>{true, true}));
    EXPECT_FALSE(Shown.InfoVisible);
}

TEST_F(FiltersFixture, DescriptionNamesANamedSearchInQuotes)
{
    ASSERT_TRUE(Store.Searches->GetCurrent().SetAsText("City = 'Rome'"));
    // Saves the current condition under a name. Descriptions find that name by comparing
    // conditions, so the custom filter and the search below show "Roman" without having been
    // loaded from it.
    Store.Searches->StoreCurrentAs(QStringLiteral("Roman"));
    Store.Custom->SetAsText("City = 'Rome'");
    Store.Rating->SetRatingItem(3, cmpGreaterEqual);
    EXPECT_EQ(Filters.GetFilterDescription(false), "(Rating >= 3) AND \"Roman\"");
    Store.Custom->SetAsText("City = 'Bern'");
    // With true, each group goes on its own line, separated by CR LF, where false joins them with
    // a space. A condition that matches no stored search is written out in parentheses.
    EXPECT_EQ(Filters.GetFilterDescription(true), "(Rating >= 3)\r\nAND (City = 'Bern')");
    // The custom filter keeps its text but no longer counts once disabled; with the rating group
    // empty too, the hint falls back to a dash.
    Store.Custom->SetEnabled(false);
    Store.Rating->Clear();
    EXPECT_EQ(Filters.FilterHint(), "Filter: -");
    Store.Search->SetAsText("City = 'Rome'");
    EXPECT_EQ(Filters.SearchHint(), "Search image files in current collection (\"Roman\")");
}

TEST_F(FiltersFixture, SearchNextWrapsAndSaysWhenNothingMoreIsFound)
{
    // Count is read before the row is added, so the files are named 0.jpg to 3.jpg, with Rome at
    // rows 0 and 2.
    for (const char *city : {"Rome", "Bern", "Rome", "Bern"})
        List.Add(ReadImage(QStringLiteral("/p/%1.jpg").arg(List.Count()), QString::fromLatin1(city), 0));
    ASSERT_TRUE(Store.Search->SetAsText("City = 'Rome'"));
    TMessageDialogScript script;
    List.Focused = 2;
    Filters.Search(false);
    // From row 2 the walk passes Bern at row 3, starts over and stops at row 0; the next search
    // goes on from there to row 2. Neither step shows a message.
    EXPECT_EQ(List.Focused, 0) << "the walk wraps past the last item";
    Filters.Search(false);
    EXPECT_EQ(List.Focused, 2);
    EXPECT_TRUE(script.Texts().isEmpty());

    // Selects all hits at once instead of moving to the next one.
    Filters.Search(true);
    EXPECT_EQ(List.Selected, (QList<int>{0, 2}));

    List.Items[0].Visible = false; // hidden items are never hits
    Filters.Search(false);
    EXPECT_EQ(List.Focused, 2);
    Filters.Search(false);
    Store.Search->SetAsText("City = 'Oslo'");
    Filters.Search(false);
    // The two texts tell the cases apart: with Rome the focus already stands on the only visible
    // hit, so there are no more, while with Oslo no row matches at all.
    EXPECT_EQ(script.Texts(), (QStringList{"No more images has been found for your current search condition.",
                                           "No images has been found for your current search condition."}));
}

TEST_F(FiltersFixture, SubfolderSearchOverAnotherFilterAsksAndNoKeepsIt)
{
    List.Add(ReadImage(QStringLiteral("/p/a.jpg"), QStringLiteral("Rome"), 0));
    Store.Custom->SetAsText("City = 'Bern'");
    Store.FiltersEnabled = true;
    Flat = true;
    QList<TSearchDialogRequest> requests;
    Filters.RunDialog = [&](const TSearchDialogRequest &request) {
        requests << request;
        // The values are positional. The third one asks for subfolders, which a search can only
        // cover by becoming the filter of the flat listing, and here that would replace the Bern
        // filter.
        return TSearchDialogResult{true, false, true, "City = 'Rome'"};
    };
    TMessageDialogScript script{mrNo};
    Filters.RunSearchDialog(TSearchAction::Search, true);
    ASSERT_EQ(script.Texts().size(), 1);
    EXPECT_TRUE(script.Texts()[0].startsWith("The filter which is needed to search in subfolders"));
    // Answering No protects the filter only: the condition entered is still kept as the current
    // search.
    EXPECT_EQ(Store.Custom->GetAsText(), "(City = 'Bern')");
    EXPECT_EQ(Store.Search->GetAsText(), "(City = 'Rome')");
    EXPECT_TRUE(Calls.isEmpty()) << "neither flat mode nor the listing changes";
    ASSERT_EQ(requests.size(), 1);
    EXPECT_TRUE(requests[0].IncludeSubfolders);

    // Yes: the search becomes the filter of the flat listing.
    script.Answer(mrYes);
    Filters.RunSearchDialog(TSearchAction::Search, true);
    EXPECT_EQ(Store.Custom->GetAsText(), "(City = 'Rome')");
    EXPECT_TRUE(Filters.FilterFromSearch);
    // Flat mode was already on, so the listing is rebuilt without a SetFlatMode call.
    EXPECT_EQ(Calls, (QStringList{"rebuild flat"}));

    // A search without subfolders leaves flat mode and drops that filter.
    Calls.clear();
    Filters.RunDialog = [&](const TSearchDialogRequest &) {
        return TSearchDialogResult{true, false, false, "City = 'Rome'"};
    };
    Filters.RunSearchDialog(TSearchAction::Search, false);
    EXPECT_EQ(Calls.first(), "flat 0 1");
    EXPECT_FALSE(Filters.IsFilterEnabled());
}

TEST_F(FiltersFixture, NearbySearchStoresItsConditionAndAdvancedOpensTheSearchDialog)
{
    List.Add(ReadImage(QStringLiteral("/p/a.jpg"), QStringLiteral("Rome"), 0));
    QList<TSearchAction> opened;
    Filters.RunDialog = [&](const TSearchDialogRequest &request) {
        opened << request.Action;
        if (request.Action == TSearchAction::Nearby)
            return TSearchDialogResult{false, true, false, "City = 'Rome'"};
        EXPECT_EQ(request.Condition, "(City = 'Rome')") << "the search dialog starts with the nearby condition";
        // Nothing accepted and nothing further requested, which ends the chain after two dialogs.
        return TSearchDialogResult{false, false, false, {}};
    };
    Filters.RunSearchDialog(TSearchAction::Nearby, false);
    EXPECT_EQ(opened, (QList<TSearchAction>{TSearchAction::Nearby, TSearchAction::Search}));
    // The nearby condition is stored as it was entered, while the follow-up dialog receives it in
    // the parenthesised form.
    EXPECT_EQ(Store.NearbyCondition, "City = 'Rome'");
}

TEST_F(FiltersFixture, FilterEditEnablesTheCustomFilterAndTemplatesCheckTheirActions)
{
    QObject actions;
    QAction customEnabled;
    customEnabled.setCheckable(true);
    Filters.acFilesFilterCustomEnabled = &customEnabled;
    Filters.ActionList = &actions;
    ASSERT_TRUE(Store.Searches->GetCurrent().SetAsText("City = 'Rome'"));
    Store.Searches->StoreCurrentAs(QStringLiteral("Roman"));
    // Creates a search and a filter action for the same stored search. Both are children of the
    // action list, which owns them, and only the object name tells them apart, so asking for
    // "Filter" must return exactly one.
    for (const QString &name : {TActionShortcuts::SearchActionName(QStringLiteral("Roman")),
                                TActionShortcuts::FilterActionName(QStringLiteral("Roman"))}) {
        auto *action = new QAction(&actions);
        action->setObjectName(name);
    }
    ASSERT_EQ(Filters.TemplateActions(QStringLiteral("Filter")).size(), 1);
    QAction *filter = Filters.TemplateActions(QStringLiteral("Filter"))[0];
    EXPECT_TRUE(filter->objectName().startsWith("Filter"));
    // The six letters of "Filter" are followed by 32 more characters, so the name "Roman" does not
    // appear as plain text.
    EXPECT_EQ(filter->objectName().size(), 6 + 32);

    Filters.RunDialog = [&](const TSearchDialogRequest &request) {
        EXPECT_EQ(request.Action, TSearchAction::FilterEdit);
        return TSearchDialogResult{true, false, false, "City = 'Rome'"};
    };
    // Accepting the edit sets the custom filter, turns filtering on and brings the actions in
    // line. The template is checked because its stored condition equals the one entered, not
    // because it was clicked.
    Filters.RunSearchDialog(TSearchAction::FilterEdit, false);
    EXPECT_TRUE(customEnabled.isChecked());
    EXPECT_TRUE(Filters.IsFilterEnabled());
    EXPECT_TRUE(filter->isChecked()) << "the template with the same condition gets its check mark";

    // Clicking the checked template while the filter is on turns the custom filter off.
    Filters.ExecuteFilterTemplate(filter, true);
    EXPECT_FALSE(customEnabled.isChecked());
    EXPECT_FALSE(filter->isChecked());
    EXPECT_FALSE(Filters.IsFilterEnabled());
}
