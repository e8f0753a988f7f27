// SPDX-License-Identifier: GPL-3.0-or-later
// The uploads and the Google Earth export from the window: the upload
// dialogs scripted over the copies they are given, and the export with its
// options, its target questions, its thread, its end and Escape.
#include "WindowJourneySupport.h"
#include "community/CommunityFakes.h"
#include "ExportDialogScript.h"

#include "community/ImageCommunitySettings.h"

#include "community/UploadFixtures.h"
#include "community/ui/ufrmUploadMavelo.h"
#include "community/ui/ufrmUploadReplace.h"
#include "community/ui/ufrmUploadWuro.h"
#include "dialogs/ufrmEditImageDataTextTemplate.h"
#include "dialogs/ufrmExportGoogleEarth.h"
#include "dialogs/ufrmSelectExportDir.h"
#include "foundation/Strings.h"
#include "geodata/GpsTracks.h"
#include "imagedata/ImageDataFields.h"
#include "mainwindow/MetadataPane.h"
#include "settings/StartupOptions.h"
#include "mainwindow/ShareCommands.h"
#include "mainwindow/TracksPane.h"
#include "platform/DelphiFormat.h"
#include "platform/IniFile.h"

#include <QAction>
#include <QDesktopServices>
#include <QFileDialog>
#include <QCryptographicHash>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QFileInfo>
#include <QJsonArray>
#include <QTimer>
#include <QProgressBar>
#include <QUrl>

#include <stdexcept>

using exporttest::ExportDialogs;
using windowjourney::WindowJourney;

namespace {

// Receives what the program opens through the desktop while it lives.
class TUrlCatcher : public QObject {
    Q_OBJECT
public:
    TUrlCatcher() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "Open"); }
    ~TUrlCatcher() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    QList<QUrl> Opened;
public slots:
    void Open(const QUrl &url) { Opened << url; }
};

class ShareCommands : public WindowJourney {
protected:
    // a and b with a position, c without.
    void OpenPhotos()
    {
        MakeJpeg(QStringLiteral("a.jpg"), {"-GPSLatitude=47.25", "-GPSLatitudeRef=N", "-GPSLongitude=8.5",
                                           "-GPSLongitudeRef=E"});
        MakeJpeg(QStringLiteral("b.jpg"), {"-GPSLatitude=46.75", "-GPSLatitudeRef=N", "-GPSLongitude=7.25",
                                           "-GPSLongitudeRef=E"});
        MakeJpeg(QStringLiteral("c.jpg"));
        OpenFolder();
        Sharing = Window->Sharing;
        ASSERT_NE(Sharing, nullptr);
        // The services are the fake on 127.0.0.1; the second one's dialog
        // asks for its categories as it opens.
        Sharing->HttpFactory = Clients.Factory();
        // As a desktop with a program for KMZ files.
        Sharing->DesktopOpens = [](const QString &) { return true; };
        platform::IniFile ini(Settings->ConfigFileName, platform::IniFile::Mode::WriteThrough);
        for (const char *section : {WuroSection, MaveloSection})
            ini.WriteString(QLatin1String(section), QStringLiteral("ApiUrl"), QString::fromLatin1(Server.Base()));
        Server.On("get_api_sig", "S");
        Server.On("get_categories", "<?xml version=\"1.0\"?>\n<category_list status=\"ok\">"
                                    "<c><id>1</id><caption>City</caption></c></category_list>");
    }
    [[nodiscard]] QString Out(const QString &name = {}) const
    {
        QDir().mkpath(Dir.filePath(QStringLiteral("out")));
        return name.isEmpty() ? Dir.filePath(QStringLiteral("out")) : Dir.filePath(QStringLiteral("out/") + name);
    }
    // Starts an export once the actions have seen the selection's positions:
    // they count only records already read. The folder export's action is
    // hidden, so never shows as enabled: the shown one tells for both.
    void Export(const char *action)
    {
        ASSERT_TRUE(Files->ReadAllFilesData());
        ASSERT_TRUE(Window->Action(QStringLiteral("acFilesExportGoogleEarth"))->isEnabled());
        Window->Action(QLatin1String(action))->trigger();
    }
    // Waits until a started export has ended.
    void WaitForTheEnd()
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !Window->Busy.Working; }, 60000));
    }

    communitytest::FakeCommunityServer Server;
    communitytest::HttpClients Clients;
    TShareCommands *Sharing = nullptr;
};

