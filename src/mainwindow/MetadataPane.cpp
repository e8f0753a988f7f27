// SPDX-License-Identifier: GPL-3.0-or-later
// The metadata pane, filters and searches, flat mode and new media.

#include "mainwindow/MetadataPane.h"

#include "foundation/Strings.h"
#include "foundation/VuskLogger.h"
#include "foundation/ui/MessageDialog.h"
#include "foundation/ui/WindowRoutines.h"
#include "geodata/LocationFavorites.h"
#include "imagedata/ExifTool.h"
#include "imagedata/ImageData.h"
#include "imagedata/ImageSearch.h"
#include "imagedata/FileFormat.h"
#include "mainwindow/FlatMode.h"
#include "mainwindow/WebViews.h"
#include "mainwindow/ufrmLodestampMain.h"
#include "platform/CodePage.h"
#include "platform/TempFolder.h"
#include "settings/Settings.h"
#include "settings/ui/ToolBarItems.h"
#include "dialogs/ufrmImageInfoSelectFields.h"
#include "dialogs/ufrmSyncFiles.h"
#include "imagedata/ImageDataLogItems.h"
#include "views/ufrmSearch.h"
#include "views/ufrmSearchNearby.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QDockWidget>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QTimer>
#include <QPointer>
#include <QActionEvent>
#include <QToolButton>
#include <QToolBar>
#include <QPlainTextEdit>
#include <QSaveFile>
#include <QStatusBar>
#include <QTreeView>
#include <QVBoxLayout>

#include <tuple>

namespace {

// The field-set actions and the ExifTool view mode each one chooses.
const std::pair<const char *, int> FieldActions[] = {{"acImageInfoShowFieldsAll", 0},
                                                     {"acImageInfoShowFieldsLodestamp", 1},
                                                     {"acImageInfoShowFieldsExif", 2},
                                                     {"acImageInfoShowFieldsIptc", 4},
                                                     {"acImageInfoShowFieldsXmp", 3}};
// The position in this list is the value: ApplyViewOptions stores the checked entry's index as
// GroupFamily, and the saved group mode is compared with it. Category, the fourth, gives 3.
// Reordering would change what saved settings mean.
const char *const GroupActions[] = {"acImageInfoGroupByNone", "acImageInfoGroupByGeneralLocation",
                                    "acImageInfoGroupBySpecificLocation", "acImageInfoGroupByCategory"};
// The saved tag format is an index into this list. ApplyViewOptions finds the choice by action
// name instead, so a new entry has to be added there as well.
const char *const TagIdActions[] = {"acImageInfoShowTagIdNo", "acImageInfoShowTagIDHexadecimal",
                                    "acImageInfoShowTagIDDecimal"};
const char *const CoordinateActions[] = {"acImageInfoCoordinatesFormatStandard",
                                         "acImageInfoCoordinatesFormatDecimal",
                                         "acImageInfoCoordinatesFormatSexagesimal"};
// The index is the source number that SetDataSourceView takes, with 0 for all sources. The
// captions in CreateMetadataActions follow the same order.
const char *const DataSourceActions[] = {"acImageDataShowAll", "acImageDataShowExif", "acImageDataShowIPTC",
                                         "acImageDataShowXMP", "acImageDataShowSidecar"};

// The command a toolbar button stands for; none for the command itself.
QAction *BoundCommand(const QAction *item)
{
    // A missing property, or one of another type, converts to null, so callers can use the result
    // as a test.
    return item->property(TToolBarItems::BoundActionProperty).value<QAction *>();
}

} // namespace

void TfrmLodestampMain::InstallMetadataPane()
{
    // The constructor looks up the metadata dock and the central widget and uses them at once, so
    // the window has to have both before this call.
    MetadataPane = new TMetadataPane(*this);
}

TMetadataPane::TMetadataPane(TfrmLodestampMain &window) : QObject(&window), FWindow(window)
{
    setObjectName(QStringLiteral("MetadataPane"));
    // Groups of the pane's own, so that the filters have something to work on without settings.
    // The store is kept afterwards too, because RunDialog falls back on its searches.
    FOwnStore = std::make_unique<TFilterStore>();
    FFilters = std::make_unique<TFilters>(FOwnStore->Groups(), FListForwarder, window.Busy);
    FFilters->ActionList = &window;
    if (GSettings)
        UseSettings(*GSettings);
    // Running the event loop here lets queued clicks and timers run before Pump returns, so code
    // that pumps must expect the state to have changed.
    FFilters->Pump = [] { QCoreApplication::processEvents(); };
    FFilters->RunDialog = [this](const TSearchDialogRequest &request) { return RunDialog(request); };
    FFilters->RebuildTemplateMenus = [this] { RebuildTemplateMenus(); };
    // Looked up at each call and possibly null: the favorites may be missing even when there are
    // settings.
    FFilters->Favorites = []() -> const TCustomLocationFavorites * {
        return GSettings ? GSettings->LocationFavorites.get() : nullptr;
    };
    FFilters->LogError = [](const QString &text) { LogWriteLine(lcError, text); };
    // Writes to the two banner labels, which CreateFilterMenus makes. Nothing may ask for the
    // filter info before that.
    FFilters->ShowFilterInfo = [this](const TFilterInfo &info) {
        lblFilterFlatModeInfo->setText(info.Info);
        lblFilterFlatModeInfo->setVisible(info.InfoVisible);
        lblFilterFlatModeInfo2->setText(info.Description);
        lblFilterFlatModeInfo2->setVisible(info.DescriptionVisible);
    };
    FFilters->AfterFilesRebuild = [this] {
        if (FWindow.Starting)
            return;
        // Posted: the step runs after the load that asked for it has returned.
        if (QAction *action = FWindow.Action(QStringLiteral("acTimerAfterFilesRebuild")))
            FWindow.Busy.PostAction ? FWindow.Busy.PostAction(action) : action->trigger();
    };

    // Without settings the tool is started under its bare name and with code page 0.
    const int codePage = GSettings ? GSettings->GetIptcCodepage() : 0;
    FExifTool = std::make_unique<TExifTool>(GSettings ? GSettings->GetExifToolPath() : QStringLiteral("exiftool"),
                                            codePage);
    // These two hooks carry each read into the tree: clearing remembers the open groups and the
    // focused tag and empties the model, and the finished run rebuilds it from the tool's output.
    FExifTool->OnClear = [this](TExifTool &) { OnImageInfoClearing(); };
    FExifTool->OnExecuted = [this](TExifTool &) { OnImageInfoRead(); };

    // The order counts. The menus look up by name the actions made just before, the metadata
    // actions attach to the tree made by the widgets step, and UpdateFilterInfo comes last because
    // it fills labels made with the menus.
    CreateFilterActions();
    CreateFilterMenus();
    CreateMetadataWidgets();
    CreateMetadataActions();
    CreateFlatMode();
    FFilters->UpdateFilterInfo();

    // Kept as a replaceable hook, so the custom fields command does not depend on the dialog
    // itself. Without settings there are no field sets to edit, and it reports a refusal.
    RunSelectFieldsDialog = [this] {
        if (!GSettings)
            return false;
        TfrmImageInfoSelectFields dialog(&FWindow, *FExifTool, *GSettings->ImageInfoFieldSets);
        // 1 is QDialog::Accepted; any other result means the field sets were not confirmed.
        return FWindow.ShowModal(dialog) == 1;
    };
    connect(Act("acSynchronizeFiles", QStringLiteral("Synchronize with Image Files...")), &QAction::triggered, this,
            [this] { SynchronizeFiles(); });
}

