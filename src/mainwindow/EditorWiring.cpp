// SPDX-License-Identifier: GPL-3.0-or-later
// The image-data editor and the template dialogs behind the edit commands.
// The editor works on copies of the images; only after OK are they taken
// over, inside one undo set, so that Cancel leaves the list untouched and
// Undo brings every image back as it was.

#include "mainwindow/PaneWiring.h"

#include "dialogs/DataTemplateRules.h"
#include "dialogs/ufrmDataTemplates.h"
#include "dialogs/ufrmEditDataSelectFields.h"
#include "dialogs/ufrmEditLocation.h"
#include "foundation/Strings2.h"
#include "foundation/ui/MessageDialog.h"
#include "imagedata/ImageData.h"
#include "mainwindow/EditCommands.h"
#include "mainwindow/FilePane.h"
#include "mainwindow/MapPane.h"
#include "mainwindow/ufrmLodestampMain.h"
#include "platform/DelphiFormat.h"
#include "settings/Settings.h"

#include <QAbstractItemView>
#include <QAction>
#include <QListView>
#include <QTreeView>

#include <exception>
#include <memory>

namespace {

// The settings the dialogs see: the program's, or defaults (nothing stored)
// when a window runs without them.
TEditLocationSettings CurrentEditorSettings()
{
    // GSettings may be null, so the result is a copy by value that the dialogs can use either way.
    // It is a snapshot: a later change to the program's settings does not reach a caller that
    // already holds one.
    return GSettings ? EditLocationSettingsFrom(*GSettings) : TEditLocationSettings{};
}

// Both list views are repainted, not just the one in use, so that switching between them shows no
// old values. The drawing surface of an item view is its viewport, so that is what gets the
// update.
void RepaintFileList(TfrmLodestampMain &window)
{
    if (!window.FilePane)
        return;
    for (QAbstractItemView *view : {static_cast<QAbstractItemView *>(window.FilePane->ReportView),
                                    static_cast<QAbstractItemView *>(window.FilePane->ThumbnailView)})
        if (view)
            view->viewport()->update();
    window.FilePane->UpdateFileCounts();
}

// The editor over working copies of the images, opened on a page (the edit
// commands' numbering: 0 location, 2 description, 3 the dates, ...) with the
// image at firstIndex; true after OK.
bool EditImagesData(TfrmLodestampMain &window, const std::vector<TimageData *> &images, int firstIndex, int page)
{
    // Without edit commands there is no undo history to record into, and without images no page to
    // load, so both cases end like Cancel.
    TEditCommands *edits = window.Edits;
    if (!edits || images.empty())
        return false;
    // Taken once before the dialog opens: the copies, the dialog and the take-over after OK all
    // use these same values, even though WriteBack may change GSettings in between.
    const TEditLocationSettings settings = CurrentEditorSettings();
    const bool createdFollowsTaken = GSettings && GSettings->AutoSetCreateddateFromTakenDate;

    // copies owns the records and copyList lends them to the editor. Both run parallel to images,
    // so index i means the same picture in all three, which the take-over loop relies on.
    std::vector<std::unique_ptr<TimageData>> copies;
    std::vector<TimageData *> copyList;
    copies.reserve(images.size());
    for (TimageData *image : images) {
        auto copy = std::make_unique<TimageData>();
        copy->Assign(*image, false);
        // These adjustments are made on the copy before the editor opens, so the user sees them
        // there and Cancel drops them with the copies.
        if (createdFollowsTaken && !image->IsCreatedDateFollowingTakenDate())
            copy->SetCreatedDateFromTakenDate(true);
        copy->UpdateLocationKeywords(settings.LocationKeywordFields);
        if (settings.AutoAddFlickrKeywords)
            copy->AddGeoTagKeywords();
        copyList.push_back(copy.get());
        copies.push_back(std::move(copy));
    }

    // Declared after copies, so it is destroyed before the records it points at.
    TfrmEditLocation editor(&window, copyList, settings);
    if (page != 0)
        editor.SetActiveTab(page);
    if (TMapPane *map = window.MapPane)
        editor.OnFavoritesDialogSelect = [map](double latitude, double longitude) {
            map->OnFavoritesDialogSelect(latitude, longitude);
        };
    // An index outside the list falls back to the first image: with three images, 2 stays 2, while
    // 3 and -1 both become 0.
    const int first = firstIndex >= 0 && firstIndex < int(copyList.size()) ? firstIndex : 0;
    editor.LoadImageData(copyList[size_t(first)]);
    if (window.ShowModal(editor) != mrOk)
        return false;

    // Reached only after OK; a cancelled dialog writes nothing back to the settings.
    if (GSettings)
        editor.WriteBack(*GSettings);
    // The combo is refilled first. The favorites on the map are drawn again only while their
    // action is checked, so a map that hides them keeps hiding them.
    if (editor.FavoritesChanged() && window.MapPane) {
        window.MapPane->FillFavoritesCombo();
        if (QAction *show = window.Action(QStringLiteral("acMapShowFavorites")); show && show->isChecked())
            window.MapPane->ShowFavoritesOnMap(true);
    }

    // One BeginChange and EndChange pair around the loop makes the whole edit a single undo step,
    // however many images it covers.
    TChangesHistory &history = edits->History();
    history.BeginChange();
    try {
        for (size_t i = 0; i < images.size(); ++i) {
            TimageData *image = images[i];
            // Must come before Assign, while the image still holds its old values; afterwards
            // there would be nothing left to go back to.
            history.AddChange(image);
            image->Assign(*copies[i], true);
            // Runs again on the image itself, since its location fields have just been replaced by
            // the edited ones.
            image->UpdateLocationKeywords(settings.LocationKeywordFields);
            image->ClearGpsDataWithoutPosition();
        }
    } catch (...) {
        // The set is closed on failure too, so the images already taken over stay undoable as one
        // step and the next edit does not land in an open set. The list is refreshed for them
        // before the exception goes on.
        history.EndChange();
        edits->AfterBatchEdit();
        RepaintFileList(window);
        throw;
    }
    history.EndChange();
    edits->AfterBatchEdit();
    RepaintFileList(window);
    return true;
}

// The field choice before a paste: from the data clipboard, or from the
// named template (read here, only to show its values).
bool SelectPasteFields(TfrmLodestampMain &window, const QString &templateName, std::vector<int> &fields,
                       TimageData::TCopyOptions &options)
{
    const TEditLocationSettings settings = CurrentEditorSettings();
    std::unique_ptr<TimageData> loaded;
    TimageData *source = nullptr;
    if (templateName.isEmpty()) {
        source = window.Edits ? window.Edits->DataClipboard() : nullptr;
    } else {
        // A folder set on the edit commands takes precedence over the one derived from the data
        // folder.
        const QString folder = window.Edits && !window.Edits->TemplatesFolder.isEmpty()
                                   ? window.Edits->TemplatesFolder
                                   : TemplateFolder(settings.DataFolder);
        loaded = std::make_unique<TimageData>();
        try {
            loaded->LoadFromXmpFile(TemplatePath(folder, templateName));
        } catch (const std::exception &error) {
            // A template that cannot be read is reported here, and the false that follows reads to
            // the caller like a cancelled choice.
            ShowMessageDialog(&window, GetUiText2(315) + QStringLiteral("\r\n\r\n") + QString::fromUtf8(error.what()),
                              mtError, mbOK);
            return false;
        }
        source = loaded.get();
    }
    // Pasting without a template while the data clipboard has no record ends here, before a dialog
    // is shown.
    if (!source)
        return false;
    TfrmEditDataSelectFields dialog(&window, *source, settings.ConfigFileName, QStringLiteral("Data\\Edit\\Paste"),
                                    settings.Imperial);
    dialog.SetMode(TSelectFieldsModel::smPaste);
    dialog.setWindowTitle(templateName.isEmpty()
                              ? GetUiText2(274)
                              : platform::DelphiFormat(QStringLiteral("%s (%s)"), {GetUiText2(285), templateName}));
    if (window.ShowModal(dialog) != mrOk)
        return false;
    // The two out parameters are written only after OK, so a caller that gets false finds them as
    // they were.
    fields = dialog.GetSelectedFields();
    options = dialog.CopyOptions();
    // These two options come from the settings and replace whatever the dialog's CopyOptions held
    // for them.
    options.AddGeoTagKeywords = settings.AutoAddFlickrKeywords;
    options.LocationKeywordFields = settings.LocationKeywordFields;
    return true;
}

} // namespace