// A scripted upload dialog: the changes it makes to its copies, each
// reported through the window's callback.
struct TScriptedUpload {
    std::function<void(const QList<TimageData *> &copies, const std::function<void(TimageData *)> &changed)> Run;
    QStringList Names; // the copies' files
    int Runs = 0;

    int operator()(QDialog &dialog)
    {
        auto *upload = dynamic_cast<TfrmUploadCommunity *>(&dialog);
        if (!upload)
            return int(mrCancel);
        ++Runs;
        for (TimageData *copy : upload->RunImages())
            Names << QFileInfo(copy->GetFileName()).fileName();
        if (Run)
            Run(upload->RunImages(), upload->Client().Events.OnImageDataChanged);
        return int(mrOk);
    }
};

TimageData *CopyOf(const QList<TimageData *> &copies, const QString &name)
{
    for (TimageData *copy : copies)
        if (QFileInfo(copy->GetFileName()).fileName() == name)
            return copy;
    return nullptr;
}

QString City(TimageData &image) { return image.GetItemValue(fiCity).AsText(); }

} // namespace

// The second community's upload has no visible command in any edition: its
// start option opens the dialog over the selection all the same.
TEST_F(ShareCommands, TheUploadStartOptionOpensTheSecondCommunitysDialog)
{
    OpenPhotos();
    EXPECT_FALSE(Window->Action(QStringLiteral("acFilesUploadMavelo"))->isVisible());
    TScriptedUpload upload;
    TfrmLodestampMain::DialogRunner = std::ref(upload);
    Window->StartupOptions = TStartupOptions({"/SELECTALL", "/UPLOAD_MAVELO"});
    Window->ProcessStartupOptions();
    EXPECT_EQ(upload.Runs, 1);
    EXPECT_EQ(upload.Names, (QStringList{"a.jpg", "b.jpg", "c.jpg"}));
    EXPECT_FALSE(Window->StartupOptions.UploadMavelo);
}