// Replaces the pane's own groups and the provisional action list. The constructor calls it before
// the actions are made, so that the first Filter Enabled mark already comes from the settings'
// groups.
void TMetadataPane::UseSettings(TSettings &settings)
{
    FFilters->UseGroups({settings.ImageSearch, settings.SearchCondition, settings.FilterCustom, settings.FilterFileType,
                         settings.FilterRating, settings.FilterLocation, settings.FiltersEnabled,
                         settings.NearbyCondition});
    FFilters->ActionList = &settings.ActionList;
}

TMetadataPane::~TMetadataPane()
{
    // The flat mode unhooks itself from the filters, which go with this
    // object's members, before the child objects would be deleted.
    delete FFlatMode;
    FFlatMode = nullptr;
    // Both handlers use the model and the tree, so they are unhooked before the members are torn
    // down.
    FExifTool->OnClear = nullptr;
    FExifTool->OnExecuted = nullptr;
}

// Goes through EnsureAction by name, so several places can ask for the same command and whichever
// comes first sets it up.
QAction *TMetadataPane::Act(const char *name, const QString &caption, bool checkable)
{
    QAction *action = FWindow.EnsureAction(QLatin1String(name), caption, {}, checkable);
    // Checkable can be switched on here but not off: a command that was made checkable elsewhere
    // stays so when it is asked for without the flag.
    action->setCheckable(action->isCheckable() || checkable);
    return action;
}

// --- Filters and searches ---------------------------------------------------

void TMetadataPane::CreateFilterActions()
{
    TFilters &f = *FFilters;
    const auto shortcut = [this](const char *name, const QString &caption, const QKeySequence &key,
                                 bool checkable = false) {
        // The key is a default. An action that already has a shortcut keeps it, so a key assigned
        // earlier is not overwritten.
        QAction *action = Act(name, caption, checkable);
        if (action->shortcut().isEmpty())
            action->setShortcut(key);
        return action;
    };
    // The slots here hold a reference to the filters object, so FFilters must not be replaced once
    // this method has run. IsFlatMode is an optional hook and is asked at the click; unset, it
    // counts as not flat.
    connect(shortcut("acFilesSearch", QStringLiteral("Search..."), QKeySequence(QStringLiteral("Ctrl+F"))),
            &QAction::triggered, this, [&f] { f.RunSearchDialog(TSearchAction::Search, f.IsFlatMode && f.IsFlatMode()); });
    connect(shortcut("acFilesSearchNext", QStringLiteral("Search Next"), QKeySequence(Qt::Key_F3)),
            &QAction::triggered, this, [&f] { f.Search(false); });
    connect(shortcut("acFilesSearchNearby", QStringLiteral("Search Nearby..."), QKeySequence(QStringLiteral("Ctrl+N"))),
            &QAction::triggered, this, [&f] { f.RunSearchDialog(TSearchAction::Nearby, f.IsFlatMode && f.IsFlatMode()); });
    connect(shortcut("acFilesFilterCustomEdit", QStringLiteral("Edit Custom Filter..."),
                     QKeySequence(QStringLiteral("Ctrl+Alt+F"))),
            &QAction::triggered, this,
            [&f] { f.RunSearchDialog(TSearchAction::FilterEdit, f.IsFlatMode && f.IsFlatMode()); });
    f.acFilesFilterEnabled =
        shortcut("acFilesFilterEnabled", QStringLiteral("Filter Enabled"), QKeySequence(QStringLiteral("Ctrl+Shift+F")), true);
    f.acFilesFilterEnabled->setChecked(f.IsFilterEnabled());
    // Qt has already flipped the mark when this runs, so the slot ignores it and reverses the
    // filters' own state instead.
    connect(f.acFilesFilterEnabled, &QAction::triggered, this, [&f] {
        // The switch's mark follows the state, also when a save question refuses.
        if (!f.SetFilterEnabled(!f.IsFilterEnabled()))
            f.acFilesFilterEnabled->setChecked(f.IsFilterEnabled());
    });
    f.acFilesFilterCustomEnabled = Act("acFilesFilterCustomEnabled", QStringLiteral("Custom Filter Enabled"), true);
    connect(f.acFilesFilterCustomEnabled, &QAction::triggered, this, [&f] { f.CustomEnabledToggled(); });
    connect(Act("acFilesFilterReset", QStringLiteral("Reset Filter")), &QAction::triggered, this,
            [&f] { f.ResetFilter(); });
    f.acFilesFilterGeocodedShowEmpties =
        Act("acFilesFilterGeocodedShowEmpties", QStringLiteral("Show Images without Coordinates"), true);
    f.acFilesFilterGeocodedShowFilled =
        Act("acFilesFilterGeocodedShowFilled", QStringLiteral("Show Images with Coordinates"), true);
    // The flag says which of the two marks was clicked: true for images without coordinates, false
    // for those with them.
    connect(f.acFilesFilterGeocodedShowEmpties, &QAction::triggered, this, [&f] { f.LocationFilterClicked(true); });
    connect(f.acFilesFilterGeocodedShowFilled, &QAction::triggered, this, [&f] { f.LocationFilterClicked(false); });
    connect(Act("acFilesUpdateFilterAfterChanges", QStringLiteral("Update Filter")), &QAction::triggered, this,
            [&f] { f.UpdateFilterAfterChanges(); });
    // An action group is exclusive by default, so one of the three stays marked. The index goes to
    // ShowChanged: 0 changed, 1 unchanged, 2 both.
    auto *changed = new QActionGroup(this);
    const char *const changedNames[] = {"acFilesShowChangedOnly", "acFilesShowUnchangedOnly",
                                        "acFilesShowChangedAndUnchanged"};
    const QString changedCaptions[] = {QStringLiteral("Show Changed Images Only"),
                                       QStringLiteral("Show Unchanged Images Only"),
                                       QStringLiteral("Show Changed and Unchanged Images")};
    for (int i = 0; i < 3; ++i) {
        QAction *action = Act(changedNames[i], changedCaptions[i], true);
        changed->addAction(action);
        connect(action, &QAction::triggered, this, [&f, i] { f.ShowChanged(i); });
    }
    // Both kinds are shown at the start, which hides nothing.
    FWindow.Action(QLatin1String(changedNames[2]))->setChecked(true);
    if (GSettings) {
        // Setting a mark from code does not emit triggered, so these lines show the saved state
        // without running a filter.
        f.acFilesFilterCustomEnabled->setChecked(GSettings->FilterCustom.IsEnabled());
        f.acFilesFilterGeocodedShowEmpties->setChecked(GSettings->FilterLocation.HasEmptyCoordinatesItem());
        f.acFilesFilterGeocodedShowFilled->setChecked(GSettings->FilterLocation.HasFilledCoordinatesItem());
    }
}

