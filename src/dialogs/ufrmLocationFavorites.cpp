// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/ufrmLocationFavorites.h"

#include "dialogs/FavoriteWebLookup.h"
#include "dialogs/FieldControls.h"
#include "dialogs/LocationFavoritesNaming.h"
#include "dialogs/ufrmEditDataItemHistory.h"
#include "foundation/GeoCoordinate.h"
#include "foundation/Strings.h"
#include "foundation/Translation.h"
#include "foundation/ui/MessageDialog.h"
#include "foundation/ui/WindowRoutines.h"
#include "geodata/Countries.h"
#include "geodata/LocationFavorites.h"
#include "geodata/TimeZoneList.h"
#include "imagedata/ImageDataFields.h"
#include "platform/DateTime.h"
#include "platform/DelphiFormat.h"
#include "platform/IniFile.h"
#include "settings/Settings.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <set>

namespace {

// Stands for "no position" in both latitude and longitude. It lies outside the valid degrees, and
// the tests against 999 in the constructor and in GetFromWeb rely on it being larger than that.
constexpr double NoPosition = 1000;
constexpr int KindRole = Qt::UserRole + 1;     // group kind; absent on a favourite
// The bare group text. The item's visible text is a caption that also takes the number of
// favourites, so comparing and sorting must use this role instead.
constexpr int GroupTextRole = Qt::UserRole + 2;
constexpr int FavoriteRole = Qt::UserRole + 3; // the favourite's id
constexpr int MarkRole = Qt::UserRole + 4;     // keyword mark
const QString FavoritesSection = QStringLiteral("Favorites");

// One stored switch per group kind. The position in the table is the kind, and also the bit in
// FGroupBits: with the defaults, country (1) and city (3) are on, which gives 2 + 8 = 10.
// Reordering the entries would attach the settings to other kinds.
struct TGroupKey {
    const char *Key;
    bool Default;
};
// The stored grouping choices, by kind (sublocation has no action).
constexpr TGroupKey GroupKeys[] = {{"GroupByCountryCode", false}, {"GroupByCountry", true},
                                   {"GroupByState", false},       {"GroupByCity", true},
                                   {nullptr, false},              {"GroupByCoordinate", false}};

// An item is a favourite when it carries an id. A null item is no leaf, which lets FocusedFavorite
// pass the result of an invalid index straight in.
bool IsLeaf(const QStandardItem *item)
{
    return item && item->data(FavoriteRole).isValid();
}

// Counts favourites at any depth and leaves the groups themselves out. A group with two favourites
// and a subgroup of three counts 5.
int CountLeaves(const QStandardItem *item)
{
    int count = 0;
    for (int r = 0; r < item->rowCount(); ++r)
        count += IsLeaf(item->child(r)) ? 1 : CountLeaves(item->child(r));
    return count;
}

// Groups before favourites, groups by text and favourites by name, both ignoring case.
void SortChildren(QStandardItem *parent)
{
    // The rows are taken out first, so the model no longer owns them while they are sorted, and
    // then appended again. The view drops selection and expanded state of removed rows, which is
    // why FillTree restores both after the sort.
    std::vector<QList<QStandardItem *>> rows;
    while (parent->rowCount() > 0)
        rows.push_back(parent->takeRow(0));
    // A stable sort keeps favourites whose names differ in nothing but case in the order in which
    // they were added.
    std::stable_sort(rows.begin(), rows.end(), [](const auto &a, const auto &b) {
        const bool leafA = IsLeaf(a[0]), leafB = IsLeaf(b[0]);
        if (leafA != leafB)
            return leafB;
        const QString ta = leafA ? a[0]->text() : a[0]->data(GroupTextRole).toString();
        const QString tb = leafB ? b[0]->text() : b[0]->data(GroupTextRole).toString();
        return ta.compare(tb, Qt::CaseInsensitive) < 0;
    });
    for (auto &row : rows) {
        parent->appendRow(row);
        if (!IsLeaf(row[0])) {
            SortChildren(row[0]);
            // The caption is built from the bare text on each pass, so a count is never added to a
            // text that already has one.
            row[0]->setText(FavoriteGroupCaption(row[0]->data(GroupTextRole).toString(), CountLeaves(row[0])));
        }
    }
}

// Visits a parent before its children. The visitor must not add or remove rows, because the loop
// goes by row number.
void ForEachItem(QStandardItem *parent, const std::function<void(QStandardItem *)> &visit)
{
    for (int r = 0; r < parent->rowCount(); ++r) {
        visit(parent->child(r));
        ForEachItem(parent->child(r), visit);
    }
}

// Takes the first entry whose data matches. Without a match it selects index 0, which in the time
// zone box is the empty entry, so an unknown zone id is shown as no zone.
void SelectComboData(QComboBox *box, const QVariant &data, bool ignoreCase)
{
    int index = 0;
    for (int i = 0; i < box->count(); ++i)
        if (ignoreCase ? box->itemData(i).toString().compare(data.toString(), Qt::CaseInsensitive) == 0
                       : box->itemData(i) == data) {
            index = i;
            break;
        }
    box->setCurrentIndex(index);
}

} // namespace

// Gathers what the dialog needs from the program's settings. Most values are copied; the zone
// table stays a plain pointer and must live as long as the result is used.
TLocationFavoritesSettings LocationFavoritesSettingsFrom(const TSettings &settings, const TOlsonTZData *zones)
{
    TLocationFavoritesSettings result;
    result.ConfigFileName = settings.ConfigFileName;
    result.LanguageCode = settings.EffectiveLanguage;
    result.DisplaySexagesimalSeconds = settings.DisplaySexagesimalSeconds;
    result.Imperial = settings.LengthUnit == luImperial;
    result.CountryNamesLanguage = settings.GetCountryNamesLanguage().toLatin1();
    result.TimeZoneConsiderDst = settings.TimeZoneConsiderDst;
    result.Zones = zones;
    // Captures the settings by reference, so they must still exist when the look-up runs, even if
    // the result has been copied elsewhere.
    result.GetFromWeb = [&settings](QWidget *owner, TLocationFavorite &favorite, QStringList *states,
                                    QStringList *cities, QStringList *sublocations) {
        return GetFavoriteDataFromWeb(owner, settings, favorite, states, cities, sublocations);
    };
    return result;
}

bool TfrmLocationFavorites::TEditField::IsMultiple() const
{
    // Asks isHidden and not isVisible: before the dialog is on screen isVisible is false for all
    // its widgets, while isHidden tells whether this box itself was hidden.
    return Check && !Check->isHidden();
}

// With one favourite shown, a field counts in each case. With several, it counts when its box is
// ticked, so unticked fields leave the favourites' own values alone.
bool TfrmLocationFavorites::TEditField::IsActive() const
{
    return !IsMultiple() || Check->isChecked();
}

// Copies the favourites into FWorking and lets the dialog change that copy; accept writes it back,
// so Cancel leaves the caller's list as it was. A favourite that is found starts the dialog in
// fmEditSingle, a usable position in fmAdd, and anything else in fmList. A favourite that is not
// found falls through to the test of the position passed in.
TfrmLocationFavorites::TfrmLocationFavorites(QWidget *owner, TLocationFavorites &favorites,
                                             const TLocationFavorite *favorite, const QString &name,
                                             double latitude, double longitude,
                                             const TLocationFavoritesSettings &settings)
    : TfrmLodestampCustomForm(owner), FFavorites(favorites), FWorking(std::make_unique<TLocationFavorites>()),
      FCountries(std::make_unique<TCountries>(settings.CountryNamesLanguage)), FSettings(settings)
{
    FWorking->Assign(favorites);
    if (favorite) {
        // The caller's pointer belongs to the caller's list. The equal entry of the copy is looked
        // up, because edits and the later Contains checks must refer to objects in FWorking.
        const int index = FWorking->IndexOfEqual(*favorite);
        FEdited = FWorking->GetFavorite(index);
        if (FEdited) {
            FName = FEdited->Name;
            latitude = FEdited->Latitude;
            longitude = FEdited->Longitude;
        }
    } else {
        FName = ProposeFavoriteName(*FWorking, name);
    }
    FLatitude = latitude;
    FLongitude = longitude;
    SetHelpContext(1220);
    // The order matters: the group settings tick actions that BuildControls creates, SetTexts
    // writes to its labels, and FillTree groups by the bits that ReadGroupSettings has collected.
    BuildControls();
    ReadGroupSettings();
    SetTexts();
    HoldLongValues(this);
    LoadFieldHistories(this, FSettings.ConfigFileName);
    FillTree();

    if (FEdited) {
        FItemsShown = false;
        FMode = fmEditSingle;
        FocusFavorite(FEdited);
        LoadFields(FEdited, true, true);
    } else if (std::abs(latitude) < 999 && std::abs(longitude) < 999) {
        FItemsShown = false;
        FMode = fmAdd;
        // Holds back FieldChanged while the start values go in, since these are not the user's
        // edits.
        FUpdating = true;
        edName->setText(FName);
        cbtnAutoAssign->setChecked(true);
        // The number is in the unit shown beside the field: 50 feet or 25 metres.
        edRadius->setValue(FSettings.Imperial ? 50 : 25);
        edCoordinate->setText(CoordinateText(latitude, longitude));
        FUpdating = false;
    } else {
        FMode = fmList;
    }
    // FMode already has this value. The call is needed for what goes with the mode: visible
    // buttons, selection mode, title and size.
    SetMode(FMode);
    UpdateControls();
    UpdateStatus();
    resize(sizeHint());
}

