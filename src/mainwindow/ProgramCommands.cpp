// SPDX-License-Identifier: GPL-3.0-or-later
// The program's commands around the settings: the options dialog and what
// follows its OK, the checks after the start (the options at the first
// start, the update check once a day, the ExifTool update), the update check
// from the menu, the ExifTool update dialog, and the backup and restore of
// the settings. Each dialog opens through the window's runner.

#include "dialogs/SettingsCommands.h"
#include "dialogs/ufrmUpdateInfo.h"
#include "dialogs/ufrmUpdatedLanguages.h"
#include "dialogs/ufrmSettings.h"
#include "geodata/CoordinateInfoItems.h"
#include "geodata/GoogleMap.h"
#include "foundation/Strings.h"
#include "foundation/Strings2.h"
#include "foundation/ui/MessageDialog.h"
#include "imagedata/ExifTool.h"
#include "imagedata/ImageData.h"
#include "imagedata/ImageDataItem.h"
#include "foundation/HttpClient.h"
#include "mainwindow/EditCommands.h"
#include "mainwindow/BackgroundWebCheck.h"
#include "mainwindow/FilePane.h"
#include "mainwindow/MapPane.h"
#include "mainwindow/ProgramServices.h"
#include "mainwindow/Skins.h"
#include "mainwindow/TracksPane.h"
#include "views/ImageView.h"
#include "views/ImageViewWidget.h"
#include "views/MyExplorerItem.h"
#include "mainwindow/ufrmLodestampMain.h"
#include "platform/DelphiFormat.h"
#include "settings/Languages.h"

#include <QListView>
#include <QTreeView>
#include <QAction>

#include <cmath>

TDialogRunner TProgramServices::Runner() const
{
    return [w = FWindow](QDialog &dialog) { return w->ShowModal(dialog); };
}

void TProgramServices::RunAfterStartChecks()
{
    TfrmLodestampMain &w = *FWindow;
    TSettings &s = *FSettings;
    if (w.FilePane && w.FilePane->ReportView)
        w.FilePane->ReportView->viewport()->update();
    bool shown = false;
    if (s.ShowOptionsInitially) {
        w.Action(QStringLiteral("acSettings"))->trigger();
        shown = true;
    } else if (s.TimeZoneSaveToExif && !s.TimeZoneSaveToExifResetted) {
        ShowMessageDialog(&w, platform::DelphiFormat(GetUiText2(57), {GetUiText(1038)}), mtInformation, mbOK);
        s.TimeZoneSaveToExif = false;
        shown = true;
    }
    if (s.AutocheckForUpdate && !FUpdateCheckRan) {
        FUpdateCheckRan = true;
        // The site is asked off the window's thread; its end goes on.
        if (StartStartupCheck(shown))
            return;
    }
    FinishAfterStartChecks(shown, false);
}

bool TProgramServices::StartupCheckRunning() const
{
    return (FWebCheck && FWebCheck->Running()) || (FExifToolCheck && FExifToolCheck->Running());
}

bool TProgramServices::StartStartupCheck(bool shown)
{
    TSettings &s = *FSettings;
    const TDateTime now = Clock();
    // Once per calendar day; on a day already checked only the language
    // packs are looked for, and only when none is installed.
    const bool due = std::floor(now) > std::floor(s.LastAutocheckForUpdate);
    if (!due && s.Languages->GetCount() != 0)
        return false;
    struct TAnswers {
        bool VersionOk = false;
        TVersionAnswer Version;
        bool LanguagesOk = false;
        std::vector<TOfferedLanguage> Languages;
    };
    auto answers = std::make_shared<TAnswers>();
    const auto work = [due, answers](TWebSiteCheck &check) {
        if (due) {
            answers->VersionOk = check.CheckForNewVersion(false, answers->Version);
            if (!answers->VersionOk || answers->Version.Newer)
                return;
        }
        answers->LanguagesOk = check.GetUpdatedLanguages(answers->Languages);
    };
    const auto end = [this, due, now, shown, answers](TWebSiteCheck &check) {
        if (!FSettings || !FWindow)
            return;
        TSettings &settings = *FSettings;
        TfrmLodestampMain &w = *FWindow;
        check.StoreProxyTest(settings);
        // A check that failed counts as the day's check as well: a site
        // that is down is not asked again at every start of the day.
        if (due)
            settings.LastAutocheckForUpdate = now;
        bool updateShown = false;
        if (answers->VersionOk && answers->Version.Newer) {
            TfrmUpdateInfo dialog(&w, settings, true, answers->Version.Version, answers->Version.ReleaseDate);
            dialog.DialogRunner = Runner();
            RunDialog(Runner(), dialog);
            LanguageTexts();
            updateShown = true;
        } else if (answers->LanguagesOk) {
            std::vector<std::unique_ptr<TLanguage>> languages;
            AppendOfferedLanguages(answers->Languages, languages);
            TfrmUpdatedLanguages dialog(&w, settings, std::move(languages));
            if (dialog.GetCount() > 0 && dialog.HasCurrentLanguage()) {
                RunDialog(Runner(), dialog);
                LanguageTexts();
            }
        }
        FinishAfterStartChecks(shown || updateShown, updateShown);
    };
    FWebCheck = std::make_unique<TBackgroundWebCheck>(s, work, end);
    return true;
}

