// SPDX-License-Identifier: GPL-3.0-or-later
// The image-data editor opened from the window over a real folder: OK takes
// the edited copies over in one undo set, Cancel changes nothing, the
// time-zone question's "Edit Images" opens the date page, and the paste asks
// for its fields.
#include "dialogs/DataTemplateRules.h"
#include "dialogs/ufrmEditDataSelectFields.h"
#include "dialogs/ufrmEditLocation.h"
#include "dialogs/ufrmIptcCodepageInfo.h"
#include "foundation/ui/MessageDialog.h"
#include "imagedata/ExifTool.h"
#include "imagedata/ImageData.h"
#include "imagedata/ImageDataFields.h"
#include "imagedata/ImageDataItem.h"
#include "imagedata/ImageDataRefreshThread.h"
#include "mainwindow/EditCommands.h"
#include "mainwindow/FilePane.h"
#include "mainwindow/FileListModel.h"
#include "mainwindow/MapPane.h"
#include "mainwindow/MetadataPane.h"
#include "mainwindow/ufrmLodestampMain.h"
#include "platform/DateTime.h"
#include "settings/Settings.h"
#include "views/MyExplorerItem.h"

#include "MapPaneTestSupport.h"
#include "TestSettings.h"
#include "TestSupport.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QItemSelectionModel>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Every image has a taken date without a zone and the city its name starts with.
void InstallFixtureReader()
{
    // The reader takes everything from the file name and opens no file, so the fixture's files can
    // hold any bytes. It stays installed for the whole process until it is replaced or set to
    // nullptr.
    SetImageDataReadFunction([](TimageData &record) {
        const QString name = record.GetFileName().section('/', -1);
        // For ".../a.jpg" the name is "a.jpg" and the city "a". Each file of the fixture thus has
        // a city of its own, which lets the paste tests tell whose value ended up where.
        record.AddSourceValue(fiCity, srcExif, TVariant(name.left(1)));
        // No offset is set with the date, and that is what makes a save of a changed image ask for
        // the time zone.
        record.AddSourceValue(fiTakenDate, srcExif,
                              TVariant::FromDateTime(testsupport::EncodeDateTime(2020, 7, 1, 12, 0, 0, 0)));
        return true;
    });
}

struct EditorWiring : ::testing::Test {
    testsupport::TestSettings Settings;
    QTemporaryDir Dir;
    std::unique_ptr<TfrmLodestampMain> Window;
    TFilePane *Files = nullptr;
    TEditCommands *Edits = nullptr;

    void SetUp() override
    {
        // The reader and GSettings have to be in place before the window is built and lists the
        // folder, since the records get their values through the one and the program its settings
        // through the other.
        InstallFixtureReader();
        GSettings = Settings.Settings.get();
        for (const char *name : {"a.jpg", "b.jpg", "c.jpg"})
            testsupport::writeFile(Dir.filePath(QLatin1String(name)), "x");
        Window = std::make_unique<TfrmLodestampMain>();
        Files = Window->FilePane;
        Edits = Window->Edits;
        ASSERT_NE(Files, nullptr);
        ASSERT_NE(Edits, nullptr);
        // The spy is connected before the folder is set, so the signal cannot slip by unseen. The
        // wait runs the event loop until the list is built; a failed ASSERT here skips the test
        // body, but TearDown still runs.
        QSignalSpy rebuilt(Files, &TFilePane::FilesRebuilt);
        Window->ListedFolder = Dir.path();
        ASSERT_TRUE(rebuilt.wait(10000));
        Files->SelectFilesByPath({Dir.filePath("a.jpg"), Dir.filePath("b.jpg")});
    }
    void TearDown() override
    {
        // The runner is static, and the tests' lambdas capture their locals by reference. Those
        // locals are gone by now, so the runner is dropped before destroying the window could call
        // it.
        TfrmLodestampMain::DialogRunner = nullptr;
        // The window goes first, while the settings and the reader it works with are still set.
        Window.reset();
        GSettings = nullptr;
        SetImageDataReadFunction(nullptr);
    }
    // Searches by path, so the order of the rows does not matter. The result is nullptr for a file
    // that is not listed or has no item yet; Caption and the tests dereference it, so they pass
    // names of the fixture's files.
    TimageData *Image(const char *name) const
    {
        TFileListModel *model = Files->Model();
        for (int row = 0; row < model->rowCount(); ++row)
            if (model->PathOf(row) == Dir.filePath(QLatin1String(name)))
                if (TMyExplorerItem *item = model->Item(row))
                    return item->Data();
        return nullptr;
    }
    QString Caption(const char *name) const { return Image(name)->GetItemValue(fiCaption).AsText(); }
};