// Runs after OK and Cancel alike, so grouping and field histories are kept even when the changes
// to the favourites are dropped.
TfrmLocationFavorites::~TfrmLocationFavorites()
{
    WriteGroupSettings();
    if (FSettings.ConfigFileName.isEmpty())
        return;
    try {
        SaveFieldHistories(this, FSettings.ConfigFileName);
    } catch (const platform::IniFileError &) {
        // The histories are a convenience: a read-only settings file keeps the old ones.
    }
}

// Creates the controls, then connects change detection near the end, after the boxes have been
// filled, so that filling them does not call FieldChanged. FFields ties each label, tick box and
// control together, and most later methods go through that table.
void TfrmLocationFavorites::BuildControls()
{
    auto *content = ContentPanel();
    auto *outer = new QHBoxLayout(content);
    outer->setContentsMargins(0, 0, 0, 0);

    // The favourites tree.
    grpItems = new QGroupBox(content);
    grpItems->setObjectName(QStringLiteral("grpItems"));
    auto *itemsLayout = new QVBoxLayout(grpItems);
    auto *toolbar = new QToolBar(grpItems);
    toolbar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    subGroupBy = new QMenu(grpItems);
    const auto groupAction = [this](const char *objectName) {
        auto *action = new QAction(this);
        action->setObjectName(QLatin1String(objectName));
        action->setCheckable(true);
        subGroupBy->addAction(action);
        // The triggered signal does not come from setChecked, so ReadGroupSettings and OnGroupBy
        // can set the ticks without rebuilding the tree each time.
        connect(action, &QAction::triggered, this, [this, action] { OnGroupBy(action); });
        return action;
    };
    acGroupByCountryCode = groupAction("acGroupByCountryCode");
    acGroupByCountry = groupAction("acGroupByCountry");
    acGroupByState = groupAction("acGroupByState");
    acGroupByCity = groupAction("acGroupByCity");
    acGroupByCoordinate = groupAction("acGroupByCoordinate");
    subGroupBy->addSeparator();
    acGroupByNone = groupAction("acGroupByNone");
    // This entry is a command that clears the other ticks, so it takes no tick of its own; the
    // helper had made it checkable.
    acGroupByNone->setCheckable(false);
    btnGroupBy = new QToolButton(toolbar);
    btnGroupBy->setMenu(subGroupBy);
    btnGroupBy->setPopupMode(QToolButton::InstantPopup);
    toolbar->addWidget(btnGroupBy);
    acListItemCopy = toolbar->addAction(QString(), this, [this] { CopyItem(); });
    acListItemRemove = toolbar->addAction(QString(), this, [this] { RemoveItems(); });
    toolbar->addSeparator();
    acListItemShowInMap = toolbar->addAction(QString());
    acListItemShowInMap->setCheckable(true);
    timShowOnMap = new QTimer(this);
    // Each start begins the 500 ms again, so moving quickly through the tree calls the map handler
    // once, for the place where the user stops.
    timShowOnMap->setSingleShot(true);
    timShowOnMap->setInterval(500);
    connect(acListItemShowInMap, &QAction::triggered, timShowOnMap, qOverload<>(&QTimer::start));
    connect(timShowOnMap, &QTimer::timeout, this, [this] {
        // Checked when the timer fires and not when it starts, so switching the action off within
        // the half second still prevents the call.
        if (acListItemShowInMap->isChecked() && FOnShowInMap)
            FOnShowInMap(*this);
    });
    itemsLayout->addWidget(toolbar);
    FModel = new QStandardItemModel(this);
    tvItems = new QTreeView(grpItems);
    tvItems->setObjectName(QStringLiteral("tvItems"));
    tvItems->setModel(FModel);
    tvItems->setHeaderHidden(true);
    tvItems->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tvItems->setSelectionBehavior(QAbstractItemView::SelectRows);
    tvItems->setMinimumSize(240, 300);
    connect(tvItems->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { SelectionChanged(); });
    // The focus can move without a change of the selection, for example with Ctrl and the arrow
    // keys, so both signals are needed.
    connect(tvItems->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { SelectionChanged(); });
    // Outside list mode a double click takes over name and details but not the coordinate, so the
    // position being added or edited stays the same.
    connect(tvItems, &QTreeView::doubleClicked, this, [this] {
        if (TLocationFavorite *f = FocusedFavorite())
            LoadFields(f, true, FMode == fmList);
    });
    itemsLayout->addWidget(tvItems, 1);
    lblItemsStatus = new QLabel(grpItems);
    itemsLayout->addWidget(lblItemsStatus);

    // The details.
    grpDetails = new QGroupBox(content);
    grpDetails->setObjectName(QStringLiteral("grpDetails"));
    auto *details = new QGridLayout(grpDetails);
    const auto label = [](QWidget *parent) { return new QLabel(parent); };
    lblName = label(grpDetails);
    edName = new QLineEdit(grpDetails);
    lblCoordinate = label(grpDetails);
    edCoordinate = new QLineEdit(grpDetails);
    edCoordinate->setReadOnly(true);
    lblRadius = label(grpDetails);
    edRadius = new QSpinBox(grpDetails);
    edRadius->setRange(0, 999999);
    cbtnAutoAssign = new QCheckBox(grpDetails);
    cbtnAutoSnap = new QCheckBox(grpDetails);
    details->addWidget(lblName, 0, 0);
    details->addWidget(edName, 0, 1, 1, 3);
    details->addWidget(lblCoordinate, 1, 0);
    details->addWidget(edCoordinate, 1, 1, 1, 3);
    details->addWidget(lblRadius, 2, 0);
    details->addWidget(edRadius, 2, 1);
    details->addWidget(cbtnAutoAssign, 2, 2, 1, 2);
    details->addWidget(cbtnAutoSnap, 3, 1, 1, 3);

    grpAdditionalInfo = new QGroupBox(grpDetails);
    auto *info = new QGridLayout(grpAdditionalInfo);
    lblAltitude = label(grpAdditionalInfo);
    edAltitude = new QLineEdit(grpAdditionalInfo);
    lblTimeZone = label(grpAdditionalInfo);
    coTakenDateTimeZone = new QComboBox(grpAdditionalInfo);
    // Index 0 means no time zone. SelectComboData falls back to this index, so the empty entry has
    // to stay first.
    coTakenDateTimeZone->addItem(QString(), QString());
    if (FSettings.Zones) {
        TTimeZoneList zones;
        FillTimeZoneList(*FSettings.Zones, zones, FSettings.TimeZoneConsiderDst, platform::Now());
        for (const TTimeZoneListEntry &zone : zones)
            coTakenDateTimeZone->addItem(zone.Caption, zone.Item->Id);
    }
    lblCountryCode = label(grpAdditionalInfo);
    coCountryCode = new QComboBox(grpAdditionalInfo);
    lblCountry = label(grpAdditionalInfo);
    edCountry = new QComboBox(grpAdditionalInfo);
    edCountry->setEditable(true);
    QStringList codes, names;
    for (int i = 0; i < FCountries->GetCount(); ++i) {
        codes.append(QString::fromLatin1(FCountries->GetItem(i)->Code3));
        names.append(FCountries->GetItem(i)->Name);
    }
    codes.sort(Qt::CaseInsensitive);
    names.sort(Qt::CaseInsensitive);
    // The empty first entry stands for no country code. WriteFields and CountryEntered turn a
    // failed search, -1, into this index.
    coCountryCode->addItem(QString());
    coCountryCode->addItems(codes);
    edCountry->addItems(names);
    // Filling an empty combo box selects its first entry, so without this line a new favourite
    // would start with the first country of the list.
    edCountry->setCurrentIndex(-1);
    lblState = label(grpAdditionalInfo);
    edState = new QComboBox(grpAdditionalInfo);
    lblCity = label(grpAdditionalInfo);
    edCity = new QComboBox(grpAdditionalInfo);
    lblSublocation = label(grpAdditionalInfo);
    edSublocation = new QComboBox(grpAdditionalInfo);
    for (auto [box, field] : {std::pair{edState, fiState}, {edCity, fiCity}, {edSublocation, fiSublocation}}) {
        box->setEditable(true);
        // Enter in an editable box would otherwise insert the text by itself; the histories are
        // filled through AddComboTextToHistory instead.
        box->setInsertPolicy(QComboBox::NoInsert);
        box->setProperty("fieldId", int(field));
    }
    coCountryCode->setProperty("fieldId", int(fiCountryCode));
    edCountry->setProperty("fieldId", int(fiCountry));
    lblKeywords = label(grpAdditionalInfo);
    edKeywords = new QComboBox(grpAdditionalInfo);
    edKeywords->setObjectName(QStringLiteral("edKeywords"));
    edKeywords->setEditable(true);
    edKeywords->setInsertPolicy(QComboBox::NoInsert);
    edKeywords->setProperty("fieldId", int(fiKeywords));
    lbKeywords = new QListWidget(grpAdditionalInfo);
    // The list orders itself, so a keyword's row is not the position at which it was inserted.
    // EnterKeyword therefore searches by text.
    lbKeywords->setSortingEnabled(true);
    lbKeywords->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lbKeywords->setMaximumHeight(90);
    // The list does not handle paste, copy, Delete and Enter in the way wanted here; eventFilter
    // does.
    lbKeywords->installEventFilter(this);
    // The list takes its keywords from the entry above it and typing into it
    // does nothing: it looks read-only too, on the dialog's own colour.
    {
        QPalette readOnly = lbKeywords->palette();
        readOnly.setColor(QPalette::Base, readOnly.color(QPalette::Window));
        lbKeywords->setPalette(readOnly);
        lbKeywords->setToolTip(GetText("Press Enter in the box above to add a keyword, Delete to remove the selected ones"));
    }
    btnGetLocationInfo = new QPushButton(grpAdditionalInfo);
    btnAdittionalInfoClearAll = new QPushButton(grpAdditionalInfo);

    int row = 0;
    // Adds one line to the details and to FFields. Label and tick box share a cell, since
    // SetFieldsMultiple shows one or the other. A history box brings a button with a menu for
    // editing its entries; without one the Button pointer stays null, and users of the table must
    // test it.
    const auto addField = [&](QLabel *fieldLabel, QWidget *control, QComboBox *history) {
        auto *check = new QCheckBox(grpAdditionalInfo);
        check->hide();
        auto *cell = new QHBoxLayout;
        cell->setContentsMargins(0, 0, 0, 0);
        cell->addWidget(fieldLabel);
        cell->addWidget(check);
        info->addLayout(cell, row, 0);
        info->addWidget(control, row, 1);
        TEditField field{fieldLabel, check, control, nullptr};
        if (history) {
            field.Button = new QToolButton(grpAdditionalInfo);
            field.Button->setObjectName(QStringLiteral("btnField%1").arg(FieldIdOf(history)));
            field.Button->setText(QStringLiteral("..."));
            QFont bold = field.Button->font();
            bold.setBold(true);
            field.Button->setFont(bold);
            auto *menu = new QMenu(field.Button);
            menu->addAction(GetUiText(732) + QStringLiteral("..."), this, [this, history] { EditHistory(history); });
            field.Button->setMenu(menu);
            field.Button->setPopupMode(QToolButton::InstantPopup);
            info->addWidget(field.Button, row, 2);
        }
        FFields.push_back(field);
        ++row;
    };
    addField(lblAltitude, edAltitude, nullptr);
    addField(lblTimeZone, coTakenDateTimeZone, nullptr);
    addField(lblCountryCode, coCountryCode, nullptr);
    addField(lblCountry, edCountry, nullptr);
    addField(lblState, edState, edState);
    addField(lblCity, edCity, edCity);
    addField(lblSublocation, edSublocation, edSublocation);
    addField(lblKeywords, edKeywords, edKeywords);
    // The list has no entry of its own in FFields; FieldCheckChanged and SetFieldsEnabled make it
    // follow edKeywords.
    info->addWidget(lbKeywords, row++, 1);
    auto *infoButtons = new QHBoxLayout;
    infoButtons->addWidget(btnGetLocationInfo);
    infoButtons->addStretch();
    infoButtons->addWidget(btnAdittionalInfoClearAll);
    info->addLayout(infoButtons, row, 0, 1, 3);
    // The radius field sits in the details box, not in the info grid.
    {
        auto *check = new QCheckBox(grpDetails);
        check->hide();
        // Uses the same grid cell as the radius label, which works because one of the two is
        // hidden at a time.
        details->addWidget(check, 2, 0);
        FFields.insert(FFields.begin(), TEditField{lblRadius, check, edRadius, nullptr});
    }
    // The handler keeps the label and looks the field up again. The fields live in a vector, where
    // a stored reference would dangle as soon as an element is inserted.
    for (TEditField &field : FFields)
        connect(field.Check, &QCheckBox::clicked, this, [this, label = field.Label] {
            if (TEditField *f = FindField(label)) {
                // The control has to be switched before the call below, because FieldCheckChanged
                // derives the states of button and keyword list from it.
                f->Control->setEnabled(f->Check->isEnabled() && f->Check->isChecked());
                FieldCheckChanged(*f);
            }
        });
    details->addWidget(grpAdditionalInfo, 4, 0, 1, 4);

    acEditAcceptChanges = new QAction(this);
    acEditCancelChanges = new QAction(this);
    btnAccept = new QPushButton(grpDetails);
    btnDiscard = new QPushButton(grpDetails);
    // The button goes through its action, and a disabled action ignores trigger, so UpdateControls
    // decides for both whether the command can run.
    connect(btnAccept, &QPushButton::clicked, acEditAcceptChanges, &QAction::trigger);
    connect(btnDiscard, &QPushButton::clicked, acEditCancelChanges, &QAction::trigger);
    connect(acEditAcceptChanges, &QAction::triggered, this, [this] { AcceptChanges(); });
    connect(acEditCancelChanges, &QAction::triggered, this, [this] { CancelChanges(); });
    auto *editButtons = new QHBoxLayout;
    editButtons->addStretch();
    editButtons->addWidget(btnAccept);
    editButtons->addWidget(btnDiscard);
    details->addLayout(editButtons, 5, 0, 1, 4);
    btnShowOrHideItems = new QToolButton(grpDetails);
    btnShowOrHideItems->setArrowType(Qt::RightArrow);
    connect(btnShowOrHideItems, &QToolButton::clicked, this, [this] { ShowOrHideItems(); });
    details->addWidget(btnShowOrHideItems, 6, 3, Qt::AlignRight);
    details->setRowStretch(7, 1);

    outer->addWidget(grpItems, 1);
    outer->addWidget(grpDetails);

    // Edit All / Add sits left of Cancel among the frame's buttons.
    acToggleEditMode = new QAction(this);
    btnToggleEditMode = new QPushButton(btnOk->parentWidget());
    // Inserted at the position of Cancel, which moves one place to the right.
    if (auto *row = btnOk->parentWidget()->findChild<QBoxLayout *>(QStringLiteral("layButtons")))
        row->insertWidget(row->indexOf(btnCancel), btnToggleEditMode);
    connect(btnToggleEditMode, &QPushButton::clicked, acToggleEditMode, &QAction::trigger);
    connect(acToggleEditMode, &QAction::triggered, this, [this] { ToggleEditMode(); });

    // Change detection.
    connect(edName, &QLineEdit::textChanged, this, [this] { FieldChanged(); });
    connect(edRadius, &QSpinBox::valueChanged, this, [this] { FieldChanged(); });
    connect(edAltitude, &QLineEdit::textChanged, this, [this] { FieldChanged(); });
    // The clicked signal comes from the user alone. Ending tristate here means that a box which
    // started grey, for differing values, afterwards switches between on and off.
    connect(cbtnAutoAssign, &QCheckBox::clicked, this, [this] {
        cbtnAutoAssign->setTristate(false);
        FieldChanged();
    });
    connect(cbtnAutoSnap, &QCheckBox::clicked, this, [this] { AutoSnapClicked(); });
    for (QComboBox *box : {coTakenDateTimeZone, coCountryCode})
        connect(box, &QComboBox::currentIndexChanged, this, [this] { FieldChanged(); });
    // Reacts to the user's choice and not to WriteFields, which would otherwise overwrite a stored
    // country name with the one from the table.
    connect(coCountryCode, &QComboBox::activated, this, [this] { CountryCodeSelected(); });
    for (QComboBox *box : {edCountry, edState, edCity, edSublocation})
        connect(box, &QComboBox::currentTextChanged, this, [this] { FieldChanged(); });
    connect(edCountry->lineEdit(), &QLineEdit::editingFinished, this, [this] { CountryEntered(); });
    // A text enters the history once the field is left or Enter is pressed, not after each typed
    // letter.
    for (QComboBox *box : {edState, edCity, edSublocation})
        connect(box->lineEdit(), &QLineEdit::editingFinished, this, [box] { AddComboTextToHistory(box); });
    // Enter takes the keyword; it does not close the dialog. A typed key
    // comes to the box (which would pass it on to its line edit, bypassing
    // any filter there); one handed to the line edit itself comes there.
    edKeywords->installEventFilter(this);
    edKeywords->lineEdit()->installEventFilter(this);
    // Copies the keyword into the entry and leaves it in the list, so it can serve as the start of
    // a new one.
    connect(lbKeywords, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem *item) { edKeywords->setEditText(item->text()); });
    connect(btnGetLocationInfo, &QPushButton::clicked, this, [this] { GetFromWeb(); });
    connect(btnAdittionalInfoClearAll, &QPushButton::clicked, this, [this] { ClearAllValues(); });
}

