// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/Filters.h"

#include "foundation/GeoCoordinate.h"
#include "foundation/Strings.h"
#include "foundation/Strings2.h"
#include "foundation/ui/MessageDialog.h"
#include "imagedata/FileFormat.h"
#include "imagedata/ImageData.h"
#include "imagedata/ImageSearch.h"
#include "imagedata/ImageSearchItems.h"
#include "mainwindow/BusyState.h"
#include "settings/ActionShortcuts.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>

#include <exception>

namespace {

// Decides which files of the list pane are shown, and finds or selects files by condition. The
// click handlers change one of the condition groups and end in FilterChanged, which works out
// whether filtering stays on and passes through SetFilterEnabled to ReapplyFilter. From there a
// plain folder is filtered row by row through Refilter and ItemPassesFilter, while flat mode has
// its list rebuilt by a callback. Searching walks the same list with the Search group and changes
// focus and selection instead of visibility. In flat mode QuerySave comes before the handlers'
// changes, so that a refusal leaves groups and list in step.
constexpr int RawFileFormatGroup = 2;

QString FileNameOf(TimageData *image) { return QFileInfo(image->GetFileName()).fileName(); }

// The menu actions are optional: a null one is skipped, so the filter logic runs without them.
void SetChecked(QAction *action, bool checked)
{
    if (action)
        action->setChecked(checked);
}

// Rating menu tags: 0 "= 0", 1..5 ">=", 101..105 "<=".
void RatingFromTag(int tag, double &value, int &op)
{
    // Tag 103 becomes value 3 with cmpLessEqual, tag 3 becomes value 3 with cmpGreaterEqual.
    // RatingMenu hands out these tags and RatingClicked takes them back, so both must decode them
    // here.
    if (tag == 0) {
        value = 0;
        op = cmpEqual;
    } else if (tag > 100) {
        value = tag - 100;
        op = cmpLessEqual;
    } else {
        value = tag;
        op = cmpGreaterEqual;
    }
}

} // namespace

// The text is parsed into a throwaway group and its items are counted, so text that yields no item
// counts as empty even if it is not blank.
bool ConditionHasItems(const QByteArray &condition)
{
    TImageSearchItemsGroup group;
    group.SetAsText(condition);
    return group.GetCount() > 0;
}

TFilterStore::TFilterStore()
    : Searches(std::make_unique<TImageSearch>()), Search(std::make_unique<TImageSearchItemsGroup>()),
      Custom(std::make_unique<TImageSearchItemsGroup>()), FileType(std::make_unique<TImageSearchItemsGroup>()),
      Rating(std::make_unique<TImageSearchItemsGroup>()), Location(std::make_unique<TImageSearchItemsGroup>())
{
}

// Defaulted here rather than left implicit because unique_ptr needs the complete group types to
// delete them, and this is where their headers are included.
TFilterStore::~TFilterStore() = default;

TFilters::TFilters(TFilterGroups groups, TFilterListAccess &list, TBusyState &busy)
    : FGroups(std::make_unique<TFilterGroups>(groups)), FList(list), FBusy(busy)
{
}

// Switches to another set of groups without filtering the list anew; ReapplyFilter does that. The
// former TFilterGroups object is destroyed, so no reference to it may be kept across the call.
void TFilters::UseGroups(TFilterGroups groups)
{
    FGroups = std::make_unique<TFilterGroups>(groups);
}

// Returns whether the caller may go on. A yes is kept in FSaveAnswered, so a chain such as
// RatingClicked, SetFilterEnabled, ReapplyFilter, each of which asks in flat mode, puts the
// question once. A no is not kept as an answer: the next call asks again.
bool TFilters::QuerySave()
{
    if (FSaveAnswered || !QuerySaveChanges)
        return true;
    FSaveAnswered = QuerySaveChanges();
    return FSaveAnswered;
}

bool TFilters::EvaluateGroup(const TImageSearchItemsGroup &group, TimageData *image) const
{
    // An inactive group places no condition, so it lets the image through; this is what allows
    // ImagePassesFilter to join the groups with a plain "and".
    if (!group.IsActive())
        return true;
    TImageSearchContext context;
    context.Favorites = Favorites ? Favorites() : nullptr;
    if (MapPosition)
        MapPosition(context.MapLatitude, context.MapLongitude);
    // These are the coordinates last stored by RememberCurrentImagePosition, not those of the item
    // focused now, so the reference point stays put while filtering or searching moves the focus.
    context.FocusedLatitude = CurrentLatitude;
    context.FocusedLongitude = CurrentLongitude;
    return group.Evaluate(image, context);
}