QPlainTextEdit *CaptionEdit(TfrmEditLocation &editor)
{
    // Found by object name, so the tests type into the real field and the editor itself has to
    // carry the text into its records.
    return editor.findChild<QPlainTextEdit *>(QStringLiteral("edCaption"));
}

} // namespace

TEST_F(EditorWiring, OkTakesTheEditedImagesOverAndUndoRestoresThem)
{
    int opened = 0;
    // The runner gets each dialog the window would run and plays the user: it fills in the fields,
    // closes the dialog and returns its result.
    TfrmLodestampMain::DialogRunner = [&](QDialog &dialog) {
        auto *editor = qobject_cast<TfrmEditLocation *>(&dialog);
        EXPECT_NE(editor, nullptr);
        // The cast gives every return the type int, as result() has, because the lambda's return
        // type is deduced from them.
        if (!editor)
            return int(mrCancel);
        ++opened;
        EXPECT_EQ(editor->lbFiles->count(), 2);
        EXPECT_EQ(editor->pc->currentIndex(), int(TfrmEditLocation::pgLocation));
        // The editor works on copies: the list's records stay as they were
        // until OK.
        CaptionEdit(*editor)->setPlainText(QStringLiteral("Harbour at dusk"));
        // Stepping on has to store the caption typed for the first image before the second is
        // loaded. The check of a.jpg after the command fails if the text is lost here.
        editor->acNextExecute();
        EXPECT_EQ(editor->CurrentIndex(), 1);
        EXPECT_TRUE(Caption("a.jpg").isEmpty());
        // Each image has its own caption, so the text is typed again for the second one; accept
        // then has to store this last entry without another step.
        CaptionEdit(*editor)->setPlainText(QStringLiteral("Harbour at dusk"));
        editor->accept();
        return editor->result();
    };
    Window->Action(QStringLiteral("acFilesEditLocation"))->trigger();
    // Without this count a command that opened no dialog would pass over all the checks inside the
    // runner.
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(Caption("a.jpg"), "Harbour at dusk");
    EXPECT_EQ(Caption("b.jpg"), "Harbour at dusk");
    EXPECT_TRUE(Caption("c.jpg").isEmpty());
    EXPECT_EQ(Edits->ChangedCount(), 2);
    // What the editor did not touch came back unchanged.
    EXPECT_EQ(Image("a.jpg")->GetItemValue(fiCity).AsText(), "a");

    // A single Undo has to clear both captions, which shows that OK put both images into one undo
    // set. The single Redo below brings them back the same way.
    Edits->Undo();
    EXPECT_TRUE(Caption("a.jpg").isEmpty());
    EXPECT_TRUE(Caption("b.jpg").isEmpty());
    EXPECT_EQ(Edits->ChangedCount(), 0);
    Edits->Redo();
    EXPECT_EQ(Caption("b.jpg"), "Harbour at dusk");
}

TEST_F(EditorWiring, CancelChangesNothingAndTheListOpensTheEditor)
{
    TfrmLodestampMain::DialogRunner = [&](QDialog &dialog) {
        auto *editor = qobject_cast<TfrmEditLocation *>(&dialog);
        if (!editor)
            return int(mrCancel);
        CaptionEdit(*editor)->setPlainText(QStringLiteral("Dropped"));
        editor->reject();
        return editor->result();
    };
    // Compared with the count after the cancel, so the check does not depend on what the history
    // held before.
    const int sets = Edits->History().GetSetCount();
    EXPECT_FALSE(Edits->EditSelectedImagesData());
    EXPECT_TRUE(Caption("a.jpg").isEmpty());
    EXPECT_EQ(Edits->History().GetSetCount(), sets);
    EXPECT_EQ(Edits->ChangedCount(), 0);

    // A double click on a file row opens the editor as the command does.
    int opened = 0;
    // This runner counts any dialog, not just the editor, so the busy check below also fails if
    // something else opens.
    TfrmLodestampMain::DialogRunner = [&](QDialog &dialog) {
        ++opened;
        dialog.reject();
        return dialog.result();
    };
    Files->EditLocation();
    EXPECT_EQ(opened, 1);
    // Not while the window works.
    Window->Busy.Working = true;
    // With the flag set the call has to return without a dialog, so the count stays at 1. The flag
    // is cleared right after, so the window is not left busy for TearDown.
    Files->EditLocation();
    Window->Busy.Working = false;
    EXPECT_EQ(opened, 1);
}