// The values a synchronisation takes from the service are saved with the
// next save: the run stored the photo's id in the file (a new file), and the
// item's record takes that file as the one it read.
TEST_F(ShareCommands, SynchronisedValuesOfAnUploadAreSaved)
{
    const QString path = MakeJpeg(QStringLiteral("a.jpg"), {"-XMP:Headline=Local", "-XMP-dc:Subject=b"});
    OpenFolder();
    Window->Sharing->HttpFactory = Clients.Factory();
    {
        platform::IniFile ini(Settings->ConfigFileName, platform::IniFile::Mode::WriteThrough);
        ini.WriteString(QLatin1String(WuroSection), QStringLiteral("ApiUrl"), QString::fromLatin1(Server.Base()));
    }
    SelectFiles({QStringLiteral("a.jpg")});
    // The same picture is on the service, with its own caption and keywords.
    const std::string md5 =
        QCryptographicHash::hash(uploadtest::FileBytes(path), QCryptographicHash::Md5).toHex().toStdString();
    Server.On("get_api_signature.php", "SIG");
    Server.On("get_albums_xml.php", uploadtest::WuroAlbums(""));
    Server.On("get_photos_xml.php",
              uploadtest::WuroPhotos(uploadtest::WuroPhoto(
                  "41", md5, "<caption>Remote title</caption><tags>a</tags><privacy>0</privacy>",
                  "http://127.0.0.1:1/none/", 32, 24)));
    Server.On("update_photo_xml.php", uploadtest::Ok("update_photo"));
    int conflicts = 0;
    TfrmLodestampMain::DialogRunner = [&](QDialog &dialog) {
        if (auto *conflict = dynamic_cast<TfrmUploadReplace *>(&dialog)) {
            ++conflicts;
            conflict->ActionCombo(sfCaption)->SelectAction(caReplaceLocally);
            conflict->ActionCombo(sfKeywords)->SelectAction(caMergeBoth);
            conflict->btnOk->click();
            return conflict->result();
        }
        auto *upload = dynamic_cast<TfrmUploadWuro *>(&dialog);
        if (!upload)
            return int(mrCancel);
        upload->edUsername->setText(QStringLiteral("me"));
        upload->edPassword->setText(QStringLiteral("secret"));
        upload->rbtnUploadImages->setChecked(true);
        QTimer::singleShot(0, upload, [upload] { upload->btnOk->click(); });
        return upload->exec();
    };
    {
        TMessageDialogScript summary{mrNo};
        Window->Action(QStringLiteral("acFilesUploadWuro"))->trigger();
        EXPECT_EQ(summary.Texts().size(), 1);
    }
    // A refused save would report; the report is answered, and counted.
    int reports = 0;
    TfrmLodestampMain::DialogRunner = [&](QDialog &) { return ++reports, int(mrOk); };
    TMessageDialogScript saving{mrOk};
    ASSERT_EQ(conflicts, 1);
    EXPECT_EQ(uploadtest::StoredKeys(path), QStringList{QStringLiteral("wuro me:41")});
    EXPECT_EQ(Record(QStringLiteral("a.jpg")).GetItemValue(fiHeadline).AsText(), QStringLiteral("Remote title"));
    ASSERT_EQ(Edits->ChangedCount(), 1);

    Window->Action(QStringLiteral("acSaveChanges"))->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Window->Busy.Working; }, 60000));
    for (int i = 0; i < Edits->SaveLog().GetCount(); ++i)
        EXPECT_FALSE(Edits->SaveLog().GetItem(i)->Error) << Edits->SaveLog().GetItem(i)->Output.toStdString();
    EXPECT_EQ(Edits->ChangedCount(), 0);
    EXPECT_EQ(reports, 0);
    EXPECT_TRUE(saving.Texts().isEmpty()) << saving.Texts().join(u'|').toStdString();
    const QJsonObject tags = uploadtest::ReadTags(path);
    EXPECT_EQ(tags.value(QStringLiteral("XMP-photoshop:Headline")).toString(), QStringLiteral("Remote title"));
    QStringList keywords = tags.value(QStringLiteral("XMP-dc:Subject")).toVariant().toStringList();
    keywords.sort();
    EXPECT_EQ(keywords, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(uploadtest::StoredKeys(path), QStringList{QStringLiteral("wuro me:41")});
}

// The upload option sent to the running window opens the dialog over the
// file it names, though nothing was selected before. The action that
// carries the options runs again while the dialog is open (after a folder
// load, when the map reports ready): that starts nothing, and the dialog's
// changes still reach the window's record, as one undo set.
TEST_F(ShareCommands, TheUploadOptionSentToTheWindowRunsOnceAndItsChangesReachTheWindow)
{
    OpenPhotos();
    Files->Selection()->clearSelection();
    QAction *upload = Window->Action(QStringLiteral("acFilesUploadMavelo"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !upload->isEnabled(); }));
    QAction *options = Window->Action(QStringLiteral("acTimerProcessStartupOptions"));
    TScriptedUpload scripted;
    int optionRuns = 0;
    scripted.Run = [&](const QList<TimageData *> &copies, const std::function<void(TimageData *)> &changed) {
        const QMetaObject::Connection counting =
            QObject::connect(options, &QAction::triggered, [&] { ++optionRuns; });
        Window->Busy.PostAction(options);
        EXPECT_TRUE(QTest::qWaitFor([&] { return optionRuns > 0; }));
        QObject::disconnect(counting);
        if (TimageData *b = CopyOf(copies, QStringLiteral("b.jpg"))) {
            b->SetItemValue(fiCity, QStringLiteral("Biel"));
            changed(b);
        }
    };
    TfrmLodestampMain::DialogRunner = std::ref(scripted);
    Window->ReceiveForwardedCommandLine(QFile::encodeName(Dir.filePath(QStringLiteral("b.jpg"))) + char(0xFF)
                                        + "/UPLOAD_MAVELO");
    ASSERT_TRUE(QTest::qWaitFor([&] { return scripted.Runs > 0; }));
    EXPECT_EQ(optionRuns, 1);
    EXPECT_EQ(scripted.Runs, 1);
    EXPECT_EQ(scripted.Names, QStringList{QStringLiteral("b.jpg")});
    EXPECT_EQ(City(Record(QStringLiteral("b.jpg"))), QStringLiteral("Biel"));
    EXPECT_EQ(Edits->History().GetSetCount(), 1);
    EXPECT_FALSE(Edits->History().InChangeMode());
    EXPECT_FALSE(Window->StartupOptions.UploadMavelo);
}

