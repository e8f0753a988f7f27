// SPDX-License-Identifier: GPL-3.0-or-later
// Both upload dialogs driven offscreen against the fake services, with real
// pictures and the real ExifTool; every message answered by a script.
#include "community/ImageCommunitySettings.h"
#include "community/ImageCommunityWuro.h"
#include "community/UploadRules.h"
#include "community/ui/CommunityUpload.h"
#include "community/ui/CommunityWidgets.h"
#include "community/ImageCommunitySync.h"
#include "community/ui/ufrmUploadMavelo.h"
#include "community/ui/ufrmUploadReplace.h"
#include "community/ui/ufrmUploadWuro.h"
#include "foundation/Strings2.h"
#include "imagedata/ImageDataFields.h"
#include "platform/DelphiFormat.h"

#include "UploadDialogFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

using namespace communitytest;
using namespace uploadtest;

namespace {

// Runs whole uploads through the Wuro and Mavelo dialogs and checks the messages shown, the
// requests sent and what is left in the picture files, the settings and the dialog. A test scripts
// the server, adds its pictures and then builds the dialog, which is given those pictures. Message
// boxes are answered in order by a TMessageDialogScript, which has to exist before the first one
// can appear. A run goes on while the event loop turns, so the tests press the button and then
// wait until the client is no longer busy.
QString T(int id) { return GetUiText2(id); }

QString Format(int id, std::initializer_list<platform::FormatArg> args)
{
    return platform::DelphiFormat(GetUiText2(id), args);
}

// By default the service knows no album and no photo, so each picture is new to it and gets
// posted.
struct WuroDialog : UploadDialogFixture {
    WuroDialog()
    {
        Server.On("get_api_signature.php", "SIG");
        Server.On("get_albums_xml.php", WuroAlbums(""));
        Server.On("get_photos_xml.php", WuroPhotos(""));
        Server.On("post_photo_xml.php", WuroPosted("77"));
        Server.On("update_photo_xml.php", Ok("update_photo"));
    }
    std::unique_ptr<TfrmUploadWuro> Dialog()
    {
        auto dialog = std::make_unique<TfrmUploadWuro>(nullptr, &Log, *Fixture.Settings, Images, Clients.Factory());
        Ready(*dialog);
        return dialog;
    }
};

// One album exists from the start, because this dialog refuses to run without one. The four
// categories are one more than it lets the user check.
struct MaveloDialog : UploadDialogFixture {
    MaveloDialog()
    {
        Server.On("get_api_sig", "S");
        Server.On("get_categories", "<?xml version=\"1.0\"?>\n<category_list status=\"ok\">"
                                    "<c><id>1</id><caption>City</caption></c><c><id>2</id><caption>Nature</caption></c>"
                                    "<c><id>3</id><caption>People</caption></c><c><id>4</id><caption>Water</caption></c>"
                                    "</category_list>");
        Server.On("get_albums", MaveloAlbums(MaveloAlbum("5", "Trip", 1, 0)));
        Server.On("post_photo", MaveloPosted("123"));
        Server.On("update_photo", Ok("update_photo"));
    }
    std::unique_ptr<TfrmUploadMavelo> Dialog()
    {
        auto dialog = std::make_unique<TfrmUploadMavelo>(nullptr, &Log, *Fixture.Settings, Images, Clients.Factory());
        Ready(*dialog);
        return dialog;
    }
};

// A picture padded to exactly the size (the reader skips what follows its end).
QString PaddedPicture(UploadDialogFixture &fixture, const QString &name, qint64 size)
{
    const QString path = fixture.Picture(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::Append));
    // The missing bytes are computed from the file's present size, so the picture must not already
    // be larger than the size asked for.
    file.write(QByteArray(size - file.size(), '\0'));
    return path;
}

} // namespace

