// SPDX-License-Identifier: GPL-3.0-or-later
#include "community/ui/ufrmUploadReplace.h"

#include "community/ImageCommunitySync.h"
#include "community/ImageCommunityWuro.h"
#include "community/UploadRules.h"
#include "community/ui/CommunityWidgets.h"
#include "foundation/Strings2.h"

#include "HelpTopicCheck.h"
#include "UploadDialogFixture.h"

#include <QBuffer>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

using namespace uploadtest;

namespace {

// Opens the conflict dialog on one local picture and one remote photo and checks which rows it
// shows, what they offer and where a choice ends up. Prepare writes the picture, scripts the
// service's photo and builds the sync data from both; Dialog then builds the window on that data,
// so Prepare has to run first. The options are handed over in Prepare, so a test has to change
// them before that call. The tests press the buttons and read the widgets from code.
struct ConflictDialog : UploadDialogFixture {
    std::unique_ptr<TImageCommunityWuro> Client;
    std::unique_ptr<TimageData> Image;
    std::unique_ptr<TImageCommunitySyncData> Data;
    TImageCommunitySyncOptions Options;
    QString File;

    ConflictDialog()
    {
        Client = std::make_unique<TImageCommunityWuro>(Fixture.Settings.get(), &Log, Clients.Factory());
        Client->SetApiUrl(Server.Base());
        Client->SetUserName("me");
        Server.On("get_api_signature.php", "SIG");
        // A row appears only for a field that asks, so asking is the starting point and a test
        // switches it off where it wants a row gone.
        for (int field = 0; field < SyncFieldCount; ++field)
            Options.Items(field)->Ask = true;
    }
    // The local picture with its tags against one remote photo.
    void Prepare(const QList<QByteArray> &tags, const std::string &remoteFields, int remoteWidth = 64,
                 int remoteHeight = 48, const std::string &path = {})
    {
        File = Picture(QStringLiteral("local.jpg"), 64, 48, tags);
        Image = ReadRecord(File);
        // The photo is named "remote" and not by the picture's hash, so the service's image counts
        // as other content and the image row appears.
        Server.On("get_photos_xml.php",
                  WuroPhotos(WuroPhoto("41", "remote", remoteFields,
                                       path.empty() ? Server.Base().toStdString() + "photos/" : path, remoteWidth,
                                       remoteHeight)));
        // Takes its own copy of Options; the choices made in a dialog change that copy and not the
        // options held here.
        Data = std::make_unique<TImageCommunitySyncData>(*Client, false, Options, QString(), ipPublic);
        Data->Prepare(*Image, File);
    }
    std::unique_ptr<TfrmUploadReplace> Dialog(int imagesLeft = 2)
    {
        return std::make_unique<TfrmUploadReplace>(nullptr, imagesLeft, *Fixture.Settings, *Data, *Client);
    }
};

// The asterisk marks a bold entry, so one list comparison checks order and emphasis together.
QStringList Items(const QListWidget &list)
{
    QStringList items;
    for (int i = 0; i < list.count(); ++i)
        items << list.item(i)->text() + (list.item(i)->font().bold() ? QStringLiteral("*") : QString());
    return items;
}

} // namespace

TEST_F(ConflictDialog, RowsShowOnlyWhatIsEnabledAskingAndDifferent)
{
    struct Case {
        const char *What;
        bool Enabled, Ask;
        bool CaptionShown, DataShown;
    };
    const Case cases[] = {
        {"enabled and asking", true, true, true, true},
        {"not asking", true, false, false, false},
        {"disabled", false, true, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.What);
        // The other fields keep asking in all three cases, which is why the image row stays.
        for (const int field : {sfCaption, sfKeywords}) {
            Options.Items(field)->Enabled = c.Enabled;
            Options.Items(field)->Ask = c.Ask;
        }
        // Equal privacy, no position and no description on either side.
        Prepare({"-XMP:Headline=Local", "-XMP-dc:Subject=a"}, "<caption>Remote</caption><tags>a</tags><privacy>0</privacy>");
        const auto dialog = Dialog();
        EXPECT_EQ(dialog->IsRowShown(sfCaption), c.CaptionShown);
        // isHidden tells whether the widget itself was hidden; isVisible would be false in every
        // case, as the window is not shown.
        EXPECT_EQ(!dialog->edCaptionRemote->isHidden(), c.CaptionShown);
        EXPECT_FALSE(dialog->IsRowShown(sfKeywords)); // equal keywords
        EXPECT_FALSE(dialog->IsRowShown(sfPrivacy));
        EXPECT_FALSE(dialog->IsRowShown(sfDescription));
        // With keywords, privacy and description equal or absent, the caption alone decides
        // whether the group has anything to show.
        EXPECT_EQ(!dialog->grpData->isHidden(), c.DataShown);
        EXPECT_TRUE(dialog->IsRowShown(sfImage)); // other content, asking
        EXPECT_EQ(dialog->windowTitle(), GetUiText2(75) + QStringLiteral(" - local.jpg"));
    }
}