TEST_F(ShareCommands, UploadChangesMakeOneUndoSetAndAFailingCopyIsLeftOut)
{
    OpenPhotos();
    SelectFiles({QStringLiteral("a.jpg"), QStringLiteral("b.jpg"), QStringLiteral("c.jpg")});
    TChangesHistory &history = Edits->History();

    // Nothing changed: no undo set.
    TScriptedUpload quiet;
    TfrmLodestampMain::DialogRunner = std::ref(quiet);
    Window->Action(QStringLiteral("acFilesUploadWuro"))->trigger();
    EXPECT_EQ(quiet.Runs, 1);
    EXPECT_EQ(quiet.Names, (QStringList{"a.jpg", "b.jpg", "c.jpg"}));
    EXPECT_EQ(history.GetSetCount(), 0);
    EXPECT_FALSE(history.InChangeMode());

    // a changed twice, b once, all through the callback: one set.
    TScriptedUpload changing;
    changing.Run = [](const QList<TimageData *> &copies, const std::function<void(TimageData *)> &changed) {
        TimageData *a = CopyOf(copies, QStringLiteral("a.jpg"));
        TimageData *b = CopyOf(copies, QStringLiteral("b.jpg"));
        a->SetItemValue(fiCity, QStringLiteral("Thun"));
        changed(a);
        a->SetItemValue(fiCity, QStringLiteral("Spiez"));
        changed(a);
        b->SetItemValue(fiCity, QStringLiteral("Biel"));
        changed(b);
    };
    TfrmLodestampMain::DialogRunner = std::ref(changing);
    Window->Action(QStringLiteral("acFilesUploadMavelo"))->trigger();
    ASSERT_EQ(changing.Runs, 1);
    EXPECT_EQ(City(Record(QStringLiteral("a.jpg"))), QStringLiteral("Spiez"));
    EXPECT_EQ(City(Record(QStringLiteral("b.jpg"))), QStringLiteral("Biel"));
    EXPECT_EQ(history.GetSetCount(), 1);
    EXPECT_EQ(Edits->ChangedCount(), 2);
    EXPECT_TRUE(Window->Action(QStringLiteral("acFilesUndo"))->isEnabled());
    Window->Action(QStringLiteral("acFilesUndo"))->trigger();
    EXPECT_TRUE(City(Record(QStringLiteral("a.jpg"))).isEmpty());
    EXPECT_TRUE(City(Record(QStringLiteral("b.jpg"))).isEmpty());
    EXPECT_EQ(Edits->ChangedCount(), 0);

    // A copy that cannot be made is left out without a word.
    Sharing->FillUploadCopy = [](TimageData &copy, const TimageData &image) {
        if (image.GetFileName().endsWith(QLatin1String("b.jpg")))
            throw std::runtime_error("no memory");
        copy.Assign(image, true);
    };
    TScriptedUpload partial;
    TfrmLodestampMain::DialogRunner = std::ref(partial);
    Window->Action(QStringLiteral("acFilesUploadWuro"))->trigger();
    EXPECT_EQ(partial.Names, (QStringList{"a.jpg", "c.jpg"}));
    EXPECT_TRUE(Boxes.Texts().isEmpty()) << Boxes.Texts().join(u'|').toStdString();
}

TEST_F(ShareCommands, AnUploadDialogThatRaisesClosesTheUndoSetAndSaysWhy)
{
    OpenPhotos();
    SelectFiles({QStringLiteral("a.jpg")});
    TfrmLodestampMain::DialogRunner = [](QDialog &dialog) -> int {
        auto *upload = dynamic_cast<TfrmUploadCommunity *>(&dialog);
        if (!upload)
            return int(mrCancel);
        TimageData *copy = upload->RunImages().value(0);
        copy->SetItemValue(fiCity, QStringLiteral("Thun"));
        upload->Client().Events.OnImageDataChanged(copy);
        throw std::runtime_error("The service went away");
    };
    Window->Action(QStringLiteral("acFilesUploadWuro"))->trigger();
    EXPECT_FALSE(Edits->History().InChangeMode());
    EXPECT_FALSE(Window->ModalDialogOpen);
    // What was changed before stays, as one set.
    EXPECT_EQ(Edits->History().GetSetCount(), 1);
    EXPECT_EQ(City(Record(QStringLiteral("a.jpg"))), QStringLiteral("Thun"));
    EXPECT_EQ(Boxes.Texts(), QStringList{QStringLiteral("The service went away")});
}