TEST_F(WuroDialog, ARefusalOnTheSecondOfThreeKeepsTwoImagesAndTheDialog)
{
    for (const char *name : {"a.jpg", "b.jpg", "c.jpg"})
        Add(Picture(QLatin1String(name)));
    // Served to a.jpg alone; the standing reply then refuses b.jpg, and the run stops before
    // c.jpg.
    Server.Next("post_photo_xml.php", WuroPosted("77"));
    Server.On("post_photo_xml.php", Refused("post_photo", 206));
    auto dialog = Dialog();
    // Execute presses the button without showing the window, and the visibility checks below need
    // it shown.
    dialog->show();
    TMessageDialogScript script({mrOk});
    Execute(*dialog);
    EXPECT_EQ(script.Texts(), QStringList{T(20) + QStringLiteral(" 206\r\n\r\nb.jpg\r\n\r\n") + T(29)});
    // The refused picture stays in the list with the one after it, so the next run starts at
    // b.jpg.
    ASSERT_EQ(dialog->RunImages().size(), 2);
    EXPECT_EQ(dialog->RunImages()[0], Records[1].get());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->btnOk->isEnabled());
    EXPECT_TRUE(dialog->pbAllFiles->isHidden());

    // Execute goes on with the images left; the totals span both runs.
    Server.On("post_photo_xml.php", WuroPosted("78"));
    script.Answer(mrNo);
    Execute(*dialog);
    EXPECT_TRUE(dialog->RunImages().isEmpty());
    EXPECT_EQ(dialog->result(), 1);
    EXPECT_FALSE(dialog->isVisible());
    // Three is one picture from the first run and two from the second.
    EXPECT_EQ(script.Texts().last(), QStringLiteral("Images uploaded to Server: 3\r\nImages Data updated locally: 3"
                                                    "\r\n\r\n") + T(54));
    EXPECT_TRUE(Opened.isEmpty());
    EXPECT_EQ(script.Unscripted(), 0);
}

TEST_F(WuroDialog, AnUnknownErrorNamesTheFile)
{
    Add(Picture(QStringLiteral("a.jpg")));
    // A refusal without an error element has neither code nor text, so the message falls back to a
    // general one with the file's name.
    Server.On("post_photo_xml.php", "<?xml version=\"1.0\"?><post_photo status=\"fail\"/>");
    auto dialog = Dialog();
    TMessageDialogScript script({mrOk});
    Execute(*dialog);
    EXPECT_EQ(script.Texts(), QStringList{QStringLiteral("Unknown Error.\r\n\r\na.jpg")});
    EXPECT_EQ(script.Requests()[0].Type, mtError);
}

TEST_F(WuroDialog, OnlyAMorePrivateChoiceForAnAlbumWithPhotosIsQuestioned)
{
    Add(Picture(QStringLiteral("a.jpg")));
    Server.On("get_albums_xml.php", WuroAlbums(WuroAlbum("7", "Trip", 0, 3) + WuroAlbum("8", "Secret", 1000, 3)));
    auto dialog = Dialog();
    dialog->edAlbumName->setText(QStringLiteral("Trip"));
    dialog->coPrivacy->setCurrentIndex(3);
    TMessageDialogScript script({mrNo});
    // Called directly and not through Execute: the question is answered inside the call and no run
    // starts.
    dialog->btnOkClick();
    EXPECT_EQ(script.Texts(), QStringList{Format(52, {T(14), T(11), T(14)})});
    EXPECT_EQ(script.Requests()[0].Type, mtWarning);
    EXPECT_FALSE(dialog->Client().Busy());
    EXPECT_EQ(Server.CountOf("post_photo_xml.php"), 0);

    // Public for a private album goes without a question, into the album.
    dialog->edAlbumName->setText(QStringLiteral("Secret"));
    dialog->coPrivacy->setCurrentIndex(0);
    script.Answer(mrNo); // the summary
    Execute(*dialog);
    ASSERT_EQ(script.Texts().size(), 2);
    EXPECT_TRUE(script.Texts()[1].startsWith(QStringLiteral("Images uploaded to Server: 1")));
    ASSERT_EQ(Server.RequestsOf("update_photo_xml.php").size(), 1u);
    // The picture is posted first and then put into the album by an update request.
    EXPECT_EQ(Server.RequestsOf("update_photo_xml.php")[0].Query("add_to_album_id"), "8");
}

