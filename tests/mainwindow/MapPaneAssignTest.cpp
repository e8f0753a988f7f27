// SPDX-License-Identifier: GPL-3.0-or-later
#include "MapPaneTestSupport.h"
#include "FakeGeoNamesServer.h"

#include "dialogs/ufrmMovePositionOrAddDirection.h"
#include "dialogs/ufrmOverwriteHeightValue.h"
#include "foundation/GeoCoordinate.h"
#include "foundation/ui/MessageDialog.h"
#include "geodata/CoordinateInfoItems.h"
#include "geodata/LocationDialogs.h"
#include "geodata/LocationFavorites.h"
#include "imagedata/ImageDataItem.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <deque>

using geonamestest::FakeGeoNamesServer;

namespace {

// Checks what assigning a position does to the selected images: coordinates, looked-up altitude,
// place names, overwrite questions and undo. The constructor points the lookup at a local fake
// server that answers 123 and routes dialogs to Answer, which logs each one and replies from a
// queue. Tests fill that queue, run the assignment through an action, a marker move or a direct
// call on Pane, then compare the log, the server's request count and the image records. Some tests
// swap in a dialog runner of their own.
class MapPaneAssign : public mappanetest::MapPaneFixture {
protected:
    MapPaneAssign()
    {
        GGeoNamesSettings->UseCommercial = true;
        GGeoNamesSettings->SetCommercialUrl(Server.Base());
        Server.On("srtm3", "123");
        Settings->AutoAddAltitude = true;
        Settings->ElevationService = 0;
        Settings->AutoAddAltitudeAskForOverwrite = true;
        // The lambda captures this fixture while DialogRunner is static, so the destructor has to
        // clear it before the fixture is gone.
        TfrmLodestampMain::DialogRunner = [this](QDialog &dialog) { return Answer(dialog); };
    }
    ~MapPaneAssign() override { TfrmLodestampMain::DialogRunner = nullptr; }

    // Records each altitude question's form and answers from the script.
    int Answer(QDialog &dialog)
    {
        if (auto *height = dynamic_cast<TfrmOverwriteHeightValue *>(&dialog)) {
            // Logs old and new altitude as shown in the form, plus a suffix when the to-all button
            // is offered, for example "10.00>123.00 all". isHidden is used since the dialog is not
            // on screen, where isVisible would be false for both forms.
            Questions << QStringLiteral("%1>%2%3")
                             .arg(height->edHeightOld->text(), height->edHeightNew->text(),
                                  height->btnYesToAll->isHidden() ? QString() : QStringLiteral(" all"));
            // The empty-fields button and the yes-to-all button appear or disappear together.
            EXPECT_EQ(height->cbtnSetEmptyFieldsOnly->isHidden(), height->btnYesToAll->isHidden());
        } else {
            Questions << dialog.objectName();
        }
        // An exhausted script answers 2, which cancels, so an unexpected question changes nothing
        // and still shows up in Questions.
        if (Answers.empty())
            return 2;
        const int answer = Answers.front();
        Answers.pop_front();
        return answer;
    }
    static double Altitude(TimageData &image)
    {
        // Maps a missing altitude to NoAltitude, so tests can compare one number for both
        // situations.
        return image.HasAltitude() ? ImageDataVariantNumber(image.GetItemValue(fiAltitude)) : NoAltitude;
    }
    mappanetest::FakeItem &WithAltitude(double altitude)
    {
        return Files.Add(47.4, 8.2, true, [altitude](TimageData &record) {
            record.AddSourceValue(fiAltitude, srcExif, altitude);
        });
    }

    FakeGeoNamesServer Server;
    QStringList Questions;
    std::deque<int> Answers;
};

} // namespace

