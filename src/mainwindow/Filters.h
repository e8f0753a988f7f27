// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The file list's filters and searches: which items pass, re-filtering after
// a change (with the map markers that follow), the quick-filter commands, the
// cyclic search, the search and filter dialogs' outcome, the named searches in
// menus, and the texts of the filter labels. No widgets: the list, the map,
// flat mode and the dialogs are reached through TFilterListAccess and hooks,
// so every decision runs in tests with fakes.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QAction;
class QObject;
class TBusyState;
class TCustomLocationFavorites;
class TImageSearch;
class TImageSearchItemsGroup;
class TimageData;

// What the filters need of the file list, by item index. An item has image
// data when Image answers a record; every default is an empty list.
class TFilterListAccess {
public:
    virtual ~TFilterListAccess() = default;
    [[nodiscard]] virtual int Count() const { return 0; }
    [[nodiscard]] virtual bool IsFile(int index) const { (void)index; return false; }
    [[nodiscard]] virtual TimageData *Image(int index) const { (void)index; return nullptr; }
    [[nodiscard]] virtual QString Path(int index) const { (void)index; return {}; }
    [[nodiscard]] virtual bool IsVisible(int index) const { (void)index; return true; }
    virtual void SetVisible(int index, bool visible) { (void)index; (void)visible; }
    // -1 when no item has the focus.
    [[nodiscard]] virtual int FocusedIndex() const { return -1; }
    // Focuses and selects the item and scrolls it into view.
    virtual void FocusItemAt(int index) { (void)index; }
    virtual void FocusFirstFile() {}
    virtual void ClearSelection() {}
    virtual void AddToSelection(int index) { (void)index; }
    // The map pane's marker of the item: whether it is on the page; hiding
    // sends it to (1000, 1000) and lowers the on-map count, showing sends it
    // back with its position, direction and destination.
    [[nodiscard]] virtual bool HasMarker(int index) const { (void)index; return false; }
    virtual void HideMarker(int index) { (void)index; }
    virtual void ShowMarker(int index) { (void)index; }
    [[nodiscard]] virtual bool AllFilesRead() const { return false; }
    virtual void ReadAllFilesData() {}
    virtual void UpdateFileCounts() {}
};

// The condition groups the filters work on: the settings' members in the
// program, owned copies in tests.
struct TFilterGroups {
    TImageSearch &Searches;
    TImageSearchItemsGroup &Search;
    TImageSearchItemsGroup &Custom;
    TImageSearchItemsGroup &FileType;
    TImageSearchItemsGroup &Rating;
    TImageSearchItemsGroup &Location;
    bool &FiltersEnabled;
    QString &NearbyCondition;
};

// Condition groups of their own, where no settings object exists.
struct TFilterStore;

enum class TSearchAction { Search, Nearby, FilterEdit };

// What a search dialog starts with and what it ends with.
struct TSearchDialogRequest {
    TSearchAction Action = TSearchAction::Search;
    bool IncludeSubfolders = false;
    QByteArray Condition; // nearby: the last nearby condition; else the working condition
    TimageData *Image = nullptr;
};
struct TSearchDialogResult {
    bool Ok = false;
    bool Advanced = false; // the nearby dialog was left for the full search dialog
    bool IncludeSubfolders = false;
    QByteArray Condition;
};

// One entry of a rebuilt quick-filter menu.
struct TFilterMenuEntry {
    QString Caption; // empty: a separator
    int Tag = 0;
    bool Checked = false;
};

// The texts above the list and whether each is shown.
struct TFilterInfo {
    QString Info, Description;
    bool InfoVisible = false, DescriptionVisible = false;
};

class TFilters {
public:
    TFilters(TFilterGroups groups, TFilterListAccess &list, TBusyState &busy);
    // From now on the filters work on these groups (the settings', once
    // they exist).
    void UseGroups(TFilterGroups groups);

    [[nodiscard]] bool IsFilterEnabled() const { return FGroups->FiltersEnabled; }
    // Whether some filter group can filter (what the enable command needs).
    [[nodiscard]] bool CanFilter() const { return AnyFilterItems(); }
    [[nodiscard]] bool SearchHasItems() const;
    [[nodiscard]] bool CustomFilterSet() const;
    [[nodiscard]] bool ImagePassesFilter(TimageData *image) const;
    [[nodiscard]] bool ItemPassesFilter(int index) const;
    // The name test alone: the custom and the file-type filter.
    [[nodiscard]] bool FileNamePasses(const QString &fileName) const;
    // Whether any filter group asks for the images' metadata.
    [[nodiscard]] bool FiltersNeedImageData() const;

    // After a folder load.
    void ApplyFilter();
    void ReapplyFilter();
    bool SetFilterEnabled(bool value);
    void FilterChanged(bool onlyWhenEnabled);
    void UpdateFilterForItems(const QList<int> &items, bool collectOnly);
    void UpdateFilterOnFile(int index);
    void UpdateFilterAfterChanges();
    void ClearFilterUpdatePaths() { FilterUpdatePaths.clear(); }

