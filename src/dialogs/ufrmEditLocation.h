// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The image-data editor: a modal dialog that edits location, description,
// keyword, contact and date fields of a list of image records, one image at a
// time. It works directly on the records it is given (the caller's working
// copies, which the caller takes over after OK and drops after Cancel) and
// records no undo itself. The rules behind its controls live apart from the
// widgets (EditLocationRules, EditDataLists, EditMarks, CustomViewOrder).
#include "settings/ui/ufrmLodestampCustomForm.h"

#include <QPointer>
#include <QString>

#include <bitset>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class QAction;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QSpinBox;
class QTabWidget;
class QTimeEdit;
class QToolButton;
class QCheckBox;
class TimageData;
class TCountries;
class TLocationFavorites;
class TSettings;
class TControlPositionInfos;
class TCustomViewOrder;
class TImageView;

// What the editor uses of the settings: copied at creation so that the
// dialog can be built (and tested) without the program's settings object.
struct TEditLocationSettings {
    QString ConfigFileName;     // field histories and the stored view
    QString DataFolder;         // with a trailing "/"; templates below it
    QString ExifToolPath;
    QString LanguageCode;       // the effective UI language (coordinate texts)
    QByteArray CountryNamesLanguage;
    QString PicturesFolder;
    bool Imperial = false;      // altitudes in feet
    bool DisplaySexagesimalSeconds = true;
    bool AutoAddFlickrKeywords = false;
    std::bitset<64> LocationKeywordFields; // location fields mirrored into the keywords
    int ElevationService = 2;
    bool TimeZoneConsiderDst = true;
    QString DefaultTimeZoneID;
    QString TemplateFromImagePath;
    bool PreviewUseTransition = true; // cross-fade between the previews of two images
    const TLocationFavorites *Favorites = nullptr; // copied; may be null
};
[[nodiscard]] TEditLocationSettings EditLocationSettingsFrom(const TSettings &settings);

// The movable field group of the editor's custom view: where it lives on its
// own tab (parent layout and place, tab order neighbours) so that it can go
// back there.
class TControlPositionInfo {
public:
    TControlPositionInfo(QWidget *group, QWidget *homeTab);

    [[nodiscard]] QWidget *Group() const { return FGroup; }
    [[nodiscard]] QWidget *HomeTab() const { return FHomeTab; }
    [[nodiscard]] int GetFieldId() const;
    [[nodiscard]] bool IsAway() const;
    // A group box's title; a panel's field caption, prefixed "Contact" for a
    // contact field while it is away from home.
    [[nodiscard]] QString GetCaption() const;
    void UpdateLabel();
    void RestorePlace();

private:
    QWidget *FGroup;
    QWidget *FHomeParent;
    QWidget *FHomeTab;
    int FHomeIndex;
};

class TControlPositionInfos {
public:
    TControlPositionInfos();
    ~TControlPositionInfos();
    void Add(QWidget *group, QWidget *homeTab);
    [[nodiscard]] int GetCount() const { return int(FItems.size()); }
    [[nodiscard]] TControlPositionInfo *FindByControl(const QWidget *control) const;
    [[nodiscard]] TControlPositionInfo *FindByFieldId(int fieldId) const;
    [[nodiscard]] TCustomViewOrder &Order() { return *FOrder; }
    [[nodiscard]] const TCustomViewOrder &Order() const { return *FOrder; }
    // Remembers the window's tab order as it is with every group at home.
    void RecordHomeTabOrder(QWidget *window);
    // Every group back home, in its home tab order.
    void RestoreAll();
    // The shown groups one below the other on the box's content, in order;
    // the others go home.
    void Arrange(QScrollArea *box);

private:
    std::vector<std::unique_ptr<TControlPositionInfo>> FItems;
    std::unique_ptr<TCustomViewOrder> FOrder;
    // A widget that changes its parent goes to the end of the focus chain,
    // so the home order is set again from this list.
    std::vector<QPointer<QWidget>> FHomeTabOrder;
};

class TfrmEditLocation : public TfrmLodestampCustomForm {
    Q_OBJECT

public:
    // The tabs in page order; SetActiveTab takes the numbers of the callers
    // (2 source/description, 3 categories/keywords, 4 date, 5 contact, else
    // location).
    enum TPage : int { pgLocation = 0, pgSourceDescription, pgCategoriesKeywords, pgContact, pgDate, pgCustomView };

