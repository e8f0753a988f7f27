// SPDX-License-Identifier: GPL-3.0-or-later
// The edit commands end to end: the missing-time-zone dialog in the save's
// loop, and a paste over every written field that undo, redo and a save
// through the real ExifTool must carry whole.

#include "mainwindow/EditCommands.h"

#include "dialogs/ufrmEditImageDataTextTemplate.h"
#include "dialogs/ufrmRenameResult.h"
#include "dialogs/ufrmTimeZoneSelection.h"
#include "foundation/GeoCoordinate.h"
#include "foundation/ui/MessageDialog.h"
#include "geodata/CoordinateInfoItems.h"
#include "imagedata/FileFormat.h"
#include "imagedata/ImageData.h"
#include "imagedata/ImageDataFields.h"
#include "imagedata/ImageDataRefresh.h"
#include "imagedata/SaveTestSupport.h"
#include "mainwindow/FileListModel.h"
#include "mainwindow/FilePane.h"
#include "mainwindow/ufrmLodestampMain.h"
#include "platform/DateTime.h"
#include "views/MyExplorerItem.h"
#include "TestSettings.h"
#include "TestSupport.h"

#include <QAction>
#include <QColor>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <deque>
#include <map>

namespace {

struct TRunnerScript {
    explicit TRunnerScript(std::function<int(QDialog &)> runner) { TfrmLodestampMain::DialogRunner = std::move(runner); }
    ~TRunnerScript() { TfrmLodestampMain::DialogRunner = nullptr; }
};

// A value as the comparisons see it: texts as they are, numbers and dates by value.
QString Shown(const TVariant &value)
{
    if (value.IsNull())
        return {};
    return value.IsNumeric() ? QString::number(value.AsDouble(), 'g', 15) : value.AsText();
}

} // namespace

