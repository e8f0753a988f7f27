// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/ExportGoogleEarthRules.h"
#include "dialogs/ufrmEditImageDataTextTemplate.h"
#include "dialogs/ufrmExportGoogleEarth.h"
#include "dialogs/ufrmSelectExportDir.h"
#include "foundation/ui/MessageDialog.h"
#include "geodata/ExportGoogleEarthSettings.h"
#include "imagedata/ImageData.h"
#include "imagedata/ImageDataFields.h"
#include "platform/IniFile.h"
#include "ui_ufrmExportGoogleEarth.h"
#include "ui_ufrmSelectExportDir.h"

#include "TestSettings.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Makes hidden, ungrouped rows whose names are just their ids, enough for the rules that depend on
// order and grouping.
std::vector<TExportFieldRow> Rows(std::initializer_list<int> ids)
{
    std::vector<TExportFieldRow> rows;
    for (int id : ids)
        rows.push_back({id, QString::number(id), false, false});
    return rows;
}

// Reduces the rows to their ids, so that an order can be compared in one expectation.
std::vector<int> Ids(const std::vector<TExportFieldRow> &rows)
{
    std::vector<int> ids;
    for (const TExportFieldRow &row : rows)
        ids.push_back(row.FieldId);
    return ids;
}

} // namespace