void TProgramServices::FinishAfterStartChecks(bool shown, bool updateShown)
{
    if (!FSettings)
        return;
    // The newest ExifTool is offered unless the user chose to ignore it.
    if (!updateShown && FSettings->AutocheckForExifToolUpdate && StartExifToolCheck(shown))
        return;
    if (shown)
        SaveSettings();
}

bool TProgramServices::StartExifToolCheck(bool shown)
{
    if (!FExifTool)
        return false;
    // The feed's address and time-out as they are now; the releases are read
    // into an object of the request's own and taken over at the end.
    const QByteArray feedUrl = FExifTool->FeedUrl;
    const int timeout = FExifTool->FeedTimeout;
    auto releases = std::make_shared<TExifToolVersionInfo>();
    const auto work = [feedUrl, timeout, releases](TWebSiteCheck &check) {
        check.Request(timeout, [&](THttpClient &client) { *releases = TExifToolVersionInfo(feedUrl, client); });
    };
    const auto end = [this, shown, releases](TWebSiteCheck &check) {
        if (!FSettings || !FExifTool)
            return;
        check.StoreProxyTest(*FSettings);
        FExifTool->SetVersionInfo(std::move(*releases));
        OfferExifToolUpdate(shown);
    };
    FExifToolCheck = std::make_unique<TBackgroundWebCheck>(*FSettings, work, end);
    return true;
}

void TProgramServices::OfferExifToolUpdate(bool shown)
{
    TSettings &s = *FSettings;
    if (FExifTool->IsUpdateAvailable() && QString::fromLatin1(FExifTool->GetNewestVersion()) != s.IgnoreUpdateVersion) {
        ExifToolUpdate();
        shown = true;
    }
    if (shown)
        SaveSettings();
}

bool TProgramServices::MenuCheckRunning() const
{
    return FMenuCheck && FMenuCheck->Running();
}

void TProgramServices::CheckForUpdateFromMenu()
{
    // One check at a time; the window goes on while the site is asked.
    if (!FSettings || !FWindow || (FMenuCheck && FMenuCheck->Running()))
        return;
    struct TAnswer {
        bool Ok = false;
        TVersionAnswer Version;
    };
    auto answer = std::make_shared<TAnswer>();
    const auto work = [answer](TWebSiteCheck &check) { answer->Ok = check.CheckForNewVersion(false, answer->Version); };
    const auto end = [this, answer](TWebSiteCheck &check) {
        if (!FSettings || !FWindow)
            return;
        TSettings &settings = *FSettings;
        TfrmLodestampMain &w = *FWindow;
        check.StoreProxyTest(settings);
        if (!answer->Ok) {
            ShowMessageDialog(&w, GetUiText(189), mtError, mbOK);
            return;
        }
        settings.LastAutocheckForUpdate = Clock();
        TfrmUpdateInfo dialog(&w, settings, answer->Version.Newer, answer->Version.Version, answer->Version.ReleaseDate);
        dialog.DialogRunner = Runner();
        RunDialog(Runner(), dialog);
        LanguageTexts();
    };
    FMenuCheck = std::make_unique<TBackgroundWebCheck>(*FSettings, work, end);
}

void TProgramServices::ExifToolUpdate()
{
    if (FExifTool)
        RunExifToolUpdate(FWindow, *FExifTool, *FSettings, Runner());
}