bool TFilters::FileNamePasses(const QString &fileName) const
{
    return FGroups->Custom.MatchesFileName(fileName) && FGroups->FileType.MatchesFileName(fileName);
}

// The name is tested first since it needs no image data. The FileType group is judged by name
// alone; Custom, Location and Rating are evaluated on the data once it has been read.
bool TFilters::ImagePassesFilter(TimageData *image) const
{
    if (!FileNamePasses(FileNameOf(image)))
        return false;
    // Unread images are judged by name until their data arrives.
    if (!image->IsRead())
        return true;
    return EvaluateGroup(FGroups->Custom, image) && EvaluateGroup(FGroups->Location, image) &&
           EvaluateGroup(FGroups->Rating, image);
}

bool TFilters::ItemPassesFilter(int index) const
{
    // Without a filter the record is not even looked up: a new folder's
    // records are made (and queued for reading) once, when they are bound.
    if (!IsFilterEnabled())
        return true;
    // A row without an image record passes, so it is not hidden by a filter that cannot judge it.
    TimageData *image = FList.Image(index);
    return !image || ImagePassesFilter(image);
}

bool TFilters::FiltersNeedImageData() const
{
    return FGroups->Custom.NeedsImageData() || FGroups->FileType.NeedsImageData() ||
           FGroups->Location.NeedsImageData() || FGroups->Rating.NeedsImageData();
}

bool TFilters::SearchHasItems() const
{
    return FGroups->Search.GetCount() > 0;
}

bool TFilters::CustomFilterSet() const
{
    return FGroups->Custom.GetCount() > 0;
}

// Decides in FilterChanged whether filtering as a whole is on. Custom may hold items while
// switched off, and then does not count; the other three groups count as soon as they have an
// item.
bool TFilters::AnyFilterItems() const
{
    return (FGroups->Custom.GetCount() > 0 && FGroups->Custom.IsEnabled()) || FGroups->FileType.GetCount() > 0 ||
           FGroups->Location.GetCount() > 0 || FGroups->Rating.GetCount() > 0;
}

void TFilters::ApplyFilter()
{
    FBusy.Cancelled = false;
    if (FocusList)
        FocusList();
    // Rows are filtered here in a plain folder or during auto play. In flat mode without auto play
    // visibility is left as it is, and just the callback below runs.
    if (!FlatMode() || AutoPlayMode) {
        // Data is read before the loop because ImagePassesFilter lets unread images through on
        // their name; without this, files that fail a rating or location condition would show.
        if ((IsFilterEnabled() && FiltersNeedImageData()) || AutoPlayMode)
            FList.ReadAllFilesData();
        for (int i = 0; i < FList.Count(); ++i)
            if (FList.IsFile(i))
                FList.SetVisible(i, ItemPassesFilter(i));
    }
    if (AfterFilesRebuild)
        AfterFilesRebuild();
}

// Sets the visibility of the given file rows and keeps their map markers in step. With showMarkers
// false, markers of rows that vanish are hidden, but those of rows that reappear are not brought
// back.
void TFilters::Refilter(const QList<int> &items, bool showMarkers)
{
    for (int i : items) {
        if (!FList.IsFile(i))
            continue;
        const bool visible = ItemPassesFilter(i);
        // The old visibility must be compared before SetVisible below overwrites it; afterwards no
        // change could be seen and the marker would be left behind.
        if (visible != FList.IsVisible(i) && FList.HasMarker(i)) {
            if (!visible)
                FList.HideMarker(i);
            else if (showMarkers)
                FList.ShowMarker(i);
        }
        FList.SetVisible(i, visible);
    }
}