TEST_F(ShareCommands, AnExportWithoutGeotaggedImagesSaysSoAndStartsNoThread)
{
    OpenPhotos();
    SelectFiles({QStringLiteral("c.jpg")});
    int dialogs = 0;
    TfrmLodestampMain::DialogRunner = [&](QDialog &) { return ++dialogs, int(mrCancel); };
    Sharing->ExportGoogleEarth(ekKmz);
    EXPECT_EQ(Boxes.Texts(), QStringList{GetUiText(375)});
    EXPECT_EQ(dialogs, 0);
    EXPECT_EQ(Sharing->ExportThread(), nullptr);
    EXPECT_FALSE(Window->Busy.Working);

    // Busy: refused with the plain text, before any question.
    SelectFiles({QStringLiteral("a.jpg")});
    ASSERT_TRUE(Window->BeginWork(0, QString()));
    Sharing->ExportGoogleEarth(ekKmz);
    Window->EndWork();
    EXPECT_EQ(Boxes.Texts().value(1), QStringLiteral("Export not possible. Application already working!"));
    EXPECT_EQ(dialogs, 0);
    EXPECT_EQ(Sharing->ExportThread(), nullptr);
}

// The options from the window: the track group follows the tracks shown on
// the map, and "..." reaches the caption editor through the window's runner.
TEST_F(ShareCommands, TheOptionsSeeTheVisibleTracksAndOpenTheCaptionEditor)
{
    OpenPhotos();
    SelectFiles({QStringLiteral("a.jpg"), QStringLiteral("b.jpg")});
    QList<bool> trackGroup;
    QStringList opened;
    TfrmLodestampMain::DialogRunner = [&](QDialog &dialog) {
        opened << dialog.objectName();
        if (auto *options = dynamic_cast<TfrmExportGoogleEarth *>(&dialog)) {
            trackGroup << options->GetStates().IncludeTracks;
            options->btnEditCaptionCustomClick();
        }
        return int(mrCancel);
    };
    Sharing->ExportGoogleEarth(ekKmz);
    testsupport::writeFile(Dir.filePath(QStringLiteral("walk.gpx")),
                           "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" creator=\"test\" "
                           "xmlns=\"http://www.topografix.com/GPX/1/1\"><trk><trkseg>"
                           "<trkpt lat=\"47.0\" lon=\"8.0\"><time>2010-05-01T09:00:00Z</time></trkpt>"
                           "<trkpt lat=\"47.1\" lon=\"8.1\"><time>2010-05-01T09:01:00Z</time></trkpt>"
                           "</trkseg></trk></gpx>\n");
    Window->TracksPane->OpenTrackFiles({Dir.filePath(QStringLiteral("walk.gpx"))});
    ASSERT_GT(Window->TracksPane->Tracks().GetVisibleCount(), 0);
    Sharing->ExportGoogleEarth(ekKmz);
    EXPECT_EQ(trackGroup, (QList<bool>{false, true}));
    EXPECT_EQ(opened, (QStringList{"frmExportGoogleEarth", "frmEditImageDataTextTemplate", "frmExportGoogleEarth",
                                   "frmEditImageDataTextTemplate"}));
    EXPECT_EQ(Sharing->ExportThread(), nullptr);
}