TEST(EditTimeZones, SaveLoopAsksTheDialogEditImagesCancelThenOkWithTheShift)
{
    testsupport::TestSettings store;
    TSettings &settings = *store.Settings;
    GSettings = &settings; // the program's settings, as the dialog reads them
    QTemporaryDir zones;
    testsupport::writeFile(zones.filePath(QStringLiteral("zones")),
                           "Rule\tEU\t1981\tmax\t-\tMar\tlastSun\t 1:00u\t1:00\tS\n"
                           "Rule\tEU\t1996\tmax\t-\tOct\tlastSun\t 1:00u\t0\t-\n"
                           "Zone\tEurope/Berlin\t1:00\tEU\tCE%sT\n");
    GCoordinateInfoItems->GetTimeZoneDatabase().LoadFromFolder(QFile::encodeName(zones.path()));
    settings.TimeZoneSelectionUseSystem = false;
    settings.TimeZoneSelectionID = QStringLiteral("Europe/Berlin");
    settings.TimeZoneConsiderDst = true;

    TfrmLodestampMain window;
    TEditCommands &edits = *window.Edits;
    std::vector<TFileFormatOptions> formats = CreateFileFormatOptions();
    edits.FormatOptions = &formats;
    // Taken in winter time; the camera clock's shift of a day moves it into summer time.
    const double taken = testsupport::EncodeDateTime(2024, 3, 30, 23, 0, 0, 0);
    std::unique_ptr<TimageData> image = imagedatatest::MakeReadRecord([&](TimageData &record) {
        record.SetFileName(QStringLiteral("/photos/a.jpg"));
        record.AddSourceValue(fiTakenDate, 0, TVariant::FromDateTime(taken));
    });
    image->SetTakenDateShift(1.0);
    image->SetItemValue(fiCity, QStringLiteral("Bern"));
    edits.AllImages = [&] { return std::vector<TimageData *>{image.get()}; };
    int saves = 0;
    edits.SaveFunction = [&](TimageData &, TImageDataLogItems &, TExifToolSession &) { return ++saves, true; };
    edits.Simulate = [](TimageData &, TImageDataLogItems &) {};
    edits.ReloadSavedImage = [](TimageData *) {};
    std::vector<std::pair<std::vector<TimageData *>, int>> editorCalls;
    edits.OpenEditor = [&](const std::vector<TimageData *> &images, int first, int page) {
        EXPECT_EQ(first, 0);
        editorCalls.emplace_back(images, page);
        return true;
    };

    // The buttons the user presses in the dialog, one run each.
    std::deque<const char *> presses{"edit", "cancel", "ok"};
    int shown = 0;
    TRunnerScript runner([&](QDialog &dialog) {
        auto *selection = dynamic_cast<TfrmTimeZoneSelection *>(&dialog);
        if (!selection || presses.empty())
            return 2;
        ++shown;
        EXPECT_FALSE(selection->btnEditImages->isHidden());
        const QByteArray press = presses.front();
        presses.pop_front();
        QPushButton *button = press == "edit" ? selection->btnEditImages
                              : press == "ok" ? selection->btnOk
                                              : selection->btnCancel;
        EXPECT_TRUE(button->isEnabled()) << press.constData();
        button->click();
        return selection->result();
    });

    ASSERT_FALSE(image->HasTakenDateTimeZone());
    ASSERT_TRUE(image->IsModified());
    EXPECT_FALSE(edits.SaveChanges(false));
    ASSERT_EQ(editorCalls.size(), 1u);
    EXPECT_EQ(editorCalls[0].first, std::vector<TimageData *>{image.get()});
    EXPECT_EQ(editorCalls[0].second, EditorDatePage);
    EXPECT_FALSE(edits.SaveChanges(false));
    EXPECT_EQ(editorCalls.size(), 1u);
    EXPECT_EQ(saves, 0);
    EXPECT_FALSE(image->HasTakenDateTimeZone());

    edits.SaveChanges(false);
    EXPECT_EQ(shown, 3);
    EXPECT_EQ(saves, 1);
    // The offset at the shifted date: summer time, not the winter time of the raw value.
    EXPECT_NEAR(image->GetTakenDateOffset(), 2.0 / 24, 1e-9);
    EXPECT_EQ(edits.AfterSaveStep, 0);
}