// Brings the list in line with the current groups. Flat mode rebuilds its list and returns; a
// plain folder is filtered in place, with the focused index taken first so that RestoreFocus can
// find a neighbour if that row vanishes.
void TFilters::ReapplyFilter()
{
    const TCommand command(*this);
    if (FlatMode() && !QuerySave())
        return;
    UpdateFilterInfo();
    if (FlatMode()) {
        if (RebuildFlatList)
            RebuildFlatList();
        return;
    }
    const int focused = FList.FocusedIndex();
    if (IsFilterEnabled() && FiltersNeedImageData())
        FList.ReadAllFilesData();
    QList<int> all;
    for (int i = 0; i < FList.Count(); ++i)
        all << i;
    Refilter(all, true);
    RestoreFocus(focused);
    FList.UpdateFileCounts();
    // Repeated after filtering because FilterInfo looks at the rows' visibility when no filter is
    // on, and that has just changed.
    UpdateFilterInfo();
}

// Focuses the remembered row if it still shows, else the nearest visible file above it, else the
// nearest below. With row 3 of 6 hidden the order is 2, 1, 0, then 4, 5. A negative index means
// nothing had the focus, and nothing is done.
void TFilters::RestoreFocus(int remembered)
{
    if (remembered < 0)
        return;
    const auto visibleFile = [this](int i) { return FList.IsFile(i) && FList.IsVisible(i); };
    if (remembered < FList.Count() && visibleFile(remembered)) {
        FList.FocusItemAt(remembered);
        return;
    }
    // The minimum keeps the walk inside a list that has shrunk: remembered row 7 in a list of 5
    // starts at row 4.
    for (int i = std::min(remembered, FList.Count()) - 1; i >= 0; --i)
        if (visibleFile(i)) {
            FList.FocusItemAt(i);
            return;
        }
    for (int i = remembered + 1; i < FList.Count(); ++i)
        if (visibleFile(i)) {
            FList.FocusItemAt(i);
            return;
        }
    FList.FocusFirstFile();
}

// Returns false, with flag and action untouched, when the save question is refused. The flag has
// to be set before ReapplyFilter, which reads it to decide what shows.
bool TFilters::SetFilterEnabled(bool value)
{
    const TCommand command(*this);
    if (FlatMode() && !QuerySave())
        return false;
    FGroups->FiltersEnabled = value;
    SetChecked(acFilesFilterEnabled, value);
    ReapplyFilter();
    return true;
}

// Called after a group has changed: it switches filtering on if any condition is left and off if
// none is. With onlyWhenEnabled a filter that is off stays off.
void TFilters::FilterChanged(bool onlyWhenEnabled)
{
    UpdateTemplateChecks();
    if (onlyWhenEnabled && !IsFilterEnabled())
        return;
    SetFilterEnabled(AnyFilterItems());
}

// With collectOnly the paths are just queued for UpdateFilterAfterChanges, and flat mode queues
// nothing. Otherwise the rows are filtered at once; in flat mode visibility is left alone, but
// focus and counts are still brought up to date.
void TFilters::UpdateFilterForItems(const QList<int> &items, bool collectOnly)
{
    if (FlatMode() && collectOnly)
        return;
    if (collectOnly) {
        // Paths are queued rather than indices, which could point at other rows by the time the
        // queue is worked off.
        for (int i : items)
            if (FList.IsFile(i) && !FilterUpdatePaths.contains(FList.Path(i)))
                FilterUpdatePaths << FList.Path(i);
        return;
    }
    const int focused = FList.FocusedIndex();
    if (!FlatMode())
        Refilter(items, false);
    // Items filtered anew one by one (each saved image, the batch edits)
    // leave the user's selection alone while the focused item still shows;
    // only a focused item that went away hands the focus on.
    const bool focusShows = focused >= 0 && focused < FList.Count() && FList.IsFile(focused) && FList.IsVisible(focused);
    if (!focusShows)
        RestoreFocus(focused);
    FList.UpdateFileCounts();
}

void TFilters::UpdateFilterOnFile(int index)
{
    try {
        UpdateFilterForItems({index}, false);
        // Taken off the queue after the update succeeded; if that throws, the path stays queued
        // for UpdateFilterAfterChanges and the error is logged instead of passed on.
        FilterUpdatePaths.removeAll(FList.Path(index));
    } catch (const std::exception &e) {
        if (LogError)
            LogError(QStringLiteral("procedure TfrmLodestampMain.UpdateFilterOnFile(AFile: TMyExplorerItem) ") +
                     QString::fromUtf8(e.what()));
    }
}