TEST_F(MapPaneAssign, SecondRunAtTheSameMarkerCopiesFromTheReferenceImage)
{
    // 1000 lies outside the coordinate range and stands for an image without a position;
    // HasCoordinates is false for such a record after the undo below.
    Files.Add(1000, 1000).Selected = true;
    Files.Add(1000, 1000);
    Files.Focused = 0;
    LoadPage("ok", 47.5, 8.25);
    Run("acMapSetMarkerToFiles");
    TimageData &first = *Files.Items[0].Image;
    EXPECT_NEAR(first.GetLatitude(0), 47.5, 1e-9);
    EXPECT_EQ(Altitude(first), 123);
    ASSERT_EQ(Server.RequestCount(), 1u);
    // The pane remembers the first image as the reference for this marker, which lets the next run
    // copy its altitude without a request.
    EXPECT_EQ(Pane->PositionMarkerImage, &first);

    GCoordinateInfoItems->Clear(); // only the reference image can answer now
    Files.Items[0].Selected = false;
    Files.Items[1].Selected = true;
    Run("acMapSetMarkerToFiles");
    TimageData &second = *Files.Items[1].Image;
    EXPECT_EQ(Altitude(second), 123);
    EXPECT_EQ(Server.RequestCount(), 1u);

    // Moving the marker by less than 1e-8 degrees keeps the reference; more drops it.
    Page.Set("drag_mrk_lat", "47.500000001");
    Map.PollPage();
    EXPECT_EQ(Pane->PositionMarkerImage, &first);
    Page.Set("drag_mrk_lat", "47.6");
    Map.PollPage();
    EXPECT_EQ(Pane->PositionMarkerImage, nullptr);

    // The second run's undo sets take its changes back.
    while (second.IsModified() && History.CanUndo())
        History.Undo();
    EXPECT_FALSE(second.HasCoordinates(0));
    EXPECT_TRUE(first.HasCoordinates(0));
}