// Copy from one record, paste every written field over a read file, undo,
// redo, save through ExifTool, and read the file back.
TEST(EditJourney, PasteUndoRedoAndSaveCarryEveryField)
{
    struct TFieldCase {
        int Field;
        const char *Tag; // the XMP tag the fixture holds and the save writes
        const char *Before;
        TVariant After;
        const char *Written; // as ExifTool reads it back (-n), lists joined by LF
    };
    const double afterTaken = testsupport::EncodeDateTime(2024, 5, 6, 7, 8, 9, 0);
    const TFieldCase cases[] = {
        {fiByline, "Creator", "Anna", "Bruno", "Bruno"},
        {fiBylineTitle, "AuthorsPosition", "Editor", "Photographer", "Photographer"},
        {fiCountryCode, "CountryCode", "CHE", "ITA", "ITA"}, // IPTC wants three letters
        {fiCountry, "Country", "Switzerland", "Italy", "Italy"},
        {fiState, "State", "Bern", "Lazio", "Lazio"},
        {fiCity, "City", "Bern", "Roma", "Roma"},
        {fiSublocation, "Location", "Altstadt", "Trastevere", "Trastevere"},
        {fiArtist, "Artist", "Anna A.", "Bruno B.", "Bruno B."},
        {fiCaption, "Description", "Old caption", "Tiber at dusk, caffè", "Tiber at dusk, caffè"},
        {fiSpecialInstructions, "Instructions", "None", "Embargo", "Embargo"},
        {fiObjectName, "Title", "Old title", "Ponte Sisto", "Ponte Sisto"},
        {fiHeadline, "Headline", "Old headline", "Evening", "Evening"},
        {fiCredit, "Credit", "Agency A", "Agency B", "Agency B"},
        {fiCopyright, "Rights", "(c) A", "(c) B", "(c) B"},
        {fiCaptionWriter, "CaptionWriter", "Ann", "Ben", "Ben"},
        {fiSource, "Source", "Archive", "Scan", "Scan"},
        {fiCategory, "Category", "TRV", "ART", "ART"},
        {fiSuppCategories, "SupplementalCategories", "Old", "New one\nNew two", "New one\nNew two"},
        {fiKeywords, "Subject", "alt", "bridge\nnight\nriver", "bridge\nnight\nriver"},
        {fiRating, "Rating", "2", TVariant(int32_t(4)), "4"},
        {fiTakenDate, "DateTimeOriginal", "2020:01:02 03:04:05+02:00", TVariant::FromDateTime(afterTaken),
         "2024:05:06 07:08:09+02:00"},
        {fiContactAddress, "CreatorAddress", "Old street 1", "Via Roma 2", "Via Roma 2"},
        {fiContactCity, "CreatorCity", "Bern", "Roma", "Roma"},
        {fiContactPostalCode, "CreatorPostalCode", "3000", "00153", "00153"},
        {fiContactRegion, "CreatorRegion", "BE", "RM", "RM"},
        {fiContactCountry, "CreatorCountry", "CH", "IT", "IT"},
        {fiContactPhone, "CreatorWorkTelephone", "+41 1", "+39 2", "+39 2"},
        {fiContactEMail, "CreatorWorkEmail", "old@example.org", "new@example.org", "new@example.org"},
        {fiContactUrl, "CreatorWorkURL", "http://old.example.org", "http://new.example.org",
         "http://new.example.org"},
    };

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("trip.jpg"));
    savetest::MakeImage(path);
    savetest::UseShippedExifToolConfig();
    QList<QByteArray> fixture{"-q", "-overwrite_original", "-XMP:GPSLatitude=46.9", "-XMP:GPSLongitude=7.4"};
    for (const TFieldCase &c : cases)
        fixture << QByteArray("-XMP:") + c.Tag + '=' + c.Before;
    fixture << QFile::encodeName(path);
    savetest::ExifTool(fixture);

    SetImageDataReadFunction(ReadImageDataFile);
    TimageData image;
    image.SetFileName(path);
    image.Refresh(false);
    std::map<int, QString> before;
    for (const TFieldCase &c : cases) {
        before[c.Field] = Shown(image.GetItemValue(c.Field));
        EXPECT_FALSE(before[c.Field].isEmpty()) << "fixture field " << c.Tag;
    }
    EXPECT_NEAR(image.GetLatitude(0), 46.9, 1e-9);

    std::unique_ptr<TimageData> source = imagedatatest::MakeReadRecord([](TimageData &) {});
    for (const TFieldCase &c : cases)
        source->SetItemValue(c.Field, c.After);
    source->SetPosition(false, 0, 41.89, 12.47, NoDirection, 1000, 1000, false);
    // A pasted taken date brings its zone along.
    source->SetTakenDateOffset(2.0 / 24);
    SetImageDataReadFunction(ReadImageDataFile); // the source's making reset it

    TfrmLodestampMain window;
    TEditCommands &edits = *window.Edits;
    std::vector<TFileFormatOptions> formats = CreateFileFormatOptions();
    for (TFileFormatOptions &options : formats)
        for (int i = 0; i < FileFormatOptionCount; ++i)
            options.SetOption(i, i == foOverwriteOriginal);
    edits.FormatOptions = &formats;
    TSaveDataOptions saveOptions;
    saveOptions.ExifToolPath = QStringLiteral("exiftool");
    edits.SaveFunction = MakeExifToolSaveFunction(saveOptions, &formats);
    edits.Simulate = [](TimageData &, TImageDataLogItems &) {};
    edits.AllImages = [&] { return std::vector<TimageData *>{&image}; };
    edits.SelectedImages = [&] { return std::vector<TimageData *>{&image}; };
    edits.FocusedImage = [&] { return source.get(); };
    std::vector<int> fields{fiCoordinates};
    for (const TFieldCase &c : cases)
        fields.push_back(c.Field);
    edits.SelectPasteFields = [&](const QString &, std::vector<int> &chosen, TimageData::TCopyOptions &) {
        chosen = fields;
        return true;
    };

    // The images come through the hooks, not the file list: the commands run directly.
    edits.CopyImageData();
    ASSERT_NE(edits.DataClipboard(), nullptr);
    edits.PasteImageData(edits.DataClipboard(), QString());
    const auto expectEach = [&](const char *stage, bool after) {
        for (const TFieldCase &c : cases)
            EXPECT_EQ(Shown(image.GetItemValue(c.Field)), after ? Shown(c.After) : before[c.Field])
                << stage << ": " << c.Tag;
        EXPECT_NEAR(image.GetLatitude(0), after ? 41.89 : 46.9, 1e-9) << stage;
        EXPECT_NEAR(image.GetLongitude(0), after ? 12.47 : 7.4, 1e-9) << stage;
    };
    expectEach("paste", true);
    EXPECT_EQ(edits.History().GetSetCount(), 1);
    edits.Undo();
    expectEach("undo", false);
    // Nothing derived from the pasted dates stays behind: a save would not touch the file.
    for (int id = 1; id < fiForeignKeys; ++id)
        EXPECT_FALSE(image.GetItemChanged(id)) << "field " << id;
    EXPECT_FALSE(image.IsModified());
    edits.Redo();
    expectEach("redo", true);

    int reports = 0;
    TRunnerScript runner([&](QDialog &) { return ++reports, 1; });
    EXPECT_TRUE(edits.SaveChanges(false));
    ASSERT_EQ(edits.SaveLog().GetCount(), 1);
    EXPECT_FALSE(edits.SaveLog().GetItem(0)->Error) << edits.SaveLog().GetItem(0)->Output.toStdString();
    EXPECT_EQ(reports, 0) << edits.SaveLog().GetItem(0)->Output.toStdString();
    // The saved record was read again from its file: the new values, unchanged.
    expectEach("reread", true);
    EXPECT_FALSE(edits.History().CanUndo());

    const QJsonObject tags = savetest::ReadTags(path);
    for (const TFieldCase &c : cases) {
        const QJsonValue value = tags.value(QStringLiteral("XMP:") + QLatin1String(c.Tag));
        QString written = value.toVariant().toString();
        if (value.isArray())
            written = value.toVariant().toStringList().join(u'\n');
        EXPECT_EQ(written, QString::fromUtf8(c.Written)) << c.Tag;
    }
    EXPECT_NEAR(tags.value(QStringLiteral("XMP:GPSLatitude")).toDouble(), 41.89, 1e-6);
    EXPECT_NEAR(tags.value(QStringLiteral("XMP:GPSLongitude")).toDouble(), 12.47, 1e-6);
    SetImageDataReadFunction(nullptr);
}