void TfrmLocationFavorites::SetTexts()
{
    TfrmLodestampCustomForm::SetTexts();
    grpDetails->setTitle(GetUiText(944));
    grpAdditionalInfo->setTitle(GetUiText(945));
    grpItems->setTitle(GetUiText(952));
    const QString unit = FSettings.Imperial ? QStringLiteral(" [ft]") : QStringLiteral(" [m]");
    lblName->setText(UiTextWithColon(289));
    lblCoordinate->setText(UiTextWithColon(99));
    lblRadius->setText(GetUiText(992) + unit + GetUiText(909));
    lblAltitude->setText(GetUiText(111) + unit + GetUiText(909));
    lblTimeZone->setText(UiTextWithColon(948));
    lblCountryCode->setText(UiTextWithColon(223));
    lblCountry->setText(UiTextWithColon(222));
    lblState->setText(UiTextWithColon(224));
    lblCity->setText(UiTextWithColon(225));
    lblSublocation->setText(UiTextWithColon(226));
    lblKeywords->setText(UiTextWithColon(419));
    cbtnAutoAssign->setText(GetUiText(946));
    cbtnAutoSnap->setText(GetUiText(947));
    btnGetLocationInfo->setText(GetUiText(232));
    btnAdittionalInfoClearAll->setText(GetUiText(949));
    acEditAcceptChanges->setText(GetUiText(950));
    acEditCancelChanges->setText(GetUiText(951));
    btnAccept->setText(GetUiText(950));
    btnDiscard->setText(GetUiText(951));
    acToggleEditMode->setText(GetUiText(953));
    btnToggleEditMode->setText(GetUiText(953));
    subGroupBy->setTitle(GetUiText(954));
    btnGroupBy->setText(GetUiText(954));
    acGroupByCountryCode->setText(GetUiText(223));
    acGroupByCountry->setText(GetUiText(222));
    acGroupByState->setText(GetUiText(224));
    acGroupByCity->setText(GetUiText(225));
    acGroupByCoordinate->setText(GetUiText(99));
    acGroupByNone->setText(GetUiText(959));
    acListItemRemove->setText(GetUiText(955));
    acListItemRemove->setToolTip(GetUiText(956));
    acListItemCopy->setText(GetUiText(986));
    acListItemCopy->setToolTip(GetUiText(987));
    acListItemShowInMap->setText(GetUiText(957));
    acListItemShowInMap->setToolTip(GetUiText(958));
    // The tick box stands in for the label when several favourites are selected, so it repeats the
    // label's text. This has to follow the label texts above.
    for (TEditField &field : FFields)
        field.Check->setText(field.Label->text());
}