TEST_F(MapPaneAssign, AltitudeQuestionAnswersAndForms)
{
    // Altitudes and Result run in image order, Answers and Questions in the order of the dialogs.
    // An image that needs no question has no entry in the latter two.
    struct Case {
        const char *Name;
        std::vector<double> Altitudes; // NoAltitude: none
        std::vector<int> Answers;
        QStringList Questions;
        std::vector<double> Result;
    } cases[] = {
        {"no to all keeps existing, fills empty",
         {10, NoAltitude, 20, 30},
         {9},
         {"10.00>123.00 all"},
         {10, 123, 20, 30}},
        {"the last image is asked with Yes and No only",
         {NoAltitude, 10, 20},
         {6, 7},
         {"10.00>123.00 all", "20.00>123.00"},
         {123, 123, 20}},
        {"yes to all asks once",
         {10, 20, 30},
         {10},
         {"10.00>123.00 all"},
         {123, 123, 123}},
        {"a difference below 0.001 m asks nothing", {123.0005}, {}, {}, {123}},
        {"cancel ends the run", {10, 20}, {2}, {"10.00>123.00 all"}, {10, 20}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        Files.Items.clear();
        // Drops the stored lookup results, so that one case does not feed the next.
        GCoordinateInfoItems->Clear();
        for (double altitude : c.Altitudes)
            (altitude == NoAltitude ? Files.Add(47.4, 8.2) : WithAltitude(altitude)).Selected = true;
        Questions.clear();
        Answers.assign(c.Answers.begin(), c.Answers.end());
        Pane->OnMapAssignPosition(47.5, 8.25);
        // Comparing the whole list also catches extra questions, which Answer would have
        // cancelled.
        EXPECT_EQ(Questions, c.Questions);
        for (size_t i = 0; i < c.Result.size(); ++i)
            EXPECT_NEAR(Altitude(*Files.Items[i].Image), c.Result[i], 1e-6) << i;
    }
}

TEST_F(MapPaneAssign, FailedAltitudeLookupIsReportedOnceWithTheServer)
{
    // Replaces the reply set in the constructor with an HTTP 503.
    Server.On("srtm3", "error", 503);
    Files.Add(1, 2).Selected = true;
    Files.Add(1, 2).Selected = true;
    TMessageDialogScript boxes;
    Pane->OnMapAssignPosition(47.5, 8.25);
    ASSERT_EQ(boxes.Texts().size(), 1);
    QString server = QString::fromLatin1(Server.Base());
    // The message names the server without the last character of its base address.
    server.chop(1);
    EXPECT_TRUE(boxes.Texts()[0].startsWith(server + "\r\n\r\nAn error or timeout occured")) << boxes.Texts()[0].toStdString();
    // Two images share the one failed request, and the position is still assigned to the second of
    // them.
    EXPECT_EQ(Server.RequestCount(), 1u);
    EXPECT_NEAR(Files.Items[1].Image->GetLatitude(0), 47.5, 1e-9);
}

TEST_F(MapPaneAssign, AutoAssignFavoriteSuppressesTheLookups)
{
    Settings->AutoAddTimezone = true;
    // The favorite has a radius of 500 m. The point assigned below lies 0.001 degrees of latitude
    // north of it, about 111 m, and so falls inside.
    Settings->LocationFavorites->Add("Home", 500, 47.5, 8.25, true, false, 50, "", "CHE", "Schweiz", "ZH", "Kloten",
                                     "", nullptr);
    Files.Add(1000, 1000).Selected = true;
    Pane->OnMapAssignPosition(47.501, 8.25);
    TimageData &image = *Files.Items[0].Image;
    EXPECT_EQ(Server.RequestCount(), 0u);
    // 50 is the favorite's own altitude; a lookup would have given 123.
    EXPECT_EQ(Altitude(image), 50);
    EXPECT_EQ(ImageDataVariantText(image.GetItemValue(fiCity)), "Kloten");
}

TEST_F(MapPaneAssign, DraggedMarkerAsksOnlyWhenItReallyMoved)
{
    Files.Add(47.5, 8.25).Selected = true;
    Files.Focused = 0;
    LoadPage();
    // A shift of 1e-9 degrees counts as no move, so no dialog opens and the in-progress flag is
    // clear again.
    Pane->OnMapImageMarkerMoved(101, 47.5 + 1e-9, 8.25);
    EXPECT_TRUE(Questions.isEmpty());
    EXPECT_FALSE(Pane->MarkerMoveInProgress);

    // Cancel: the marker goes back; nothing changes.
    Pane->OnMapImageMarkerMoved(101, 47.6, 8.25);
    EXPECT_EQ(Questions, QStringList{"frmMovePositionOrAddDirection"});
    EXPECT_NEAR(Files.Items[0].Image->GetLatitude(0), 47.5, 1e-9);

    // "Move Image": the images go to the new point.
    TfrmLodestampMain::DialogRunner = [](QDialog &dialog) {
        // Casting to a reference throws if another dialog arrives, so the test cannot pass with
        // the wrong one.
        auto &move = dynamic_cast<TfrmMovePositionOrAddDirection &>(dialog);
        EXPECT_TRUE(move.lblInfo->text().contains("\"IMG_101.jpg\""));
        // The dialog is not executed here; the click sets its result, which the runner then hands
        // back.
        move.btnMove->click();
        return move.result();
    };
    Pane->OnMapImageMarkerMoved(101, 47.6, 8.25);
    EXPECT_NEAR(Files.Items[0].Image->GetLatitude(0), 47.6, 1e-9);
    EXPECT_FALSE(Settings->AddDirectionOnMarkerMove);
}

// Two images from the position marker with altitude and place names filled
// from the web; undoing the run's sets gives the records back as read.
TEST_F(MapPaneAssign, MarkerJourneyFillsPositionAltitudeAndPlaceNamesAndUndoes)
{
    Settings->AutoAddLocationInfo = true;
    Settings->AutoAddLocationInfoShowSelection = false;
    Server.On("findNearbyPlaceName", geonamestest::NearbyPlaceReply("Kloten", "CH", "Schweiz"));
    Server.On("findNearbyPostalCodes",
              geonamestest::PostalCodesReply({{"CH", "Kloten", "Zurich", "Bezirk Bülach", "0.5"}}));
    // Pane keeps a pointer to this local object, so it has to outlive the assignment run.
    THeadlessLocationDialogs answerer;
    Pane->LocationDialogs = &answerer;
    // The two images start differently, one without a position and one at 46, 7, so undo has to
    // restore both an empty and a filled record.
    Files.Add(1000, 1000).Selected = true;
    Files.Add(46, 7).Selected = true;
    Files.Focused = 0;
    LoadPage("ok", 47.45, 8.58);
    Run("acMapSetMarkerToFiles");
    for (const mappanetest::FakeItem &item : Files.Items) {
        TimageData &image = *item.Image;
        EXPECT_NEAR(image.GetLatitude(0), 47.45, 1e-9);
        EXPECT_EQ(Altitude(image), 123);
        // The server replies with the two-letter code CH; the record holds the three-letter form
        // CHE.
        EXPECT_EQ(ImageDataVariantText(image.GetItemValue(fiCountryCode)), "CHE");
        EXPECT_FALSE(ImageDataVariantText(image.GetItemValue(fiCity)).isEmpty());
    }
    EXPECT_EQ(Pane->PositionMarkerImage, Files.Items[0].Image.get());
    while (History.CanUndo())
        History.Undo();
    EXPECT_FALSE(Files.Items[0].Image->HasCoordinates(0));
    EXPECT_NEAR(Files.Items[1].Image->GetLatitude(0), 46, 1e-9);
    EXPECT_FALSE(Files.Items[1].Image->HasAltitude());
    EXPECT_TRUE(ImageDataVariantText(Files.Items[1].Image->GetItemValue(fiCity)).isEmpty());
}