// Works off the queue by looking up each path's present row, ignoring case. A path that is no
// longer in the list is dropped with the rest when the queue is cleared.
void TFilters::UpdateFilterAfterChanges()
{
    QList<int> items;
    for (const QString &path : std::as_const(FilterUpdatePaths))
        for (int i = 0; i < FList.Count(); ++i)
            if (FList.Path(i).compare(path, Qt::CaseInsensitive) == 0) {
                items << i;
                break;
            }
    UpdateFilterForItems(items, false);
    FilterUpdatePaths.clear();
}

void TFilters::CustomEnabledToggled()
{
    const TCommand command(*this);
    // The action's check mark is taken as the wanted state; without an action the group's present
    // state is flipped.
    const bool on = acFilesFilterCustomEnabled ? acFilesFilterCustomEnabled->isChecked()
                                               : !FGroups->Custom.IsEnabled();
    FGroups->Custom.SetEnabled(on);
    // Switching the custom condition on may turn filtering on. Switching it off must not: with
    // filtering off, leftover file type or rating items would otherwise bring it back.
    FilterChanged(!on);
}

void TFilters::ResetFilter()
{
    const TCommand command(*this);
    FGroups->FileType.Clear();
    FGroups->Location.Clear();
    FGroups->Rating.Clear();
    FGroups->Location.SetEnabled(false);
    SetChecked(acFilesFilterGeocodedShowEmpties, false);
    SetChecked(acFilesFilterGeocodedShowFilled, false);
    // The custom condition is switched off but keeps its items, so it can be enabled again; the
    // three other groups lose theirs.
    FGroups->Custom.SetEnabled(false);
    SetChecked(acFilesFilterCustomEnabled, false);
    SetFilterEnabled(false);
}

// The two location conditions exclude each other: choosing one removes the other's item and check
// mark. Clicking the one in force removes it too.
void TFilters::LocationFilterClicked(bool empties)
{
    const TCommand command(*this);
    if (FlatMode() && !QuerySave())
        return;
    TImageSearchItemsGroup &group = FGroups->Location;
    SetChecked(empties ? acFilesFilterGeocodedShowFilled : acFilesFilterGeocodedShowEmpties, false);
    const bool was = empties ? group.HasEmptyCoordinatesItem() : group.HasFilledCoordinatesItem();
    // A condition that is set while filtering is off counts as not in force, so the click turns it
    // on again instead of clearing it.
    const bool on = !(was && IsFilterEnabled());
    SetChecked(empties ? acFilesFilterGeocodedShowEmpties : acFilesFilterGeocodedShowFilled, on);
    if (empties) {
        group.SetFilledCoordinatesItem(false);
        group.SetEmptyCoordinatesItem(on);
    } else {
        group.SetEmptyCoordinatesItem(false);
        group.SetFilledCoordinatesItem(on);
    }
    group.SetEnabled(group.GetCount() > 0);
    FilterChanged(false);
}

// Clicking the rating already set clears it, any other replaces it. Tag 4 sets ">= 4", and a
// second click on tag 4 empties the group, after which FilterChanged turns filtering off unless
// another group has items.
void TFilters::RatingClicked(int tag)
{
    const TCommand command(*this);
    // Asked before the group is changed: were the refusal to come later, in SetFilterEnabled, the
    // group would hold a rating the list does not reflect.
    if (FlatMode() && !QuerySave())
        return;
    double value = 0;
    int op = cmpEqual;
    RatingFromTag(tag, value, op);
    if (!FGroups->Rating.HasRatingItem(value, op))
        FGroups->Rating.SetRatingItem(value, op);
    else
        FGroups->Rating.Clear();
    FGroups->Rating.SetEnabled(true);
    FilterChanged(false);
}

void TFilters::FileTypeClicked(int group)
{
    const TCommand command(*this);
    if (FlatMode() && !QuerySave())
        return;
    FGroups->FileType.SetFileTypeItem(group);
    FGroups->FileType.SetEnabled(true);
    FilterChanged(false);
}

