// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The nearby search: one "nearby of" position condition around the current
// image, the map position or a favourite, returned as its text.

#include "settings/ui/ufrmLodestampCustomForm.h"

#include <QByteArray>

#include <memory>

// Declares a dialog that edits one coordinate condition, held in FCondition, and gives it back as
// text through GetConditionText. The constructor takes the starting text together with the
// candidate reference points: an image, a favourites list with a favourite name, and a map
// latitude and longitude.
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QMenu;
class QToolButton;
class TCustomLocationFavorites;
class TImageSearchItemCoordinate;
class TimageData;
namespace Ui {
class TfrmSearchNearby;
}

class TfrmSearchNearby : public TfrmLodestampCustomForm
{
    Q_OBJECT
public:
    TfrmSearchNearby(QWidget *owner, const QByteArray &conditionText, TimageData *image,
                     const TCustomLocationFavorites *favorites, const QString &favoriteName, double mapLatitude,
                     double mapLongitude);
    // Defined outside the header because the unique_ptr members point to types that are only
    // forward-declared here; deleting them needs the complete types.
    ~TfrmSearchNearby() override;

    [[nodiscard]] QByteArray GetConditionText() const;
    void SetIncludeSubfolders(bool checked);
    [[nodiscard]] bool GetIncludeSubfolders() const;
    [[nodiscard]] bool IsAdvanced() const { return FAdvanced; }
    // The reference points into an object the dialog owns, so it must not be kept after the dialog
    // is gone.
    [[nodiscard]] const TImageSearchItemCoordinate &Condition() const { return *FCondition; }
    void SetTexts() override;

    void SetReference(int reference);
    void UnitMenuClick(int unit);
    void coFavoritesSelect(int index);
    void edRadiusExit();
    void btnAdvancedClick();
    void UpdateLayout();

    QLabel *lblCompareTo = nullptr;
    QToolButton *btnCompareTo = nullptr;
    QMenu *mnuCompareTo = nullptr;
    QLabel *lblFavorites = nullptr;
    QComboBox *coFavorites = nullptr;
    QLabel *lblRadius = nullptr;
    QDoubleSpinBox *edRadius = nullptr;
    QLabel *lblUnit = nullptr;
    QToolButton *btnUnit = nullptr;
    QMenu *mnuUnit = nullptr;
    QCheckBox *cbtnApplyToSubfolders = nullptr;
    QPushButton *btnAdvanced = nullptr;

protected:
    void done(int result) override;

private:
    void ShowDistance();

    // The image and the favourites are plain pointers, so unlike FUi and FCondition they are not
    // released with the dialog.
    TimageData *FImage;
    const TCustomLocationFavorites *FFavorites;
    double FMapLatitude, FMapLongitude;
    std::unique_ptr<Ui::TfrmSearchNearby> FUi;
    std::unique_ptr<TImageSearchItemCoordinate> FCondition;
    bool FAdvanced = false;
};
