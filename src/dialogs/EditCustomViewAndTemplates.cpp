// SPDX-License-Identifier: GPL-3.0-or-later
// The editor's commands that open other dialogs: the custom-view chooser,
// "Set Current Values For All Selected Images" and the three template buttons.
#include "dialogs/ufrmEditLocation.h"

#include "dialogs/CustomViewOrder.h"
#include "dialogs/DataTemplateRules.h"
#include "dialogs/SelectFieldsModel.h"
#include "dialogs/ufrmDataTemplates.h"
#include "dialogs/ufrmEditDataCustomView.h"
#include "dialogs/ufrmEditDataSelectFields.h"
#include "foundation/Strings.h"
#include "foundation/Strings2.h"
#include "foundation/ui/MessageDialog.h"
#include "imagedata/ImageData.h"
#include "imagedata/ImageDataFields.h"
#include "imagedata/FileFormat.h"
#include "platform/DateTime.h"
#include "platform/DelphiFormat.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QTabWidget>

#include <exception>

// Runs the editor commands that open another dialog and brings the result back into the custom
// view, the current image or all images of the editor. The copying handlers share one path: note
// the current image and the focused widget, call ApplyControls so that the record has the typed
// values, let the user choose, copy between TimageData records, then refresh the display and
// restore the focus. Records, not widgets, are the source and target of each copy, so the order of
// applying, copying and reloading matters.
void TfrmEditLocation::btnEditCustomViewClick()
{
    TfrmEditDataCustomView chooser(this, *FPositions);
    if (chooser.exec() != 1)
        return;
    // The groups need to be laid out again only while the custom page is the current one.
    // RestoreAll comes before Arrange, so the new layout does not start from the old one.
    if (pc->currentIndex() == pgCustomView) {
        FPositions->RestoreAll();
        FPositions->Arrange(ScrollBox1);
    }
    RefreshCustomViewMark();
}

void TfrmEditLocation::btnSetForAllClick()
{
    TimageData *image = Current();
    // Read before a dialog opens, because a modal dialog takes the focus away.
    QWidget *focused = focusWidget();
    // When ApplyControls reports failure the command ends here, before any other image is touched.
    if (!image || !ApplyControls(true))
        return;
    TfrmEditDataSelectFields fields(this, *image, FSettings.ConfigFileName, QStringLiteral("Data\\Edit\\Copy"),
                                    FSettings.Imperial);
    fields.MarkChangedFields();
    // The shift is in days, so 1e-6 is about 0.09 seconds: rounding noise does not count as a
    // shift.
    const bool pendingShift = std::abs(image->GetTakenDateShift()) > 1e-6;
    fields.HideTakenDateTimeZoneOnly(image->HasTakenDate() && !pendingShift);
    fields.HideCreatedDateTimeZoneOnly(!image->IsItemEmpty(fiCreatedDate) && !image->IsCreatedDateFollowingTakenDate());
    fields.HideReleaseDateTimeZoneOnly(!image->IsItemEmpty(fiReleaseDate));
    // Answering anything but Yes to the date question opens the same dialog object again;
    // cancelling the dialog leaves without copying.
    for (;;) {
        if (fields.exec() != 1)
            return;
        const std::vector<int> chosen = fields.GetSelectedFields();
        const bool takenDate = std::find(chosen.begin(), chosen.end(), int(fiTakenDate)) != chosen.end();
        // The question is asked only when one complete taken date would go to all images. It is
        // skipped when the date is not chosen, only its time zone is, the image has no date, or a
        // shift is pending.
        if (!takenDate || fields.GetTakenDateTimeZoneOnly() || !image->HasTakenDate() || pendingShift)
            break;
        const QString date = platform::DateTimeToStr(image->GetItemValue(fiTakenDate).AsDouble());
        if (ShowMessageDialog(this, platform::DelphiFormat(GetUiText(749), {date}), mtConfirmation, mbYesNo) == mrYes)
            break;
    }
    TimageData::TCopyOptions options = fields.CopyOptions();
    options.AddGeoTagKeywords = FSettings.AutoAddFlickrKeywords;
    options.LocationKeywordFields = FSettings.LocationKeywordFields;
    image->CopyValuesToImages(FImages, fields.GetSelectedFields(), options);
    RefreshFileList();
    UpdateControlStates();
    RestoreFocus(focused);
}