TEST_F(WuroDialog, WithoutTheMissingAlbumTheSummaryOpensTheUsersPage)
{
    Add(Picture(QStringLiteral("a.jpg")));
    auto dialog = Dialog();
    // The blanks around the name are dropped: the question below asks for "New".
    dialog->edAlbumName->setText(QStringLiteral("  New  "));
    // No to creating the album, then yes to opening the page.
    TMessageDialogScript script({mrNo, mrYes});
    Execute(*dialog);
    ASSERT_EQ(script.Texts().size(), 2);
    EXPECT_EQ(script.Texts()[0], Format(51, {QStringLiteral("New")}));
    EXPECT_EQ(Server.CountOf("create_album_xml.php"), 0);
    // The picture is still updated, only without an album.
    EXPECT_EQ(Server.RequestsOf("update_photo_xml.php")[0].Query("add_to_album_id"), "");
    EXPECT_EQ(Opened, QList<QUrl>{QUrl(QStringLiteral("https://wuro.example/user/my_page/my_photos_edit.php"))});
}

TEST_F(WuroDialog, EscapeCancelsTheRunAndAClosedDialogWaitsForItsEnd)
{
    Add(Picture(QStringLiteral("a.tif")));
    // The held reply stops the run in the middle of an upload, so cancelling does not race against
    // its end.
    Server.Hold("post_photo_xml.php");
    auto dialog = Dialog();
    dialog->show();
    TMessageDialogScript script;
    // Execute would wait for the end of a run that cannot finish while the reply is held.
    dialog->btnOkClick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Server.Waiting() == 1; }, Patience));
    EXPECT_FALSE(dialog->btnCancel->isEnabled());
    EXPECT_FALSE(dialog->btnCancelUpload->isHidden());
    EXPECT_EQ(dialog->btnCancelUpload->text(), T(16));
    QTest::keyClick(dialog.get(), Qt::Key_Escape);
    EXPECT_TRUE(dialog->Client().Cancelled());
    EXPECT_EQ(dialog->pbFile->text(), T(97));
    // The run has to end while the server still holds the reply, so Release comes after the wait;
    // cancelling may not depend on an answer.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->Client().Busy(); }, Patience));
    Server.Release();
    EXPECT_TRUE(dialog->isVisible()); // cancelled, not closed
    EXPECT_EQ(dialog->RunImages().size(), 1);
    EXPECT_TRUE(script.Texts().isEmpty());

    // Closing during a run cancels it; the dialog goes when the run has ended.
    Server.Hold("post_photo_xml.php");
    dialog->btnOkClick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Server.Waiting() == 1; }, Patience));
    dialog->close();
    // Closing is put off: the window stays up during the run it started and goes once that has
    // ended.
    EXPECT_TRUE(dialog->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->isVisible(); }, Patience));
    Server.Release();
    EXPECT_EQ(dialog->result(), 1);
    EXPECT_EQ(dialog->RunImages().size(), 1);
    // The one message of the whole test; the first cancelled run had none.
    EXPECT_EQ(script.Texts(), QStringList{T(95)});
}