// Renaming by the cities ExifTool wrote, read by the program's own reader
// (the sidecar's city for the image that has one): a swapped pair, a
// duplicate, and an upper-case sidecar that follows its image.
TEST(EditJourney, RenameByCitiesReadFromTheFiles)
{
    QTemporaryDir dir;
    const auto path = [&](const char *name) { return dir.filePath(QLatin1String(name)); };
    const char *const names[] = {"N.jpg", "S.jpg", "r1.jpg", "r2.jpg", "IMG_1.JPG"};
    std::map<QString, QByteArray> bytes;
    for (const char *name : names) {
        QImage picture(16, 8, QImage::Format_RGB32);
        picture.fill(QColor(QRgb(qHash(QByteArray(name)) & 0xffffffu)));
        ASSERT_TRUE(picture.save(path(name), "JPEG"));
    }
    savetest::UseShippedExifToolConfig();
    savetest::ExifTool({"-q", "-overwrite_original", "-XMP:City=S", QFile::encodeName(path("N.jpg")), "-execute",
                        "-q", "-overwrite_original", "-XMP:City=N", QFile::encodeName(path("S.jpg")), "-execute",
                        "-q", "-overwrite_original", "-XMP:City=Roma", QFile::encodeName(path("r1.jpg")),
                        QFile::encodeName(path("r2.jpg")), "-execute", "-q", "-XMP:City=A", "-o",
                        QFile::encodeName(path("IMG_1.XMP")), QFile::encodeName(path("IMG_1.JPG"))});
    ASSERT_TRUE(QFileInfo::exists(path("IMG_1.XMP")));
    for (const char *name : names)
        bytes[QLatin1String(name)] = savetest::FileBytes(path(name));
    const QByteArray sidecar = savetest::FileBytes(path("IMG_1.XMP"));

    SetImageDataReadFunction(ReadImageDataFile);
    std::vector<std::unique_ptr<TimageData>> images;
    std::vector<TimageData *> selected;
    for (const char *name : names) {
        images.push_back(std::make_unique<TimageData>());
        images.back()->SetFileName(path(name));
        selected.push_back(images.back().get());
    }
    TfrmLodestampMain window;
    TEditCommands &edits = *window.Edits;
    edits.SelectedImages = [&] { return selected; };
    // As in the list, where selecting the files focuses the first.
    edits.FocusedImage = [&] { return selected.front(); };
    edits.HasFocusedItem = [] { return true; };
    int errorLists = 0;
    TRunnerScript runner([&](QDialog &dialog) {
        if (auto *editor = dynamic_cast<TfrmEditImageDataTextTemplate *>(&dialog)) {
            editor->SetTemplateText(QStringLiteral("{City}"));
            return 1;
        }
        if (auto *result = dynamic_cast<TfrmRenameResult *>(&dialog)) {
            errorLists += result->IsErrorMode();
            return 1;
        }
        return 2;
    });
    edits.RenameFiles();
    SetImageDataReadFunction(nullptr);

    EXPECT_EQ(errorLists, 0);
    // The command read the records itself: the template uses their data.
    const std::map<QString, QString> moved{{"N.jpg", "S.jpg"},     {"S.jpg", "N.jpg"},    {"r1.jpg", "Roma.jpg"},
                                           {"r2.jpg", "Roma_2.jpg"}, {"IMG_1.JPG", "A.JPG"}};
    for (size_t i = 0; i < images.size(); ++i) {
        const QString from = QLatin1String(names[i]);
        const QString to = moved.at(from);
        EXPECT_EQ(images[i]->GetFileName(), dir.filePath(to)) << names[i];
        EXPECT_EQ(savetest::FileBytes(dir.filePath(to)), bytes[from]) << names[i];
    }
    EXPECT_EQ(savetest::FileBytes(dir.filePath(QStringLiteral("A.XMP"))), sidecar);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 6);
}

