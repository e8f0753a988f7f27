// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/ufrmSearchNearby.h"

#include "foundation/GeoCoordinate.h"
#include "foundation/Strings.h"
#include "foundation/Strings2.h"
#include "foundation/ui/MenuRoutines.h"
#include "imagedata/ImageData.h"
#include "imagedata/ImageSearchItems.h"
#include "imagedata/LocationFavoritesSource.h"
#include "views/FormContent.h"
#include "views/ImageSearchRules.h"

#include "ui_ufrmSearchNearby.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// Edits one coordinate condition, FCondition, which is prepared from a text at the start and read
// back with GetConditionText. The menus and the favourites list write their choice into it at
// once, while the radius follows when its field is left or the dialog is accepted. Menu items
// carry the reference or unit number as their tag, so captions, check marks and handlers all work
// from the same value. The menus have to be filled before SetReference looks up a caption.
bool imageHasPosition(TimageData *image)
{
    return image && IsPositionSet(image->GetLatitude(0), image->GetLongitude(0));
}
} // namespace

// The condition is prepared first because the list selection, the captions and the layout below
// are all taken from it.
TfrmSearchNearby::TfrmSearchNearby(QWidget *owner, const QByteArray &conditionText, TimageData *image,
                                   const TCustomLocationFavorites *favorites, const QString &favoriteName,
                                   double mapLatitude, double mapLongitude)
    : TfrmLodestampCustomForm(owner), FImage(image), FFavorites(favorites), FMapLatitude(mapLatitude),
      FMapLongitude(mapLongitude), FUi(std::make_unique<Ui::TfrmSearchNearby>()), FCondition(std::make_unique<TImageSearchItemCoordinate>(nullptr))
{
    setObjectName(QStringLiteral("frmSearchNearby"));
    PrepareNearbyCondition(*FCondition, conditionText, favoriteName, favorites, imageHasPosition(image));

    FUi->setupUi(AddContentWidget(this));
    lblCompareTo = FUi->lblCompareTo;
    btnCompareTo = FUi->btnCompareTo;
    lblFavorites = FUi->lblFavorites;
    coFavorites = FUi->coFavorites;
    lblRadius = FUi->lblRadius;
    edRadius = FUi->edRadius;
    lblUnit = FUi->lblUnit;
    btnUnit = FUi->btnUnit;
    cbtnApplyToSubfolders = FUi->cbtnApplyToSubfolders;
    btnAdvanced = FUi->btnAdvanced;
    mnuCompareTo = new QMenu(btnCompareTo);
    btnCompareTo->setMenu(mnuCompareTo);
    mnuUnit = new QMenu(btnUnit);
    btnUnit->setMenu(mnuUnit);
    SetHelpContext(1325);

    for (int r = 0; r < 3; ++r)
        AddTaggedMenuItem(mnuCompareTo, GetCoordinateReferenceCaption(r), r,
                          [this](QAction *action) { SetReference(GetMenuItemTag(action)); });
    // Coordinates at either index are enough here, while imageHasPosition looks at index 0 only.
    const bool imageCoordinates = image && (image->HasCoordinates(0) || image->HasCoordinates(1));
    const bool mapSet = IsPositionSet(mapLatitude, mapLongitude);
    const int favoriteCount = GetFavoriteCount(favorites);
    EnableMenuItemByTag(mnuCompareTo, 0, imageCoordinates);
    EnableMenuItemByTag(mnuCompareTo, 1, mapSet);
    EnableMenuItemByTag(mnuCompareTo, 2, favoriteCount > 0);
    // The check mark is set each time the menu opens, so code that changes the reference need not
    // keep it up to date.
    connect(mnuCompareTo, &QMenu::aboutToShow, this, [this] { CheckMenuItemByTag(mnuCompareTo, FCondition->Reference); });
    // Sized for the widest caption, so the button keeps its width when the choice changes.
    btnCompareTo->setFixedWidth(GetMaxMenuCaptionWidth(mnuCompareTo, btnCompareTo->fontMetrics()) + 30);

    // The item data is the favourite's index in the source; coFavoritesSelect reads it back.
    for (int i = 0; i < favoriteCount; ++i)
        coFavorites->addItem(favorites->GetItem(i)->GetName(), i);
    // The condition's own favourite comes first, then the name passed in, then the first entry;
    // without favourites the index stays -1. Case is ignored, so "home" finds "Home".
    int index = coFavorites->findText(FCondition->FavoriteName, Qt::MatchFixedString);
    if (index < 0)
        index = coFavorites->findText(favoriteName, Qt::MatchFixedString);
    coFavorites->setCurrentIndex(index < 0 && favoriteCount > 0 ? 0 : index);
    connect(coFavorites, &QComboBox::activated, this, [this](int i) { coFavoritesSelect(i); });

    for (int u = 0; u < 4; ++u)
        AddTaggedMenuItem(mnuUnit, GetDistanceUnitCaption(u), u, [this](QAction *action) { UnitMenuClick(GetMenuItemTag(action)); });
    connect(mnuUnit, &QMenu::aboutToShow, this, [this] { CheckMenuItemByTag(mnuUnit, FCondition->DistanceUnit); });
    btnUnit->setFixedWidth(GetMaxMenuCaptionWidth(mnuUnit, btnUnit->fontMetrics()) + 30);
    connect(edRadius, &QDoubleSpinBox::editingFinished, this, [this] { edRadiusExit(); });
    connect(btnAdvanced, &QPushButton::clicked, this, [this] { btnAdvancedClick(); });

    SetTexts();
    const int reference = ResolveCoordinateReference(FCondition->Reference, imageCoordinates, mapSet);
    // Stored here as well because SetReference may be skipped below, and UpdateLayout and
    // GetConditionText need the resolved value.
    FCondition->Reference = reference;
    if (reference != TImageSearchItemCoordinate::crFavorite || favoriteCount > 0)
        SetReference(reference);
    ShowDistance();
    UpdateLayout();
}