// "Show on map" in the favourites dialog the editor opens moves the map's
// position marker to the focused favourite.
TEST_F(EditorWiring, FavouritesShownOnMapFromTheEditorMoveThePositionMarker)
{
    // Page and map are locals and end with the test body, before TearDown destroys the window. The
    // map works on the page, so the page is declared first and destroyed last.
    maptest::FakeMapPage page;
    TGoogleMap map(page, 1000, 1000, 13, 0, QString());
    Window->MapPane->SetMap(&map);
    mappanetest::LoadFakePage(map, page, "ok", 1000, 1000);
    // Loading makes calls of its own; they are cleared so that the list holds just what the editor
    // causes.
    page.Calls.clear();
    TfrmLodestampMain::DialogRunner = [&](QDialog &dialog) {
        auto *editor = qobject_cast<TfrmEditLocation *>(&dialog);
        EXPECT_NE(editor, nullptr);
        // If the editor came without this hook, nothing would be called and the comparison of the
        // moves below would fail.
        if (editor && editor->OnFavoritesDialogSelect) {
            // A latitude of 1000 lies outside -90 to 90, so the pair cannot be a real place. It
            // must not move the marker, which is why one move is expected from two calls.
            editor->OnFavoritesDialogSelect(1000, 1000); // no favourite focused
            editor->OnFavoritesDialogSelect(47.5, 8.25);
        }
        dialog.reject();
        return dialog.result();
    };
    EXPECT_FALSE(Edits->EditSelectedImagesData());
    QStringList moves;
    for (const QString &call : std::as_const(page.Calls))
        if (call.startsWith(QLatin1String("setDragMarkerToPosition(")))
            moves << call;
    // Coordinates reach the page with ten decimals, so 47.5 is written as 47.5000000000. Comparing
    // the whole list also catches a second move.
    EXPECT_EQ(moves, QStringList{"setDragMarkerToPosition(47.5000000000, 8.2500000000, true)"});
    // The window outlives the local map, so the pane has to let go of it before the test returns.
    Window->MapPane->SetMap(nullptr);
}

TEST_F(EditorWiring, EditOnTheCommandLineOpensTheEditorOnTheSelection)
{
    // One entry for each editor opened, holding the number of files it lists; other dialogs are
    // turned away without an entry.
    QList<int> opened;
    TfrmLodestampMain::DialogRunner = [&](QDialog &dialog) {
        if (auto *editor = qobject_cast<TfrmEditLocation *>(&dialog))
            opened << editor->lbFiles->count();
        dialog.reject();
        return dialog.result();
    };
    // At start: every file selected, then the editor over them.
    Window->StartupOptions = TStartupOptions({"/SELECTALL", "/EDIT"});
    // The fixture selected two files, so a count of 3 shows that /SELECTALL took effect before
    // /EDIT opened the editor.
    Window->ProcessStartupOptions();
    EXPECT_EQ(opened, QList<int>{3});
    // Forwarded by a second start: the editor over the selection as it is.
    Files->SelectFilesByPath({Dir.filePath("b.jpg")});
    Window->ReceiveForwardedCommandLine("/EDIT");
    // The forwarded command may open the editor later from the event loop, so the test waits for
    // the second entry instead of checking at once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return opened.size() == 2; }));
    // The 1 shows that /EDIT alone keeps the selection, here b.jpg, and does not widen it to all
    // files.
    EXPECT_EQ(opened, (QList<int>{3, 1}));
}