// Sets the hooks through which the edit commands and the file pane open the dialogs. They are
// assigned, not chained, so a hook set earlier is replaced.
void WireEditor(TfrmLodestampMain &window)
{
    TEditCommands *edits = window.Edits;
    if (!edits)
        return;
    // The lambdas keep this pointer by value and run long after this function has returned, so the
    // window has to outlive the hooks.
    TfrmLodestampMain *owner = &window;
    edits->OpenEditor = [owner](const std::vector<TimageData *> &images, int firstIndex, int page) {
        return EditImagesData(*owner, images, firstIndex, page);
    };
    edits->SelectPasteFields = [owner](const QString &templateName, std::vector<int> &fields,
                                       TimageData::TCopyOptions &options) {
        return SelectPasteFields(*owner, templateName, fields, options);
    };
    edits->SaveImageDataAsTemplate = [owner](TimageData *image) {
        if (!image || owner->Busy.Working)
            return;
        // A record not read yet is read first; otherwise the template would be made from a record
        // without its file's data.
        if (!image->IsRead())
            image->Refresh(false);
        const TEditLocationSettings settings = CurrentEditorSettings();
        SaveImageDataAsTemplate(owner, *image, settings.ConfigFileName, settings.DataFolder, settings.ExifToolPath);
    };
    edits->EditTemplates = [owner] {
        if (owner->Busy.Working)
            return;
        // The settings are fetched at each opening, so changes made since the wiring are seen.
        TfrmTemplatesEdit manager(owner, CurrentEditorSettings());
        owner->ShowModal(manager);
    };
    // The command line's /EDIT, also one a second start forwards.
    window.StartupHooks.EditSelectedImages = [edits] { edits->EditSelectedImagesData(); };
    if (TFilePane *files = window.FilePane)
        files->EditLocation = [owner, edits] {
            // The pane can ask for the editor at any moment, so the request is dropped while other
            // work is running.
            if (!owner->Busy.Working)
                edits->EditSelectedImagesData();
        };
}