// The KMZ target: the listed folder when "UseCurrentDir" is set, else the
// stored folder, which then follows the choice; an existing file answered
// No asks again; the end offers to open the file, and Yes opens it.
TEST_F(ShareCommands, KmzExportAsksForTheFileRunsAndOpensTheResult)
{
    OpenPhotos();
    SelectFiles({QStringLiteral("a.jpg"), QStringLiteral("b.jpg"), QStringLiteral("c.jpg")});
    const QString stored = Out();
    const QString chosen = Dir.filePath(QStringLiteral("chosen"));
    QDir().mkpath(chosen);
    testsupport::writeFile(Out(QStringLiteral("old.kmz")), "old");
    for (const bool useListedFolder : {false, true}) {
        SCOPED_TRACE(useListedFolder);
        Settings->ExportGoogleEarthUseCurrentDir = useListedFolder;
        Settings->ExportGoogleEarthDirectory = stored;
        const QString target = QDir(chosen).filePath(useListedFolder ? "second.kmz" : "first.kmz");
        QStringList startFolders, titles;
        int saveDialogs = 0;
        TfrmLodestampMain::DialogRunner = ExportDialogs([&](QFileDialog &save) {
            titles << save.windowTitle();
            startFolders << QDir::cleanPath(save.directory().absolutePath());
            // First an existing file (answered No), then a new one.
            save.selectFile(saveDialogs++ == 0 ? Out(QStringLiteral("old.kmz")) : target);
            return int(QDialog::Accepted);
        });
        TMessageDialogScript answers{mrNo, mrYes};
        TUrlCatcher urls;
        Export("acFilesExportGoogleEarth");
        ASSERT_NE(Sharing->ExportThread(), nullptr);
        EXPECT_TRUE(Window->Busy.Working);
        WaitForTheEnd();

        EXPECT_EQ(saveDialogs, 2);
        EXPECT_EQ(titles.value(0), GetUiText(391)); // "Export to Google Maps", as it always was
        const QString listed = QDir::cleanPath(Dir.path());
        // The dialog opens in that folder; asked again, on the file it gave.
        EXPECT_EQ(startFolders, (QStringList{useListedFolder ? listed : stored, stored}));
        EXPECT_EQ(Settings->ExportGoogleEarthDirectory, useListedFolder ? stored : chosen);
        ASSERT_EQ(answers.Texts().size(), 2);
        EXPECT_EQ(answers.Texts()[0], platform::DelphiFormat(GetUiText(750), {QStringLiteral("old.kmz")}));
        EXPECT_EQ(answers.Texts()[1], GetUiText(397));
        EXPECT_EQ(urls.Opened, QList<QUrl>{QUrl::fromLocalFile(target)});
        EXPECT_GT(QFileInfo(target).size(), 0);
        EXPECT_EQ(testsupport::readFile(Out(QStringLiteral("old.kmz"))), QByteArray("old"));
        // The bar went back to the status text.
        EXPECT_FALSE(Window->pbFiles->isVisible());
        EXPECT_EQ(Window->windowTitle(), QDir(Dir.path()).dirName() + QStringLiteral(" \u2014 Lodestamp"));
    }
}

// The archive's name is offered again for the same folder's next export,
// and forgotten when a folder is loaded.
TEST_F(ShareCommands, AFolderLoadForgetsTheLastArchivesName)
{
    OpenPhotos();
    SelectFiles({QStringLiteral("a.jpg"), QStringLiteral("b.jpg")});
    Settings->ExportGoogleEarthUseCurrentDir = false;
    Settings->ExportGoogleEarthDirectory = Out();
    QStringList offered;
    const auto exportOnce = [&](bool write) {
        TfrmLodestampMain::DialogRunner = ExportDialogs([&](QFileDialog &save) {
            const QStringList proposed = save.selectedFiles();
            offered << (proposed.isEmpty() ? QString() : QFileInfo(proposed.first()).fileName());
            if (!write)
                return int(QDialog::Rejected);
            save.selectFile(Out(QStringLiteral("trip.kmz")));
            return int(QDialog::Accepted);
        });
        TMessageDialogScript answers{mrNo};
        Export("acFilesExportGoogleEarth");
        WaitForTheEnd();
    };
    exportOnce(true);
    ASSERT_TRUE(QFileInfo(Out(QStringLiteral("trip.kmz"))).isFile());
    exportOnce(false);
    EXPECT_EQ(offered.value(1), QStringLiteral("trip.kmz"));

    QSignalSpy rebuilt(Files, &TFilePane::FilesRebuilt);
    Window->Action(QStringLiteral("acFilesRefresh"))->trigger();
    if (rebuilt.isEmpty())
        ASSERT_TRUE(rebuilt.wait(10000));
    SelectFiles({QStringLiteral("a.jpg"), QStringLiteral("b.jpg")});
    exportOnce(false);
    ASSERT_EQ(offered.size(), 3);
    EXPECT_NE(offered[2], QStringLiteral("trip.kmz"));
}