QList<TFilterMenuEntry> TFilters::RatingMenu() const
{
    QList<TFilterMenuEntry> entries;
    const auto add = [&](const QString &caption, int tag) {
        double value = 0;
        int op = cmpEqual;
        RatingFromTag(tag, value, op);
        entries.append(TFilterMenuEntry{caption, tag, FGroups->Rating.HasRatingItem(value, op)});
    };
    add(GetUiText(1170), 0);
    for (int i = 1; i <= 5; ++i)
        add(QStringLiteral(">= %1").arg(i), i);
    // The empty entry parts the ">=" entries, tags 1 to 5, from the "<=" entries, tags 101 to 105.
    entries.append(TFilterMenuEntry{});
    for (int i = 1; i <= 5; ++i)
        add(QStringLiteral("<= %1").arg(i), 100 + i);
    return entries;
}

QList<TFilterMenuEntry> TFilters::FileTypeMenu() const
{
    QList<TFilterMenuEntry> entries;
    TFileFormatGroups groups;
    bool anyGroup = false;
    // Group 0 is left out: it stands for no restriction and is shown as checked just when none of
    // the numbered groups is set.
    for (int g = 1; g < FileFormatGroupCount; ++g)
        anyGroup = anyGroup || FGroups->FileType.HasFileTypeItem(g);
    for (int i = 0; i < groups.GetCount(); ++i) {
        const TFileFormatGroup *group = groups.GetGroup(i);
        const int number = group->GetGroupNumber();
        entries.append(TFilterMenuEntry{group->GetDescription(), number,
                                        number == 0 ? !anyGroup : FGroups->FileType.HasFileTypeItem(number)});
        if (number == RawFileFormatGroup)
            entries.append(TFilterMenuEntry{});
    }
    return entries;
}

// Finds a file that is hidden although the filters would let it through, which is the state
// ShowChanged leaves behind. The visibility test comes before the costlier filter test.
bool TFilters::ChangedStateHiding() const
{
    for (int i = 0; i < FList.Count(); ++i)
        if (FList.IsFile(i) && FList.Image(i) && !FList.IsVisible(i) && ItemPassesFilter(i))
            return true;
    return false;
}

// Shows files by whether they have unsaved changes: 0 keeps the changed ones, 1 the unchanged
// ones, any other value both.
void TFilters::ShowChanged(int which)
{
    const int focused = FList.FocusedIndex();
    for (int i = 0; i < FList.Count(); ++i) {
        TimageData *image = FList.Image(i);
        if (!FList.IsFile(i) || !image)
            continue;
        const bool changed = image->IsModified();
        bool wanted = (changed && which != 1) || (!changed && which != 0);
        // A row about to reappear must also pass the filter, otherwise choosing "both" would bring
        // back files the filter had hidden.
        if (wanted && !FList.IsVisible(i))
            wanted = ItemPassesFilter(i);
        FList.SetVisible(i, wanted);
    }
    if (focused >= 0 && focused < FList.Count() && !FList.IsVisible(focused)) {
        int target = -1;
        // If the focused row was hidden, the next visible row below takes the focus, then the
        // nearest above; RestoreFocus searches the other way round.
        for (int i = focused + 1; i < FList.Count() && target < 0; ++i)
            if (FList.IsVisible(i))
                target = i;
        for (int i = focused - 1; i >= 0 && target < 0; --i)
            if (FList.IsVisible(i))
                target = i;
        if (target >= 0)
            FList.FocusItemAt(target);
    }
    FList.UpdateFileCounts();
    UpdateFilterInfo();
}

QString TFilters::GetFilterDescription(bool multiline) const
{
    QStringList parts;
    for (const TImageSearchItemsGroup *group : {&FGroups->FileType, &FGroups->Rating, &FGroups->Location})
        if (group->GetCount() > 0)
            parts << QString::fromUtf8(group->GetAsText());
    if (FGroups->Custom.IsActive()) {
        const QByteArray text = FGroups->Custom.GetAsText();
        // A condition whose text equals that of a saved search is shown by its quoted name, any
        // other by its full text.
        const QString name = FGroups->Searches.FindNameByCondition(text);
        parts << (name.isEmpty() ? QString::fromUtf8(text) : QStringLiteral("\"%1\"").arg(name));
    }
    return parts.join(multiline ? QStringLiteral("\r\nAND ") : QStringLiteral(" AND "));
}