void TfrmLocationFavorites::ReadGroupSettings()
{
    platform::IniFile ini(FSettings.ConfigFileName);
    // Lies parallel to GroupKeys; the null at index 4 matches the kind that has no action.
    QAction *actions[] = {acGroupByCountryCode, acGroupByCountry, acGroupByState, acGroupByCity, nullptr,
                          acGroupByCoordinate};
    FGroupBits = 0;
    for (int kind = 0; kind < 6; ++kind) {
        if (!actions[kind])
            continue;
        // The action's tick and the bit are set from the same value. With no stored keys, country
        // and city are on and FGroupBits becomes 10.
        const bool on = ini.ReadBool(FavoritesSection, QLatin1String(GroupKeys[kind].Key), GroupKeys[kind].Default);
        actions[kind]->setChecked(on);
        if (on)
            FGroupBits |= 1u << kind;
    }
    acListItemShowInMap->setChecked(ini.ReadBool(FavoritesSection, QStringLiteral("ShowInMapWhileEdit"), false));
}

void TfrmLocationFavorites::WriteGroupSettings() const
{
    // Without a settings file there is nowhere to keep the choices, so they end with the dialog.
    if (FSettings.ConfigFileName.isEmpty())
        return;
    try {
        platform::IniFile ini(FSettings.ConfigFileName, platform::IniFile::Mode::WriteThrough);
        ini.Batch([this](platform::IniFile &changes) {
            for (int kind = 0; kind < 6; ++kind)
                if (GroupKeys[kind].Key)
                    changes.WriteBool(FavoritesSection, QLatin1String(GroupKeys[kind].Key), FGroupBits & (1u << kind));
            changes.WriteBool(FavoritesSection, QStringLiteral("ShowInMapWhileEdit"),
                              acListItemShowInMap->isChecked());
        });
    } catch (const platform::IniFileError &) {
        // The grouping is a view preference; an unwritable file keeps the old one.
    }
}

void TfrmLocationFavorites::SetOnShowInMap(std::function<void(TfrmLocationFavorites &)> handler)
{
    FOnShowInMap = std::move(handler);
    UpdateControls();
}

// Builds the text for the coordinate field, latitude first, then "; " and longitude. That field is
// read-only; the numbers themselves are kept in FLatitude and FLongitude.
QString TfrmLocationFavorites::CoordinateText(double latitude, double longitude) const
{
    return QString::fromLatin1(FormatLatitude(FSettings.LanguageCode, FSettings.DisplaySexagesimalSeconds, latitude)) +
           QStringLiteral("; ") +
           QString::fromLatin1(FormatLongitude(FSettings.LanguageCode, FSettings.DisplaySexagesimalSeconds, longitude));
}

// --- Modes ------------------------------------------------------------------------