void TMetadataPane::CreateFilterMenus()
{
    TFilters &f = *FFilters;
    auto *files = FWindow.centralWidget();
    lblFilterFlatModeInfo = new QLabel(files);
    lblFilterFlatModeInfo->setObjectName(QStringLiteral("lblFilterFlatModeInfo"));
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(12);
    font.setBold(true);
    lblFilterFlatModeInfo->setFont(font);
    lblFilterFlatModeInfo2 = new QLabel(files);
    lblFilterFlatModeInfo2->setObjectName(QStringLiteral("lblFilterFlatModeInfo2"));
    font.setPixelSize(11);
    font.setBold(false);
    lblFilterFlatModeInfo2->setFont(font);
    lblFilterFlatModeInfo2->setWordWrap(true);
    for (QLabel *label : {lblFilterFlatModeInfo, lblFilterFlatModeInfo2}) {
        // Folder names and searched texts, shown as typed.
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignCenter);
        label->hide();
    }
    // Over the list, under the toolbars: shown or hidden, the banner takes
    // its room from the list and leaves the bars where they are.
    if (auto *layout = qobject_cast<QVBoxLayout *>(files->layout())) {
        // Searched for by object name. If the list is missing, or does not sit directly in this
        // layout, the labels go to the top.
        const QWidget *list = files->findChild<QWidget *>(QStringLiteral("lvFiles"));
        const int at = list && layout->indexOf(list) >= 0 ? layout->indexOf(list) : 0;
        // Both labels are inserted at the same index, so the second pushes the first down. With
        // the list at 2, the description goes in at 2, then the headline takes 2 and the order is
        // headline 2, description 3, list 4.
        layout->insertWidget(at, lblFilterFlatModeInfo2);
        layout->insertWidget(at, lblFilterFlatModeInfo);
    }

    const auto submenu = [this](const QByteArray &name, const QString &title) {
        // The menu bar holds empty menus of these names: they are filled here.
        if (QMenu *placed = FWindow.Menu(QString::fromLatin1(name))) {
            // A menu that is already there is reused and keeps its own title; the title passed in
            // counts for a new menu.
            placed->clear();
            return placed;
        }
        auto *menu = new QMenu(title, &FWindow);
        menu->setObjectName(QString::fromLatin1(name));
        return menu;
    };
    subSearchTemplates2 = submenu("subSearchTemplates2", QStringLiteral("Search Templates"));
    // The toolbar's drop-down and the menu's copy are built alike; each copy
    // has submenus of its own, filled at each opening from the same filters.
    const auto filterMenu = [&](const char *name, const QString &title, const char *suffix) {
        // The suffix keeps object names apart between the two copies: with "1",
        // subFilesFilterRating becomes subFilesFilterRating1. The first copy has an empty suffix
        // and keeps the plain names.
        const auto named = [suffix](const char *base) { return QByteArray(base) + suffix; };
        QMenu *rating = submenu(named("subFilesFilterRating"), QStringLiteral("Rating"));
        // Filled at opening, so the marks show the filter as it is then, also when it was changed
        // through the other copy.
        connect(rating, &QMenu::aboutToShow, this, [this, rating] { FillRatingMenu(rating); });
        QMenu *fileType = submenu(named("subFilesFilterFiletype"), QStringLiteral("File Type"));
        connect(fileType, &QMenu::aboutToShow, this, [this, fileType] { FillFileTypeMenu(fileType); });
        QMenu *templates = submenu(named("subFilesFilterTemplates"), QStringLiteral("Filter Templates"));
        connect(templates, &QMenu::aboutToShow, this, [this] { RebuildTemplateMenus(); });
        // RebuildTemplateMenus refills all menus in this list together, whichever of them is being
        // opened.
        FFilterTemplateMenus << templates;
        QMenu *menu = submenu(name, title);
        for (const char *action : {"acFilesFilterEnabled", "acFilesUpdateFilterAfterChanges", "acFilesFilterReset"})
            menu->addAction(FWindow.Action(QLatin1String(action)));
        menu->addSeparator();
        menu->addMenu(fileType);
        menu->addMenu(rating);
        menu->addSeparator();
        menu->addAction(f.acFilesFilterGeocodedShowEmpties);
        menu->addAction(f.acFilesFilterGeocodedShowFilled);
        menu->addSeparator();
        menu->addAction(FWindow.Action(QStringLiteral("acFilesFilterCustomEdit")));
        menu->addMenu(templates);
        menu->addAction(f.acFilesFilterCustomEnabled);
        menu->addSeparator();
        for (const char *action :
             {"acFilesShowChangedOnly", "acFilesShowUnchangedOnly", "acFilesShowChangedAndUnchanged"})
            menu->addAction(FWindow.Action(QLatin1String(action)));
        // Runs before the menu shows. The File Type and Rating entries get a mark when at least
        // one type or rating is being filtered, so an active filter can be seen without opening
        // the submenu.
        connect(menu, &QMenu::aboutToShow, this, [this, menu, fileType, rating] {
            fileType->menuAction()->setCheckable(true);
            fileType->menuAction()->setChecked(GSettings && GSettings->FilterFileType.GetCount() > 0);
            rating->menuAction()->setCheckable(true);
            rating->menuAction()->setChecked(GSettings && GSettings->FilterRating.GetCount() > 0);
            // Searched texts and folder names, shown as typed.
            menu->setToolTip(PlainToolTip(FFilters->FilterHint()));
        });
        return std::tuple{menu, fileType, rating, templates};
    };
    // The order has to match the tuple returned above: menu, file type, rating, templates. All
    // four are QMenu pointers, so a swapped pair would still compile.
    std::tie(subTBFilesFilter, subFilesFilterFiletype, subFilesFilterRating, subFilesFilterTemplates) =
        filterMenu("subTBFilesFilter", QStringLiteral("Filter"), "");
    std::tie(subFilesFilter2, subFilesFilterFiletype1, subFilesFilterRating1, subFilesFilterTemplates1) =
        filterMenu("subFilesFilter2", GetUiText(319), "1");
    AttachDropDown(f.acFilesFilterEnabled, subTBFilesFilter);

    subTBFilesSearch = submenu("subTBFilesSearch", QStringLiteral("Search"));
    // Built anew at each opening. Clearing the menu leaves the window's commands alive, since the
    // menu does not own them.
    connect(subTBFilesSearch, &QMenu::aboutToShow, this, [this] {
        subTBFilesSearch->clear();
        subTBFilesSearch->addAction(FWindow.Action(QStringLiteral("acFilesSearchNearby")));
        subTBFilesSearch->addAction(FWindow.Action(QStringLiteral("acFilesSearchNext")));
        subTBFilesSearch->addSeparator();
        // Has to come before the template actions are added: it brings them up to date and
        // connects them to the search.
        RebuildTemplateMenus();
        subTBFilesSearch->addActions(FFilters->TemplateActions(QStringLiteral("Search")));
    });
    QAction *search = FWindow.Action(QStringLiteral("acFilesSearch"));
    AttachDropDown(search, subTBFilesSearch);
    // The hint depends on the present search, so it is worked out when the pointer reaches the
    // command.
    connect(search, &QAction::hovered, this, [this, search] { search->setToolTip(PlainToolTip(FFilters->SearchHint())); });
}

void TMetadataPane::AttachDropDown(QAction *action, QMenu *menu)
{
    // The drop-down belongs to the toolbar buttons only: set on the action
    // itself it would turn the command into a submenu in the menu bar (and
    // the filter menu holds its own command). The settings add the buttons
    // later, so each toolbar is watched for them.
    FDropDowns[action] = menu;
    for (QToolBar *bar : FWindow.findChildren<QToolBar *>()) {
        // Called once for each attached command, but Qt keeps a single registration of a filter
        // object, so the event is not handled twice. Toolbars that exist at this moment are the
        // ones watched.
        bar->installEventFilter(this);
        ApplyDropDown(bar, action);
    }
}

void TMetadataPane::ApplyDropDown(QToolBar *bar, QAction *action)
{
    // The event filter passes on whatever action was added to a toolbar, so most commands have no
    // entry here and are left as they are.
    const auto it = FDropDowns.find(action);
    if (it == FDropDowns.end())
        return;
    // The command itself, or a button of the toolbar standing for it.
    for (QAction *item : bar->actions()) {
        if (item != action && BoundCommand(item) != action)
            continue;
        // An action can sit on a toolbar as something other than a tool button, or have no widget
        // yet; both cases are skipped.
        auto *button = qobject_cast<QToolButton *>(bar->widgetForAction(item));
        if (!button)
            continue;
        // The menu-only style concerns the filter command alone; the search button keeps its two
        // parts whatever the flag says.
        const bool menuOnly = FFilterDropDownOnly && action == FWindow.Action(QStringLiteral("acFilesFilterEnabled"));
        // The menu first: made the default action before, its action would
        // be added to the button twice, which drops it again.
        button->setMenu(it->second);
        button->setDefaultAction(menuOnly ? DropDownFace(action) : item);
        button->setPopupMode(menuOnly ? QToolButton::InstantPopup : QToolButton::MenuButtonPopup);
    }
}

