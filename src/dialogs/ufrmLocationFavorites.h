// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The editor of the location favourites. It works on a private copy of the
// caller's list and copies it back only on OK, so Cancel leaves the caller's
// favourites untouched. Three modes: add (a new favourite at a position),
// single edit (one favourite) and list (the grouped tree of all favourites,
// several of which can be edited at once). The values behind the detail
// fields live in LocationFavoritesFields.

#include "dialogs/LocationFavoritesFields.h"
#include "settings/ui/ufrmLodestampCustomForm.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QSpinBox;
class QStandardItem;
class QStandardItemModel;
class QTimer;
class QToolButton;
class QTreeView;
class TCountries;
class TLocationFavorite;
class TLocationFavorites;
class TOlsonTZData;
class TSettings;

// What the editor uses of the settings, copied so that it can be built and
// tested without the program's settings object.
struct TLocationFavoritesSettings {
    QString ConfigFileName; // grouping choices and field histories
    QString LanguageCode;   // hemisphere letters of the coordinate text
    bool DisplaySexagesimalSeconds = true;
    bool Imperial = false;  // radius and altitude in feet
    QByteArray CountryNamesLanguage;
    bool TimeZoneConsiderDst = true;
    const TOlsonTZData *Zones = nullptr; // the time-zone choices; none without
    // "Get from Web": fills the favourite's altitude, time zone and place texts
    // for its position; false when the look-up was cancelled.
    std::function<bool(QWidget *owner, TLocationFavorite &favorite, QStringList *stateHistory,
                       QStringList *cityHistory, QStringList *sublocationHistory)>
        GetFromWeb;
    // Runs the dialogs it opens (the window's ShowModal); exec() when empty.
    std::function<int(QDialog &)> RunModal;
};
[[nodiscard]] TLocationFavoritesSettings LocationFavoritesSettingsFrom(const TSettings &settings,
                                                                       const TOlsonTZData *zones);

enum TLocationFavoritesMode { fmAdd = 0, fmEditSingle = 1, fmList = 2 };

class TfrmLocationFavorites : public TfrmLodestampCustomForm {
    Q_OBJECT
public:
    // favorite: edit that one (single-edit mode); else a set position opens
    // add mode with the name (or a free "Noname ..."); else list mode.
    TfrmLocationFavorites(QWidget *owner, TLocationFavorites &favorites, const TLocationFavorite *favorite,
                          const QString &name, double latitude, double longitude,
                          const TLocationFavoritesSettings &settings);
    ~TfrmLocationFavorites() override;

    void SetTexts() override;
    void SetOnShowInMap(std::function<void(TfrmLocationFavorites &)> handler);
    // 1000 when no favourite is focused.
    [[nodiscard]] double GetFocusedLatitude() const;
    [[nodiscard]] double GetFocusedLongitude() const;

    [[nodiscard]] int Mode() const { return FMode; }
    [[nodiscard]] bool IsEditing() const { return FEditing; }
    [[nodiscard]] const TLocationFavorites &WorkingCopy() const { return *FWorking; }
    [[nodiscard]] const std::vector<TLocationFavorite *> &Selection() const { return FSelection; }
    [[nodiscard]] unsigned GroupBits() const { return FGroupBits; }
    // Selects the favourites' leaves (the first one focused) as a click would.
    void SelectFavorites(const std::vector<const TLocationFavorite *> &favorites);
    // The tree node of a favourite; null when it has none.
    [[nodiscard]] QStandardItem *FavoriteNode(const TLocationFavorite *favorite) const;
    [[nodiscard]] QStandardItemModel *TreeModel() const { return FModel; }
    // The keyword list as the detail fields hold it.
    [[nodiscard]] std::vector<TFavoriteKeyword> Keywords() const;