void TfrmLocationFavorites::SetMode(int mode)
{
    // Set first, because SelectionChanged, CheckEditing and UpdateControls below all act on it.
    // The method may be called with the mode already in force, as the constructor does.
    FMode = mode;
    const bool list = mode == fmList;
    setWindowTitle(GetUiText(list ? 942 : 138));
    if (!list)
        EndEditing();
    grpItems->setVisible(list || FItemsShown);
    btnAccept->setVisible(list);
    btnDiscard->setVisible(list);
    btnShowOrHideItems->setVisible(!list);
    btnShowOrHideItems->setArrowType(grpItems->isVisible() ? Qt::LeftArrow : Qt::RightArrow);
    // Several favourites can be edited together in the list. The other modes work on one set of
    // fields, so one row is enough.
    tvItems->setSelectionMode(list ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
    btnToggleEditMode->setVisible(!list);
    acListItemCopy->setVisible(list);
    acListItemRemove->setVisible(list);
    if (list) {
        // Loads the fields from the tree's current row. This call works just in fmList, which is
        // why the mode had to be set before.
        SelectionChanged();
    } else {
        // Outside the list the tree is a source to copy from and not the target of edits. An empty
        // selection makes LoadFields work with the one favourite it is given.
        FSelection.clear();
        SetFieldsMultiple(false);
    }
    if (tvItems->currentIndex().isValid())
        tvItems->scrollTo(tvItems->currentIndex());
    UpdateControls();
    UpdateStatus();
    adjustSize();
}

void TfrmLocationFavorites::ShowOrHideItems()
{
    if (FMode == fmList)
        return;
    FItemsShown = !grpItems->isVisible();
    grpItems->setVisible(FItemsShown);
    btnShowOrHideItems->setArrowType(FItemsShown ? Qt::LeftArrow : Qt::RightArrow);
    adjustSize();
}

// From the list this goes to fmAdd. From fmAdd the user confirms first, since the typed values are
// not stored and the list then loads its own. An opened favourite is stored in the working copy
// before the list appears.
void TfrmLocationFavorites::ToggleEditMode()
{
    if (FMode == fmList) {
        SetMode(fmAdd);
        return;
    }
    if (FMode == fmAdd) {
        if (ShowMessageDialog(this, GetUiText(943), mtConfirmation, {mbYes, mbCancel}) != mrYes)
            return;
    } else if (FEdited) {
        StoreFields(*FEdited);
    }
    SetMode(fmList);
}

// --- The tree ---------------------------------------------------------------------

void TfrmLocationFavorites::FillTree()
{
    // Keeps ids and not items, because clearing the model deletes the items. The pointers in
    // FSelection are read here, so they must still be valid: whoever removes a favourite has to
    // take it out of FSelection before this call.
    std::set<int> selected;
    for (const TLocationFavorite *f : FSelection)
        selected.insert(f->GetId());
    const TLocationFavorite *focused = FocusedFavorite();
    const int focusedId = focused ? focused->GetId() : -1;

    // The earlier value is put back at the end, so a caller that has already muted the handlers
    // stays muted after this call.
    const bool wasUpdating = FUpdating;
    FUpdating = true;
    FModel->clear();
    QStandardItem *root = FModel->invisibleRootItem();
    for (int i = 0; i < FWorking->GetCount(); ++i) {
        const TLocationFavorite *f = FWorking->GetFavorite(i);
        // A favourite without a name gets no row, so FavoriteNode finds nothing for it.
        if (f->Name.isEmpty())
            continue;
        QStandardItem *parent = root;
        // Walks down the path and at each level reuses a group of the same kind and text or
        // creates one. Two favourites in "Vienna" and "vienna" land in one group, which keeps the
        // spelling of the first.
        for (const auto &[kind, text] : FavoriteGroupPath(*f, FGroupBits)) {
            QStandardItem *group = nullptr;
            for (int r = 0; r < parent->rowCount() && !group; ++r) {
                QStandardItem *child = parent->child(r);
                if (!IsLeaf(child) && child->data(KindRole).toInt() == kind &&
                    child->data(GroupTextRole).toString().compare(text, Qt::CaseInsensitive) == 0)
                    group = child;
            }
            if (!group) {
                group = new QStandardItem;
                group->setData(kind, KindRole);
                group->setData(text, GroupTextRole);
                parent->appendRow(group);
            }
            parent = group;
        }
        auto *leaf = new QStandardItem(f->Name);
        leaf->setData(f->GetId(), FavoriteRole);
        parent->appendRow(leaf);
    }
    // Sorting also writes the captions of the groups; until then the new groups have no visible
    // text.
    SortChildren(root);
    tvItems->expandAll();

    QItemSelection selection;
    QModelIndex current;
    // Indexes are collected after the sort, since the sort moves the rows.
    ForEachItem(root, [&](QStandardItem *item) {
        if (!IsLeaf(item))
            return;
        const int id = item->data(FavoriteRole).toInt();
        if (selected.count(id))
            selection.select(item->index(), item->index());
        if (id == focusedId)
            current = item->index();
    });
    tvItems->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    // NoUpdate moves the focus and leaves the restored selection as it is; a plain change of the
    // current index would replace it.
    if (current.isValid())
        tvItems->selectionModel()->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
    FUpdating = wasUpdating;
    // The handlers were muted, so FSelection is refreshed here by hand from the new items.
    CollectSelection();
}

// Finds the row by id, because an item holds no pointer to its favourite. Null, and a favourite
// that has no row, give null.
QStandardItem *TfrmLocationFavorites::FavoriteNode(const TLocationFavorite *favorite) const
{
    QStandardItem *found = nullptr;
    if (favorite)
        ForEachItem(FModel->invisibleRootItem(), [&](QStandardItem *item) {
            if (!found && IsLeaf(item) && item->data(FavoriteRole).toInt() == favorite->GetId())
                found = item;
        });
    return found;
}

// A focused group or an empty tree gives null. The favourite is found through its id in FWorking,
// so the result belongs to the working copy.
TLocationFavorite *TfrmLocationFavorites::FocusedFavorite() const
{
    const QStandardItem *item = FModel->itemFromIndex(tvItems->currentIndex());
    return IsLeaf(item) ? FWorking->FindById(item->data(FavoriteRole).toInt()) : nullptr;
}

// Moves the focus and selects just that row. In fmList the signals then lead to SelectionChanged,
// which loads the fields.
void TfrmLocationFavorites::FocusFavorite(const TLocationFavorite *favorite)
{
    if (QStandardItem *item = FavoriteNode(favorite))
        tvItems->selectionModel()->setCurrentIndex(item->index(), QItemSelectionModel::ClearAndSelect);
}

void TfrmLocationFavorites::SelectFavorites(const std::vector<const TLocationFavorite *> &favorites)
{
    QItemSelection selection;
    for (const TLocationFavorite *f : favorites)
        if (QStandardItem *item = FavoriteNode(f))
            selection.select(item->index(), item->index());
    // Focus and selection change in two steps and each would raise signals. They are muted and
    // SelectionChanged is called once at the end, when both fit together.
    const bool wasUpdating = FUpdating;
    FUpdating = true;
    if (!favorites.empty())
        if (QStandardItem *item = FavoriteNode(favorites.front()))
            tvItems->selectionModel()->setCurrentIndex(item->index(), QItemSelectionModel::NoUpdate);
    tvItems->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    FUpdating = wasUpdating;
    SelectionChanged();
}

// Turns the selected rows into favourites in tree order. A selected group stands for all
// favourites below it, and the set of ids keeps each one single: a group of three with one of the
// three also selected gives 3, not 4.
void TfrmLocationFavorites::CollectSelection()
{
    FSelection.clear();
    std::set<int> seen;
    const QItemSelectionModel *model = tvItems->selectionModel();
    const std::function<void(QStandardItem *, bool)> walk = [&](QStandardItem *parent, bool inSelectedGroup) {
        for (int r = 0; r < parent->rowCount(); ++r) {
            QStandardItem *item = parent->child(r);
            const bool selected = inSelectedGroup || model->isSelected(item->index());
            if (IsLeaf(item)) {
                const int id = item->data(FavoriteRole).toInt();
                if (selected && seen.insert(id).second)
                    if (TLocationFavorite *f = FWorking->FindById(id))
                        FSelection.push_back(f);
            } else {
                walk(item, selected);
            }
        }
    };
    walk(FModel->invisibleRootItem(), false);
}

void TfrmLocationFavorites::SelectionChanged()
{
    // The add and edit modes take their values from the fields, so moving through the tree must
    // not load over them.
    if (FUpdating || FMode != fmList)
        return;
    timShowOnMap->start();
    CollectSelection();
    TLocationFavorite *shown = FocusedFavorite();
    // With a group focused, its first selected favourite supplies the position and the values.
    if (!shown && !FSelection.empty())
        shown = FSelection.front();
    // AddFromFields places a copy at this position and GetFromWeb looks it up. NoPosition makes
    // GetFromWeb return at once.
    FLatitude = shown ? shown->Latitude : NoPosition;
    FLongitude = shown ? shown->Longitude : NoPosition;
    // The fields still show the previous favourite: switching their form is no edit.
    FUpdating = true;
    SetFieldsMultiple(FSelection.size() > 1);
    FUpdating = false;
    // Called after the mute is lifted, because LoadFields does its own muting and ends with a
    // comparison that needs to run.
    LoadFields(shown, true, true);
    UpdateControls();
    UpdateStatus();
}

// For callers such as the map handler. A focused group has no position of its own and gives
// NoPosition, even when favourites below it are selected.
double TfrmLocationFavorites::GetFocusedLatitude() const
{
    const TLocationFavorite *f = FocusedFavorite();
    return f ? f->Latitude : NoPosition;
}

double TfrmLocationFavorites::GetFocusedLongitude() const
{
    const TLocationFavorite *f = FocusedFavorite();
    return f ? f->Longitude : NoPosition;
}

void TfrmLocationFavorites::UpdateStatus()
{
    lblItemsStatus->setText(FMode == fmList ? platform::DelphiFormat(GetUiText(961), {FWorking->GetCount(),
                                                                                     int(FSelection.size())})
                                            : platform::DelphiFormat(GetUiText(960), {FWorking->GetCount()}));
}

// Switches the bit of one kind, or all of them off, and rebuilds the tree. From the default of 10,
// ticking state (2) gives 14 and unticking country (1) then gives 12.
void TfrmLocationFavorites::OnGroupBy(QAction *action)
{
    if (action == acGroupByNone) {
        for (QAction *a : {acGroupByCountryCode, acGroupByCountry, acGroupByState, acGroupByCity, acGroupByCoordinate})
            a->setChecked(false);
        FGroupBits = 0;
    } else {
        const int kind = action == acGroupByCountryCode ? gkCountryCode
                         : action == acGroupByCountry   ? gkCountry
                         : action == acGroupByState     ? gkState
                         : action == acGroupByCity      ? gkCity
                                                        : gkCoordinate;
        if (action->isChecked())
            FGroupBits |= 1u << kind;
        else
            FGroupBits &= ~(1u << kind);
    }
    FSnapshot.reset();
    FillTree();
}

// --- Enabled states ----------------------------------------------------------------

void TfrmLocationFavorites::UpdateControls()
{
    // The one place that derives all enabled states from the mode, the selection and FEditing. It
    // only reads that state, so it can be called after any change and as often as needed.
    const bool list = FMode == fmList;
    const size_t n = FSelection.size();
    // Outside the list there is always something to edit; in the list a favourite must be focused
    // or at least one selected.
    const bool item = !list || FocusedFavorite() || n > 0;
    for (QWidget *w : {static_cast<QWidget *>(lblName), static_cast<QWidget *>(edName),
                       static_cast<QWidget *>(lblCoordinate), static_cast<QWidget *>(edCoordinate)})
        w->setEnabled(item && n < 2);
    SetFieldsEnabled(item);
    cbtnAutoAssign->setEnabled(item);
    // A grey auto-assign box counts as on here, and a radius of 0 rules snapping out.
    cbtnAutoSnap->setEnabled(item && cbtnAutoAssign->checkState() != Qt::Unchecked && edRadius->value() != 0);
    btnGetLocationInfo->setEnabled(item);
    btnAdittionalInfoClearAll->setEnabled(item);
    // One favourite needs a name before it can be stored. With several the name is not stored, so
    // the empty field does not stand in the way.
    acEditAcceptChanges->setEnabled(list && FEditing && (n > 1 || !edName->text().trimmed().isEmpty()));
    acEditCancelChanges->setEnabled(list && FEditing);
    btnAccept->setEnabled(acEditAcceptChanges->isEnabled());
    btnDiscard->setEnabled(acEditCancelChanges->isEnabled());
    subGroupBy->setEnabled(list && !FEditing);
    btnGroupBy->setEnabled(subGroupBy->isEnabled());
    acListItemShowInMap->setEnabled(list && !FEditing);
    acListItemCopy->setEnabled(list && !FEditing && n == 1);
    acListItemRemove->setEnabled(list && !FEditing && n > 0);
    btnOk->setEnabled(list ? !FEditing : !edName->text().trimmed().isEmpty());
    // While an edit is open the tree is locked, so the selection cannot change under it; the user
    // has to accept or discard first.
    tvItems->setEnabled(!(list && FEditing));
}

// --- Detail fields ------------------------------------------------------------------

TfrmLocationFavorites::TEditField *TfrmLocationFavorites::FindField(const QLabel *label)
{
    for (TEditField &field : FFields)
        if (field.Label == label)
            return &field;
    return nullptr;
}

// Switches each field between its label and a tick box. The box starts unticked, so with several
// favourites no field is written until the user picks it. Fields already in the right form are
// skipped and keep their tick.
void TfrmLocationFavorites::SetFieldsMultiple(bool multiple)
{
    for (TEditField &field : FFields) {
        if (field.IsMultiple() == multiple)
            continue;
        field.Label->setVisible(!multiple);
        field.Check->setVisible(multiple);
        field.Check->setChecked(false);
        if (auto *box = qobject_cast<QComboBox *>(field.Control); box && box->lineEdit())
            box->lineEdit()->deselect();
        // This leads to CheckEditing while the fields may still show another favourite's values,
        // so in list mode the caller has to set FUpdating first.
        FieldCheckChanged(field);
    }
}

void TfrmLocationFavorites::SetFieldsEnabled(bool enabled)
{
    for (TEditField &field : FFields) {
        field.Label->setEnabled(enabled);
        field.Check->setEnabled(enabled);
        // Enabling the whole form does not enable a field whose box is unticked while several
        // favourites are selected.
        field.Control->setEnabled(enabled && field.IsActive());
        if (field.Button)
            field.Button->setEnabled(field.Control->isEnabled());
    }
    lbKeywords->setEnabled(edKeywords->isEnabled());
}

// Brings the parts that depend on a field in line with it: the history button and, for keywords,
// the list. The control itself must have its new state already. Ticking a box can also turn the
// form into an open edit, hence the check at the end.
void TfrmLocationFavorites::FieldCheckChanged(TEditField &field)
{
    if (field.Control == edKeywords) {
        lbKeywords->setEnabled(field.IsActive() && field.Control->isEnabled());
        if (!lbKeywords->isEnabled())
            lbKeywords->clearSelection();
    }
    if (field.Button)
        field.Button->setEnabled(field.Control->isEnabled() && field.IsActive());
    CheckEditing();
    UpdateControls();
}

TFavoriteActiveFields TfrmLocationFavorites::ActiveFields() const
{
    const auto on = [this](const QWidget *control) {
        // A field takes part when it is both active and enabled. With three favourites selected
        // and only the city ticked, City alone is true among the fields of this table.
        for (const TEditField &field : FFields)
            if (field.Control == control)
                return field.IsActive() && control->isEnabled();
        return false;
    };
    TFavoriteActiveFields a;
    a.Name = edName->isEnabled();
    a.Radius = on(edRadius);
    a.Altitude = on(edAltitude);
    a.TimeZone = on(coTakenDateTimeZone);
    a.CountryCode = on(coCountryCode);
    a.Country = on(edCountry);
    a.State = on(edState);
    a.City = on(edCity);
    a.Sublocation = on(edSublocation);
    a.Keywords = on(edKeywords);
    return a;
}

TFavoriteFieldValues TfrmLocationFavorites::ReadFields() const
{
    // Takes the values as the controls show them; the conversion from feet is left to the
    // functions that receive them. Grey boxes are passed on separately, so that "mixed" is not
    // mistaken for "off".
    TFavoriteFieldValues v;
    v.Name = edName->text();
    v.Coordinate = edCoordinate->text();
    v.Radius = edRadius->value();
    v.AutoAssign = cbtnAutoAssign->checkState() == Qt::Checked;
    v.AutoAssignGrey = cbtnAutoAssign->checkState() == Qt::PartiallyChecked;
    v.Snap = cbtnAutoSnap->checkState() == Qt::Checked;
    v.SnapGrey = cbtnAutoSnap->checkState() == Qt::PartiallyChecked;
    v.Altitude = edAltitude->text();
    // The id stored with the entry, not the caption, which is text for the user.
    v.TimeZone = coTakenDateTimeZone->currentData().toString().toLatin1();
    v.CountryCode = coCountryCode->currentText();
    v.Country = edCountry->currentText();
    v.State = edState->currentText();
    v.City = edCity->currentText();
    v.Sublocation = edSublocation->currentText();
    v.Keywords = Keywords();
    return v;
}

std::vector<TFavoriteKeyword> TfrmLocationFavorites::Keywords() const
{
    std::vector<TFavoriteKeyword> keywords;
    // Goes through the list in its sorted order and returns the marks too, so that SetKeywords can
    // rebuild the list without losing them.
    for (int i = 0; i < lbKeywords->count(); ++i)
        keywords.push_back({lbKeywords->item(i)->text(), lbKeywords->item(i)->data(MarkRole).toInt()});
    return keywords;
}

void TfrmLocationFavorites::SetKeywords(const std::vector<TFavoriteKeyword> &keywords)
{
    lbKeywords->clear();
    for (const TFavoriteKeyword &k : keywords) {
        auto *item = new QListWidgetItem(k.Text, lbKeywords);
        item->setData(MarkRole, k.Mark);
        // Marked keywords are drawn in the colour of disabled text, yet they can still be selected
        // and deleted.
        if (k.Mark == kmPartial)
            item->setForeground(palette().color(QPalette::Disabled, QPalette::Text));
    }
}

// Puts values into the controls and thereby raises their change signals. Callers set FUpdating
// around it; otherwise loading would count as an edit.
void TfrmLocationFavorites::WriteFields(const TFavoriteFieldValues &v)
{
    edName->setText(v.Name);
    edCoordinate->setText(v.Coordinate);
    edRadius->setValue(v.Radius);
    const auto tri = [](QCheckBox *box, bool on, bool grey) {
        // Three states are allowed just while a grey value is shown; a plain on or off value gives
        // a box with two states.
        box->setTristate(grey);
        box->setCheckState(grey ? Qt::PartiallyChecked : on ? Qt::Checked : Qt::Unchecked);
    };
    tri(cbtnAutoAssign, v.AutoAssign, v.AutoAssignGrey);
    tri(cbtnAutoSnap, v.Snap, v.SnapGrey);
    edAltitude->setText(v.Altitude);
    SelectComboData(coTakenDateTimeZone, QString::fromLatin1(v.TimeZone), true);
    // A code missing from the list gives -1, which becomes 0, the empty entry.
    coCountryCode->setCurrentIndex(std::max(0, coCountryCode->findText(v.CountryCode)));
    edCountry->setEditText(v.Country);
    edState->setEditText(v.State);
    edCity->setEditText(v.City);
    edSublocation->setEditText(v.Sublocation);
    edKeywords->setEditText(QString());
    SetKeywords(v.Keywords);
}

void TfrmLocationFavorites::LoadFields(const TLocationFavorite *favorite, bool withName, bool withCoordinate)
{
    // Without a favourite the first selected one is used, as when a group has the focus; with
    // nothing selected either, the form is emptied.
    if (!favorite && !FSelection.empty())
        favorite = FSelection.front();
    if (!favorite) {
        ClearFields(true);
        return;
    }
    FUpdating = true;
    // The whole selection goes along, because with several favourites the values shown depend on
    // all of them.
    std::vector<const TLocationFavorite *> selection(FSelection.begin(), FSelection.end());
    TFavoriteFieldValues v = LoadFavoriteFields(*favorite, selection, FSettings.Imperial, FMode == fmList, withName,
                                                withCoordinate ? CoordinateText(favorite->Latitude,
                                                                                favorite->Longitude)
                                                               : edCoordinate->text());
    // Loading without the name keeps what the user typed; with several selected, the value from
    // the load applies.
    if (!withName && selection.size() < 2)
        v.Name = edName->text();
    WriteFields(v);
    // Off in every case and not put back to an earlier value, so a caller cannot rely on its own
    // mute lasting beyond this call.
    FUpdating = false;
    if (FWorking->Contains(favorite)) {
        if (!FSnapshot)
            FSnapshot = std::make_unique<TLocationFavorite>();
        // The snapshot is read back from the controls and not copied from the favourite. What the
        // controls round or reformat is then the same on both sides and does not look like an
        // edit.
        StoreFields(*FSnapshot, true);
    }
    CheckEditing();
}

// Writes the active fields into a favourite. A real store into a favourite of FWorking also
// rebuilds the tree, as name or group may have changed; a snapshot, or a favourite outside the
// list, leaves the tree alone.
void TfrmLocationFavorites::StoreFields(TLocationFavorite &favorite, bool snapshot)
{
    StoreFavoriteFields(ReadFields(), ActiveFields(), FSettings.Imperial, snapshot, favorite);
    if (!snapshot && FWorking->Contains(&favorite))
        FillTree();
}

bool TfrmLocationFavorites::FieldsEqual(const TLocationFavorite &favorite) const
{
    return FavoriteFieldsEqual(ReadFields(), ActiveFields(), FSettings.Imperial, favorite);
}

// Writes default values into the controls. With false, name and coordinate survive. The check
// afterwards makes clearing an edit that can be discarded, provided there is a snapshot to compare
// with.
void TfrmLocationFavorites::ClearFields(bool withNameAndCoordinate)
{
    const bool wasUpdating = FUpdating;
    FUpdating = true;
    TFavoriteFieldValues v;
    if (!withNameAndCoordinate) {
        v.Name = edName->text();
        v.Coordinate = edCoordinate->text();
    }
    WriteFields(v);
    FUpdating = wasUpdating;
    CheckEditing();
}

void TfrmLocationFavorites::ClearAllValues()
{
    ClearFields(false);
    UpdateControls();
}

// The common target of the change signals. FUpdating tells values written by the dialog from those
// typed by the user.
void TfrmLocationFavorites::FieldChanged()
{
    if (FUpdating)
        return;
    CheckEditing();
    UpdateControls();
}

// Turns editing on and never off: typing the old value back leaves the edit open until it is
// accepted or discarded. Without a snapshot there is nothing to compare, and outside fmList there
// is no such state.
void TfrmLocationFavorites::CheckEditing()
{
    if (FUpdating || FEditing || !FSnapshot || FMode != fmList)
        return;
    if (FieldsEqual(*FSnapshot))
        return;
    FEditing = true;
    UpdateControls();
}

void TfrmLocationFavorites::EndEditing()
{
    FEditing = false;
    UpdateControls();
}

void TfrmLocationFavorites::AutoSnapClicked()
{
    cbtnAutoSnap->setTristate(false);
    // Switching the option on needs the user's consent, switching it off does not. Taking the tick
    // back from code raises no clicked signal, so the question is not asked twice.
    if (cbtnAutoSnap->isChecked() &&
        ShowMessageDialog(this, GetUiText(985), mtConfirmation, mbYesNo) != mrYes)
        cbtnAutoSnap->setChecked(false);
    FieldChanged();
}

void TfrmLocationFavorites::CountryCodeSelected()
{
    // With several favourites selected, the country name is filled in only if its own box is
    // ticked; otherwise it would change a field the user left out.
    if (!FFields.empty() && FindField(lblCountry) && FindField(lblCountry)->IsActive()) {
        const int index = FCountries->IndexOfCode3(coCountryCode->currentText().toLatin1());
        if (const TCountry *country = FCountries->GetItem(index))
            edCountry->setEditText(country->Name);
    }
    FieldChanged();
}

// The counterpart of CountryCodeSelected, run when the field is left. A name that is not in the
// table leaves the code as it is, so free text is possible.
void TfrmLocationFavorites::CountryEntered()
{
    const int index = FCountries->IndexOfName(edCountry->currentText().trimmed());
    if (const TCountry *country = FCountries->GetItem(index))
        coCountryCode->setCurrentIndex(std::max(0, coCountryCode->findText(QString::fromLatin1(country->Code3))));
}

// --- Keywords ----------------------------------------------------------------------

void TfrmLocationFavorites::EnterKeyword()
{
    std::vector<TFavoriteKeyword> keywords = Keywords();
    const QString text = edKeywords->currentText().trimmed();
    if (text.isEmpty())
        return;
    const int added = EnterFavoriteKeyword(keywords, text);
    SetKeywords(keywords);
    if (added >= 0) {
        lbKeywords->clearSelection();
        // The returned index belongs to the unsorted vector, so the row is found by text.
        // MatchFixedString ignores case, and a keyword present in another spelling is found as
        // well.
        const auto found = lbKeywords->findItems(text, Qt::MatchFixedString);
        if (!found.isEmpty())
            found.front()->setSelected(true);
    }
    // The keyword is the newest of its history.
    AddComboTextToHistory(edKeywords);
    // Selects the text, so the next keyword typed replaces it.
    edKeywords->lineEdit()->selectAll();
    CheckEditing();
    UpdateControls();
}

void TfrmLocationFavorites::PasteKeywords()
{
    std::vector<TFavoriteKeyword> keywords = Keywords();
    PasteFavoriteKeywords(keywords, QApplication::clipboard()->text());
    SetKeywords(keywords);
    // Changing the list raises none of the connected signals, so the edit has to be detected by
    // hand.
    CheckEditing();
}

void TfrmLocationFavorites::CopyKeywords()
{
    QStringList texts;
    for (const QListWidgetItem *item : lbKeywords->selectedItems())
        texts.append(item->text());
    // Several selected keywords become one line, such as "lake; sunset".
    QApplication::clipboard()->setText(texts.join(QStringLiteral("; ")));
}

void TfrmLocationFavorites::DeleteKeywords()
{
    // Read before the deletion, which changes the current row. Deleting the last of five gives 4,
    // and with four left the focus goes to min(4, 3) = 3.
    const int at = lbKeywords->currentRow();
    qDeleteAll(lbKeywords->selectedItems());
    if (lbKeywords->count() > 0)
        lbKeywords->setCurrentRow(std::min(at, lbKeywords->count() - 1));
    CheckEditing();
}

// Takes the keys meant for the keyword entry and list. Returning true ends the event there; for
// Enter this keeps the dialog's default button from being pressed. All other events go on to the
// base class.
bool TfrmLocationFavorites::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == edKeywords || watched == edKeywords->lineEdit()) && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            EnterKeyword();
            return true;
        }
    }
    if (watched == lbKeywords && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->matches(QKeySequence::Paste)) {
            PasteKeywords();
            return true;
        }
        if (key->matches(QKeySequence::Copy)) {
            CopyKeywords();
            return true;
        }
        if (key->matches(QKeySequence::Delete)) {
            DeleteKeywords();
            return true;
        }
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Enter does the same as a double click: it copies the current keyword into the entry.
            if (const QListWidgetItem *item = lbKeywords->currentItem())
                edKeywords->setEditText(item->text());
            return true;
        }
    }
    return TfrmLodestampCustomForm::eventFilter(watched, event);
}