QAction *TMetadataPane::DropDownFace(QAction *command)
{
    // A reference into the map: assigning to it below stores the new face, so each command gets
    // one face however many toolbars show it.
    QAction *&face = FDropDownFaces[command];
    if (face)
        return face;
    face = new QAction(this);
    // Captures copies of both pointers, so it has to be written after the face has been created.
    const auto follow = [face, command] {
        // The icon text is the short form meant for toolbars. The checked state is not copied, so
        // the button does not look pressed while the filter is on.
        face->setText(command->iconText());
        face->setIcon(command->icon());
        face->setToolTip(command->toolTip());
        face->setStatusTip(command->statusTip());
    };
    follow();
    // Keeps the face in step when the command's texts or icon change later. With the face as
    // context, the connection ends when the face is deleted.
    connect(command, &QAction::changed, face, follow);
    return face;
}

void TMetadataPane::SetFilterDropDownOnly(bool only)
{
    if (only == FFilterDropDownOnly)
        return;
    FFilterDropDownOnly = only;
    // Restyles the buttons that exist now, in both directions. Buttons added later get the style
    // through the event filter, which reads the stored flag.
    for (QToolBar *bar : FWindow.findChildren<QToolBar *>())
        ApplyDropDown(bar, FWindow.Action(QStringLiteral("acFilesFilterEnabled")));
}

bool TMetadataPane::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::ActionAdded)
        if (auto *bar = qobject_cast<QToolBar *>(watched)) {
            // The button is made after the filters have seen the event.
            QPointer<QAction> action = static_cast<QActionEvent *>(event)->action();
            // The toolbar is the timer's context, so the step is dropped if the bar is deleted
            // first.
            QTimer::singleShot(0, bar, [this, bar, action] {
                if (action)
                    ApplyDropDown(bar, BoundCommand(action) ? BoundCommand(action) : action.data());
            });
        }
    // The event is watched, not consumed: the toolbar still has to see it to make its button.
    return QObject::eventFilter(watched, event);
}

// Shared by the rating and file type menus; the click argument names the filter method that gets
// the entry's tag. Clearing first removes the previous opening's entries along with their slots.
void TMetadataPane::FillMenu(QMenu *menu, const QList<TFilterMenuEntry> &entries, void (TFilters::*click)(int))
{
    menu->clear();
    for (const TFilterMenuEntry &entry : entries) {
        // An entry with an empty caption stands for a separator.
        if (entry.Caption.isEmpty()) {
            menu->addSeparator();
            continue;
        }
        QAction *item = menu->addAction(entry.Caption);
        item->setCheckable(true);
        item->setChecked(entry.Checked);
        // The tag is copied into the slot, because the entries list is gone by the time the user
        // clicks.
        connect(item, &QAction::triggered, this, [this, click, tag = entry.Tag] { (FFilters.get()->*click)(tag); });
    }
}

void TMetadataPane::FillRatingMenu(QMenu *menu) { FillMenu(menu, FFilters->RatingMenu(), &TFilters::RatingClicked); }

void TMetadataPane::FillFileTypeMenu(QMenu *menu)
{
    FillMenu(menu, FFilters->FileTypeMenu(), &TFilters::FileTypeClicked);
}

void TMetadataPane::RebuildTemplateMenus()
{
    // The settings bring their list of search actions up to date first, since the loops below read
    // the templates from it.
    if (GSettings)
        GSettings->UpdateSearchActions();
    subSearchTemplates2->clear();
    for (QAction *action : FFilters->TemplateActions(QStringLiteral("Search"))) {
        // The same actions come back at each rebuild. Without dropping the old slot, a template
        // would run once for every menu opening so far: three openings, three searches.
        action->disconnect(this);
        connect(action, &QAction::triggered, this, [this, action] { FFilters->ExecuteSearchTemplate(action); });
        subSearchTemplates2->addAction(action);
    }
    // All copies are emptied first and then filled in one pass, so every copy shows the same
    // actions in the same order.
    for (QMenu *menu : std::as_const(FFilterTemplateMenus))
        menu->clear();
    for (QAction *action : FFilters->TemplateActions(QStringLiteral("Filter"))) {
        action->disconnect(this);
        action->setCheckable(true);
        // The slot gets the mark as it is after the click, and its negation is the mark before it.
        // Clicking a marked template gives checked as false and passes true.
        connect(action, &QAction::triggered, this,
                [this, action](bool checked) { FFilters->ExecuteFilterTemplate(action, !checked); });
        for (QMenu *menu : std::as_const(FFilterTemplateMenus))
            menu->addAction(action);
    }
    // Last, because it sets the marks on the actions that have just been made checkable.
    FFilters->UpdateTemplateChecks();
}

TSearchDialogResult TMetadataPane::RunDialog(const TSearchDialogRequest &request)
{
    TSearchDialogResult result;
    // 1000 is outside the range of latitudes and longitudes, so a position that nobody filled in
    // cannot be taken for a real one.
    double mapLatitude = 1000, mapLongitude = 1000;
    if (FFilters->MapPosition)
        FFilters->MapPosition(mapLatitude, mapLongitude);
    const TCustomLocationFavorites *favorites = FFilters->Favorites ? FFilters->Favorites() : nullptr;
    if (request.Action == TSearchAction::Nearby) {
        const QString shownFavorite = FFilters->ShownFavoriteName ? FFilters->ShownFavoriteName() : QString();
        TfrmSearchNearby dialog(&FWindow, request.Condition, request.Image, favorites, shownFavorite, mapLatitude,
                                mapLongitude);
        dialog.SetIncludeSubfolders(request.IncludeSubfolders);
        // The fields below are read whether or not the dialog was accepted; the caller has to look
        // at Ok before using them.
        result.Ok = FWindow.ShowModal(dialog) == QDialog::Accepted;
        result.Advanced = dialog.IsAdvanced();
        result.IncludeSubfolders = dialog.GetIncludeSubfolders();
        result.Condition = dialog.GetConditionText();
        return result;
    }
    // Without settings the searches come from the pane's own store, so the dialog has a list to
    // work on in either case.
    TImageSearch &searches = GSettings ? GSettings->ImageSearch : *FOwnStore->Searches;
    TfrmSearch::TOptions options;
    options.SettingsFileName = GSettings ? GSettings->ConfigFileName : QString();
    // Any length unit other than metric counts as imperial; without settings the dialog is metric.
    options.Imperial = GSettings && GSettings->LengthUnit != luMetric;
    options.MapLatitude = mapLatitude;
    options.MapLongitude = mapLongitude;
    options.Favorites = favorites;
    options.Image = request.Image;
    TfrmSearch dialog(&FWindow, options, &searches);
    if (request.Action == TSearchAction::FilterEdit)
        dialog.SetFilterMode();
    dialog.SetIncludeSubfolders(request.IncludeSubfolders);
    result.Ok = FWindow.ShowModal(dialog) == QDialog::Accepted;
    result.IncludeSubfolders = dialog.GetIncludeSubfolders();
    // The text is taken from the searches' current entry, not from the dialog: the dialog was
    // given this same object to work on.
    result.Condition = searches.GetCurrent().GetAsText();
    return result;
}

// --- File synchronisation -------------------------------------------------