    // The commands.
    void CustomEnabledToggled();
    void ResetFilter();
    void LocationFilterClicked(bool empties);
    void RatingClicked(int tag);
    void FileTypeClicked(int group);
    // Which of the changed-state actions: 0 changed only, 1 unchanged only, 2 both.
    void ShowChanged(int which);
    [[nodiscard]] QList<TFilterMenuEntry> RatingMenu() const;
    [[nodiscard]] QList<TFilterMenuEntry> FileTypeMenu() const;

    [[nodiscard]] QString GetFilterDescription(bool multiline) const;
    [[nodiscard]] TFilterInfo FilterInfo() const;
    void UpdateFilterInfo();
    [[nodiscard]] QString FilterHint() const;
    [[nodiscard]] QString SearchHint() const;

    void Search(bool selectAll);
    void RunSearchDialog(TSearchAction action, bool includeSubfolders);
    void RememberCurrentImagePosition();

    // Named searches as menu actions: "Search"/"Filter" + the MD5 of the name.
    [[nodiscard]] QList<QAction *> TemplateActions(const QString &prefix) const;
    void ExecuteSearchTemplate(QAction *action);
    // wasChecked: the action's check mark before the click toggled it.
    void ExecuteFilterTemplate(QAction *action, bool wasChecked);
    void UpdateTemplateChecks();

    // Window state these operations keep.
    double CurrentLatitude = 1000, CurrentLongitude = 1000;
    bool FilterFromSearch = false;
    QByteArray SearchFilterCondition;
    QStringList FilterUpdatePaths;
    bool AutoPlayMode = false;
    QString AutoPlayFolder;
    bool CollectionShown = false;

    // The actions whose check marks these operations set (any may be null).
    QAction *acFilesFilterEnabled = nullptr;
    QAction *acFilesFilterCustomEnabled = nullptr;
    QAction *acFilesFilterGeocodedShowEmpties = nullptr;
    QAction *acFilesFilterGeocodedShowFilled = nullptr;
    // Where the generated template actions live.
    QObject *ActionList = nullptr;

    // Hooks, each a no-op (or the neutral answer) while unset.
    std::function<bool()> IsFlatMode;
    std::function<void(bool on, bool rebuildNow)> SetFlatMode;
    std::function<void()> RebuildFlatList;
    std::function<bool()> QuerySaveChanges; // OfferNo true, DeferSave false
    std::function<TSearchDialogResult(const TSearchDialogRequest &)> RunDialog;
    std::function<void()> RebuildTemplateMenus;
    std::function<void(const TFilterInfo &)> ShowFilterInfo;
    std::function<void()> AfterFilesRebuild; // posts acTimerAfterFilesRebuild
    std::function<void()> FocusList;
    std::function<void(const QString &)> LogError;
    std::function<void()> Pump; // lets the event loop run during long walks
    std::function<const TCustomLocationFavorites *()> Favorites;
    std::function<void(double &latitude, double &longitude)> MapPosition;
    // The favourite the map pane shows (empty for none): the nearby search's
    // favourite unless its kept condition names another.
    std::function<QString()> ShownFavoriteName;

private:
    [[nodiscard]] bool FlatMode() const { return IsFlatMode && IsFlatMode(); }
    // The save question is asked once per command: the steps a command runs
    // after a Yes or No would otherwise ask again.
    [[nodiscard]] bool QuerySave();
    struct TCommand {
        explicit TCommand(TFilters &filters) : F(filters), Outer(!filters.FInCommand) { F.FInCommand = true; }
        ~TCommand()
        {
            if (Outer)
                F.FInCommand = F.FSaveAnswered = false;
        }
        TFilters &F;
        bool Outer;
    };
    [[nodiscard]] bool EvaluateGroup(const TImageSearchItemsGroup &group, TimageData *image) const;
    [[nodiscard]] bool AnyFilterItems() const;
    [[nodiscard]] bool ChangedStateHiding() const;
    void RestoreFocus(int remembered);
    void Refilter(const QList<int> &items, bool showMarkers);

    bool FInCommand = false;
    bool FSaveAnswered = false;
    std::unique_ptr<TFilterGroups> FGroups;
    TFilterListAccess &FList;
    TBusyState &FBusy;
};

struct TFilterStore {
    TFilterStore();
    ~TFilterStore();
    std::unique_ptr<TImageSearch> Searches;
    std::unique_ptr<TImageSearchItemsGroup> Search, Custom, FileType, Rating, Location;
    bool FiltersEnabled = false;
    QString NearbyCondition;
    [[nodiscard]] TFilterGroups Groups()
    {
        return {*Searches, *Search, *Custom, *FileType, *Rating, *Location, FiltersEnabled, NearbyCondition};
    }
};

// True when the condition text holds at least one condition.
[[nodiscard]] bool ConditionHasItems(const QByteArray &condition);