void TfrmEditLocation::btnSaveToTemplateClick()
{
    TimageData *image = Current();
    QWidget *focused = focusWidget();
    if (!image)
        return;
    ApplyControls(false);
    SaveImageDataAsTemplate(this, *image, FSettings.ConfigFileName, FSettings.DataFolder, FSettings.ExifToolPath);
    RestoreFocus(focused);
}

void TfrmEditLocation::btnLoadFromTemplateClick()
{
    TimageData *image = Current();
    QWidget *focused = focusWidget();
    if (!image)
        return;
    const QString folder = TemplateFolder(FSettings.DataFolder);
    TfrmLoadTemplate chooser(this);
    chooser.FillTemplates(folder);
    if (chooser.exec() != 1 || chooser.GetTemplateName().isEmpty())
        return;
    // Runs before the template is read, so the typed values are in the record even when the field
    // dialog is cancelled later.
    ApplyControls(false);
    TimageData templ;
    const QString path = TemplatePath(folder, chooser.GetTemplateName());
    // An unreadable template is reported here: nothing changes, and no
    // exception leaves the click handler.
    try {
        templ.LoadFromXmpFile(path);
    } catch (const std::exception &error) {
        ShowMessageDialog(this, GetUiText2(315) + QStringLiteral("\r\n\r\n") + QString::fromUtf8(error.what()),
                          mtError, mbOK);
        RestoreFocus(focused);
        return;
    }
    // This dialog is given the template's record, not the image's, as the template is the source
    // of the copy.
    TfrmEditDataSelectFields fields(this, templ, FSettings.ConfigFileName, QStringLiteral("Data\\Edit\\Paste"),
                                    FSettings.Imperial);
    fields.SetMode(TSelectFieldsModel::smPaste);
    fields.setWindowTitle(
        platform::DelphiFormat(QStringLiteral("%s (%s)"), {GetUiText2(285), QFileInfo(path).completeBaseName()}));
    if (fields.exec() != 1)
        return;
    TimageData::TCopyOptions options = fields.CopyOptions();
    options.AddGeoTagKeywords = FSettings.AutoAddFlickrKeywords;
    options.LocationKeywordFields = FSettings.LocationKeywordFields;
    templ.CopyValuesToImage(*image, fields.GetSelectedFields(), options);
    // The controls must be reloaded after the copy; otherwise they would still hold the old
    // values, and the next ApplyControls would work from those.
    LoadImageData(image);
    RestoreFocus(focused);
}

void TfrmEditLocation::btnLoadFromImageClick()
{
    TimageData *image = Current();
    QWidget *focused = focusWidget();
    if (!image)
        return;
    const QString start =
        FSettings.TemplateFromImagePath.isEmpty() ? FSettings.PicturesFolder : FSettings.TemplateFromImagePath;
    QStringList filters;
    // Builds one filter for each format group, a description followed by patterns such as "(*.abc
    // *.def)". They are joined with ";;", the separator QFileDialog expects.
    for (int group = 0; group < FileFormatGroupCount; ++group) {
        const TFileFormatGroup formats(group);
        QStringList patterns;
        for (int i = 0; i < formats.GetFormatCount(); ++i)
            patterns.append(QStringLiteral("*.") + QString::fromLatin1(formats.GetFormat(i)->GetExtension()));
        filters.append(formats.GetDescription() + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + ')');
    }
    // A set callback replaces the file dialog and receives only the start folder, not the filters.
    const QString file = OnChooseImageFile ? OnChooseImageFile(start)
                                           : QFileDialog::getOpenFileName(this, GetUiText(720), start,
                                                                          filters.join(QStringLiteral(";;")));
    if (file.isEmpty()) {
        RestoreFocus(focused);
        return;
    }
    // The folder is remembered only after a file was chosen, so cancelling keeps the former start
    // folder.
    FSettings.TemplateFromImagePath = QFileInfo(file).absolutePath();
    ApplyControls(false);
    TimageData source;
    source.SetFileName(file);
    source.Refresh(false);
    image->CopyCategoryFrom(source, TImageDataFieldCategory::Other, true);
    image->CopyCategoryFrom(source, TImageDataFieldCategory::Camera, true);
    image->CopyCategoryFrom(source, TImageDataFieldCategory::Gps, true);
    LoadImageData(image);
    RestoreFocus(focused);
}