void TMetadataPane::SynchronizeFiles()
{
    // A check that is not hooked up counts as passed. Without settings the command does nothing.
    if (!GSettings || (CheckExifToolPresent && !CheckExifToolPresent()))
        return;
    // Asked before the files are read, so a refused save question stops the command before any
    // reading starts.
    if (FFilters->QuerySaveChanges && !FFilters->QuerySaveChanges())
        return;
    std::vector<TimageData *> sources;
    // No dialog appears when the reading hook is missing, when reading fails or when nothing is
    // selected.
    if (!ReadSelectedFilesData || !ReadSelectedFilesData(sources) || sources.empty())
        return;
    std::vector<TimageData *> all;
    if (AllImages)
        for (TimageData *image : AllImages())
            all.push_back(image);
    // Entries go to the shared save log when there is one; otherwise the pane's own log takes
    // them, so the dialog has a log in either case.
    TImageDataLogItems &log = SaveLog ? *SaveLog : FOwnLog;
    TfrmSyncFiles1 dialog(&FWindow, sources, all, *GSettings, log);
    FWindow.ShowModal(dialog);
}

// --- Flat mode and the scan panel ------------------------------------------

void TMetadataPane::CreateFlatMode()
{
    QAction *flat = Act("acFilesFlatMode", QStringLiteral("Show Subfolders"), true);
    FFlatMode = new TFlatMode(*FFilters, FWindow.Busy, flat, this);
    // The flat list is given every extension of the known format groups; the groups object itself
    // is needed just for this loop.
    TFileFormatGroups groups;
    for (int i = 0; i < groups.GetExtensionCount(); ++i)
        FFlatMode->Extensions << groups.GetExtension(i);
    // With no save question hooked up the answer is yes, so flat mode is not blocked by a missing
    // hook.
    FFlatMode->QuerySaveChanges = [this] { return !FFilters->QuerySaveChanges || FFilters->QuerySaveChanges(); };
    FFlatMode->ModalDialogOpen = [this] { return FWindow.ModalDialogOpen; };
    FFlatMode->CurrentFolder = [this] { return FWindow.ListedFolder; };
    // Looks a timer up by name and gives null when the window has none of that name.
    const auto timer = [this](const char *name) {
        const auto it = FWindow.Timers.find(QLatin1String(name));
        return it == FWindow.Timers.end() ? nullptr : it->second;
    };
    FFlatMode->UseTimers(timer("timSearchInfo"), timer("timRemovableDiskAdded"));
    FFlatMode->ClearStartupAutoPlayFolder = [this] { FWindow.StartupOptions.ClearAutoPlayFolder(); };
    // The check mark changes only through the flat-mode steps.
    connect(flat, &QAction::triggered, FFlatMode, &TFlatMode::FlatModeExecute);
    if (QAction *rebuild = FWindow.Action(QStringLiteral("acTimerRebuildFlat")))
        connect(rebuild, &QAction::triggered, FFlatMode, &TFlatMode::RebuildFlatList);
    if (QAction *collection = FWindow.Action(QStringLiteral("acTimerRebuildCollection")))
        connect(collection, &QAction::triggered, FFlatMode, &TFlatMode::BuildCollection);

    auto *status = FWindow.centralWidget()->findChild<QStatusBar *>(QStringLiteral("sbFiles"));
    // The panel lives in the file list's status bar, where it takes turns with the files status
    // label. Without that bar it becomes a plain child of the central widget.
    pnlSearchInfo = new QWidget(status ? static_cast<QWidget *>(status) : FWindow.centralWidget());
    pnlSearchInfo->setObjectName(QStringLiteral("pnlSearchInfo"));
    auto *layout = new QVBoxLayout(pnlSearchInfo);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->setSpacing(1);
    // Each call appends a row, so the order of the calls below is the order on the panel. Plain
    // text keeps folder names from being read as markup.
    const auto label = [&](const char *name) {
        auto *l = new QLabel(pnlSearchInfo);
        l->setObjectName(QLatin1String(name));
        l->setTextFormat(Qt::PlainText);
        layout->addWidget(l);
        return l;
    };
    lblSearchInfo = label("lblSearchInfo");
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(16);
    font.setBold(true);
    SetFontWhenShown(lblSearchInfo, font);
    lblSearchDir = label("lblSearchDir");
    lblSearchInfoScanned = label("lblSearchInfoScanned");
    lblSearchInfoFound = label("lblSearchInfoFound");
    if (status)
        status->addWidget(pnlSearchInfo, 1);
    pnlSearchInfo->hide();
    FFlatMode->ShowScanPanel = [this](bool shown, const TScanPanelTexts &texts, const QString &folder) {
        // Acts on a change of visibility alone: the old folder is cleared and the files status
        // steps aside or returns. Reports during a scan skip this and just renew the texts.
        if (shown != pnlSearchInfo->isVisible()) {
            lblSearchDir->clear();
            pnlSearchInfo->setVisible(shown);
            if (FWindow.lblFilesStatus)
                FWindow.lblFilesStatus->setVisible(!shown);
        }
        lblSearchInfo->setText(texts.Info);
        // An empty folder means no news, so the last folder stays on the panel while the counts go
        // on changing.
        if (!folder.isEmpty())
            lblSearchDir->setText(QDir::toNativeSeparators(folder));
        lblSearchInfoScanned->setText(texts.Scanned);
        lblSearchInfoFound->setText(texts.Found);
    };
    FFlatMode->SetMediaWatcher(CreateMediaWatcher());
}

// --- Metadata pane ----------------------------------------------------------

void TMetadataPane::CreateMetadataWidgets()
{
    QDockWidget *dock = FWindow.Pane(QStringLiteral("aqdockMetadata"));
    QWidget *content = dock->widget();
    auto *layout = qobject_cast<QVBoxLayout *>(content->layout());
    // The placeholder stretch goes; the panel fills the pane.
    while (layout->count() > 0)
        delete layout->takeAt(0);
    // The rows of this panel are the changed notice at 0, the tree at 1 and the errors at 2.
    // RefreshImageInfo inserts the hex dump's browser at index 2, between tree and errors, so a
    // new row has to keep that number right.
    pnlInfo = new QWidget(content);
    pnlInfo->setObjectName(QStringLiteral("pnlInfo"));
    auto *info = new QVBoxLayout(pnlInfo);
    info->setContentsMargins(0, 0, 0, 0);
    lblChangedInfo = new QLabel(GetUiText(759), pnlInfo);
    lblChangedInfo->setObjectName(QStringLiteral("lblChangedInfo"));
    lblChangedInfo->setAlignment(Qt::AlignCenter);
    lblChangedInfo->setWordWrap(true);
    // Font and colour set directly: a style sheet's bold font comes after
    // the label measured its lines, which cut the wrapped notice short.
    QFont notice = lblChangedInfo->font();
    notice.setBold(true);
    lblChangedInfo->setFont(notice);
    QPalette red = lblChangedInfo->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    lblChangedInfo->setPalette(red);
    lblChangedInfo->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    lblChangedInfo->hide();
    info->addWidget(lblChangedInfo);
    FModel = new TImageDataModel(this);
    tvImageData = new QTreeView(pnlInfo);
    tvImageData->setObjectName(QStringLiteral("tvImageData"));
    tvImageData->setHeader(new TMetadataTreeHeader(tvImageData));
    tvImageData->setModel(FModel);
    tvImageData->setItemDelegate(new TMetadataTreeDelegate(tvImageData));
    tvImageData->setSelectionBehavior(QAbstractItemView::SelectRows);
    tvImageData->setAllColumnsShowFocus(true);
    // Lets the view measure one row and use its height for all, which requires the delegate to
    // keep all rows equally high.
    tvImageData->setUniformRowHeights(true);
    tvImageData->header()->setStretchLastSection(true);
    tvImageData->setColumnWidth(0, 200);
    // Makes the tree emit a signal instead of showing a menu itself; CreateMetadataActions
    // connects that signal to the popup.
    tvImageData->setContextMenuPolicy(Qt::CustomContextMenu);
    info->addWidget(tvImageData, 1);
    memoErrors = new QPlainTextEdit(pnlInfo);
    memoErrors->setObjectName(QStringLiteral("memoErrors"));
    memoErrors->setReadOnly(true);
    memoErrors->setMaximumHeight(80);
    QPalette palette = memoErrors->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Button));
    palette.setColor(QPalette::Text, Qt::red);
    memoErrors->setPalette(palette);
    memoErrors->hide();
    info->addWidget(memoErrors);
    layout->addWidget(pnlInfo);
    // Stays hidden until RefreshImageInfo finds an image whose file exists.
    pnlInfo->hide();

    // Opened (or raised from behind another pane) it shows the focused
    // image at once, at a width its names and values can be read in: a pane
    // that was hidden when the layout was made comes back only as wide as
    // its smallest contents.
    connect(dock, &QDockWidget::visibilityChanged, this, [this, dock](bool visible) {
        if (!visible)
            return;
        // Posted so that the layout settles before the width is measured. The pane may be hidden
        // again by then, hence the second test.
        QTimer::singleShot(0, this, [this, dock] {
            if (!dock->isVisible())
                return;
            // Room for about 45 average characters. At 7 pixels each that is 315: a pane 200 wide
            // is widened to 315, and one 400 wide is left alone.
            const int readable = dock->fontMetrics().averageCharWidth() * 45;
            if (dock->width() < readable) {
                // A floating pane is a window of its own and is resized directly; a docked one
                // gets its width from the main window's layout.
                if (dock->isFloating())
                    dock->resize(readable, dock->height());
                else
                    FWindow.resizeDocks({dock}, {readable}, Qt::Horizontal);
            }
            RefreshImageInfo(nullptr, true);
        });
    });
}