TFilterInfo TFilters::FilterInfo() const
{
    TFilterInfo info;
    const bool flat = FlatMode();
    const bool filter = IsFilterEnabled();
    // The order matters: the pairs with a filter are tested before flat mode or a collection
    // alone, which would otherwise catch them first.
    if (AutoPlayMode) {
        QString folder = QDir::toNativeSeparators(AutoPlayFolder);
        // A drive root keeps its separator.
        if (folder.size() > 1 && (folder.endsWith(u'/') || folder.endsWith(u'\\')) && !folder.endsWith(u":\\"))
            folder.chop(1);
        info.Info = GetUiText2(129) + u' ' + folder;
    } else if (flat && filter)
        info.Info = GetUiText(1154);
    else if (CollectionShown && filter)
        info.Info = GetUiText(1160);
    else if (flat)
        info.Info = GetUiText(1155);
    else if (CollectionShown)
        info.Info = GetUiText(1161);
    else if (filter)
        info.Info = GetUiText(1153);
    // Looked for just when no filter is on. Files hidden by ShowChanged then get the same text as
    // a plain filter, in place of what was chosen above, but no description.
    const bool changedHiding = !filter && ChangedStateHiding();
    if (filter)
        info.Description = GetFilterDescription(false);
    else if (changedHiding)
        info.Info = GetUiText(1153);
    info.DescriptionVisible = filter;
    info.InfoVisible = flat || filter || CollectionShown || changedHiding || AutoPlayMode;
    return info;
}

void TFilters::UpdateFilterInfo()
{
    if (ShowFilterInfo)
        ShowFilterInfo(FilterInfo());
}

QString TFilters::FilterHint() const
{
    const QString description = GetFilterDescription(true);
    return GetUiText(319) + u':' + (description.isEmpty() ? QStringLiteral(" -") : QStringLiteral("\r\n") + description);
}

QString TFilters::SearchHint() const
{
    const QString base = GetUiText(1137);
    if (FGroups->Search.GetCount() == 0)
        return base;
    const QByteArray text = FGroups->Search.GetAsText();
    const QString name = FGroups->Searches.FindNameByCondition(text);
    return name.isEmpty() ? base + u' ' + QString::fromUtf8(text) : QStringLiteral("%1 (\"%2\")").arg(base, name);
}

void TFilters::RememberCurrentImagePosition()
{
    // Cleared first, so that without a focused file, or with one lacking coordinates, no position
    // of an earlier image is left for the conditions to use.
    ClearCoordinate(CurrentLatitude);
    ClearCoordinate(CurrentLongitude);
    const int focused = FList.FocusedIndex();
    if (focused < 0 || !FList.IsFile(focused))
        return;
    if (TimageData *image = FList.Image(focused); image && image->HasCoordinates(0)) {
        CurrentLatitude = image->GetLatitude(0);
        CurrentLongitude = image->GetLongitude(0);
    }
}

// With selectAll it walks the whole list from row 0 and selects every visible match. Without it,
// it goes from the row after the focused one, wraps round and stops at the first match. With 5
// rows and row 3 focused the order is 4, 0, 1, 2. An empty list ends it without a message.
void TFilters::Search(bool selectAll)
{
    const int count = FList.Count();
    bool working = false;
    // Progress with a cancel option is used if the condition needs data that is not all read;
    // otherwise a wait cursor will do. The flag "working" remembers which of the two has to be
    // undone at the end.
    if (!FList.AllFilesRead() && FGroups->Search.NeedsImageData()) {
        if (!FBusy.BeginWork(count, GetUiText(1120)))
            return;
        working = true;
    } else {
        SetWaitCursor(true);
    }
    const auto passes = [this](int i) {
        return FList.IsFile(i) && FList.Image(i) && EvaluateGroup(FGroups->Search, FList.Image(i));
    };
    const int start = selectAll ? 0 : std::max(0, FList.FocusedIndex());
    if (start < count) {
        int i = selectAll ? start : start + 1;
        bool first = selectAll; // with SelectAll the walk begins on the start item itself
        bool found = false;
        int step = 0;
        for (;;) {
            if (i >= count)
                i = 0;
            // Back at the start row the round is complete. If nothing was found, the message
            // depends on whether the start row itself meets the condition, as a search for the
            // next match does not visit it.
            if (i == start && !first) {
                if (!found)
                    ShowMessageDialog(nullptr, GetUiText(passes(start) ? 1157 : 1156), mtInformation, mbOK);
                break;
            }
            first = false;
            if (FList.IsVisible(i) && passes(i)) {
                // The first match replaces the old selection and takes the focus; further ones are
                // added to it.
                if (!found) {
                    FList.ClearSelection();
                    FList.FocusItemAt(i);
                } else {
                    FList.AddToSelection(i);
                }
                found = true;
                if (!selectAll)
                    break;
            }
            if (working)
                FBusy.SetPosition(++step);
            if (Pump)
                Pump();
            // Tested after the Pump callback, so a cancellation that comes in during it ends the
            // walk before the next row.
            if (FBusy.Cancelled)
                break;
            ++i;
        }
    }
    if (working)
        FBusy.EndWork();
    else
        SetWaitCursor(false);
}

