// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <map>

// The metadata pane (everything ExifTool reports about the focused image, as
// a tree or as its hex dump page) and the file list's filter and search
// commands with their labels and menus. The file list itself belongs to the
// file pane: it is reached through SetFileList and the hooks below.

#include "imagedata/ImageDataLogItems.h"
#include "mainwindow/Filters.h"
#include "mainwindow/MetadataTree.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QTreeView;
class QWidget;
class TfrmLodestampMain;
class TFlatMode;
class TExifTool;
class TimageData;

// Forwards to the file pane's list once the integrator hands it over; an
// empty list before.
class TFileListForwarder : public TFilterListAccess {
public:
    TFilterListAccess *Target = nullptr;
    int Count() const override { return Target ? Target->Count() : 0; }
    bool IsFile(int i) const override { return Target && Target->IsFile(i); }
    TimageData *Image(int i) const override { return Target ? Target->Image(i) : nullptr; }
    QString Path(int i) const override { return Target ? Target->Path(i) : QString(); }
    bool IsVisible(int i) const override { return !Target || Target->IsVisible(i); }
    void SetVisible(int i, bool v) override { if (Target) Target->SetVisible(i, v); }
    int FocusedIndex() const override { return Target ? Target->FocusedIndex() : -1; }
    void FocusItemAt(int i) override { if (Target) Target->FocusItemAt(i); }
    void FocusFirstFile() override { if (Target) Target->FocusFirstFile(); }
    void ClearSelection() override { if (Target) Target->ClearSelection(); }
    void AddToSelection(int i) override { if (Target) Target->AddToSelection(i); }
    bool HasMarker(int i) const override { return Target && Target->HasMarker(i); }
    void HideMarker(int i) override { if (Target) Target->HideMarker(i); }
    void ShowMarker(int i) override { if (Target) Target->ShowMarker(i); }
    bool AllFilesRead() const override { return Target && Target->AllFilesRead(); }
    void ReadAllFilesData() override { if (Target) Target->ReadAllFilesData(); }
    void UpdateFileCounts() override { if (Target) Target->UpdateFileCounts(); }
};

class QToolBar;
class TSettings;

class TMetadataPane : public QObject {
    Q_OBJECT
public:
    explicit TMetadataPane(TfrmLodestampMain &window);
    ~TMetadataPane() override;

    void SetFileList(TFilterListAccess *list) { FListForwarder.Target = list; }
    // The filters and searches work on the settings' condition groups and
    // switch from now on; until then on groups of their own.
    void UseSettings(TSettings &settings);
    [[nodiscard]] TFilters &Filters() { return *FFilters; }
    // While the filter command is off (no filter to switch on) its toolbar
    // button opens the filter menu at once, so that a filter can be chosen.
    void SetFilterDropDownOnly(bool only);
    [[nodiscard]] TFlatMode &FlatMode() { return *FFlatMode; }

    // The metadata of the image (or, with useCurrentItem, of the focused
    // file) as the view options say.
    void RefreshImageInfo(TimageData *image, bool useCurrentItem);
    void UpdateChangedInfo(TimageData *image, bool useCurrentItem);
    void OnImageInfoClearing();
    void OnImageInfoRead();
    void SetIptcReadCodePage(int codePage);
    // A code page of the Images menu's IPTC coding submenu was clicked.
    void IptcCodePageClicked(int codePage);
    // 0 all, 1 EXIF, 2 IPTC, 3 XMP, 4 sidecar XMP.
    void SetDataSourceView(int source);
    [[nodiscard]] int DataSourceView() const { return FDataSourceView; }
    // The file ExifTool reads for the image: its sidecar, its THM or itself.
    [[nodiscard]] QString ImageInfoFile(TimageData *image, bool sidecarChecked) const;
    [[nodiscard]] static QString SidecarOf(const QString &fileName);
    // The page ExifTool's hex dump is written to.
    [[nodiscard]] static QString ImageInfoPagePath();

    void RebuildTemplateMenus();
    void FillRatingMenu(QMenu *menu);
    void FillFileTypeMenu(QMenu *menu);
    void FillFieldSetsMenu(QMenu *menu);