void TMetadataPane::CreateMetadataActions()
{
    popupmnuImageInfo = new QMenu(&FWindow);
    popupmnuImageInfo->setObjectName(QStringLiteral("popupmnuImageInfo"));
    subImageInfoViewFields = popupmnuImageInfo->addMenu(QStringLiteral("Fields"));
    subImageInfoViewFields->setObjectName(QStringLiteral("subImageInfoViewFields"));
    // Shared by most options below. They do not carry their state along: the refresh reads all
    // marks again in ApplyViewOptions.
    const auto refresh = [this] { RefreshImageInfo(nullptr, true); };

    const QString fieldCaptions[] = {QStringLiteral("All"), QStringLiteral("Lodestamp Fields"), QStringLiteral("EXIF"),
                                     QStringLiteral("IPTC"), QStringLiteral("XMP")};
    int index = 0;
    // A saved mode that is not among the five leaves all of them unmarked, which is how a custom
    // field list is shown.
    const int viewMode = GSettings ? GSettings->ImageInfoFields : 0;
    for (const auto &[name, mode] : FieldActions) {
        // The captions run parallel to FieldActions, so both lists need the same order. The
        // counter is not the mode: IPTC is the fourth entry but has mode 4, and XMP the fifth with
        // mode 3.
        QAction *action = Act(name, fieldCaptions[index++], true);
        action->setChecked(mode == viewMode);
        subImageInfoViewFields->addAction(action);
        // One of the five or none (the custom list): a click checks only itself.
        connect(action, &QAction::triggered, this, [this, action, refresh] {
            for (const auto &field : FieldActions)
                FWindow.Action(QLatin1String(field.first))->setChecked(false);
            // Set again after the loop, which has cleared the clicked action too. Clicking the
            // marked entry a second time therefore leaves it marked.
            action->setChecked(true);
            refresh();
        });
    }
    subImageInfoViewFields->addSeparator();
    QAction *custom = Act("acImageInfoEditCustomFields", QStringLiteral("Custom Fields..."));
    subImageInfoViewFields->addAction(custom);
    connect(custom, &QAction::triggered, this, [this] {
        // A cancelled dialog leaves both the tags and the marks as they were.
        if (!RunSelectFieldsDialog || !RunSelectFieldsDialog())
            return;
        if (GSettings)
            FExifTool->SetCustomTags(GSettings->ImageInfoFieldSets->ImageInfoCustomFields);
        // With no field set marked, ApplyViewOptions does not replace the custom view with one of
        // the five modes.
        for (const auto &field : FieldActions)
            FWindow.Action(QLatin1String(field.first))->setChecked(false);
        RefreshImageInfo(nullptr, true);
    });
    // The saved field sets are added below the fixed entries at each opening, so sets made in the
    // meantime appear.
    connect(subImageInfoViewFields, &QMenu::aboutToShow, this, [this] { FillFieldSetsMenu(subImageInfoViewFields); });

    // Builds a submenu of which one entry is marked at a time. A saved value outside the list
    // marks none, and a caption missing from the list comes out empty.
    const auto exclusive = [&](const char *const *names, int count, const QStringList &captions, int checked,
                               const QString &title, const char *menuName) {
        QMenu *menu = popupmnuImageInfo->addMenu(title);
        menu->setObjectName(QLatin1String(menuName));
        auto *group = new QActionGroup(this);
        for (int i = 0; i < count; ++i) {
            QAction *action = Act(names[i], captions.value(i), true);
            group->addAction(action);
            action->setChecked(i == checked);
            menu->addAction(action);
            connect(action, &QAction::triggered, this, refresh);
        }
    };
    // Without settings the tags are grouped by category, entry 3; the two lists after this one
    // start with their first entry.
    exclusive(GroupActions, 4,
              {QStringLiteral("None"), QStringLiteral("General Location"), QStringLiteral("Specific Location"),
               QStringLiteral("Category")},
              GSettings ? GSettings->ImageInfoGroupMode : 3, QStringLiteral("Group By"), "subImageInfoViewGrouping");
    exclusive(TagIdActions, 3, {QStringLiteral("No"), QStringLiteral("Hexadecimal"), QStringLiteral("Decimal")},
              GSettings ? GSettings->ImageInfoTagFormat : 0, QStringLiteral("Tag ID"), "subImageInfoViewTagID");
    exclusive(CoordinateActions, 3, {QStringLiteral("Standard"), QStringLiteral("Decimal"), QStringLiteral("Sexagesimal")},
              GSettings ? GSettings->ImageInfoCoordinateFormat : 0, QStringLiteral("Coordinates"),
              "subImageInfoViewCoordinateFormat");
    // Independent switches. Without settings errors and warnings are on and the other three are
    // off.
    const std::tuple<const char *, QString, bool> toggles[] = {
        {"acImageInfoShowErrors", QStringLiteral("Show Errors"), GSettings ? GSettings->ImageInfoShowErrors : true},
        {"acImageInfoShowWarnings", QStringLiteral("Show Warnings"), GSettings ? GSettings->ImageInfoShowWarnings : true},
        {"acImageInfoShowRawValues", QStringLiteral("Show Raw Values"), GSettings && GSettings->ImageInfoShowRawValues},
        {"acImageInfoShowEmptyFields", QStringLiteral("Show Empty Fields"), GSettings && GSettings->ImageInfoShowEmptyFields},
        {"acImageInfoShowHexdump", QStringLiteral("Show Hex Dump"), GSettings && GSettings->ImageInfoShowHexdump},
    };
    popupmnuImageInfo->addSeparator();
    for (const auto &[name, caption, on] : toggles) {
        QAction *action = Act(name, caption, true);
        action->setChecked(on);
        popupmnuImageInfo->addAction(action);
        connect(action, &QAction::triggered, this, refresh);
    }
    popupmnuImageInfo->addSeparator();
    auto *source = new QActionGroup(this);
    for (const auto &[name, caption] : {std::pair{"acImageInfoShowEmbeddedData", QStringLiteral("Embedded Data")},
                                        std::pair{"acImageInfoShowSidecarData", QStringLiteral("Sidecar Data")}}) {
        QAction *action = Act(name, caption, true);
        source->addAction(action);
        // Hidden until there is a choice to make: RefreshImageInfo shows both entries when the
        // image has a sidecar file.
        action->setVisible(false);
        popupmnuImageInfo->addAction(action);
        connect(action, &QAction::triggered, this, refresh);
    }
    FWindow.Action(QStringLiteral("acImageInfoShowEmbeddedData"))->setChecked(true);
    // For a scrolling view the position is given in viewport coordinates. Mapping it from the tree
    // itself would place the menu too high by the header's height.
    connect(tvImageData, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { popupmnuImageInfo->popup(tvImageData->viewport()->mapToGlobal(pos)); });

    const QString sourceCaptions[] = {QStringLiteral("All"), QStringLiteral("EXIF"), QStringLiteral("IPTC"),
                                      QStringLiteral("XMP"), QStringLiteral("Sidecar")};
    for (int i = 0; i < 5; ++i) {
        QAction *action = Act(DataSourceActions[i], sourceCaptions[i], true);
        connect(action, &QAction::triggered, this, [this, i] { SetDataSourceView(i); });
    }
    // Its text and mark are set by SetDataSourceView, so no caption is given here.
    QAction *filtered = Act("acImageDataShowFiltered", QString(), true);
    // Executed while checked (the click just cleared it): back to all sources;
    // executed while clear it stays as it was.
    connect(filtered, &QAction::triggered, this,
            [this](bool checked) { SetDataSourceView(checked ? FDataSourceView : 0); });
    // Needs all the actions made above, since it sets their marks; it gives them a consistent
    // start with all sources shown.
    SetDataSourceView(0);
}