// The whole window over a folder of JPEGs, as the program runs: the file pane
// lists and reads them, the rating key changes the selected one, Ctrl+S saves
// it through ExifTool, and the list counts it as changed, then as saved.
TEST(EditJourney, WindowRatesSavesAndTheListFollows)
{
    testsupport::TestSettings store;
    GSettings = store.Settings.get();
    QTemporaryDir dir;
    // With XMP in them: by default a JPEG's XMP is only updated, never added.
    QList<QByteArray> addXmp{"-q", "-overwrite_original", "-XMP:Title=Trip"};
    for (const char *name : {"a.jpg", "b.jpg", "c.jpg"}) {
        savetest::MakeImage(dir.filePath(QLatin1String(name)));
        addXmp << QFile::encodeName(dir.filePath(QLatin1String(name)));
    }
    savetest::ExifTool(addXmp);
    const QString target = dir.filePath(QStringLiteral("b.jpg"));
    const QByteArray untouched = savetest::FileBytes(dir.filePath(QStringLiteral("a.jpg")));
    const QByteArray original = savetest::FileBytes(target);
    savetest::UseShippedExifToolConfig();
    InstallImageDataReader();

    TfrmLodestampMain window;
    TFilePane *files = window.FilePane;
    ASSERT_NE(files, nullptr);
    {
        QSignalSpy rebuilt(files, &TFilePane::FilesRebuilt);
        window.ListedFolder = dir.path();
        ASSERT_TRUE(rebuilt.wait(20000));
    }
    files->SelectFilesByPath({target});
    ASSERT_EQ(files->SelectedData().size(), 1u);
    TimageData *record = files->SelectedData().front();
    window.Action(QStringLiteral("acFilesRating4"))->trigger();
    EXPECT_EQ(record->GetItemValue(fiRating).AsInteger(), 4);
    EXPECT_EQ(window.Edits->ChangedCount(), 1);
    EXPECT_TRUE(window.lblFilesStatus->text().endsWith(QLatin1String("1 Changed")))
        << window.lblFilesStatus->text().toStdString();

    int reports = 0;
    TRunnerScript runner([&](QDialog &) { return ++reports, 1; });
    window.Action(QStringLiteral("acSaveChanges"))->trigger();
    EXPECT_EQ(reports, 0);
    ASSERT_EQ(window.Edits->SaveLog().GetCount(), 1);
    EXPECT_FALSE(window.Edits->SaveLog().GetItem(0)->Error) << window.Edits->SaveLog().GetItem(0)->Output.toStdString();
    EXPECT_NE(savetest::FileBytes(target), original);
    EXPECT_EQ(savetest::FileBytes(dir.filePath(QStringLiteral("a.jpg"))), untouched);
    EXPECT_EQ(savetest::ReadTags(target).value(QStringLiteral("XMP:Rating")).toInt(), 4);
    // The record was read again from the saved file; nothing is left to save.
    EXPECT_FALSE(record->IsModified());
    EXPECT_EQ(record->GetItemValue(fiRating).AsInteger(), 4);
    EXPECT_EQ(window.Edits->ChangedCount(), 0);
    EXPECT_FALSE(window.lblFilesStatus->text().contains(QLatin1String("Changed")))
        << window.lblFilesStatus->text().toStdString();
    EXPECT_FALSE(window.Action(QStringLiteral("acSaveChanges"))->isEnabled());
    SetImageDataReadFunction(nullptr);
}