    // Hooks the integrator wires.
    std::function<TimageData *()> FocusedImage;
    std::function<QList<TimageData *>()> AllImages;
    std::function<void()> RepaintList;
    // The IPTC code-page preview; answers the chosen code page, or 0 on Cancel.
    std::function<int(int codePage)> PreviewIptcCodePage;
    // The read code page was set: the window's current code page follows.
    std::function<void(int codePage)> IptcCodePageApplied;
    std::function<bool()> RunSelectFieldsDialog;
    // File synchronisation: ExifTool's presence, the selected images read
    // (false: refused), and the window's save log (an own one while unset).
    std::function<bool()> CheckExifToolPresent;
    std::function<bool(std::vector<TimageData *> &images)> ReadSelectedFilesData;
    TImageDataLogItems *SaveLog = nullptr;
    void SynchronizeFiles();

    TExifTool *ExifTool() const { return FExifTool.get(); }
    TImageDataModel *Model() const { return FModel; }
    TMetadataState State;

    QWidget *pnlInfo = nullptr;
    QLabel *lblChangedInfo = nullptr;
    QTreeView *tvImageData = nullptr;
    QPlainTextEdit *memoErrors = nullptr;
    QWidget *webImageData = nullptr; // the hex dump, made when first shown
    QMenu *popupmnuImageInfo = nullptr;
    QMenu *subImageInfoViewFields = nullptr;
    QLabel *lblFilterFlatModeInfo = nullptr;
    QLabel *lblFilterFlatModeInfo2 = nullptr;
    QMenu *subTBFilesFilter = nullptr;
    QMenu *subTBFilesSearch = nullptr;
    QMenu *subFilesFilterRating = nullptr;
    QMenu *subFilesFilterFiletype = nullptr;
    QMenu *subFilesFilterTemplates = nullptr;
    QMenu *subSearchTemplates2 = nullptr;
    // The main menu's copy of the filter menu (placed by the window's menu bar).
    QMenu *subFilesFilter2 = nullptr;
    QMenu *subFilesFilterRating1 = nullptr;
    QMenu *subFilesFilterFiletype1 = nullptr;
    QMenu *subFilesFilterTemplates1 = nullptr;
    QWidget *pnlSearchInfo = nullptr;
    QLabel *lblSearchInfo = nullptr;
    QLabel *lblSearchDir = nullptr;
    QLabel *lblSearchInfoScanned = nullptr;
    QLabel *lblSearchInfoFound = nullptr;

private:
    QList<QMenu *> FFilterTemplateMenus;
    QAction *Act(const char *name, const QString &caption = {}, bool checkable = false);
    void CreateFilterActions();
    void CreateFilterMenus();
    void AttachDropDown(QAction *action, QMenu *menu);
    void ApplyDropDown(QToolBar *bar, QAction *action);
    bool FFilterDropDownOnly = false;
    bool eventFilter(QObject *watched, QEvent *event) override;
    std::map<QAction *, QMenu *> FDropDowns;
    // What a drop-down button shows while it only opens its menu: its
    // command's caption, image and hint, always enabled.
    std::map<QAction *, QAction *> FDropDownFaces;
    QAction *DropDownFace(QAction *command);
    void FillMenu(QMenu *menu, const QList<TFilterMenuEntry> &entries, void (TFilters::*click)(int));
    void CreateMetadataWidgets();
    void CreateFlatMode();
    void CreateMetadataActions();
    void ApplyViewOptions();
    void ShowHexDump(const QByteArray &html);
    TSearchDialogResult RunDialog(const TSearchDialogRequest &request);

    TfrmLodestampMain &FWindow;
    std::unique_ptr<TFilterStore> FOwnStore; // until the settings exist
    TFileListForwarder FListForwarder;
    std::unique_ptr<TFilters> FFilters;
    std::unique_ptr<TExifTool> FExifTool;
    TFlatMode *FFlatMode = nullptr;
    TImageDataModel *FModel = nullptr;
    int FDataSourceView = 0;
    TImageDataLogItems FOwnLog;
};