TEST(ExportGoogleEarthRules, States)
{
    const auto values = [](bool link, bool useOriginals, int caption, bool tracks, bool fromMap) {
        TExportGoogleEarthValues v;
        v.LinkOriginals = link;
        v.UseOriginals = useOriginals;
        v.CaptionType = caption;
        v.IncludeTracks = tracks;
        v.TrackColorFromMap = fromMap;
        v.Fields = Rows({fiCity, fiState, fiCountry});
        // The middle row starts a group, so selecting row 1 must offer to remove one, while the
        // other rows would add one.
        v.Fields[1].GroupStart = true;
        return v;
    };
    // The thumbnail quality is off only when linking and the use of the originals are both on;
    // using the originals without linking has no effect. Selected drives the field buttons: 0
    // cannot go up or have a group, 2 is the last of three and cannot go down, and -1 disables
    // them all.
    const struct {
        const char *Name;
        TExportGoogleEarthValues Values;
        int Selected;
        bool TracksAvailable, TemplateSelected;
        // quality, web, custom, up, down, group, removes, includeTracks, trackOptions, colourButton, remove
        bool Expected[11];
    } cases[] = {
        {"defaults", values(false, false, 0, true, true), 0, true, false,
         {true, false, false, false, true, false, false, true, true, false, false}},
        {"link, remote files", values(true, true, 3, true, false), 1, true, true,
         {false, true, true, true, true, true, true, true, true, true, true}},
        {"link only", values(true, false, 2, true, false), 2, true, false,
         {true, true, false, true, false, true, false, true, true, true, false}},
        {"remote files without link", values(false, true, 1, false, false), -1, true, false,
         {true, false, false, false, false, false, false, true, false, false, false}},
        {"no visible track", values(false, false, 0, true, false), 0, false, false,
         {true, false, false, false, true, false, false, false, false, false, false}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        const TExportGoogleEarthStates s = ExportStates(c.Values, c.Selected, c.TracksAvailable, c.TemplateSelected);
        // The order must match that of Expected, since the two arrays are compared by index.
        const bool got[11] = {s.ThumbnailQuality, s.WebAddress, s.CustomCaption, s.FieldUp,  s.FieldDown, s.FieldGroup,
                              s.RemovesGroup,     s.IncludeTracks, s.TrackOptions, s.TrackColorButton, s.RemoveTemplate};
        for (int i = 0; i < 11; ++i)
            EXPECT_EQ(got[i], c.Expected[i]) << "state " << i;
    }
}

TEST(ExportGoogleEarthRules, FieldRows)
{
    auto rows = Rows({1, 2, 3});
    // The return value is the index to select afterwards, which is the old one when the row cannot
    // move.
    EXPECT_EQ(MoveExportFieldRow(rows, 0, -1), 0); // the first row stays
    EXPECT_EQ(MoveExportFieldRow(rows, 2, 1), 2);  // so does the last
    EXPECT_EQ(Ids(rows), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(MoveExportFieldRow(rows, 0, 1), 1);
    EXPECT_EQ(Ids(rows), (std::vector<int>{2, 1, 3}));
    // From {2, 1, 3} the last row moves up one place, which gives {2, 3, 1}, and the selection
    // follows it to index 1.
    EXPECT_EQ(MoveExportFieldRow(rows, 2, -1), 1);
    EXPECT_EQ(Ids(rows), (std::vector<int>{2, 3, 1}));

    ToggleExportFieldGroup(rows, 0); // never the first row
    ToggleExportFieldGroup(rows, 2);
    // Index 5 is beyond the three rows and must be ignored.
    ToggleExportFieldGroup(rows, 5);
    EXPECT_FALSE(rows[0].GroupStart);
    EXPECT_TRUE(rows[2].GroupStart);
    ToggleExportFieldGroup(rows, 2);
    EXPECT_FALSE(rows[2].GroupStart);
}

TEST(ExportGoogleEarthRules, LinkConsentAndWebAddress)
{
    // What counts is the part of the path that ends up in the export. With a web address that is
    // the file name, so an umlaut in the folder does no harm; without one it is the whole path.
    const struct {
        const char *Path;
        bool WithWebAddress;
        bool Asks;
    } cases[] = {
        {"/home/ann/Pictures/Trip/IMG_0001.JPG", false, false},
        {"/home/ann/Pictures/Trip/IMG_0001.JPG", true, false},
        {"/home/ann/Pictures/Zürich/IMG_0001.JPG", true, false}, // only the name is published
        {"/home/ann/Pictures/Zürich/IMG_0001.JPG", false, true}, // the full path is
        {"/home/ann/Pictures/Trip/Straße.jpg", true, true},
        {"/home/ann/Pictures/Trip/Straße.jpg", false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Path);
        // The first path is plain ASCII, so the answer must come from looking at all paths and not
        // just the first.
        const QStringList paths{QStringLiteral("/a/b.jpg"), QString::fromUtf8(c.Path)};
        EXPECT_EQ(ExportLinksNeedConsent(paths, c.WithWebAddress), c.Asks);
    }

    // An address is required only while linking, and one made of blanks counts as none.
    const struct {
        bool Link;
        const char *Address;
        bool Missing;
    } addresses[] = {
        {true, "", true},
        {true, "   ", true},
        {false, "", false},
        {true, "https://photos.example.org/trip/", false},
        {true, "/srv/photos", false}, // a local folder serves as well
    };
    for (const auto &c : addresses) {
        SCOPED_TRACE(c.Address);
        TExportGoogleEarthValues values;
        values.LinkOriginals = c.Link;
        values.WebAddress = QString::fromUtf8(c.Address);
        EXPECT_EQ(ExportWebAddressMissing(values), c.Missing);
    }
}

TEST(ExportGoogleEarthRules, ExportName)
{
    // Names are judged after trimming, so " .. " is refused like "..". Three dots are an ordinary
    // name. Slashes and backslashes are refused wherever they stand, as they could lead out of the
    // chosen folder.
    const struct {
        const char *Name;
        bool Valid;
    } cases[] = {
        {"Trip", true},      {"  Rome 2024.05 ", true}, {"...", true},     {"", false},
        {"   ", false},      {".", false},              {" .. ", false},   {"../Trip", false},
        {"a/b", false},      {"/etc", false},           {"a\\b", false},   {"Trip/", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(IsValidExportName(QString::fromUtf8(c.Name)), c.Valid);
    }
    // A NUL would end the C strings of the table, so this name is put together from QChar(0).
    EXPECT_FALSE(IsValidExportName(QStringLiteral("a") + QChar(0) + QStringLiteral("b")));
}

TEST(ExportGoogleEarthRules, ValuesBetweenOptionsAndControls)
{
    QTemporaryDir dir;
    TExportGoogleEarthSettings options(dir.filePath(QStringLiteral("config.ini")), QStringLiteral("ExportGoogleEarth"));
    // An empty template name gives the default options.
    options.LoadTemplate({});
    options.MarkerType = 5; // any type but 2 is the program's icon
    // The option stores the colour with red in the lowest byte: 0x123456 is red 0x56, green 0x34
    // and blue 0x12.
    options.TrackColorCustom = 0x123456;
    options.Language = "de";
    // Too large on purpose: reading the options into the dialog's values limits it to the maximum.
    options.ThumbnailSize = 20000;

    TExportGoogleEarthValues values = ExportValuesFromOptions(options);
    EXPECT_FALSE(values.MarkerIconImage);
    EXPECT_EQ(values.TrackColorCustom, QColor(0x56, 0x34, 0x12));
    EXPECT_EQ(values.ThumbnailSize, ExportThumbnailSizeMax);
    ASSERT_EQ(int(values.Fields.size()), options.Fields.GetCount());

    // The last field moves to the top, shown and starting a group.
    TExportFieldRow last = values.Fields.back();
    values.Fields.pop_back();
    last.Visible = true;
    // Index 1 and not 0, because the first row cannot start a group.
    values.Fields.insert(values.Fields.begin() + 1, last);
    values.Fields[1].GroupStart = true;
    // An empty language leaves the stored "de" alone, while "fr" further down replaces it.
    values.Language.clear(); // no language chosen
    values.WebAddress = QStringLiteral(" https://photos.example.org/ ");
    StoreExportValues(values, options);
    // The values know only whether the marker is the image, so the 5 is not kept and becomes 0,
    // the program's icon.
    EXPECT_EQ(options.MarkerType, 0);
    // Converting to QColor and back must give the same number.
    EXPECT_EQ(options.TrackColorCustom, 0x123456);
    EXPECT_EQ(options.Language, QByteArray("de"));
    EXPECT_EQ(options.WebAddress, QStringLiteral("https://photos.example.org/"));
    // The position in the stored field list follows the order of the rows.
    EXPECT_EQ(options.Fields.GetField(1)->GetFieldId(), last.FieldId);
    EXPECT_TRUE(options.Fields.GetField(1)->Visible);
    EXPECT_TRUE(options.Fields.GetField(1)->GroupStart);

    values.MarkerIconImage = true;
    values.Language = "fr";
    StoreExportValues(values, options);
    EXPECT_EQ(options.MarkerType, 2);
    EXPECT_EQ(options.Language, QByteArray("fr"));
}

namespace {

// A dialog over options in a settings file of its own, and images of the
// given paths.
struct ExportDialogFixture {
    // Must be declared before Options, whose file path is taken from this object's folder.
    testsupport::TestSettings Settings;
    TExportGoogleEarthSettings Options;
    // Owns the images; ImagePointers holds plain pointers to them in the same order, and the two
    // are always filled together.
    std::vector<std::unique_ptr<TimageData>> Images;
    std::vector<TimageData *> ImagePointers;

    explicit ExportDialogFixture(QStringList paths = {QStringLiteral("/home/ann/Pictures/Trip/IMG_0001.JPG"),
                                                      QStringLiteral("/home/ann/Pictures/Trip/IMG_0002.JPG")})
        : Options(Settings.Dir.filePath(QStringLiteral("config.ini")), QStringLiteral("ExportGoogleEarth"))
    {
        // Both settings objects use one file, so what the dialog and the caption editor store can
        // be read back from there.
        Settings.Settings->ConfigFileName = Options.GetConfigFileName();
        Options.LoadTemplate({});
        SetImages(paths);
    }
    // Replaces the images and thereby destroys the old ones, so a dialog that was given the
    // earlier pointers must not be used afterwards.
    void SetImages(const QStringList &paths)
    {
        Images.clear();
        ImagePointers.clear();
        for (const QString &path : paths) {
            // Each image has its own allocation, so the pointers stay valid while the vector
            // grows.
            Images.push_back(std::make_unique<TimageData>());
            Images.back()->SetFileName(path);
            ImagePointers.push_back(Images.back().get());
        }
    }
    // The dialog works on the settings, options and images of the fixture and must go first. The
    // tests declare it after the fixture, which ensures that.
    std::unique_ptr<TfrmExportGoogleEarth> Dialog()
    {
        return std::make_unique<TfrmExportGoogleEarth>(nullptr, *Settings.Settings, Options, ImagePointers);
    }
};

} // namespace

TEST(ExportGoogleEarthDialog, NoVisibleTrackDisablesTheTrackGroup)
{
    ExportDialogFixture f;
    // Tracks are included by default, so the disabled controls below can only be due to the
    // missing visible track.
    ASSERT_TRUE(f.Options.IncludeTracks);
    auto dialog = f.Dialog();
    Ui::TfrmExportGoogleEarth &ui = *dialog->FUi;
    EXPECT_FALSE(ui.grpTracks->isEnabled());
    EXPECT_FALSE(ui.cbtnIncludeVisibleTracks->isEnabled());
    EXPECT_FALSE(ui.edTrackWidth->isEnabled());

    dialog->SetTracksAvailable(true);
    EXPECT_TRUE(ui.cbtnIncludeVisibleTracks->isEnabled());
    EXPECT_TRUE(ui.edTrackWidth->isEnabled());
    EXPECT_FALSE(ui.btnTrackColorCustom->isEnabled()); // colour from the map
    ui.rbtnTrackColorCustom->click();
    EXPECT_TRUE(ui.btnTrackColorCustom->isEnabled());
    // Clearing the box disables everything that depends on it, even the colour button, although
    // the custom colour is still chosen.
    ui.cbtnIncludeVisibleTracks->click();
    EXPECT_FALSE(ui.edTrackWidth->isEnabled());
    EXPECT_FALSE(ui.cbtnExportAsWaypoints->isEnabled());
    EXPECT_FALSE(ui.btnTrackColorCustom->isEnabled());
}

TEST(ExportGoogleEarthDialog, LinkingAsksOnlyForNamesOutsideAscii)
{
    const struct {
        const char *Path;
        const char *WebAddress;
        int Answer; // 0: no question expected
        bool Linked;
    } cases[] = {
        {"/home/ann/Pictures/Trip/IMG_0001.JPG", "", 0, true},
        {"/home/ann/Pictures/Zürich/IMG_0001.JPG", "https://photos.example.org/", 0, true},
        {"/home/ann/Pictures/Zürich/IMG_0001.JPG", "", mrNo, false},
        {"/home/ann/Pictures/Trip/Straße.jpg", "https://photos.example.org/", mrNo, false},
        {"/home/ann/Pictures/Trip/Straße.jpg", "https://photos.example.org/", mrYes, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Path);
        // The first image never needs a question; the second one decides the case.
        ExportDialogFixture f({QStringLiteral("/home/ann/Pictures/Trip/IMG_0002.JPG"), QString::fromUtf8(c.Path)});
        auto dialog = f.Dialog();
        // The address has to be there before the click, because it decides whether the folder
        // names count.
        dialog->FUi->edWebsite->setEditText(QString::fromUtf8(c.WebAddress));
        TMessageDialogScript script;
        // An answer is scripted only when a question is expected, and the request count below must
        // agree.
        if (c.Answer)
            script.Answer(c.Answer);
        dialog->FUi->cbtnLinkOriginals->click();
        ASSERT_EQ(int(script.Requests().size()), c.Answer ? 1 : 0);
        if (c.Answer)
            EXPECT_TRUE(script.Texts().first().contains(QStringLiteral("non ASCII compliant characters")));
        // A No takes the tick back, and the address box follows the final state of the check box.
        EXPECT_EQ(dialog->FUi->cbtnLinkOriginals->isChecked(), c.Linked);
        EXPECT_EQ(dialog->FUi->edWebsite->isEnabled(), c.Linked);
    }
}

TEST(ExportGoogleEarthDialog, AUserChangeClearsTheTemplateChoice)
{
    ExportDialogFixture f({QStringLiteral("/home/ann/Pictures/Zürich/IMG_0001.JPG")});
    f.Options.ThumbnailSize = 320;
    f.Options.LinkToOriginals = true; // without a web address the folder's name counts
    ASSERT_TRUE(f.Options.SaveTemplate(QStringLiteral("Trip")));
    // Returns to the defaults after saving, so that the dialog opens with size 160 and the
    // template must bring back 320.
    f.Options.LoadTemplate({});
    auto dialog = f.Dialog();
    Ui::TfrmExportGoogleEarth &ui = *dialog->FUi;
    ASSERT_EQ(ui.coTemplates->count(), 1);
    EXPECT_EQ(ui.coTemplates->currentIndex(), -1);
    EXPECT_FALSE(ui.btnRemove->isEnabled());
    EXPECT_EQ(ui.edThumbnailSize->value(), 160);

    // One Yes for each of the two times the template is chosen, as it turns linking on for a
    // folder with an umlaut.
    TMessageDialogScript script{mrYes, mrYes};
    // Setting the index in code does not emit activated(), which Qt reserves for a choice by the
    // user, so the signal is sent by hand.
    emit ui.coTemplates->activated(0);
    EXPECT_EQ(ui.edThumbnailSize->value(), 320);
    EXPECT_EQ(ui.coTemplates->currentIndex(), 0);
    EXPECT_TRUE(ui.btnRemove->isEnabled());
    EXPECT_EQ(script.Requests().size(), 1u); // the template links: the names were checked

    // Any edit makes the values differ from the template, so the choice is cleared and there is
    // nothing to remove.
    ui.edThumbnailSize->setValue(400);
    EXPECT_EQ(ui.coTemplates->currentIndex(), -1);
    EXPECT_FALSE(ui.btnRemove->isEnabled());

    // Choosing the same template again must load it afresh and undo the 400.
    emit ui.coTemplates->activated(0);
    EXPECT_EQ(ui.edThumbnailSize->value(), 320);
    EXPECT_EQ(ui.coTemplates->currentIndex(), 0);
    // No message box came up without an answer waiting for it.
    EXPECT_EQ(script.Unscripted(), 0);
}

TEST(ExportGoogleEarthDialog, SavingAndRemovingTemplates)
{
    ExportDialogFixture f;
    auto dialog = f.Dialog();
    Ui::TfrmExportGoogleEarth &ui = *dialog->FUi;
    QStringList names{QStringLiteral("  "), QStringLiteral(" Coast ")};
    // Takes the place of the name prompt. Returning false when the names run out acts as Cancel
    // and ends the repeated asking.
    dialog->AskName = [&](QString &name) {
        if (names.isEmpty())
            return false;
        name = names.takeFirst();
        return true;
    };
    ui.edThumbnailSize->setValue(500);
    {
        // A single click on Save goes through both names: the blank one brings up the message,
        // then " Coast " is accepted and trimmed.
        TMessageDialogScript script{mrOk};
        ui.btnSave->click();
        EXPECT_EQ(script.Texts(), QStringList{QStringLiteral("The name of the template may not be empty.")});
    }
    ASSERT_EQ(ui.coTemplates->count(), 1);
    EXPECT_EQ(ui.coTemplates->currentText(), QStringLiteral("Coast"));
    EXPECT_TRUE(ui.btnRemove->isEnabled());

    // A second object on the same file shows that the template was written to disk and not just
    // kept in the dialog.
    TExportGoogleEarthSettings stored(f.Options.GetConfigFileName(), QStringLiteral("ExportGoogleEarth"));
    stored.LoadTemplate({});
    // Found in lower case although saved as "Coast", so template names ignore case.
    stored.LoadTemplate(QStringLiteral("coast"));
    EXPECT_EQ(stored.ThumbnailSize, 500);

    // Deleting asks first, and only the OK scripted here removes the template.
    TMessageDialogScript script{mrOk};
    ui.btnRemove->click();
    EXPECT_EQ(script.Texts(), QStringList{QStringLiteral("Delete Template \"Coast\"?")});
    EXPECT_EQ(ui.coTemplates->count(), 0);
    EXPECT_FALSE(ui.btnRemove->isEnabled());
}

TEST(ExportGoogleEarthDialog, OkNeedsAWebAddressWhileLinking)
{
    ExportDialogFixture f;
    auto dialog = f.Dialog();
    Ui::TfrmExportGoogleEarth &ui = *dialog->FUi;
    // open() shows the dialog without blocking, so its visibility tells whether OK has closed it.
    dialog->open();
    // The default image names are ASCII, so this click asks nothing and needs no script.
    ui.cbtnLinkOriginals->click();
    {
        TMessageDialogScript script{mrOk};
        dialog->btnOk->click();
        ASSERT_EQ(script.Requests().size(), 1u);
        EXPECT_TRUE(script.Texts().first().contains(QStringLiteral("you have to specify a web address")));
    }
    EXPECT_TRUE(dialog->isVisible());
    // A refused OK must leave the options untouched, even though the box is ticked.
    EXPECT_FALSE(f.Options.LinkToOriginals);

    ui.edWebsite->setEditText(QStringLiteral(" https://photos.example.org/trip/ "));
    // Called directly, since leaving the field by a change of focus does not happen here.
    dialog->edWebsiteExit();
    ui.rbtnMarkerIconLodestamp->click();
    ui.rbtnCaptionNumber->click();
    ui.lbInfoFields->setCurrentRow(1);
    ui.btnFieldUp->click();
    // Read after the move, so this is the id of the field that went from row 1 to row 0; the
    // stored list must start with it.
    const int movedField = ui.lbInfoFields->item(0)->data(Qt::UserRole).toInt();
    dialog->btnOk->click();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), mrOk);
    EXPECT_TRUE(f.Options.LinkToOriginals);
    EXPECT_EQ(f.Options.WebAddress, QStringLiteral("https://photos.example.org/trip/"));
    // The accepted address also goes to the front of the recently used ones, trimmed as well.
    EXPECT_EQ(f.Options.MRUWebAddresses.value(0), QStringLiteral("https://photos.example.org/trip/"));
    EXPECT_EQ(f.Options.MarkerType, 0);
    EXPECT_EQ(f.Options.CaptionType, 2);
    EXPECT_EQ(f.Options.Fields.GetField(0)->GetFieldId(), movedField);
}

TEST(ExportGoogleEarthDialog, InfoFieldButtons)
{
    ExportDialogFixture f;
    auto dialog = f.Dialog();
    Ui::TfrmExportGoogleEarth &ui = *dialog->FUi;
    ASSERT_GT(ui.lbInfoFields->count(), 3);
    EXPECT_FALSE(ui.btnFieldsAddOrRemoveGroup->isEnabled()); // the first row is selected
    EXPECT_FALSE(ui.btnFieldUp->isEnabled());
    // Row 2 has rows above it, so it can start a group, and the caption of the button tells what
    // the next click will do.
    ui.lbInfoFields->setCurrentRow(2);
    EXPECT_EQ(ui.btnFieldsAddOrRemoveGroup->text(), QStringLiteral("Add Group"));
    ui.btnFieldsAddOrRemoveGroup->click();
    EXPECT_EQ(ui.btnFieldsAddOrRemoveGroup->text(), QStringLiteral("Remove Group"));
    EXPECT_TRUE(dialog->GetValues().Fields[2].GroupStart);

    ui.btnFieldsCheckAll->click();
    // Reads the values from the controls again on each call, so it counts the present check marks.
    const auto shown = [&] {
        int count = 0;
        for (const TExportFieldRow &row : dialog->GetValues().Fields)
            count += row.Visible;
        return count;
    };
    EXPECT_EQ(shown(), ui.lbInfoFields->count());
    ui.btnFieldsCheckNone->click();
    EXPECT_EQ(shown(), 0);
    // Changing all check marks must not move the selection.
    EXPECT_EQ(ui.lbInfoFields->currentRow(), 2);
}

TEST(ExportGoogleEarthDialog, EllipsisOpensTheCaptionEditor)
{
    ExportDialogFixture f;
    auto dialog = f.Dialog();
    Ui::TfrmExportGoogleEarth &ui = *dialog->FUi;
    EXPECT_FALSE(ui.btnEditCaptionCustom->isEnabled());
    ui.rbtnCaptionCustom->click();
    ui.edCaptionCustom->setEditText(QStringLiteral("{Filename}"));
    // The example is made from the first image and leaves out the extension.
    EXPECT_EQ(ui.lblCaptionCustomExample->text(), QStringLiteral("Example: IMG_0001"));

    QString title, shownText;
    // Plays the user in the caption editor: notes what the editor was opened with, enters another
    // pattern and closes with OK. Any other dialog is cancelled, and the checks on title and text
    // then fail.
    dialog->RunDialog = [&](QDialog &opened) {
        auto *editor = dynamic_cast<TfrmEditImageDataTextTemplate *>(&opened);
        if (!editor)
            return int(mrCancel);
        title = editor->windowTitle();
        shownText = editor->GetTemplateText();
        editor->SetTemplateText(QStringLiteral("{Filename}_{Counter}"));
        static_cast<QDialog *>(editor)->done(mrOk); // as OK closes it
        return editor->result();
    };
    ASSERT_TRUE(ui.btnEditCaptionCustom->isEnabled());
    ui.btnEditCaptionCustom->click();
    EXPECT_EQ(title, QStringLiteral("Thumbnail Captions"));
    EXPECT_EQ(shownText, QStringLiteral("{Filename}"));
    EXPECT_EQ(ui.edCaptionCustom->currentText(), QStringLiteral("{Filename}_{Counter}"));
    // The counter starts at 1 in the example.
    EXPECT_EQ(ui.lblCaptionCustomExample->text(), QStringLiteral("Example: IMG_0001_1"));
    // The editor keeps the export's caption under its own context.
    platform::IniFile ini(f.Options.GetConfigFileName());
    EXPECT_EQ(ini.ReadBytes(QStringLiteral("CaptionPatterns"), QStringLiteral("GoogleEarthExport"), {}),
              QByteArray("{Filename}_{Counter}"));
}

TEST(ExportGoogleEarthDialog, ShownThroughTheRunner)
{
    ExportDialogFixture f;
    bool tracksEnabled = false;
    // The flag after the images tells that a visible track exists, which is why the track width
    // can be edited in this run.
    EXPECT_TRUE(ShowExportGoogleEarthOptions(nullptr, *f.Settings.Settings, f.Options, f.ImagePointers, true,
                                             [&](QDialog &opened) {
                                                 auto &dialog = dynamic_cast<TfrmExportGoogleEarth &>(opened);
                                                 tracksEnabled = dialog.FUi->edTrackWidth->isEnabled();
                                                 dialog.FUi->edThumbnailSize->setValue(240);
                                                 dialog.btnOk->click();
                                                 return dialog.result();
                                             }));
    EXPECT_TRUE(tracksEnabled);
    EXPECT_EQ(f.Options.ThumbnailSize, 240);
    // The second run changes the size to 999 and cancels; the 240 of the first run must survive.
    EXPECT_FALSE(ShowExportGoogleEarthOptions(nullptr, *f.Settings.Settings, f.Options, f.ImagePointers, false,
                                              [](QDialog &opened) {
                                                  dynamic_cast<TfrmExportGoogleEarth &>(opened)
                                                      .FUi->edThumbnailSize->setValue(999);
                                                  opened.reject();
                                                  return opened.result();
                                              }));
    EXPECT_EQ(f.Options.ThumbnailSize, 240);
}

TEST(SelectExportDir, TheNameKeepsTheExportInsideTheFolder)
{
    QTemporaryDir dir;
    // The temporary path may contain symbolic links, so it is resolved before it is compared with
    // what the dialog returns.
    const QString folder = QDir(dir.path()).canonicalPath();
    TfrmSelectExportDir dialog(nullptr);
    dialog.SetFolder(folder);
    EXPECT_EQ(dialog.GetFolder(), folder);
    const struct {
        const char *Name;
        bool Ok;
    } cases[] = {{"Trip", true}, {" Trip 2024 ", true}, {"", false}, {".", false},
                 {"..", false},  {"../x", false},       {"a/b", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        dialog.FUi->edName->setText(QString::fromUtf8(c.Name));
        // The button follows the name as it is typed; nothing has to be confirmed first.
        EXPECT_EQ(dialog.btnOk->isEnabled(), c.Ok);
    }
}

TEST(SelectExportDir, SelectExportDirectory)
{
    QTemporaryDir dir;
    const QString base = QDir(dir.path()).canonicalPath();
    ASSERT_TRUE(QDir(base).mkpath(QStringLiteral("Exports")));
    const QString exports = base + QStringLiteral("/Exports");

    // A folder that is gone gives way to its nearest existing parent.
    QString folder = exports + QStringLiteral("/Gone/Deeper");
    QString name = QStringLiteral("Rome");
    QString shownFolder, shownName;
    // Folder and name go in as suggestions and come back as the choice: the existing folder and
    // the trimmed name.
    EXPECT_TRUE(SelectExportDirectory(nullptr, folder, name, [&](QDialog &opened) {
        auto &dialog = dynamic_cast<TfrmSelectExportDir &>(opened);
        shownFolder = dialog.GetFolder();
        shownName = dialog.FUi->edName->text();
        dialog.FUi->edName->setText(QStringLiteral("  Rome 2024 "));
        dialog.btnOk->click();
        return dialog.result();
    }));
    EXPECT_EQ(shownFolder, exports);
    EXPECT_EQ(shownName, QStringLiteral("Rome"));
    EXPECT_EQ(folder, exports);
    EXPECT_EQ(name, QStringLiteral("Rome 2024"));

    // A run that closes with OK past the button still cannot leave the folder;
    // Cancel changes nothing.
    const std::pair<const char *, int> refused[] = {{"../Elsewhere", mrOk}, {"Fine", mrCancel}};
    for (const auto &[typed, result] : refused) {
        SCOPED_TRACE(typed);
        QString target = exports, exportName = QStringLiteral("Rome");
        // The init-captures copy the two names because C++17 does not let a lambda capture
        // structured bindings directly.
        EXPECT_FALSE(SelectExportDirectory(nullptr, target, exportName, [&, typed = typed, result = result](QDialog &opened) {
            dynamic_cast<TfrmSelectExportDir &>(opened).FUi->edName->setText(QString::fromUtf8(typed));
            return result;
        }));
        // On refusal both variables keep their old values, so the caller can go on using them.
        EXPECT_EQ(target, exports);
        EXPECT_EQ(exportName, QStringLiteral("Rome"));
    }
}