// An archive that cannot be written is a failure the user is told of, with
// why, and not a silent end; no question to open it comes.
TEST_F(ShareCommands, AKmzExportThatCannotWriteItsFileSaysWhy)
{
    OpenPhotos();
    SelectFiles({QStringLiteral("a.jpg"), QStringLiteral("b.jpg")});
    const struct {
        const char *Case;
        std::function<void(const QString &folder)> Spoil; // after the file is chosen
    } cases[] = {
        {"the folder is gone", [](const QString &folder) { ASSERT_TRUE(QDir(folder).removeRecursively()); }},
        {"a file stands in place of the folder",
         [](const QString &folder) {
             ASSERT_TRUE(QDir(folder).removeRecursively());
             testsupport::writeFile(folder, "not a folder");
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Case);
        const QString folder = Dir.filePath(QStringLiteral("target"));
        QFile::remove(folder);
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString target = QDir(folder).filePath(QStringLiteral("trip.kmz"));
        TfrmLodestampMain::DialogRunner = ExportDialogs([&](QFileDialog &save) {
            save.selectFile(target);
            c.Spoil(folder);
            return int(QDialog::Accepted);
        });
        TMessageDialogScript answers{mrOk};
        TUrlCatcher urls;
        Export("acFilesExportGoogleEarth");
        ASSERT_NE(Sharing->ExportThread(), nullptr);
        WaitForTheEnd();
        ASSERT_EQ(answers.Requests().size(), 1u) << answers.Texts().join('\n').toStdString();
        EXPECT_EQ(answers.Requests()[0].Type, mtError);
        EXPECT_EQ(answers.Texts()[0], Sharing->ExportThread()->GetErrorText());
        EXPECT_TRUE(answers.Texts()[0].contains(target)) << answers.Texts()[0].toStdString();
        EXPECT_TRUE(urls.Opened.isEmpty());
        EXPECT_FALSE(QFileInfo::exists(target));
        EXPECT_FALSE(Window->Busy.Working);
    }
}

// Yes to opening the export where no program opens KMZ files: the desktop is
// not handed a file it would drop; the user learns why and what to install.
TEST_F(ShareCommands, OpeningAKmzNoProgramOpensSaysSoAndWhatToInstall)
{
    OpenPhotos();
    SelectFiles({QStringLiteral("a.jpg"), QStringLiteral("b.jpg")});
    const QString target = Out(QStringLiteral("trip.kmz"));
    QStringList asked;
    Sharing->DesktopOpens = [&](const QString &type) { return asked << type, false; };
    TfrmLodestampMain::DialogRunner = ExportDialogs([&](QFileDialog &save) {
        save.selectFile(target);
        return int(QDialog::Accepted);
    });
    TMessageDialogScript answers{mrYes, mrOk};
    TUrlCatcher urls;
    // The busy line counts the images done, beside its Cancel button.
    QStringList bars;
    bool cancelShown = true;
    QObject::connect(Window->pbFiles, &QProgressBar::valueChanged, Window.get(), [&](int value) {
        if (value == 0)
            return;
        bars << Window->pbFiles->text();
        cancelShown = cancelShown && Window->btnFilesCancel->isVisible();
    });
    Export("acFilesExportGoogleEarth");
    WaitForTheEnd();
    ASSERT_FALSE(bars.isEmpty());
    EXPECT_TRUE(bars.last().endsWith(QStringLiteral(" 2 of 2 (100%)"))) << bars.last().toStdString();
    EXPECT_TRUE(cancelShown);
    EXPECT_TRUE(Window->btnFilesCancel->isHidden());
    EXPECT_GT(QFileInfo(target).size(), 0);
    EXPECT_EQ(asked, QStringList{QStringLiteral("application/vnd.google-earth.kmz")});
    EXPECT_TRUE(urls.Opened.isEmpty());
    ASSERT_EQ(answers.Texts().size(), 2);
    EXPECT_EQ(answers.Texts()[0], GetUiText(397));
    EXPECT_EQ(answers.Texts()[1], "No program on this computer opens KMZ files, so \"" + target
                                      + "\" was not opened.\r\n\r\nInstall Google Earth or another program that "
                                        "opens them, then open the file from its folder.");
}

TEST_F(ShareCommands, FolderExportTakesTheListedFoldersNameAndStoresTheFolder)
{
    OpenPhotos();
    SelectFiles({QStringLiteral("a.jpg"), QStringLiteral("b.jpg")});
    Settings->ExportGoogleMapsDirectory = Out();
    const QString chosen = Dir.filePath(QStringLiteral("web"));
    QDir().mkpath(chosen);
    QString offeredFolder, offeredName;
    TfrmLodestampMain::DialogRunner = ExportDialogs({}, [&](TfrmSelectExportDir &target) {
        offeredFolder = target.GetFolder();
        offeredName = target.GetName();
        target.SetFolder(chosen);
        target.SetName(QStringLiteral("Trip"));
        return int(mrOk);
    });
    TMessageDialogScript answers{mrNo};
    Export("acFilesExportGoogleMaps");
    WaitForTheEnd();
    EXPECT_EQ(offeredFolder, Out());
    EXPECT_EQ(offeredName, QDir(Dir.path()).dirName());
    EXPECT_EQ(Settings->ExportGoogleMapsDirectory, chosen);
    EXPECT_EQ(Sharing->LastExportName, QStringLiteral("Trip"));
    EXPECT_EQ(answers.Texts(), QStringList{GetUiText(397)});
    EXPECT_FALSE(QDir(QDir(chosen).filePath(QStringLiteral("Trip"))).isEmpty());
}

// A second export frees the first before it asks anything; Escape during a
// run ends the busy state once and frees the thread. Either run may have
// completed by then: the end runs once whichever way it went.
TEST_F(ShareCommands, ASecondExportAndEscapeStopTheRunningOne)
{
    OpenPhotos();
    SelectFiles({QStringLiteral("a.jpg"), QStringLiteral("b.jpg")});
    int cursorPushes = 0, cursorPops = 0;
    const auto setCursor = Window->Busy.SetWaitCursor;
    Window->Busy.SetWaitCursor = [&, setCursor](bool on) {
        ++(on ? cursorPushes : cursorPops);
        setCursor(on);
    };
    QSignalSpy ends(Sharing, &TShareCommands::ExportEnded);
    int file = 0;
    bool firstFreedBeforeAsking = false;
    const auto dialogs = ExportDialogs([&](QFileDialog &save) {
        save.selectFile(Out(QStringLiteral("run%1.kmz").arg(file++)));
        return int(QDialog::Accepted);
    });
    TfrmLodestampMain::DialogRunner = [&](QDialog &dialog) {
        if (file == 1 && dynamic_cast<TfrmExportGoogleEarth *>(&dialog))
            firstFreedBeforeAsking = Sharing->ExportThread() == nullptr && !Window->Busy.Working;
        return dialogs(dialog);
    };
    TMessageDialogScript answers{mrNo, mrNo, mrNo};
    Export("acFilesExportGoogleEarth");
    ASSERT_TRUE(Window->Busy.Working);
    Sharing->ExportGoogleEarth(ekKmz);
    EXPECT_TRUE(firstFreedBeforeAsking);
    EXPECT_EQ(ends.size(), 1);
    ASSERT_TRUE(Window->Busy.Working);

    Window->Action(QStringLiteral("acCancel"))->trigger();
    EXPECT_FALSE(Window->Busy.Working);
    EXPECT_EQ(Sharing->ExportThread(), nullptr);
    EXPECT_EQ(ends.size(), 2);
    QCoreApplication::processEvents();
    EXPECT_EQ(ends.size(), 2);
    EXPECT_EQ(cursorPushes, cursorPops);
    EXPECT_FALSE(Window->pbFiles->isVisible());
    EXPECT_LE(answers.Texts().size(), 2);
}

#include "ShareCommandsTest.moc"