// Defined here, where the types owned by the unique_ptr members are complete.
TfrmSearchNearby::~TfrmSearchNearby() = default;

void TfrmSearchNearby::SetTexts()
{
    TfrmLodestampCustomForm::SetTexts();
    setWindowTitle(GetUiText(1229));
    const QString colon = GetUiText(909);
    lblCompareTo->setText(GetUiText(1230) + colon);
    lblFavorites->setText(GetUiText(1231) + colon);
    lblRadius->setText(GetUiText(1232) + colon);
    lblUnit->setText(GetUiText(1233) + colon);
    cbtnApplyToSubfolders->setText(GetUiText2(314));
    btnAdvanced->setText(GetUiText(1234) + QStringLiteral("..."));
    btnAdvanced->setFixedWidth(btnAdvanced->fontMetrics().horizontalAdvance(btnAdvanced->text()) + 20);
}

// Takes the caption from the menu item with this tag and shows or hides the favourites to match.
void TfrmSearchNearby::SetReference(int reference)
{
    FCondition->Reference = reference;
    btnCompareTo->setText(GetMenuCaptionByTag(mnuCompareTo, reference));
    UpdateLayout();
}

void TfrmSearchNearby::UpdateLayout()
{
    const bool favorite = FCondition->Reference == TImageSearchItemCoordinate::crFavorite;
    coFavorites->setVisible(favorite);
    lblFavorites->setVisible(favorite);
}

void TfrmSearchNearby::ShowDistance()
{
    // The spin box rounds to its decimals and keeps to its range, so the value edRadiusExit reads
    // back can differ slightly from the one set here.
    edRadius->setValue(FCondition->Distance);
    btnUnit->setText(GetDistanceUnitCaption(FCondition->DistanceUnit));
}

void TfrmSearchNearby::coFavoritesSelect(int index)
{
    const TCustomLocationFavorite *favorite =
        FFavorites ? FFavorites->GetItem(coFavorites->itemData(index).toInt()) : nullptr;
    if (!favorite)
        return;
    // The name is taken even when the radius gives no distance; the field and the unit are redrawn
    // only when the call reports a new one.
    FCondition->FavoriteName = favorite->GetName();
    if (FavoriteRadiusToDistance(favorite->GetRadius(), FCondition->Distance, FCondition->DistanceUnit))
        ShowDistance();
}

// The number counts in the unit held in DistanceUnit, so the two have to change together.
void TfrmSearchNearby::edRadiusExit() { FCondition->Distance = edRadius->value(); }

void TfrmSearchNearby::UnitMenuClick(int unit)
{
    if (unit != FCondition->DistanceUnit) {
        // Converts before the unit is overwritten, since the old unit is an argument. Choosing the
        // same unit again skips this and leaves the number alone.
        FCondition->Distance = ConvertDistance(FCondition->Distance, FCondition->DistanceUnit, unit);
        FCondition->DistanceUnit = unit;
    }
    ShowDistance();
}

// Closes with result 1 like OK, so the edits are kept; FAdvanced tells the two apart and is set
// before the dialog ends.
void TfrmSearchNearby::btnAdvancedClick()
{
    FAdvanced = true;
    done(1);
}

void TfrmSearchNearby::done(int result)
{
    if (result == 1) {
        // Reads the radius once more, so a value still being edited is not lost on closing. Any
        // other result skips this step, but choices already made in the menus remain in
        // FCondition, so the caller has to go by the result.
        edRadiusExit();
        // The favourite the list shows is the one the user confirmed; without
        // its name the condition would match nothing.
        if (FCondition->Reference == TImageSearchItemCoordinate::crFavorite && coFavorites->currentIndex() >= 0)
            FCondition->FavoriteName = coFavorites->currentText();
    }
    TfrmLodestampCustomForm::done(result);
}

// Complete only after result 1, when done has stored the radius and the favourite's name.
QByteArray TfrmSearchNearby::GetConditionText() const { return FCondition->GetAsText(); }

void TfrmSearchNearby::SetIncludeSubfolders(bool checked) { cbtnApplyToSubfolders->setChecked(checked); }

bool TfrmSearchNearby::GetIncludeSubfolders() const
{
    // A disabled box counts as unchecked even if it still shows a check mark.
    return cbtnApplyToSubfolders->isEnabled() && cbtnApplyToSubfolders->isChecked();
}