namespace {

// The folders "one" (a.jpg, b.jpg) and "two" (c.jpg).
void MakeTwoFolders(const QTemporaryDir &dir)
{
    for (const char *name : {"one/a.jpg", "one/b.jpg", "two/c.jpg"}) {
        QDir().mkpath(QFileInfo(dir.filePath(QLatin1String(name))).path());
        testsupport::writeFile(dir.filePath(QLatin1String(name)), name);
    }
}

bool BrowseAndWait(TFilePane &files, const QString &folder)
{
    QSignalSpy rebuilt(&files, &TFilePane::FilesRebuilt);
    return files.BrowseTo(folder) && rebuilt.wait(20000);
}

} // namespace

// The edit commands joined to the file list: an edit shows in the counts, a
// renamed file's row follows it, and leaving the folder asks, forgets the
// folder stored for a save that was not made, and empties the history.
TEST(EditWiring, ListFollowsEditsRenamesAndFolderChanges)
{
    QTemporaryDir dir;
    MakeTwoFolders(dir);
    SetImageDataReadFunction([](TimageData &) { return true; });
    TfrmLodestampMain window;
    TFilePane *files = window.FilePane;
    TEditCommands &edits = *window.Edits;
    const auto browse = [&](const QString &folder, bool viaPane) {
        QSignalSpy rebuilt(files, &TFilePane::FilesRebuilt);
        if (!viaPane)
            window.ListedFolder = folder; // as the program lists its first folder
        else if (!files->BrowseTo(folder))
            return false;
        return rebuilt.wait(20000);
    };
    ASSERT_TRUE(browse(dir.filePath(QStringLiteral("one")), false));
    const QString a = dir.filePath(QStringLiteral("one/a.jpg"));
    files->SelectFilesByPath({a});
    edits.SetRating(3);
    EXPECT_TRUE(window.lblFilesStatus->text().endsWith(QLatin1String("1 Changed")))
        << window.lblFilesStatus->text().toStdString();

    {
        TRunnerScript runner([](QDialog &dialog) {
            if (auto *editor = dynamic_cast<TfrmEditImageDataTextTemplate *>(&dialog))
                editor->SetTemplateText(QStringLiteral("renamed"));
            return 1;
        });
        edits.RenameFiles();
    }
    const QString renamed = dir.filePath(QStringLiteral("one/renamed.jpg"));
    EXPECT_TRUE(QFileInfo::exists(renamed));
    EXPECT_EQ(files->Model()->RowOfPath(a), -1);
    const int row = files->Model()->RowOfPath(renamed);
    ASSERT_GE(row, 0);
    EXPECT_EQ(files->Model()->Item(row)->Data()->GetFileName(), renamed);
    EXPECT_TRUE(files->Model()->Item(row)->Data()->IsModified()); // the rename keeps the edit

    // Leaving with a change asks; No leaves without saving and without a step.
    TMessageDialogScript box{mrNo};
    ASSERT_TRUE(browse(dir.filePath(QStringLiteral("two")), true));
    EXPECT_EQ(box.Texts().size(), 1);
    EXPECT_EQ(edits.AfterSaveStep, 0);
    EXPECT_TRUE(edits.AfterSaveFolder.isEmpty());
    EXPECT_FALSE(edits.History().CanUndo());
    edits.Undo(); // the freed records are gone from the history: nothing to do
    EXPECT_EQ(edits.ChangedCount(), 0);
    SetImageDataReadFunction(nullptr);
}