TEST_F(EditorWiring, TimeZoneQuestionEditImagesOpensTheDatePageAndSavesNothing)
{
    // First a change, so that the save has images whose taken date lacks a zone.
    TfrmLodestampMain::DialogRunner = [&](QDialog &dialog) {
        auto *editor = qobject_cast<TfrmEditLocation *>(&dialog);
        if (!editor)
            return int(mrCancel);
        // The text is typed without stepping to the second image, so of the two selected files
        // just the first one changes.
        CaptionEdit(*editor)->setPlainText(QStringLiteral("x"));
        editor->accept();
        return editor->result();
    };
    ASSERT_TRUE(Edits->EditSelectedImagesData());
    ASSERT_EQ(Edits->ChangedCount(), 1); // only the first image got a caption

    // The page starts at -1, which is no tab's index, so an editor that never opened cannot pass
    // for one on the date page.
    int asked = 0, saved = 0, page = -1, listed = 0;
    // Stands in for the time-zone dialog. It is handed the images to be saved that lack a zone:
    // all three files lack one, but a single one has a change.
    Edits->TimeZoneSelection = [&](const std::vector<TimageData *> &images) {
        ++asked;
        EXPECT_EQ(images.size(), 1u);
        TTimeZoneAnswer answer;
        // With this result the save opens the editor on the images in question instead of writing
        // them.
        answer.Result = 8;
        return answer;
    };
    Edits->SaveFunction = [&](TimageData &, TImageDataLogItems &, TExifToolSession &) {
        ++saved;
        return true;
    };
    TfrmLodestampMain::DialogRunner = [&](QDialog &dialog) {
        auto *editor = qobject_cast<TfrmEditLocation *>(&dialog);
        if (!editor)
            return int(mrCancel);
        page = editor->pc->currentIndex();
        listed = editor->lbFiles->count();
        editor->reject();
        return editor->result();
    };
    // Cancelling the editor ends the save: the question is not put a second time, nothing is
    // written, and the change stays pending.
    EXPECT_FALSE(Edits->SaveChanges(false));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(page, int(TfrmEditLocation::pgDate));
    EXPECT_EQ(listed, 1);
    EXPECT_EQ(saved, 0);
    EXPECT_EQ(Edits->ChangedCount(), 1);
}

TEST_F(EditorWiring, PasteAsksForTheFieldsOfTheClipboard)
{
    // The copy takes the focused image, not the selection. That the last row is c.jpg is confirmed
    // by the ASSERT before anything relies on it.
    Files->FocusItemAt(Files->Model()->rowCount() - 1); // c.jpg
    ASSERT_EQ(Edits->FocusedImage(), Image("c.jpg"));
    Edits->CopyImageData();
    ASSERT_NE(Edits->DataClipboard(), nullptr);
    Files->SelectFilesByPath({Dir.filePath("a.jpg")});

    QString title;
    TfrmLodestampMain::DialogRunner = [&](QDialog &dialog) {
        auto *fields = qobject_cast<TfrmEditDataSelectFields *>(&dialog);
        if (!fields)
            return int(mrCancel);
        title = fields->windowTitle();
        // Clearing all boxes first makes the outcome independent of what the dialog had ticked;
        // the click on the city box then turns on that one field.
        fields->btnNone->click();
        fields->FieldBoxes.at(fiCity)->click();
        fields->accept();
        return fields->result();
    };
    Edits->PasteImageData(Edits->DataClipboard(), QString());
    EXPECT_EQ(title, "Paste from Clipboard");
    // The target's "a" becomes the copied "c", while b.jpg keeps its "b" because it was no longer
    // selected at the time of the paste.
    EXPECT_EQ(Image("a.jpg")->GetItemValue(fiCity).AsText(), "c");
    EXPECT_EQ(Image("b.jpg")->GetItemValue(fiCity).AsText(), "b");

    // Cancel pastes nothing and leaves no undo set.
    const int sets = Edits->History().GetSetCount();
    TfrmLodestampMain::DialogRunner = [](QDialog &dialog) {
        dialog.reject();
        return dialog.result();
    };
    // The target is now b.jpg with the city "b", so a paste that went through in spite of the
    // cancel could show as "c".
    Files->SelectFilesByPath({Dir.filePath("b.jpg")});
    Edits->PasteImageData(Edits->DataClipboard(), QString());
    EXPECT_EQ(Image("b.jpg")->GetItemValue(fiCity).AsText(), "b");
    EXPECT_EQ(Edits->History().GetSetCount(), sets);
}