TEST_F(WuroDialog, AfterAcceptForAllAKeywordsDifferenceMergesWithoutAsking)
{
    // Both pairs are set up to differ in keywords alone: the photo names are the files' hashes,
    // the privacy code is 0, and the captions are empty and B as in the pictures.
    const QString first = Picture(QStringLiteral("a.jpg"), 64, 48, {"-XMP-dc:Subject=a"});
    const QString second = Picture(QStringLiteral("b.jpg"), 64, 48, {"-XMP-dc:Subject=a", "-XMP:Headline=B"});
    // Each is on the service already, the same picture, with other keywords.
    for (const auto &[path, id, tag] : {std::tuple{first, "41", "x"}, std::tuple{second, "42", "y"}})
        Server.Next("get_photos_xml.php",
                    WuroPhotos(WuroPhoto(id, Md5Hex(FileBytes(path).toStdString()),
                                         std::string("<tags>") + tag + "</tags><privacy>0</privacy><caption>"
                                             + (path == second ? "B" : "") + "</caption>")));
    Add(first);
    Add(second);
    auto dialog = Dialog();
    QStringList changedKeywords;
    dialog->SetOnImageDataChanged(
        [&](TimageData *image) { changedKeywords << ImageDataVariantText(image->GetItemValue(fiKeywords)); });
    int asked = 0;
    // Stands in for showing the conflict window; it makes the choice and returns the result as
    // exec would.
    dialog->DialogRunner = [&](QDialog &shown) {
        auto *conflict = dynamic_cast<TfrmUploadReplace *>(&shown);
        EXPECT_NE(conflict, nullptr);
        // A null pointer has to stop here, since EXPECT_NE goes on and an ASSERT cannot return
        // from a lambda with a result. 2 is the result of cancelling.
        if (!conflict)
            return 2;
        ++asked;
        EXPECT_TRUE(conflict->IsRowShown(sfKeywords));
        EXPECT_FALSE(conflict->IsRowShown(sfImage));
        conflict->ActionCombo(sfKeywords)->SelectAction(caMergeBoth);
        conflict->btnOkForAll->click();
        return conflict->result();
    };
    TMessageDialogScript script({mrNo});
    Execute(*dialog);
    // The second picture differs too, but Ask is off by then.
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(Server.CountOf("post_photo_xml.php"), 0);
    const std::vector<TRequest> updates = Server.RequestsOf("update_photo_xml.php");
    ASSERT_EQ(updates.size(), 2u);
    EXPECT_EQ(updates[0].Query("tags"), "a,x");
    EXPECT_EQ(updates[1].Query("tags"), "a,y");
    // The merged keywords reach the main window's records.
    EXPECT_EQ(changedKeywords, (QStringList{"a\nx", "a\ny"}));
    EXPECT_EQ(script.Texts().value(0),
              QStringLiteral("Images Data updated on Server: 2\r\nImages Data updated locally: 2\r\n\r\n") + T(54));
}

TEST_F(WuroDialog, EndToEnd)
{
    const QString jpeg = Picture(QStringLiteral("a.jpg"));
    const QString tiff = Picture(QStringLiteral("b.tif"), 80, 60);
    Add(jpeg);
    Add(tiff);
    Server.Next("post_photo_xml.php", WuroPosted("77"));
    Server.Next("post_photo_xml.php", WuroPosted("78"));
    const QString title = QApplication::applicationDisplayName();
    QStringList titles;
    const QObject listening; // the connection ends with the test
    QObject::connect(qApp, &QGuiApplication::applicationDisplayNameChanged, &listening,
                     [&] { titles << QApplication::applicationDisplayName(); });
    QList<TimageData *> changed;
    int dialogs = 0;
    // Only the upload dialog is prepared and driven; any other is run as it is.
    const auto runner = [&](QDialog &dialog) {
        auto *upload = dynamic_cast<TfrmUploadWuro *>(&dialog);
        if (!upload)
            return dialog.exec();
        ++dialogs;
        Ready(*upload);
        // The stored account checked at the end of the test rests on this box.
        upload->cbtnRememberLoginData->setChecked(true);
        return ExecuteModal(*upload);
    };
    TMessageDialogScript script({mrYes});
    const int result = ExecuteUploadWuro(nullptr, *Fixture.Settings, &Log, Images,
                                         [&](TimageData *image) { changed << image; }, runner, Clients.Factory());
    EXPECT_EQ(result, 1);
    EXPECT_EQ(dialogs, 1);

    // Each upload's bytes hash to the name the photo was looked up by.
    const std::vector<TRequest> lookups = Server.RequestsOf("get_photos_xml.php");
    const std::vector<TRequest> posts = Server.RequestsOf("post_photo_xml.php");
    ASSERT_EQ(lookups.size(), 2u);
    ASSERT_EQ(posts.size(), 2u);
    // The hash is taken of the bytes that arrived, so a file changed between lookup and upload
    // would show here.
    for (size_t i = 0; i < 2; ++i)
        EXPECT_EQ(Md5Hex(posts[i].FindPart("file")->Content), lookups[i].Query("photo_name")) << i;
    // The id from the reply is kept in the picture itself, under service and account.
    EXPECT_EQ(StoredKeys(jpeg), QStringList{QStringLiteral("wuro me:77")});
    EXPECT_EQ(StoredKeys(tiff), QStringList{QStringLiteral("wuro me:78")});
    EXPECT_EQ(changed, (QList<TimageData *>{Records[0].get(), Records[1].get()}));

    EXPECT_TRUE(script.Texts().value(0).startsWith(QStringLiteral("Images uploaded to Server: 2")));
    EXPECT_EQ(Opened, QList<QUrl>{QUrl(QStringLiteral("https://wuro.example/user/my_page/my_photos_edit.php"))});
    // The run's progress went through the application's title and left it.
    EXPECT_TRUE(titles.contains(title + QStringLiteral(" 100%"))) << titles.join(u'|').toStdString();
    EXPECT_EQ(QApplication::applicationDisplayName(), title);
    // A run over every image keeps the account and the method.
    const TImageCommunitySettings stored(Fixture.Settings->ConfigFileName, QLatin1String(WuroSection));
    // These values come from the settings file, read afresh, and not from the dialog.
    EXPECT_EQ(stored.Username, QStringLiteral("me"));
    EXPECT_EQ(stored.Password, QStringLiteral("secret"));
    EXPECT_TRUE(stored.RememberLogin);
    EXPECT_EQ(stored.SyncType, 0);
}