// Asks for a condition, then applies it in one of two ways: as the custom filter, or as a search
// that selects the matches in the list. A search that takes in subfolders can become a filter on
// the flat list, so that just the matches are listed.
void TFilters::RunSearchDialog(TSearchAction action, bool includeSubfolders)
{
    const TCommand command(*this);
    // Kept from before the dialog, since SetFlatMode below changes what FlatMode returns and later
    // decisions need the earlier state.
    const bool wasFlat = FlatMode();
    const int focused = FList.FocusedIndex();
    TimageData *image = focused >= 0 && FList.IsFile(focused) ? FList.Image(focused) : nullptr;
    const QByteArray initial =
        action == TSearchAction::Search ? FGroups->Search.GetAsText() : FGroups->Custom.GetAsText();
    FGroups->Searches.GetCurrent().SetAsText(initial);
    if (!RunDialog)
        return;

    bool include = false;
    QByteArray condition;
    if (action == TSearchAction::Nearby) {
        const TSearchDialogResult result =
            RunDialog({action, includeSubfolders, FGroups->NearbyCondition.toUtf8(), image});
        if (!result.Ok && !result.Advanced)
            return;
        FGroups->NearbyCondition = QString::fromUtf8(result.Condition);
        FGroups->Searches.GetCurrent().SetAsText(result.Condition);
        FGroups->Search.SetAsText(result.Condition);
        condition = FGroups->Searches.GetCurrent().GetAsText();
        // The condition is already stored in the Search group, so the nested call opens the full
        // dialog with it filled in and carries out the rest in place of this one.
        if (result.Advanced) {
            RunSearchDialog(TSearchAction::Search, result.IncludeSubfolders);
            return;
        }
        include = result.IncludeSubfolders;
    } else {
        const TSearchDialogResult result = RunDialog({action, includeSubfolders, initial, image});
        if (!result.Ok)
            return;
        // Compared and stored in the group's own spelling.
        FGroups->Searches.GetCurrent().SetAsText(result.Condition);
        condition = FGroups->Searches.GetCurrent().GetAsText();
        // Confirming an unchanged filter that is already in force, with the same subfolder choice,
        // does nothing and spares the list a new pass.
        if (action == TSearchAction::FilterEdit && FGroups->Custom.IsEnabled() && condition == initial &&
            IsFilterEnabled() && result.IncludeSubfolders == wasFlat)
            return;
        if (action == TSearchAction::FilterEdit) {
            FGroups->Custom.SetEnabled(ConditionHasItems(condition));
            SetChecked(acFilesFilterCustomEnabled, FGroups->Custom.IsEnabled());
        }
        include = result.IncludeSubfolders;
        if (RebuildTemplateMenus)
            RebuildTemplateMenus();
    }

    // Stored before flat mode or the filter changes the list and with it the focused item.
    RememberCurrentImagePosition();
    bool b = include;
    const bool filterEdit = action == TSearchAction::FilterEdit;
    bool keepFilter = false;
    // On a filtered flat list the user is asked first. Answering no keeps mode and filter as they
    // are, and b being false then leads to a search among the files still shown.
    if (!filterEdit && include && FlatMode() && IsFilterEnabled() &&
        ShowMessageDialog(nullptr, GetUiText2(324), mtConfirmation, mbYesNo) == mrNo) {
        b = false;
        keepFilter = true;
    }
    if (!keepFilter) {
        if (include && !FlatMode()) {
            if (SetFlatMode)
                SetFlatMode(true, false);
        } else if (!include && FlatMode()) {
            if (SetFlatMode)
                SetFlatMode(false, true);
            // Leaving flat mode also drops a filter that an earlier search had set up, recognised
            // by its condition being the one this dialog started with.
            if (FilterFromSearch && SearchFilterCondition == initial)
                SetFilterEnabled(false);
        }
    }
    // A filter edit always gets here. A search does if it includes subfolders and the list was not
    // flat before or a filter is on; on an unfiltered flat list the filter is left alone and the
    // matches are selected below.
    if (filterEdit || (b && include && (!wasFlat || IsFilterEnabled()))) {
        FGroups->Custom.SetAsText(condition);
        if (!filterEdit) {
            FGroups->Custom.SetEnabled(true);
            SetChecked(acFilesFilterCustomEnabled, true);
            SearchFilterCondition = condition;
            FilterFromSearch = true;
        }
        SetFilterEnabled(ConditionHasItems(condition));
        UpdateTemplateChecks();
    }
    if (!filterEdit) {
        FGroups->Search.SetAsText(condition);
        // Skipped when the condition has just become the filter, as the list then already shows
        // the matches alone.
        if (!include || !IsFilterEnabled() || !b)
            Search(true);
    }
}