void TMetadataPane::FillFieldSetsMenu(QMenu *menu)
{
    const QList<QAction *> actions = menu->actions();
    // Everything behind the custom fields entry was added by an earlier opening and is replaced;
    // that entry and those before it are kept.
    const int keep = int(actions.indexOf(FWindow.Action(QStringLiteral("acImageInfoEditCustomFields")))) + 1;
    for (qsizetype i = keep; i < actions.size(); ++i) {
        menu->removeAction(actions[i]);
        // The entries added by name belong to the menu and are deleted with their slots. An action
        // owned elsewhere is just taken out of the menu.
        if (actions[i]->parent() == menu)
            delete actions[i];
    }
    if (!GSettings)
        return;
    TImageInfoFieldSets &sets = *GSettings->ImageInfoFieldSets;
    for (int i = 0; i < sets.GetImageInfoFieldSetCount(); ++i) {
        const QString name = sets.GetImageInfoFieldSetName(i);
        QAction *item = menu->addAction(name);
        item->setCheckable(true);
        // The name alone is not enough, because it stays stored when another view is chosen: the
        // set is marked only while the tool is in mode 5, the custom list.
        item->setChecked(name == sets.ImageInfoFieldSetName && FExifTool->ViewMode() == 5);
        connect(item, &QAction::triggered, this, [this, name] {
            TImageInfoFieldSets &fieldSets = *GSettings->ImageInfoFieldSets;
            // Selected first, because the custom fields handed to the tool in the next step are
            // read from the sets after the selection.
            fieldSets.SelectImageInfoFieldSet(name);
            FExifTool->SetCustomTags(fieldSets.ImageInfoCustomFields);
            for (const auto &field : FieldActions)
                FWindow.Action(QLatin1String(field.first))->setChecked(false);
            RefreshImageInfo(nullptr, true);
        });
    }
}

// Works out the name without looking at the disk, so callers test for existence. Only the last
// suffix is replaced: trip.day1.jpg gives trip.day1.xmp.
QString TMetadataPane::SidecarOf(const QString &fileName)
{
    const QFileInfo info(fileName);
    return info.dir().filePath(info.completeBaseName() + QStringLiteral(".xmp"));
}

// Chooses the file the tool reads: the sidecar if it is wanted and exists, then the THM companion
// of a CRW image, otherwise the image file itself.
QString TMetadataPane::ImageInfoFile(TimageData *image, bool sidecarChecked) const
{
    const QString file = image->GetFileName();
    if (sidecarChecked && QFileInfo::exists(SidecarOf(file)))
        return SidecarOf(file);
    if (image->IsCrw() && image->HasThmFile()) {
        const QFileInfo info(file);
        const QDir dir = info.dir();
        // Both spellings are tried because file names can be case-sensitive. If neither exists,
        // the CRW file itself is read.
        for (const QString &suffix : {QStringLiteral(".thm"), QStringLiteral(".THM")})
            if (QFileInfo::exists(dir.filePath(info.completeBaseName() + suffix)))
                return dir.filePath(info.completeBaseName() + suffix);
    }
    return file;
}

// The name is fixed, so each hex dump replaces the one before. The system's temporary folder is
// the fallback when no private one is available.
QString TMetadataPane::ImageInfoPagePath()
{
    const auto folder = platform::privateTempFolder();
    return QDir(folder ? folder.value() : QDir::tempPath()).filePath(QStringLiteral("lodestamp_image_info.html"));
}

// Copies the marks of the menu into the tool and the model. It looks up every action by name
// without a test, so all of them must exist before the first refresh.
void TMetadataPane::ApplyViewOptions()
{
    const auto checked = [this](const char *name) { return FWindow.Action(QLatin1String(name))->isChecked(); };
    bool any = false;
    for (const auto &[name, mode] : FieldActions)
        if (checked(name)) {
            FExifTool->SetViewMode(quint8(mode));
            any = true;
        }
    // No mark means the custom list. A tool already in mode 5 keeps its tags; one that is not, as
    // at the start with a saved custom view, gets them from the settings.
    if (!any && FExifTool->ViewMode() != 5 && GSettings)
        FExifTool->SetCustomTags(GSettings->ImageInfoFieldSets->ImageInfoCustomFields);
    for (int i = 0; i < 4; ++i)
        if (checked(GroupActions[i]))
            FExifTool->GroupFamily = quint8(i);
    // The general coordinate setting applies while Standard is marked. With that setting at 1,
    // Standard shows degrees, minutes and seconds, while Decimal turns the format to 0 and
    // DegMinSec off.
    int format = GSettings ? GSettings->CoordFormat : 0;
    if (checked("acImageInfoCoordinatesFormatDecimal"))
        format = 0;
    else if (checked("acImageInfoCoordinatesFormatSexagesimal"))
        format = 1;
    FExifTool->DegMinSec = format == 1;
    FExifTool->ShowErrors = checked("acImageInfoShowErrors");
    FExifTool->ShowWarnings = checked("acImageInfoShowWarnings");
    FExifTool->RawValues = checked("acImageInfoShowRawValues");
    FExifTool->ShowEmpty = checked("acImageInfoShowEmptyFields");
    FExifTool->HtmlDump = checked("acImageInfoShowHexdump");
    FModel->SetTagIdFormat(checked("acImageInfoShowTagIDDecimal")       ? TImageDataModel::tfDecimal
                           : checked("acImageInfoShowTagIDHexadecimal") ? TImageDataModel::tfHexadecimal
                                                                        : TImageDataModel::tfNone);
}