TEST_F(MaveloDialog, AnAlbumIsRequired)
{
    Add(Picture(QStringLiteral("a.jpg")));
    auto dialog = Dialog();
    TMessageDialogScript script({mrOk});
    dialog->btnOkClick();
    EXPECT_EQ(script.Texts(), QStringList{T(145)});
    // Only the categories were fetched, on opening; the missing album is noticed before any
    // sign-in or upload.
    EXPECT_EQ(Server.Keys(), std::vector<std::string>{"get_categories"});
    EXPECT_TRUE(dialog->btnHelp->isHidden());
}

TEST_F(MaveloDialog, AFourthCategoryIsRefused)
{
    auto dialog = Dialog();
    ASSERT_EQ(dialog->lbCategory->count(), 4);
    TMessageDialogScript script({mrOk});
    // Checking the fourth box raises the message and the box is unchecked again, so three stay
    // checked.
    for (int row = 0; row < 4; ++row)
        dialog->lbCategory->item(row)->setCheckState(Qt::Checked);
    EXPECT_EQ(script.Texts(), QStringList{T(146)});
    int checked = 0;
    for (int row = 0; row < 4; ++row)
        checked += dialog->lbCategory->item(row)->checkState() == Qt::Checked ? 1 : 0;
    EXPECT_EQ(checked, 3);
    EXPECT_EQ(dialog->lbCategory->item(3)->checkState(), Qt::Unchecked);
}

TEST_F(MaveloDialog, MakingAnAlbumWithPhotosPublicIsQuestioned)
{
    Add(Picture(QStringLiteral("a.jpg")));
    // Four photos are in the album, where the fixture's has none. Here opening an album up is
    // questioned, while the Wuro dialog asks when the choice is more private.
    Server.On("get_albums", MaveloAlbums(MaveloAlbum("5", "Trip", 0, 4)));
    auto dialog = Dialog();
    dialog->edAlbumName->setText(QStringLiteral("Trip"));
    dialog->coAlbumPrivacy->setCurrentIndex(0);
    TMessageDialogScript script({mrNo});
    dialog->btnOkClick();
    EXPECT_EQ(script.Texts(), QStringList{Format(139, {T(14), T(11)})});
    EXPECT_EQ(Server.CountOf("post_photo"), 0);
}