// The list's records report their reads to the edit commands (a new folder
// restarts the statistics), and renaming needs the list's focused item.
TEST(EditWiring, ReadsReachTheEditsAndRenamingNeedsTheFocus)
{
    SetImageDataReadFunction([](TimageData &) { return true; });
    QTemporaryDir dir;
    MakeTwoFolders(dir);
    TfrmLodestampMain window;
    TEditCommands &edits = *window.Edits;
    TFilePane *files = window.FilePane;
    const auto browse = [files](const QString &folder) { return BrowseAndWait(*files, folder); };
    ASSERT_TRUE(browse(dir.filePath(QStringLiteral("one"))));
    const QString a = dir.filePath(QStringLiteral("one/a.jpg"));
    TimageData *record = files->Model()->Item(files->Model()->RowOfPath(a))->Data();
    ASSERT_NE(record, nullptr);
    const int before = edits.ReadNotifications;
    record->Refresh(true);
    EXPECT_EQ(edits.ReadNotifications, before + 1);

    edits.ReadNotifications = 1000;
    ASSERT_TRUE(browse(dir.filePath(QStringLiteral("two"))));
    EXPECT_LT(edits.ReadNotifications, 1000);
    ASSERT_TRUE(browse(dir.filePath(QStringLiteral("one"))));

    int dialogs = 0;
    TRunnerScript runner([&](QDialog &) { return ++dialogs, 2; });
    files->SelectFilesByPath({a});
    files->Selection()->clearCurrentIndex();
    ASSERT_TRUE(files->Selection()->hasSelection());
    edits.RenameFiles();
    EXPECT_EQ(dialogs, 0);
    files->SelectFilesByPath({a});
    edits.RenameFiles();
    EXPECT_EQ(dialogs, 1);
    SetImageDataReadFunction(nullptr);
}