// With useCurrentItem the image passed in is ignored and the focused one is asked for, so callers
// can pass null.
void TMetadataPane::RefreshImageInfo(TimageData *image, bool useCurrentItem)
{
    if (useCurrentItem)
        image = FocusedImage ? FocusedImage() : nullptr;
    // An image whose file is no longer on disk is treated like no image, so the tool is not
    // started on a missing file.
    const bool visible = image && QFileInfo::exists(image->GetFileName());
    pnlInfo->setVisible(visible);
    QAction *embedded = FWindow.Action(QStringLiteral("acImageInfoShowEmbeddedData"));
    QAction *sidecar = FWindow.Action(QStringLiteral("acImageInfoShowSidecarData"));
    // The tree keeps its old contents here, but it is inside the panel that has just been hidden.
    if (!visible) {
        memoErrors->hide();
        embedded->setVisible(false);
        sidecar->setVisible(false);
        return;
    }
    SetWaitCursor(true);
    const bool hexDump = FWindow.Action(QStringLiteral("acImageInfoShowHexdump"))->isChecked();
    // The browser is made at the first hex dump and kept from then on. WebViews may give null, and
    // then the dump has nowhere to go.
    const TWebViews *views = hexDump && !webImageData ? WebViews() : nullptr;
    if (views) {
        webImageData = views->CreateDumpView(pnlInfo);
        static_cast<QVBoxLayout *>(pnlInfo->layout())->insertWidget(2, webImageData, 1);
    }
    if (webImageData)
        webImageData->setVisible(hexDump);
    // Without a browser the fields stay in view.
    tvImageData->setVisible(!hexDump || !webImageData);
    // The sidecar may have been added or deleted since the last refresh, so the disk is asked each
    // time.
    const bool hasSidecar = QFileInfo::exists(SidecarOf(image->GetFileName()));
    embedded->setVisible(hasSidecar);
    sidecar->setVisible(hasSidecar);
    // Has to run before the read, which works with the options as they stand in the tool.
    ApplyViewOptions();
    FExifTool->IptcLocalCodePage = !image->IsIptcUtf8();
    // The tree is filled through the OnClear and OnExecuted hooks. The Sidecar mark can be left
    // over from an earlier image, so it counts only if this image has a sidecar too.
    FExifTool->ReadImageInfo(ImageInfoFile(image, hasSidecar && sidecar->isChecked()));
    const QString errors = QString::fromUtf8(FExifTool->ErrorOutput()).trimmed();
    memoErrors->setPlainText(errors);
    memoErrors->setVisible(!errors.isEmpty());
    // After the error box has been set, because ShowHexDump may put its own message there when the
    // page cannot be written.
    if (hexDump && webImageData)
        ShowHexDump(FExifTool->HtmlDumpText());
    UpdateChangedInfo(image, false);
    // Pairs with the call above; a return placed between the two would leave the wait cursor on.
    SetWaitCursor(false);
}

void TMetadataPane::ShowHexDump(const QByteArray &html)
{
    const QString path = ImageInfoPagePath();
    // QSaveFile writes to a temporary file and puts it in place at commit, so a failed or short
    // write does not leave half a page. The page is complete before the browser is told to load
    // it.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(html) != html.size() || !file.commit()) {
        memoErrors->setPlainText(QStringLiteral("Cannot write %1").arg(QDir::toNativeSeparators(path)));
        memoErrors->show();
        return;
    }
    if (webImageData)
        WebViews()->ShowDumpPage(webImageData, path);
}

// Shows the notice for an image with unsaved changes. No image hides it.
void TMetadataPane::UpdateChangedInfo(TimageData *image, bool useCurrentItem)
{
    if (useCurrentItem)
        image = FocusedImage ? FocusedImage() : nullptr;
    lblChangedInfo->setVisible(image && image->IsModified());
}

void TMetadataPane::OnImageInfoClearing()
{
    // Has to come before the model is cleared, while the indexes and the open groups still exist.
    State.Remember(*FModel, tvImageData->currentIndex(),
                   [this](const QModelIndex &index) { return tvImageData->isExpanded(index); });
    FModel->Clear();
}

void TMetadataPane::OnImageInfoRead()
{
    // Rebuilds the tree from the tool's output, then restores what OnImageInfoClearing remembered.
    // Groups go by name, since the old indexes ended with the clearing.
    FModel->Build(ExifToolItems(*FExifTool));
    for (int row = 0; row < FModel->rowCount(); ++row) {
        const QModelIndex group = FModel->index(row, 0);
        if (FModel->IsGroup(group))
            tvImageData->setExpanded(group, State.ShouldExpand(FModel->GroupName(group)));
    }
    const QModelIndex focus = State.NodeToFocus(*FModel);
    if (focus.isValid()) {
        tvImageData->setCurrentIndex(focus);
        // Scrolling to a tag inside a closed group would open the group.
        const QModelIndex group = focus.parent();
        // For a tag in a closed group the view scrolls to the group's row instead; for a group, or
        // a tag in an open one, it scrolls to the node itself.
        tvImageData->scrollTo(group.isValid() && !tvImageData->isExpanded(group) ? group : focus,
                              QAbstractItemView::PositionAtCenter);
    } else if (FModel->rowCount() > 0) {
        // Nothing remembered fits the new contents, so the view starts at the top.
        tvImageData->scrollTo(FModel->index(0, 0));
    }
}

void TMetadataPane::SetIptcReadCodePage(int codePage)
{
    // Sets the default first and then each listed record. The list is repainted after that, so its
    // rows are drawn with texts read in the new code page.
    GDefaultIptcCodePage = codePage;
    if (GSettings)
        GSettings->AddRecentIptcCodepage(codePage);
    if (AllImages)
        for (TimageData *image : AllImages())
            image->SetIptcCodePage(codePage);
    if (RepaintList)
        RepaintList();
    // Set before the refresh at the end, which makes the tool read the focused file again.
    FExifTool->IptcCodePage = codePage;
    if (IptcCodePageApplied)
        IptcCodePageApplied(codePage);
    QDockWidget *dock = FWindow.Pane(QStringLiteral("aqdockMetadata"));
    if (dock && dock->isVisible() && !dock->isFloating())
        RefreshImageInfo(nullptr, true);
}

void TMetadataPane::IptcCodePageClicked(int codePage)
{
    // Choosing the code page in use changes nothing and opens no preview.
    if (codePage == FExifTool->IptcCodePage)
        return;
    // The system's own code page is taken over directly; any other goes through the preview first.
    if (codePage == platform::systemAnsiCodePage()) {
        SetIptcReadCodePage(codePage);
        return;
    }
    // The preview returns the page finally chosen, which may differ from the one clicked. 0, also
    // the result without a preview hook, leaves everything as it is.
    if (const int chosen = PreviewIptcCodePage ? PreviewIptcCodePage(codePage) : 0; chosen != 0)
        SetIptcReadCodePage(chosen);
}

void TMetadataPane::SetDataSourceView(int source)
{
    // These actions are in no group, so the loop itself keeps a single mark. Setting marks from
    // code does not emit triggered, so the method does not call itself again.
    for (int i = 0; i < 5; ++i)
        FWindow.Action(QLatin1String(DataSourceActions[i]))->setChecked(i == source);
    QAction *filtered = FWindow.Action(QStringLiteral("acImageDataShowFiltered"));
    // Marked whenever a single source is shown. With XMP shown, source 3, a click clears the mark
    // and the slot goes to 0. When all are shown, a click passes the stored 0 and the mark is
    // cleared again here.
    filtered->setChecked(source != 0);
    FDataSourceView = source;
    filtered->setText(source == 0 ? QString() : FWindow.Action(QLatin1String(DataSourceActions[source]))->text());
    // Last, so that the list is drawn with the new source already stored.
    if (RepaintList)
        RepaintList();
}