TEST_F(MaveloDialog, TheRunsBarCountsKilobytesOfTheFiles)
{
    // Padded to 300 and 700 KB, so the bar's range is exactly 1000 and the first file ends at 300.
    Add(PaddedPicture(*this, QStringLiteral("a.jpg"), 300 * 1024));
    Add(PaddedPicture(*this, QStringLiteral("b.jpg"), 700 * 1024));
    auto dialog = Dialog();
    dialog->edAlbumName->setText(QStringLiteral("Trip"));
    QList<int> positions;
    int maximum = 0;
    QObject::connect(dialog->pbAllFiles, &QProgressBar::valueChanged, dialog.get(), [&](int value) {
        positions << value;
        // Noted while the run moves the bar, because the idle layout resets it afterwards.
        maximum = std::max(maximum, dialog->pbAllFiles->maximum());
    });
    int afterFirst = -1;
    // Wraps the dialog's own handler and passes each call on to it, so the bar works as usual. The
    // old handler is copied into start before the assignment replaces it.
    dialog->Client().Events.OnImageStart = [&, start = dialog->Client().Events.OnImageStart](
                                               TImageCommunity *client, const QString &file, int index) {
        // Index 1 is the second picture; its start is the moment when only the first has been
        // counted.
        if (index == 1)
            afterFirst = dialog->pbAllFiles->value();
        start(client, file, index);
    };
    TMessageDialogScript script({mrNo});
    Execute(*dialog);
    EXPECT_EQ(maximum, 1000);
    EXPECT_EQ(afterFirst, 300);
    ASSERT_GE(positions.size(), 2);
    EXPECT_EQ(positions.last(), 0); // the idle layout
    EXPECT_EQ(positions[positions.size() - 2], 1000);
    // Apart from the final reset the bar may not go back.
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end() - 1));
}

TEST_F(MaveloDialog, ANetworkFailureWhileOpeningShowsTheConnectionMessageInstead)
{
    // One failure is enough: it hits a request made while the dialog is being opened, so the
    // runner is not reached.
    Clients.Failures = 1;
    bool opened = false;
    TMessageDialogScript script({mrOk});
    const int result = ExecuteUploadMavelo(
        nullptr, *Fixture.Settings, &Log, Images, {},
        [&](QDialog &) {
            opened = true;
            return 1;
        },
        Clients.Factory());
    EXPECT_EQ(result, 2);
    EXPECT_FALSE(opened);
    EXPECT_EQ(script.Texts(), QStringList{Format(55, {QStringLiteral("Connection reset by peer")})});
}

TEST_F(MaveloDialog, EndToEnd)
{
    const QString path = Picture(QStringLiteral("m.jpg"), 64, 48, {"-XMP:Headline=Title"});
    // Taken before the run, which writes the photo's key into the file and so changes its bytes.
    const QByteArray before = FileBytes(path);
    Add(path);
    // The stored pair selects the album, so the runner need not name one. It has to be written
    // before the dialog reads the settings.
    Store(MaveloSection, "DefaultAlbum", QStringLiteral("2"));
    Store(MaveloSection, "AlbumName", QStringLiteral("Trip"));
    const auto runner = [&](QDialog &dialog) {
        auto *upload = dynamic_cast<TfrmUploadMavelo *>(&dialog);
        if (!upload)
            return dialog.exec();
        Ready(*upload);
        // Rows count from 0: 1 is Nature and 3 is Water, joined with a comma in the request below.
        upload->lbCategory->item(1)->setCheckState(Qt::Checked);
        upload->lbCategory->item(3)->setCheckState(Qt::Checked);
        return ExecuteModal(*upload);
    };
    TMessageDialogScript script({mrYes});
    const int result = ExecuteUploadMavelo(nullptr, *Fixture.Settings, &Log, Images, {}, runner, Clients.Factory());
    EXPECT_EQ(result, 1);
    const std::vector<TRequest> posts = Server.RequestsOf("post_photo");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].Query("album_id"), "5");
    EXPECT_EQ(Md5Hex(posts[0].Parts[0].Content), Md5Hex(before.toStdString()));
    const std::vector<TRequest> updates = Server.RequestsOf("update_photo");
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0].FindPart("category")->Content, "Nature,Water");
    // The title is taken from the headline written into the picture above.
    EXPECT_EQ(updates[0].FindPart("title")->Content, "Title");
    EXPECT_EQ(StoredKeys(path), QStringList{QStringLiteral("mavelo me:123")});
    EXPECT_TRUE(script.Texts().value(0).endsWith(T(144)));
    EXPECT_EQ(Opened, QList<QUrl>{QUrl(QStringLiteral("https://mavelo.example/"))});
}