    // OK: writes the fields (add and single edit), copies the working copy back.
    void accept() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

public:
    // Frame.
    QGroupBox *grpItems;
    QGroupBox *grpDetails;
    QGroupBox *grpAdditionalInfo;
    QTreeView *tvItems;
    QLabel *lblItemsStatus;
    QToolButton *btnShowOrHideItems;
    QPushButton *btnToggleEditMode;
    QPushButton *btnAccept;
    QPushButton *btnDiscard;
    QAction *acGroupByCountryCode, *acGroupByCountry, *acGroupByState, *acGroupByCity, *acGroupByCoordinate,
        *acGroupByNone;
    QAction *acListItemCopy, *acListItemRemove, *acListItemShowInMap;
    QAction *acEditAcceptChanges, *acEditCancelChanges, *acToggleEditMode;
    QMenu *subGroupBy;
    QToolButton *btnGroupBy;
    QTimer *timShowOnMap;
    // Detail fields.
    QLabel *lblName, *lblCoordinate, *lblRadius, *lblAltitude, *lblTimeZone, *lblCountryCode, *lblCountry,
        *lblState, *lblCity, *lblSublocation, *lblKeywords;
    QLineEdit *edName;
    QLineEdit *edCoordinate;
    QSpinBox *edRadius;
    QCheckBox *cbtnAutoAssign;
    QCheckBox *cbtnAutoSnap;
    QLineEdit *edAltitude;
    QComboBox *coTakenDateTimeZone;
    QComboBox *coCountryCode;
    QComboBox *edCountry;
    QComboBox *edState;
    QComboBox *edCity;
    QComboBox *edSublocation;
    QComboBox *edKeywords;
    QListWidget *lbKeywords;
    QPushButton *btnGetLocationInfo;
    QPushButton *btnAdittionalInfoClearAll;

    // One detail field: its label, the check box shown in the label's place
    // while several favourites are selected, the control and its "..." button.
    struct TEditField {
        QLabel *Label = nullptr;
        QCheckBox *Check = nullptr;
        QWidget *Control = nullptr;
        QToolButton *Button = nullptr;
        [[nodiscard]] bool IsMultiple() const;
        [[nodiscard]] bool IsActive() const;
    };
    // The field of a label; null for a label without one.
    [[nodiscard]] TEditField *FindField(const QLabel *label);

private:
    void BuildControls();
    void SetMode(int mode);
    void ReadGroupSettings();
    void WriteGroupSettings() const;
    void FillTree();
    void CollectSelection();
    void SelectionChanged();
    void UpdateControls();
    void UpdateStatus();
    [[nodiscard]] TLocationFavorite *FocusedFavorite() const;
    void FocusFavorite(const TLocationFavorite *favorite);
    [[nodiscard]] QString CoordinateText(double latitude, double longitude) const;

    void LoadFields(const TLocationFavorite *favorite, bool withName, bool withCoordinate);
    void StoreFields(TLocationFavorite &favorite, bool snapshot = false);
    [[nodiscard]] bool FieldsEqual(const TLocationFavorite &favorite) const;
    void ClearFields(bool withNameAndCoordinate);
    [[nodiscard]] TFavoriteFieldValues ReadFields() const;
    void WriteFields(const TFavoriteFieldValues &values);
    [[nodiscard]] TFavoriteActiveFields ActiveFields() const;
    void SetKeywords(const std::vector<TFavoriteKeyword> &keywords);
    void SetFieldsMultiple(bool multiple);
    void SetFieldsEnabled(bool enabled);
    void FieldCheckChanged(TEditField &field);
    void CheckEditing();
    void EndEditing();
    void FieldChanged();

    void OnGroupBy(QAction *action);
    void AcceptChanges();
    void CancelChanges();
    void CopyItem();
    void RemoveItems();
    TLocationFavorite *AddFromFields(bool uniqueName);
    void ToggleEditMode();
    void ShowOrHideItems();
    void EnterKeyword();
    void PasteKeywords();
    void CopyKeywords();
    void DeleteKeywords();
    void GetFromWeb();
    void ClearAllValues();
    void AutoSnapClicked();
    void CountryCodeSelected();
    void CountryEntered();
    void EditHistory(QComboBox *comboBox);

    TLocationFavorites &FFavorites;
    std::unique_ptr<TLocationFavorites> FWorking;
    std::unique_ptr<TCountries> FCountries;
    std::unique_ptr<TLocationFavorite> FSnapshot;
    TLocationFavoritesSettings FSettings;
    TLocationFavorite *FEdited = nullptr;
    std::vector<TLocationFavorite *> FSelection;
    std::vector<TEditField> FFields;
    std::function<void(TfrmLocationFavorites &)> FOnShowInMap;
    QStandardItemModel *FModel = nullptr;
    double FLatitude = 1000;
    double FLongitude = 1000;
    QString FName;
    int FMode = fmList;
    bool FEditing = false;
    bool FUpdating = false;
    bool FItemsShown = true;
    unsigned FGroupBits = 0;
};

// Opens the editor modally through run (the window's ShowModal) and copies the
// working copy back into favorites only on OK; true then.
bool EditLocationFavorites(QWidget *owner, TLocationFavorites &favorites, const TLocationFavorite *favorite,
                           const QString &name, double latitude, double longitude,
                           const TLocationFavoritesSettings &settings,
                           const std::function<void(TfrmLocationFavorites &)> &onShowInMap,
                           const std::function<int(QDialog &)> &run);