void TProgramServices::BackupSettings()
{
    ::BackupSettings(FWindow, *FSettings, Runner(), [this] {
        StoreWindowState();
        FSettings->DockingLayouts = FWindow->Layouts;
    });
}

void TProgramServices::RestoreSettings()
{
    TfrmLodestampMain &w = *FWindow;
    TRestoreHooks hooks;
    hooks.Layouts = &w.Layouts;
    // The configuration read again brings its layouts; the window applies all.
    hooks.ApplySettings = [this, &w] {
        TakeLayouts();
        w.ApplySettings();
    };
    hooks.RebuildLayoutActions = [&w] { w.RebuildLayoutActions(); };
    hooks.FavoritesChanged = [&w] {
        if (w.MapPane)
            w.MapPane->FillFavoritesCombo();
    };
    ::RestoreSettings(&w, *FSettings, Runner(), hooks);
}

void ApplyFileOptionsToImage(TimageData &image, const TSettings &settings, int iptcCodePage)
{
    image.SetIptcCodePage(iptcCodePage);
    try {
        image.SetSaveOptions(settings.GetFileFormatOptionsFor(image.GetFileName()).GetOptionSet());
    } catch (const TImageDataAssertion &) {
        // No file type holds the extension: the record keeps its options.
    }
}

void TProgramServices::Options()
{
    ShowOptions(false);
}

void TProgramServices::OptionsToolbar()
{
    ShowOptions(true);
}

void TProgramServices::ShowOptions(bool toolbarPage)
{
    TfrmLodestampMain &w = *FWindow;
    TSettings &s = *FSettings;
    // The selected images' cameras join the crop factors: their data is read first.
    std::vector<TimageData *> images;
    if (w.Edits)
        w.Edits->ReadSelectedFilesData(images, true);
    TSettingsDialogHost host;
    host.ActionList = &w.ActionList();
    host.MenuBar = w.menuBar();
    host.Skins.Names = SkinNames();
    host.Skins.Current = [&w] { return w.SkinName; };
    host.Skins.Apply = [&w](const QString &name) { w.SetSkin(name); };
    host.TimeZones = &GCoordinateInfoItems->GetTimeZoneDatabase();
    if (w.FilePane) {
        host.CurrentFolder = w.FilePane->GetCurrentFolder();
        host.FocusedFile = w.FilePane->GetFocusedPath();
    }
    host.Images = images;
    host.ToolbarPage = toolbarPage;
    host.Runner = Runner();
    TSettingsDialogResult result;
    {
        // The shortcut tree shows the menu as the shortcuts see it.
        const TShortcutMenuView view(w);
        result = ShowSettingsDialog(&w, s, host);
    }
    if (result.ModalResult != mrOk)
        return;

    if (w.FilePane) {
        w.FilePane->ReportView->viewport()->update();
        w.FilePane->ThumbnailView->viewport()->update();
    }
    SaveSettings();
    GpsBabel();
    WebAccess();
    MapProxy();
    ExifToolProxy();
    if (TImageView *preview = w.FilePane ? w.FilePane->ImageView() : nullptr)
        preview->SetTransitionEffect(s.PreviewUseTransition ? 1 : 0);
    if (result.MapPageChanged)
        LoadMapPage();
    // A view cone's size follows the focal length, and so the crop factor.
    if (result.CropFactorsChanged && w.MapPane) {
        if (w.Action(QStringLiteral("acMapShowDirections"))->isChecked())
            w.MapPane->ShowDirections(true);
        if (w.Action(QStringLiteral("acMapShowFocusedDirection"))->isChecked())
            w.MapPane->UpdateFocusMarker(false, true);
    }
    if (w.FilePane)
        w.FilePane->ApplyLanguageTexts(); // the columns' units
    if (w.TracksPane)
        w.TracksPane->ReapplyDisplayOptions(s);
    if (w.FilePane && w.Edits) {
        TFileListModel *model = w.FilePane->Model();
        for (int row = 0; row < model->rowCount(); ++row) {
            TMyExplorerItem *item = model->Item(row);
            if (TimageData *record = IsExplorerFileItem(item) ? item->Data() : nullptr)
                ApplyFileOptionsToImage(*record, s, w.Edits->IptcCodePage);
        }
    }
    if (w.MapPane)
        w.MapPane->OnMapDragMarkerMoved(false);
}