// --- List actions --------------------------------------------------------------------

void TfrmLocationFavorites::AcceptChanges()
{
    if (!FEditing)
        return;
    if (FSelection.size() == 1) {
        // A name can clash only when a single favourite is edited. Finding the edited favourite
        // itself is no clash; another one with the name is removed if the user agrees, and
        // otherwise the edit stays open.
        const int other = FWorking->IndexOfName(edName->text().trimmed());
        TLocationFavorite *clash = FWorking->GetFavorite(other);
        if (clash && clash != FSelection.front()) {
            if (ShowMessageDialog(this, platform::DelphiFormat(GetUiText(152), {edName->text().trimmed()}),
                                  mtConfirmation, mbYesNo) != mrYes)
                return;
            FWorking->Remove(clash);
        }
    }
    // Selection, values and active fields are copied before anything is stored, because rebuilding
    // the tree refreshes FSelection and reselecting loads the controls anew.
    const std::vector<TLocationFavorite *> targets = FSelection;
    const TFavoriteFieldValues values = ReadFields();
    const TFavoriteActiveFields active = ActiveFields();
    for (TLocationFavorite *f : targets)
        StoreFavoriteFields(values, active, FSettings.Imperial, false, *f);
    // Cleared before the tree is rebuilt, since the selection below loads the fields and must
    // start from a form without an open edit.
    FEditing = false;
    FSnapshot.reset();
    std::vector<const TLocationFavorite *> reselect(targets.begin(), targets.end());
    FillTree();
    // New names or places can move the favourites to other groups, so they are selected again.
    // This also loads the fields and takes a new snapshot.
    SelectFavorites(reselect);
    UpdateControls();
}