// The paste follows each choice of its dialog as the editor's copy does:
// changed keywords only, the taken date's zone only or with its date, a
// pending shift, the country with its code.
TEST_F(EditorWiring, PasteFollowsTheChoicesOfItsDialog)
{
    // Has to equal the date the fixture's reader gives, since the zone-only case expects the
    // target to keep it.
    const TDateTime read = testsupport::EncodeDateTime(2020, 7, 1, 12, 0, 0, 0);
    const TDateTime other = testsupport::EncodeDateTime(2021, 1, 2, 3, 4, 5, 0);
    // Offsets and shifts are fractions of a day, so two hours are 2.0 / 24.
    const double twoHours = 2.0 / 24, oneHour = 1.0 / 24;
    // Shared by the two zone cases, which differ in the option alone: the same clipboard must
    // bring just the zone in one and the date with it in the other.
    const auto otherDateWithZone = [&](TimageData &c) {
        c.SetItemValue(fiTakenDate, TVariant::FromDateTime(other));
        c.SetTakenDateOffset(twoHours);
    };
    // Source changes the clipboard after the copy, Field and Option say what is ticked in the
    // dialog, and Check looks at the target after the paste.
    const struct {
        const char *Name;
        int Field;
        bool Option; // changed entries only, or time zone only
        std::function<void(TimageData &clipboard)> Source;
        std::function<void(TimageData &target)> Check;
    } cases[] = {
        {"changed keywords only", fiKeywords, true,
         [](TimageData &c) { c.SetItemValue(fiKeywords, QStringLiteral("new")); },
         [](TimageData &t) {
             QStringList lines = ImageDataSplitLines(t.GetItemValue(fiKeywords).AsText());
             // Sorted because the case is about which keywords survive the merge, not about their
             // order: the target's "own" and the clipboard's "new".
             lines.sort();
             EXPECT_EQ(lines, (QStringList{"new", "own"}));
         }},
        {"all keywords", fiKeywords, false,
         [](TimageData &c) { c.SetItemValue(fiKeywords, QStringLiteral("new")); },
         [](TimageData &t) { EXPECT_EQ(t.GetItemValue(fiKeywords).AsText(), QStringLiteral("new")); }},
        {"taken date's zone only", fiTakenDate, true,
         otherDateWithZone,
         [&](TimageData &t) {
             // The date stays at 12:00 on 1 July 2020 although the clipboard holds another one;
             // just the offset of two hours comes over.
             EXPECT_DOUBLE_EQ(t.GetItemValue(fiTakenDate).AsDouble(), read);
             EXPECT_DOUBLE_EQ(t.GetTakenDateOffset(), twoHours);
         }},
        {"taken date with its zone", fiTakenDate, false,
         otherDateWithZone,
         [&](TimageData &t) {
             EXPECT_DOUBLE_EQ(t.GetItemValue(fiTakenDate).AsDouble(), other);
             EXPECT_DOUBLE_EQ(t.GetTakenDateOffset(), twoHours);
         }},
        {"taken date's shift", fiTakenDate, false,
         [&](TimageData &c) {
             c.SetTakenDateOffset(twoHours);
             // The clipboard's date is left as read, so the pending shift of one hour is what the
             // paste has to bring.
             c.SetTakenDateShift(oneHour);
         },
         [&](TimageData &t) { EXPECT_DOUBLE_EQ(t.GetTakenDateShift(), oneHour); }},
        {"country with its code", fiCountry, false,
         [](TimageData &c) {
             // The dialog ticks the country's box alone, so the code can reach the target only by
             // travelling with the country.
             c.SetItemValue(fiCountry, QStringLiteral("Italy"));
             c.SetItemValue(fiCountryCode, QStringLiteral("ITA"));
         },
         [](TimageData &t) {
             EXPECT_EQ(t.GetItemValue(fiCountry).AsText(), QStringLiteral("Italy"));
             EXPECT_EQ(t.GetItemValue(fiCountryCode).AsText(), QStringLiteral("ITA"));
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        Files->FocusItemAt(Files->Model()->rowCount() - 1); // c.jpg
        // Copied afresh in every pass, so changes that an earlier case made to the clipboard do
        // not leak into this one. The pointer is fetched again after the copy for the same reason.
        Edits->CopyImageData();
        TimageData *clipboard = Edits->DataClipboard();
        ASSERT_NE(clipboard, nullptr);
        c.Source(*clipboard);
        Files->SelectFilesByPath({Dir.filePath("a.jpg")});
        TimageData *target = Image("a.jpg");
        // Gives the target a keyword of its own, so that merging ("new" and "own") and replacing
        // ("new") end differently.
        target->SetItemValue(fiKeywords, QStringLiteral("own"));
        TfrmLodestampMain::DialogRunner = [&](QDialog &dialog) {
            auto *fields = qobject_cast<TfrmEditDataSelectFields *>(&dialog);
            if (!fields)
                return int(mrCancel);
            fields->btnNone->click();
            fields->FieldBoxes.at(c.Field)->click();
            // The country case has no option. It falls through to the time-zone box here, but the
            // test below leaves that box alone.
            QCheckBox *option = c.Field == fiKeywords ? fields->cbtnKeywordsChangedItemsOnly
                                                      : fields->cbtnTimeZoneOnly[0];
            if (c.Field != fiCountry) {
                EXPECT_TRUE(option->isEnabled());
                // A click toggles the box, so it is clicked only when its state differs from the
                // one the case needs.
                if (option->isChecked() != c.Option)
                    option->click();
            }
            fields->accept();
            return fields->result();
        };
        Edits->PasteImageData(clipboard, QString());
        // A paste that was turned away would leave no undo set, and the Undo at the end of the
        // pass would have nothing of this case to take back.
        ASSERT_TRUE(Edits->History().CanUndo());
        c.Check(*target);
        // The other image was not selected.
        EXPECT_EQ(Image("b.jpg")->GetItemValue(fiKeywords).AsText(), QString());
        Edits->Undo();
        // The "own" keyword was set directly on the record, not through an edit command, so
        // undoing the paste does not remove it and it is cleared by hand for the next case.
        target->SetItemValue(fiKeywords, QString());
    }
}

TEST_F(EditorWiring, TemplatesMenuListsTheStoredTemplatesAndAppliesOne)
{
    const QString folder = TemplateFolder(GSettings->DataFolder);
    ASSERT_TRUE(QDir().mkpath(folder));
    // Written in the reverse of the expected menu order, and with an ampersand in one name, which
    // menu texts treat specially.
    for (const auto &[name, city] : {std::pair{"Harbour & bay", "Kiel"}, {"alps", "Chur"}})
        testsupport::writeFile(
            folder + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".xmp"),
            QByteArray("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
                       "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description rdf:about=\"\" "
                       "xmlns:photoshop=\"http://ns.adobe.com/photoshop/1.0/\" photoshop:City=\"") +
                city + "\"/></rdf:RDF></x:xmpmeta>");
    QMenu *menu = Window->Menu(QStringLiteral("subImageDataTemplates2"));
    ASSERT_NE(menu, nullptr);
    const auto open = [menu] {
        // The entries are built when the menu is about to show. Raising the signal by name does
        // that without a menu on the screen.
        QMetaObject::invokeMethod(menu, "aboutToShow");
        QStringList captions;
        for (QAction *action : menu->actions())
            captions << action->text();
        return captions;
    };
    // Opened twice: the entries are built afresh, not added again.
    open();
    const QStringList captions = open();
    // Three fixed entries come before the two templates, so the templates have the indexes 3 and 4
    // that are used below.
    ASSERT_EQ(captions.size(), 5);
    // The order ignores case: by character code "H" (72) would come before "a" (97). The ampersand
    // in the name is doubled so that the menu shows it instead of taking it as a shortcut mark.
    EXPECT_EQ(captions.mid(3), (QStringList{"&1 alps", "&2 Harbour && bay"}));

    TfrmLodestampMain::DialogRunner = [&](QDialog &dialog) {
        auto *fields = qobject_cast<TfrmEditDataSelectFields *>(&dialog);
        if (!fields)
            return int(mrCancel);
        // In the window title the name has its single ampersand again, so the menu's text was not
        // used for it.
        EXPECT_EQ(fields->windowTitle(), "Assign from Template (Harbour & bay)");
        fields->btnNone->click();
        fields->FieldBoxes.at(fiCity)->click();
        fields->accept();
        return fields->result();
    };
    menu->actions().at(4)->trigger();
    EXPECT_EQ(Image("a.jpg")->GetItemValue(fiCity).AsText(), "Kiel");
    EXPECT_EQ(Image("b.jpg")->GetItemValue(fiCity).AsText(), "Kiel");
    EXPECT_EQ(Image("c.jpg")->GetItemValue(fiCity).AsText(), "c");

    // Without a selection the entries are off.
    Files->Selection()->clearSelection();
    // Opened again because the entries get their enabled state when the menu is built, not when
    // the selection changes.
    open();
    EXPECT_FALSE(menu->actions().at(3)->isEnabled());
}

TEST_F(EditorWiring, IptcCodingMenuSetsTheReadCodePage)
{
    QMenu *menu = Window->Menu(QStringLiteral("subImagesIptcCoding"));
    ASSERT_NE(menu, nullptr);
    // The first entry for the code page, also in the group submenus.
    const std::function<QAction *(QMenu *, int)> entry = [&entry](QMenu *in, int codePage) -> QAction * {
        // Searches depth first and returns nullptr if no entry has the code page. The function
        // calls itself through the captured std::function, as a lambda has no name of its own to
        // call.
        for (QAction *action : in->actions()) {
            if (action->menu()) {
                if (QAction *inner = entry(action->menu(), codePage))
                    return inner;
            } else if (action->isCheckable() && action->data().toInt() == codePage) {
                // Only checkable entries count: a plain action without data would read as 0 and
                // could be taken for a code page of 0.
                return action;
            }
        }
        return nullptr;
    };
    const auto open = [menu] { QMetaObject::invokeMethod(menu, "aboutToShow"); };
    const int system = TEditCommands::SystemAnsiCodePage();
    const int before = Edits->IptcCodePage;
    int other = 0;
    // Picks the first candidate that is neither the system's page nor the current one. With both
    // at 1252 it is 1250; with 1250 and 1252 it is 850. Three candidates against two exclusions
    // leave at least one.
    for (int page : {1250, 1252, 850})
        if (page != system && page != before && other == 0)
            other = page;

    Files->FocusItemAt(Files->Model()->RowOfPath(Dir.filePath("a.jpg")));
    // Captured by reference, so the same runner cancels the first time and accepts once the value
    // is changed.
    int answer = mrCancel;
    QList<bool> listShown;
    TfrmLodestampMain::DialogRunner = [&](QDialog &dialog) {
        auto *info = dynamic_cast<TfrmIptcCodepageInfo *>(&dialog);
        if (!info)
            return int(mrCancel);
        // isHidden tells whether the list itself was hidden and does not need the dialog to be on
        // the screen, as isVisible would.
        listShown << !info->coCodepagSelect->isHidden();
        return answer;
    };
    open();
    // Checked once here, because the calls that follow use the found entry without testing it.
    ASSERT_NE(entry(menu, other), nullptr);
    EXPECT_TRUE(entry(menu, before)->isChecked());
    // Cancel in the information dialog keeps the code page.
    entry(menu, other)->trigger();
    EXPECT_EQ(Edits->IptcCodePage, before);
    answer = mrOk;
    entry(menu, other)->trigger();
    // Both triggers, the cancelled and the accepted one, asked through the dialog with its list
    // showing.
    EXPECT_EQ(listShown, (QList<bool>{true, true}));
    EXPECT_EQ(Edits->IptcCodePage, other);
    // The new page has to reach every place that keeps one: the edit commands, the metadata pane's
    // ExifTool, the settings and the records, including files that are not selected.
    EXPECT_EQ(Window->MetadataPane->ExifTool()->IptcCodePage, other);
    EXPECT_EQ(GSettings->GetIptcCodepage(), other);
    for (const char *name : {"a.jpg", "b.jpg", "c.jpg"})
        EXPECT_EQ(Image(name)->GetIptcCodePage(), other) << name;
    open();
    EXPECT_TRUE(entry(menu, other)->isChecked());

    // The system default applies at once, without the dialog.
    entry(menu, system)->trigger();
    // Still two entries, so the dialog did not appear a third time.
    EXPECT_EQ(listShown.size(), 2);
    EXPECT_EQ(Edits->IptcCodePage, system);
    // A global that TearDown does not reset; it is put back to 0 so that tests running later do
    // not start with a page chosen here.
    GDefaultIptcCodePage = 0;
}