    // images are not owned and must outlive the dialog; templateName is not
    // empty in template mode (one record holding the template).
    TfrmEditLocation(QWidget *owner, std::vector<TimageData *> images, const TEditLocationSettings &settings,
                     const QString &templateName = {});
    ~TfrmEditLocation() override;

    void SetActiveTab(int number);
    // Shows an image of the list (by file name); the first one when none
    // matches and none is shown yet.
    void LoadImageData(TimageData *image);

    [[nodiscard]] int CurrentIndex() const { return FCurrent; }
    [[nodiscard]] bool FavoritesChanged() const { return FFavoritesChanged; }
    [[nodiscard]] const TLocationFavorites &Favorites() const { return *FFavorites; }
    [[nodiscard]] QString TemplateFromImagePath() const { return FSettings.TemplateFromImagePath; }
    [[nodiscard]] TImageView &View() const { return *FPreview; }
    // After OK: the favourites copy and the remembered image folder go back
    // into the settings.
    void WriteBack(TSettings &settings) const;

    // The favourites dialog's show-on-map handler, handed on to it.
    std::function<void(double latitude, double longitude)> OnFavoritesDialogSelect;
    // Opens the favourites dialog (owned by another unit): add mode when
    // favorite is negative. True after OK.
    std::function<bool(QWidget *owner, TLocationFavorites &favorites, int favorite, double latitude,
                       double longitude)>
        OnEditFavorites;

    // Applies the controls to the current image; with the range check a
    // position out of range stops it with the error box and the focus on the
    // faulty edit.
    bool ApplyControls(bool rangeCheck);

    void accept() override;
    void reject() override;

    // Navigation, look-ups and commands, also reached by tests.
    void acFirstExecute();
    void acPriorExecute();
    void acNextExecute();
    void acLastExecute();
    void GotoWithoutData(bool forward);
    void btnSetForAllClick();
    void RunAltitudeLookup(bool forAll);
    void RunTimeZoneLookup(bool forAll);
    void RunLocationLookup(bool forAll);
    // Esc while a "Get All" run works.
    void CancelLookup() { FCancel = true; }
    [[nodiscard]] bool IsBusy() const { return FBusyLocation || FBusyAltitude || FBusyTimeZone; }
    // The open dialog of "Load from Image" (tests answer it): the chosen
    // file, empty for Cancel.
    std::function<QString(const QString &startFolder)> OnChooseImageFile;
    // Called between the images of a run, after the bar stepped (tests press
    // Esc there).
    std::function<void(int done)> OnLookupStep;