// Pairs the saved searches with their actions by name and leaves out those without one. Each call
// writes the search's current index into the action's data, which the Execute methods read back,
// so it has to run again after the searches change order.
QList<QAction *> TFilters::TemplateActions(const QString &prefix) const
{
    QList<QAction *> actions;
    if (!ActionList)
        return actions;
    for (int i = 0; i < FGroups->Searches.GetCount(); ++i) {
        const QString name = FGroups->Searches.GetName(i);
        const QString actionName = prefix == QLatin1String("Search") ? TActionShortcuts::SearchActionName(name)
                                                                       : TActionShortcuts::FilterActionName(name);
        if (auto *action = ActionList->findChild<QAction *>(actionName, Qt::FindDirectChildrenOnly)) {
            action->setData(i);
            actions << action;
        }
    }
    return actions;
}

void TFilters::ExecuteSearchTemplate(QAction *action)
{
    const TImageSearchItemsGroup *group = FGroups->Searches.GetItem(action->data().toInt());
    if (!group)
        return;
    RememberCurrentImagePosition();
    FGroups->Search.SetAsText(group->GetAsText());
    UpdateTemplateChecks();
    Search(true);
}

void TFilters::ExecuteFilterTemplate(QAction *action, bool wasChecked)
{
    const TCommand command(*this);
    const TImageSearchItemsGroup *group = FGroups->Searches.GetItem(action->data().toInt());
    if (!group)
        return;
    // wasChecked is the state before the click. An unchecked template becomes the custom filter; a
    // checked one is switched off if filtering is on, and put back in force if filtering is off.
    if (!wasChecked) {
        FGroups->Custom.SetAsText(group->GetAsText());
        FGroups->Custom.SetEnabled(true);
        SetChecked(acFilesFilterCustomEnabled, true);
    } else if (IsFilterEnabled()) {
        FGroups->Custom.SetEnabled(false);
        SetChecked(acFilesFilterCustomEnabled, false);
    } else {
        FGroups->Custom.SetEnabled(true);
        SetFilterEnabled(true);
    }
    RememberCurrentImagePosition();
    FilterChanged(false);
}

// Checks are set by comparing condition text, not by remembering the action clicked, so a
// condition typed in the dialog checks the matching template, and two templates with equal
// conditions are checked together. An inactive custom filter checks none of the filter templates.
void TFilters::UpdateTemplateChecks()
{
    const QByteArray custom = FGroups->Custom.IsActive() ? FGroups->Custom.GetAsText() : QByteArray();
    const QByteArray search = FGroups->Search.GetAsText();
    for (const QString &prefix : {QStringLiteral("Filter"), QStringLiteral("Search")})
        for (QAction *action : TemplateActions(prefix)) {
            const TImageSearchItemsGroup *group = FGroups->Searches.GetItem(action->data().toInt());
            const QByteArray text = group ? group->GetAsText() : QByteArray();
            action->setCheckable(true);
            action->setChecked(prefix == QLatin1String("Filter") ? !custom.isEmpty() && custom == text
                                                                 : search == text);
        }
}