void TfrmLocationFavorites::CancelChanges()
{
    // Cleared first, so the reload starts clean. The stored favourites were not touched by the
    // edit; loading them again is all it takes to discard it.
    FEditing = false;
    LoadFields(FocusedFavorite(), true, true);
    UpdateControls();
}

void TfrmLocationFavorites::CopyItem()
{
    if (FSelection.size() != 1 || FEditing)
        return;
    // The copy takes its values from the fields, which match the stored favourite because no edit
    // is open.
    AddFromFields(true);
}

void TfrmLocationFavorites::RemoveItems()
{
    if (FEditing)
        return;
    // Runs over a copy of the selection, so the loop does not depend on FSelection. The favourites
    // leave the working copy; the caller's list changes on OK.
    for (TLocationFavorite *f : std::vector<TLocationFavorite *>(FSelection))
        FWorking->Remove(f);
    // These pointers are no longer valid, and FillTree would read ids through them.
    FSelection.clear();
    FSnapshot.reset();
    FillTree();
    if (FWorking->GetCount() == 0)
        ClearFields(true);
    SelectionChanged();
    UpdateControls();
    UpdateStatus();
}

// Creates a favourite from the fields or overwrites one with the same name. It returns the stored
// favourite, or null when the name is empty, when an identical one exists or when the user
// refuses; accept tests for the identical case itself to tell it apart.
TLocationFavorite *TfrmLocationFavorites::AddFromFields(bool uniqueName)
{
    TLocationFavorite *result = nullptr;
    QString name = edName->text().trimmed();
    if (!name.isEmpty()) {
        // A unique name cannot meet an existing favourite, so copying goes straight to the branch
        // that adds.
        if (uniqueName)
            name = UniqueFavoriteName(*FWorking, name);
        TLocationFavorite *existing = FWorking->GetFavorite(FWorking->IndexOfName(name));
        const TFavoriteFieldValues values = ReadFields();
        TFavoriteActiveFields active = ActiveFields();
        if (!existing) {
            // The new name is written into the field by the dialog and must not count as typing.
            FUpdating = true;
            TLocationFavorite *added = FWorking->GetFavorite(FWorking->AddPosition(name, FLatitude, FLongitude));
            edName->setText(name);
            FUpdating = false;
            TFavoriteFieldValues named = values;
            named.Name = name;
            // The new favourite must get its name whatever state the name field is in.
            active.Name = true;
            StoreFavoriteFields(named, active, FSettings.Imperial, false, *added);
            result = added;
        } else if (std::abs(existing->Latitude - FLatitude) <= 1e-8 &&
                   std::abs(existing->Longitude - FLongitude) <= 1e-8 &&
                   FavoriteFieldsEqual(values, active, FSettings.Imperial, *existing)) {
            result = nullptr;
        } else if (ShowMessageDialog(this, platform::DelphiFormat(GetUiText(152), {name}), mtConfirmation,
                                     mbYesNo) != mrNo) {
            StoreFavoriteFields(values, active, FSettings.Imperial, false, *existing);
            // The fields hold the position just as text, so the numbers are copied over
            // separately.
            existing->Latitude = FLatitude;
            existing->Longitude = FLongitude;
            result = existing;
        }
        if (result) {
            FillTree();
            if (FMode == fmList)
                SelectFavorites({result});
            else
                FocusFavorite(result);
        }
    }
    UpdateControls();
    UpdateStatus();
    return result;
}