    // The controls (named as in the form; tests and screenshots reach them).
    QTabWidget *pc = nullptr;
    QListWidget *lbFiles = nullptr;
    QLabel *lblStatus = nullptr;
    QWidget *pnlPreview = nullptr;
    QWidget *pnlPreview2 = nullptr;
    QPushButton *btnSetForAll = nullptr;
    QPushButton *btnFirst = nullptr, *btnPrior = nullptr, *btnNext = nullptr, *btnLast = nullptr;
    QPushButton *btnLoadFromTemplate = nullptr, *btnLoadFromImage = nullptr, *btnSaveToTemplate = nullptr;
    QAction *acFirst = nullptr, *acPrior = nullptr, *acNext = nullptr, *acLast = nullptr;
    QAction *acGotoNextWithoutData = nullptr, *acGotoPriorWithoutData = nullptr, *acESC = nullptr;
    // Location tab
    QComboBox *coCountryCode = nullptr, *edCountry = nullptr, *edState = nullptr, *edCity = nullptr,
              *edSublocation = nullptr, *coFavorites = nullptr, *coDirectionRef = nullptr;
    QLineEdit *edLatitudeDecimal = nullptr, *edLatitudeSexagesimal = nullptr, *edLongitudeDecimal = nullptr,
              *edLongitudeSexagesimal = nullptr, *edDirection = nullptr, *edDestLatitudeDecimal = nullptr,
              *edDestLatitudeSexagesimal = nullptr, *edDestLongitudeDecimal = nullptr,
              *edDestLongitudeSexagesimal = nullptr, *edAltitude = nullptr;
    QPushButton *btnFavoritesEdit = nullptr, *btnGetLocationInfo = nullptr, *btnGetLocationInfoForAll = nullptr,
                *btnGetAltitude = nullptr, *btnGetAltitudeForAll = nullptr, *btnGetTimezone = nullptr,
                *btnGetTimezoneForAll = nullptr;
    QProgressBar *pbGetLocationInfos = nullptr, *pbGetAltitude = nullptr, *pbGetTimezone = nullptr;
    QGroupBox *grpGeoData = nullptr, *grpLocationInfo = nullptr;
    // Text tabs
    QListWidget *lbSuppCategories = nullptr, *lbKeywords = nullptr;
    QComboBox *edSuppCategories = nullptr, *edKeywords = nullptr;
    QLineEdit *edContactEMail = nullptr, *edContactUrl = nullptr;
    QMenu *mnuItemCommands = nullptr;
    QAction *mnuDoCopyActionsForAll = nullptr;
    // Date tab
    QGroupBox *grpTakenDate = nullptr, *grpTimezone = nullptr;
    QRadioButton *rbtnTakenDateSetFixedDate = nullptr, *rbtnTakenDateSetDateOffset = nullptr;
    QDateEdit *edTakenDateDate = nullptr, *edTakenDateOffsetTargetDate = nullptr, *edCreatedDateDate = nullptr,
              *edReleaseDateDate = nullptr;
    QTimeEdit *edTakenDateTime = nullptr, *edTakenDateOffsetTime = nullptr, *edTakenDateOffsetTargetTime = nullptr,
              *edCreatedDateTime = nullptr, *edReleaseDateTime = nullptr;
    QComboBox *coTakenDateOffsetOperator = nullptr, *coTakenDateTimeZone = nullptr, *coCreatedDateTimeZone = nullptr,
              *coReleaseDateTimeZone = nullptr;
    QSpinBox *udTakenDateOffsetDays = nullptr;
    QPushButton *btnTakenDateRemoveDate = nullptr, *btnTakenDateInsertDate = nullptr, *btnCreatedDateInsert = nullptr,
                *btnCreatedDateRemove = nullptr, *btnReleaseDateInsert = nullptr, *btnReleaseDateRemove = nullptr;
    QCheckBox *cbtnFromTakenDate = nullptr;
    QWidget *grpTakenDateDateOffset = nullptr;
    // Custom view
    QScrollArea *ScrollBox1 = nullptr;
    QPushButton *btnEditCustomView = nullptr;
    [[nodiscard]] TControlPositionInfos &PositionInfos() { return *FPositions; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    // Building
    void BuildForm();
    QWidget *BuildLocationTab();
    QWidget *BuildSourceTab();
    QWidget *BuildKeywordsTab();
    QWidget *BuildContactTab();
    QWidget *BuildDateTab();
    QWidget *BuildCustomViewTab();
    QWidget *FieldPanel(int fieldId, QWidget *control, const char *name);
    QComboBox *FieldCombo(int fieldId, const char *name);
    QWidget *ListPanel(int fieldId, QListWidget *&list, QComboBox *&entry, const char *name);
    QToolButton *FieldButton(QWidget *control);
    void SetTexts() override;
    void RegisterGroups();
    void LoadViewSettings();
    void SaveViewSettings();

    // Loading and applying
    [[nodiscard]] TimageData *Current() const;
    void ShowPositionPart(TimageData &image);
    void ShowCoordinate(QLineEdit *decimal, QLineEdit *sexagesimal, double value, bool latitude);
    void LoadField(TimageData &image, int fieldId);
    void ApplyField(TimageData &image, int fieldId);
    // The text a field control stands for: a list's applied lines joined with
    // line breaks, a memo's whole text, a box's or edit's text.
    [[nodiscard]] static QString ControlValueText(const QWidget *control);
    // Whether a field control still holds the text loading put there: it then
    // stands for the record's value as it is, which applying keeps.
    [[nodiscard]] bool IsUntouched(int fieldId, const QString &text) const;
    void GotoIndex(int index);
    void RestoreFocus(QWidget *focused);

    // Location tab
    [[nodiscard]] double Value(const QLineEdit *edit, double none) const;
    [[nodiscard]] double AltitudeMetres() const;
    [[nodiscard]] int DirectionRef() const;
    void OnCoordinateChanged(QLineEdit *edit);
    void OnCoordinateExit(QLineEdit *edit);
    bool edDirectionExit();
    void UpdateKeywordsFromLocation();
    void coCountryCodeSelect();
    void edCountryExit();
    void LocationTextExit(QComboBox *box);
    void SelectFavoriteOfPosition();
    void coFavoritesClick();
    void btnFavoritesEditClick();
    void FillFavorites();
    void BeginRun(bool forAll, QProgressBar *bar, QPushButton *one, QPushButton *all, bool &busy, int count);
    void EndRun(bool forAll, QProgressBar *bar, QPushButton *one, QPushButton *all, bool &busy);
    [[nodiscard]] bool StepRun(QProgressBar *bar, int done);
    // The controls and texts of the altitude or the time-zone run.
    struct TValueLookupRun {
        QProgressBar *Bar;
        QPushButton *One, *All;
        bool *Busy;
        quint16 ErrorText, SeveralText, OneText;
    };
    // lookUp answers 1 found, 0 not found, -1 a failed request.
    void RunValueLookup(bool forAll, const TValueLookupRun &run, const std::function<int(TimageData &)> &lookUp);

    // Text tabs
    void ListEntryEnter(QComboBox *entry);
    void ListTakeBack(QListWidget *list);
    void DeleteListSelection(QListWidget *list);
    void FillList(QListWidget *list, const QStringList &current, const QStringList &original);
    void RefreshListFonts(QListWidget *list);
    void ShowFieldMenu(QWidget *control, QToolButton *button);
    void FieldMenuAboutToShow();
    void InsertTextIntoField(TimageData &image, int fieldId, const QString &text);
    void CopyMenuAction(const std::function<void(TimageData &)> &action);
    [[nodiscard]] std::vector<TimageData *> CopyTargets() const;
    void OpenHyperlink(QLineEdit *edit, bool email);

    // Date tab
    [[nodiscard]] double TakenDateValue() const;
    void SetTakenDateValue(double value);
    [[nodiscard]] double ShiftValue() const;
    void SetShiftValue(double shift);
    [[nodiscard]] double TargetValue() const;
    void ShowTarget(double value);
    void LoadTakenDate(TimageData &image);
    void LoadOtherDate(TimageData &image, int fieldId);
    void ApplyTakenDate(TimageData &image);
    void ApplyOtherDate(TimageData &image, int fieldId);
    void RefillZoneBox(QComboBox *box, const QString &zoneId, double offset, double date);
    [[nodiscard]] double SelectedOffset(const QComboBox *box) const;
    // The offset applying the box writes, none to keep the record's.
    [[nodiscard]] std::optional<double> ZoneOffsetToApply(const QComboBox *box, double recordOffset) const;
    // The taken date's offset as applying would leave it.
    [[nodiscard]] double TakenOffsetShown() const;
    [[nodiscard]] QString SelectedZoneId(const QComboBox *box) const;
    void RefreshDateMarks();
    void InsertOrRemoveDate(int fieldId, bool insert);

    // Marks and states
    void RefreshMark(QWidget *control);
    void RefreshCoordinateMarks();
    void RefreshTabMark(QWidget *tab);
    [[nodiscard]] bool IsTabChanged(QWidget *tab) const;
    void RefreshCustomViewMark();
    void RefreshFileList();
    void UpdateControlStates();
    void PageChanged(int index);

    // Custom view and templates
    void btnEditCustomViewClick();
    void btnSaveToTemplateClick();
    void btnLoadFromTemplateClick();
    void btnLoadFromImageClick();

    std::vector<TimageData *> FImages;
    TEditLocationSettings FSettings;
    QString FTemplateName;
    std::unique_ptr<TLocationFavorites> FFavorites;
    std::unique_ptr<TCountries> FCountries;
    std::unique_ptr<TControlPositionInfos> FPositions;
    TImageView *FPreview = nullptr;
    std::vector<double> FTakenDates, FCreatedDates, FReleaseDates;
    QString FTimeZoneId;
    int FCurrent = -1;
    bool FFavoritesChanged = false;
    bool FBusyLocation = false, FBusyAltitude = false, FBusyTimeZone = false;
    bool FCancel = false;
    bool FLoading = false, FFieldLoading = false, FCoordinateUpdating = false, FTakenDateUpdating = false;
    std::map<int, QString> FRememberedTexts;
    // Per field id, the text its control held right after the current image
    // was loaded; per zone box, whether the user picked its entry since.
    std::map<int, QString> FLoadedTexts;
    std::set<const QComboBox *> FPickedZones;
    int FPageBefore = 0;
    QStringList FTabCaptions;
    std::vector<bool> FTabMarks;
    QPointer<QWidget> FMenuControl;
    QString FMenuSelection;
};