TEST_F(ConflictDialog, EachRowOffersItsActionsAndTheChoiceGoesIntoTheOptions)
{
    Options.Items(sfKeywords)->Action = caMergeLocally;
    Prepare({"-XMP:Headline=Local", "-XMP-dc:Subject=a"}, "<caption>Remote</caption><tags>b</tags>");
    auto dialog = Dialog();
    // The remote fields carry no privacy code here and the privacy row appears, unlike in the test
    // above, where code 0 equals the local ipPublic.
    for (const int field : {sfImage, sfPrivacy, sfCaption, sfKeywords}) {
        SCOPED_TRACE(field);
        ASSERT_TRUE(dialog->IsRowShown(field));
        const TConflictActionCombo *combo = dialog->ActionCombo(field);
        QList<int> actions;
        for (int i = 0; i < combo->count(); ++i)
            actions << combo->Action(i);
        EXPECT_EQ(actions, ConflictActions(field));
        EXPECT_GE(combo->ItemHeight(), 16);
    }
    // The option's action is preselected; long texts span lines.
    EXPECT_EQ(dialog->ActionCombo(sfKeywords)->Action(dialog->ActionCombo(sfKeywords)->currentIndex()), caMergeLocally);
    EXPECT_TRUE(dialog->ActionCombo(sfImage)->itemText(2).contains(u'\n'));

    dialog->ActionCombo(sfKeywords)->SelectAction(caMergeBoth);
    dialog->ActionCombo(sfCaption)->SelectAction(caReplaceLocally);
    dialog->btnOk->click();
    // The window ends with 1 for either accepting button, 5 for skipping and 2 for cancelling.
    EXPECT_EQ(dialog->result(), 1);
    EXPECT_EQ(Data->Options.Items(sfKeywords)->Action, caMergeBoth);
    EXPECT_EQ(Data->Options.Items(sfCaption)->Action, caReplaceLocally);
    EXPECT_TRUE(Data->Options.Items(sfKeywords)->Ask);
    EXPECT_EQ(Options.Items(sfKeywords)->Action, caMergeLocally); // the stored options stay

    dialog = Dialog();
    dialog->btnOkForAll->click();
    EXPECT_EQ(dialog->result(), 1);
    // Accepting for all is a normal accept that also switches Ask off, so later images take the
    // same action without a dialog.
    EXPECT_FALSE(Data->Options.Items(sfKeywords)->Ask);

    dialog = Dialog();
    dialog->btnSkip->click();
    EXPECT_EQ(dialog->result(), 5);
    dialog = Dialog();
    dialog->btnCancel->click();
    EXPECT_EQ(dialog->result(), 2);
}

TEST_F(ConflictDialog, AcceptForAllNeedsMoreThanOneImage)
{
    Prepare({"-XMP:Headline=Local"}, "<caption>Remote</caption>");
    // With one image left there is no other to accept for, so 1 hides the button and 2 is the
    // first count that shows it.
    for (const auto &[left, shown] : {std::pair{1, false}, {2, true}, {5, true}}) {
        const auto dialog = Dialog(left);
        EXPECT_EQ(!dialog->btnOkForAll->isHidden(), shown) << left;
        EXPECT_FALSE(dialog->btnSkip->isHidden());
        EXPECT_EQ(dialog->btnOkForAll->text(), GetUiText2(89));
    }
}

TEST_F(ConflictDialog, SizesKeywordsAndTheRemotePicture)
{
    // 30x20 is unlike the photo sizes used here, so finding it in the window proves that this
    // picture was fetched and decoded.
    QImage remotePicture(30, 20, QImage::Format_RGB32);
    remotePicture.fill(Qt::red);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    remotePicture.save(&buffer, "JPEG");
    // The window loads the _M address, made from the path and the name Prepare gave the photo.
    Server.On("photos/remote_M.jpg", jpeg.toStdString());

    // Equal sizes stay plain.
    Prepare({"-XMP-dc:Subject=sea", "-XMP-dc:Subject+=Beach", "-XMP-dc:Subject+=sun"},
            "<tags>beach, dog</tags>", 64, 48);
    auto dialog = Dialog();
    EXPECT_EQ(dialog->lblImageSizeLocal->text(), QStringLiteral("64x48"));
    EXPECT_EQ(dialog->lblImageSizeRemote->text(), QStringLiteral("64x48"));
    EXPECT_FALSE(dialog->lblImageSizeLocal->font().bold());
    // The keywords the other side lacks come first, in bold; "Beach" and
    // "beach" are one word.
    EXPECT_EQ(Items(*dialog->lbKeywordsLocal), (QStringList{"sea*", "sun*", "Beach"}));
    EXPECT_EQ(Items(*dialog->lbKeywordsRemote), (QStringList{"dog*", "beach"}));
    EXPECT_EQ(dialog->imgRemote->Image().size(), QSize(30, 20));
    EXPECT_EQ(Server.CountOf("photos/remote_M.jpg"), 1);

    // Other sizes are bold and red on both sides.
    Prepare({}, "<tags>x</tags>", 1600, 1200);
    dialog = Dialog();
    for (const QLabel *label : {dialog->lblImageSizeLocal, dialog->lblImageSizeRemote}) {
        EXPECT_TRUE(label->font().bold());
        EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(Qt::red));
    }

    // A photo address that is no web address is never fetched.
    Server.ClearRequests();
    Prepare({}, "<tags>x</tags>", 64, 48, "file:///etc/");
    dialog = Dialog();
    EXPECT_TRUE(dialog->imgRemote->Image().isNull());
    EXPECT_EQ(Server.CountOf("photos/remote_M.jpg"), 0);
}

TEST_F(ConflictDialog, HelpOpensItsOwnTopic)
{
    Prepare({"-XMP:Headline=Local"}, "<caption>Remote</caption>");
    EXPECT_TRUE(helptest::OpensItsOwnHelpTopic(*Dialog()));
}