// --- Field histories and the web look-up ------------------------------------------------

void TfrmLocationFavorites::EditHistory(QComboBox *comboBox)
{
    TfrmEditDataItemHistory editor(this, {edState, edCity, edSublocation, edKeywords});
    // Opens the editor on the field whose button was used; the other three histories can be
    // reached in the same window.
    editor.SelectField(FieldIdOf(comboBox));
    if (FSettings.RunModal)
        FSettings.RunModal(editor);
    else
        editor.exec();
}

void TfrmLocationFavorites::GetFromWeb()
{
    // With no favourite shown both coordinates are 1000 and there is nothing to look up.
    if (!FSettings.GetFromWeb || std::abs(FLatitude) > 999)
        return;
    TLocationFavorite temp;
    // Stored as a snapshot into a temporary favourite, so neither FWorking nor the tree changes if
    // the look-up is cancelled.
    StoreFields(temp, true);
    temp.Latitude = FLatitude;
    temp.Longitude = FLongitude;
    QStringList states, cities, sublocations;
    // The boxes' entries go into the look-up and come back through the same lists, possibly
    // changed.
    for (auto [box, list] : {std::pair{edState, &states}, {edCity, &cities}, {edSublocation, &sublocations}})
        for (int i = 0; i < box->count(); ++i)
            list->append(box->itemText(i));
    if (!FSettings.GetFromWeb(this, temp, &states, &cities, &sublocations))
        return;
    for (auto [box, list] : {std::pair{edState, &states}, {edCity, &cities}, {edSublocation, &sublocations}}) {
        // Clearing an editable box also wipes its text, so the text is saved and put back.
        const QString text = box->currentText();
        box->clear();
        box->addItems(*list);
        box->setEditText(text);
    }
    std::vector<const TLocationFavorite *> none;
    const bool wasUpdating = FUpdating;
    FUpdating = true;
    // The empty selection makes the result load as a single favourite, even when several are
    // selected in the tree.
    TFavoriteFieldValues v = LoadFavoriteFields(temp, none, FSettings.Imperial, FMode == fmList, false, QString());
    v.Name = edName->text();
    v.Coordinate = edCoordinate->text();
    // Name, coordinate and keywords are taken from the controls, so the look-up does not replace
    // them.
    v.Keywords = Keywords();
    WriteFields(v);
    FUpdating = wasUpdating;
    // The values were written under the mute, so the check is made here; in the list the result is
    // then an open edit the user can still discard.
    CheckEditing();
    UpdateControls();
}

// --- OK ------------------------------------------------------------------------------

void TfrmLocationFavorites::accept()
{
    if (FMode != fmList) {
        if (FEdited) {
            StoreFields(*FEdited);
        } else if (!edName->text().trimmed().isEmpty()) {
            // An identical favourite exists already: nothing to add, and
            // nothing to keep the dialog open for.
            const QString name = edName->text().trimmed();
            TLocationFavorite *existing = FWorking->GetFavorite(FWorking->IndexOfName(name));
            const bool identical = existing && std::abs(existing->Latitude - FLatitude) <= 1e-8 &&
                                   std::abs(existing->Longitude - FLongitude) <= 1e-8 &&
                                   FavoriteFieldsEqual(ReadFields(), ActiveFields(), FSettings.Imperial, *existing);
            // Null here means that the user did not agree to replace the favourite of that name,
            // so the dialog stays open with the values entered.
            if (!identical && !AddFromFields(false))
                return;
        }
    } else if (FEditing) {
        // An edit that was neither accepted nor discarded blocks OK, as the disabled button does;
        // this also covers calls that do not come from the button.
        return;
    }
    // The single place where the caller's favourites change, and they are replaced as a whole.
    FFavorites.Assign(*FWorking);
    TfrmLodestampCustomForm::accept();
}

// Runs the dialog and tells whether the favourites were taken over. The map handler is set before
// the dialog runs, and a run function, if given, takes the place of exec.
bool EditLocationFavorites(QWidget *owner, TLocationFavorites &favorites, const TLocationFavorite *favorite,
                           const QString &name, double latitude, double longitude,
                           const TLocationFavoritesSettings &settings,
                           const std::function<void(TfrmLocationFavorites &)> &onShowInMap,
                           const std::function<int(QDialog &)> &run)
{
    TfrmLocationFavorites dialog(owner, favorites, favorite, name, latitude, longitude, settings);
    if (onShowInMap)
        dialog.SetOnShowInMap(onShowInMap);
    return (run ? run(dialog) : dialog.exec()) == QDialog::Accepted;
}
