// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/ufrmMovePositionOrAddDirection.h"
#include "dialogs/ufrmOverwriteHeightValue.h"
#include "dialogs/ufrmTimeZoneSelection.h"

#include "dialogs/LocationFavoritesNaming.h"
#include "geodata/LocationFavorites.h"
#include "geodata/OlsonTZData.h"
#include "imagedata/ImageData.h"
#include "imagedata/ImageDataFields.h"
#include "platform/DateTime.h"
#include "platform/DelphiFormat.h"

#include "TestSettings.h"
#include "TestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

TEST(MapDialogs, OverwriteAltitudeShowsTwoDecimalsAndTheSingleImageForm)
{
    platform::FormatSettings saved = platform::userFormatSettings();
    // The format settings are shared by the whole process. They are changed just while the dialog
    // is constructed, which is when the heights become text, and put back at once so that later
    // tests see the old ones.
    platform::FormatSettings comma = saved;
    comma.decimalSeparator = u',';
    platform::setUserFormatSettings(comma);
    TfrmOverwriteHeightValue dialog(nullptr, 412.5, 398);
    platform::setUserFormatSettings(saved);
    EXPECT_EQ(dialog.windowTitle(), "Overwrite Altitude");
    EXPECT_EQ(dialog.edHeightOld->text(), "412,50");
    EXPECT_EQ(dialog.edHeightNew->text(), "398,00");

    dialog.SetSetEmptyFieldsOnly(true);
    dialog.SetMultipleImages(true);
    EXPECT_FALSE(dialog.btnYesToAll->isHidden());
    EXPECT_TRUE(dialog.GetSetEmptyFieldsOnly());
    // For a single image the answers for several make no sense, so their buttons and Cancel are
    // hidden. The choice to fill empty fields is dropped too: it was set to true above and now
    // reads false.
    dialog.SetMultipleImages(false);
    EXPECT_TRUE(dialog.btnYesToAll->isHidden());
    EXPECT_TRUE(dialog.btnNoToAll->isHidden());
    EXPECT_TRUE(dialog.btnCancel->isHidden());
    EXPECT_FALSE(dialog.GetSetEmptyFieldsOnly());
    // The close box still answers Cancel.
    dialog.reject();
    EXPECT_EQ(dialog.result(), 2);
}

TEST(MapDialogs, MovePositionTextsAndDefaultButton)
{
    TfrmMovePositionOrAddDirection dialog(nullptr);
    dialog.SetImageName("a.jpg");
    EXPECT_EQ(dialog.lblInfo->text(),
              "What do you want to do with image \"a.jpg\" regarding the new selected map position?");
    EXPECT_EQ(dialog.btnAddDirection->text(), "Add/Move Point of View");
    // An empty name means several images, so the texts change to the plural.
    dialog.SetImageName(QString());
    EXPECT_EQ(dialog.btnMove->text(), "Move Images");
    // The default passes from one button to the other; exactly one of the two may answer Enter.
    dialog.SetDirectionDefault(true);
    EXPECT_TRUE(dialog.btnAddDirection->isDefault());
    EXPECT_FALSE(dialog.btnMove->isDefault());
    dialog.btnAddDirection->click();
    EXPECT_EQ(dialog.result(), 1);
    // Result 1 says that the dialog was confirmed; this flag tells the caller which action was
    // chosen.
    EXPECT_TRUE(dialog.AddDirection);
}

// Supplies a small zone table and settings of its own, so results depend neither on installed zone
// data nor on the user's choices. Berlin has summer time, Kolkata a fixed 5:30, and Old/Gone has a
// line that ends in 1990.
class TimeZoneSelection : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::writeFile(Dir.filePath("zones"), "Rule\tEU\t1981\tmax\t-\tMar\tlastSun\t 1:00u\t1:00\tS\n"
                                                      "Rule\tEU\t1996\tmax\t-\tOct\tlastSun\t 1:00u\t0\t-\n"
                                                      "Zone\tEurope/Berlin\t1:00\tEU\tCE%sT\n"
                                                      "Zone\tAsia/Kolkata\t5:30\t-\tIST\n"
                                                      "Zone\tOld/Gone\t1:00\t-\tOGT\t1990\n");
        Zones.LoadFromFolder(QFile::encodeName(Dir.path()));
    }
    QTemporaryDir Dir;
    TOlsonTZData Zones;
    testsupport::TestSettings Store;
    // Bound to an object owned by Store, so Store must be declared before it.
    TSettings &Settings = *Store.Settings;
    const double Summer = platform::EncodeDate(2008, 7, 15);
};

TEST_F(TimeZoneSelection, DateModeRemembersTheChoiceAndGivesTheOffset)
{
    Settings.TimeZoneSelectionUseSystem = false;
    // Stored in lower case on purpose: the zone is still found, and GetZoneId returns the spelling
    // of the table.
    Settings.TimeZoneSelectionID = "asia/kolkata";
    Settings.TimeZoneConsiderDst = true;
    double offset = 0;
    QString zoneId;
    bool ran = false;
    // The callback replaces the modal run. What it returns decides whether the choice is taken,
    // and the ran flag proves that its checks were carried out.
    const bool ok = SelectTimeZoneForDate(nullptr, offset, zoneId, Summer, Settings, Zones, [&](QDialog &d) {
        auto &dialog = dynamic_cast<TfrmTimeZoneSelection &>(d);
        ran = true;
        EXPECT_TRUE(dialog.lblInfo->isHidden());
        EXPECT_TRUE(dialog.btnEditImages->isHidden());
        EXPECT_EQ(dialog.GetZoneId(), "Asia/Kolkata");
        EXPECT_TRUE(dialog.rbtnUseZoneID->isChecked());
        EXPECT_TRUE(dialog.coTimezones->isEnabled());
        dialog.coTimezones->setCurrentIndex(dialog.coTimezones->findText("Berlin", Qt::MatchContains));
        dialog.btnOk->click();
        return dialog.result();
    });
    ASSERT_TRUE(ran);
    ASSERT_TRUE(ok);
    EXPECT_EQ(zoneId, "Europe/Berlin");
    // Offsets are fractions of a day. Berlin in July is one hour plus one hour of summer time, so
    // 2/24.
    EXPECT_NEAR(offset, 2.0 / 24, 1e-9); // summer time
    EXPECT_FALSE(Settings.TimeZoneSelectionUseSystem);
    EXPECT_EQ(Settings.TimeZoneSelectionID, "Europe/Berlin");

    // An unknown stored id selects the first entry; system checked still gives the zone id.
    Settings.TimeZoneSelectionID = "Gone/Away";
    Settings.TimeZoneSelectionUseSystem = true;
    ASSERT_TRUE(SelectTimeZoneForDate(nullptr, offset, zoneId, Summer, Settings, Zones, [](QDialog &d) {
        auto &dialog = dynamic_cast<TfrmTimeZoneSelection &>(d);
        // With the system setting chosen the zone box is disabled, yet it still has a valid entry
        // to fall back on.
        EXPECT_FALSE(dialog.coTimezones->isEnabled());
        EXPECT_EQ(dialog.coTimezones->currentIndex(), 0);
        dialog.btnOk->click();
        return dialog.result();
    }));
    EXPECT_FALSE(zoneId.isEmpty());
    // 2 is the result of Cancel, so the function reports that nothing was chosen.
    EXPECT_FALSE(SelectTimeZoneForDate(nullptr, offset, zoneId, Summer, Settings, Zones,
                                       [](QDialog &) { return 2; }));
}

TEST_F(TimeZoneSelection, SummaryOfNoDatesIsEmpty)
{
    // A date of 0, or one as close to it as 1e-13, counts as not set and adds no offset.
    EXPECT_EQ(LocalZoneSummary({0, 1e-13}, true), "");
    TfrmTimeZoneSelection dialog(nullptr, 0.0, Settings, Zones);
    EXPECT_EQ(dialog.rbtnUseSystem->text(), "Use System Setting ()");
}

TEST_F(TimeZoneSelection, ListModeSummarisesTheDatesAndRefusesAZoneWithoutAnOffset)
{
    // Fixes the system zone to one hour ahead of UTC, with summer time from the last Sunday in
    // March to the last in October, so the expected offsets hold on every machine.
    testsupport::ScopedTimeZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
    struct NoReading {
        // Replaces reading from disk, since the picture named below does not exist. The destructor
        // restores the default even when a failed ASSERT leaves the test early.
        NoReading() { SetImageDataReadFunction([](TimageData &) { return true; }); }
        ~NoReading() { SetImageDataReadFunction(nullptr); }
    } noReading;
    TimageData summer, winter, undated;
    summer.SetFileName("/pictures/summer.jpg");
    summer.SetItemValue(fiTakenDate, TVariant::FromDateTime(Summer + 0.5));
    summer.SetItemValue(fiCreatedDate, TVariant::FromDateTime(Summer));
    winter.SetItemValue(fiReleaseDate, TVariant::FromDateTime(platform::EncodeDate(2008, 1, 15)));
    Settings.TimeZoneConsiderDst = true;
    Settings.TimeZoneSelectionUseSystem = false;
    Settings.TimeZoneSelectionID = "Old/Gone";

    // The summer image has two dates with the same offset, which is listed once. Adding the winter
    // image appends +1:00, while the undated one contributes nothing and alone gives empty
    // brackets.
    struct Case {
        std::vector<TimageData *> Images;
        const char *Info, *SystemEnd;
    } cases[] = {
        // The zone names are the system's; the offsets in first-seen order.
        {{&summer}, "The image \"summer.jpg\" contains", " (+2:00))"},
        {{&summer, &undated, &winter}, "Some of your images", " (+2:00, +1:00))"},
        {{&undated}, "The image", "Use System Setting ()"},
    };
    for (const Case &c : cases) {
        TfrmTimeZoneSelection dialog(nullptr, c.Images, Settings, Zones);
        EXPECT_TRUE(dialog.lblInfo->text().startsWith(c.Info)) << dialog.lblInfo->text().toStdString();
        EXPECT_TRUE(dialog.rbtnUseSystem->text().endsWith(c.SystemEnd)) << dialog.rbtnUseSystem->text().toStdString();
        EXPECT_TRUE(dialog.rbtnUseSystem->text().startsWith("Use System Setting ("));
        EXPECT_FALSE(dialog.btnEditImages->isHidden());
    }

    // The stored zone's last line ends, so it has no offset for a far date: OK
    // waits for another choice.
    TimageData far;
    far.SetItemValue(fiTakenDate, TVariant::FromDateTime(platform::EncodeDate(2300, 1, 15)));
    TfrmTimeZoneSelection dialog(nullptr, {&summer, &far}, Settings, Zones);
    ASSERT_EQ(dialog.GetZoneId(), "Old/Gone");
    EXPECT_FALSE(dialog.btnOk->isEnabled());
    // A click on a disabled button does nothing, so the result stays 0 and the stored zone is
    // unchanged.
    dialog.btnOk->click();
    EXPECT_EQ(dialog.result(), 0);
    EXPECT_EQ(Settings.TimeZoneSelectionID, "Old/Gone");
    dialog.rbtnUseSystem->setChecked(true);
    EXPECT_TRUE(dialog.btnOk->isEnabled());
    dialog.rbtnUseZoneID->setChecked(true);
    dialog.coTimezones->setCurrentIndex(dialog.coTimezones->findText("Berlin", Qt::MatchContains));
    ASSERT_TRUE(dialog.btnOk->isEnabled());
    double offset = 0;
    // Berlin's rules run to "max" and its zone line has no end, so even 2300 has an offset: one
    // hour in January, 1/24 of a day.
    ASSERT_TRUE(dialog.GetOffset(platform::EncodeDate(2300, 1, 15), offset));
    EXPECT_NEAR(offset, 1.0 / 24, 1e-9);
    dialog.btnEditImages->click();
    // Asking to edit the images closes the dialog with a result of its own, apart from the 1 and 2
    // of OK and Cancel.
    EXPECT_EQ(dialog.result(), 8);
}

TEST(LocationFavoritesNaming, ProposedAndCopiedNamesAreFree)
{
    TLocationFavorites favorites;
    EXPECT_EQ(ProposeFavoriteName(favorites, "  "), "Noname");
    favorites.AddPosition("Noname", 1, 2);
    favorites.AddPosition("noname 1", 1, 2);
    EXPECT_EQ(ProposeFavoriteName(favorites, ""), "Noname 2");
    EXPECT_EQ(ProposeFavoriteName(favorites, " Lake "), "Lake");

    favorites.AddPosition("Home", 1, 2);
    favorites.AddPosition("Home 3", 1, 2);
    favorites.AddPosition("Home 4", 1, 2);
    // A name that is taken counts up from its own number: "Home 3" skips 4 and gives 5. One
    // without a number starts at 2, which is free here although 3 and 4 are not. "HOME 4" clashes
    // despite its case and keeps its spelling.
    struct Case {
        const char *Name, *Expected;
    } cases[] = {{"Home 3", "Home 5"}, {"Home", "Home 2"}, {"Free", "Free"}, {"HOME 4", "HOME 5"}};
    for (const Case &c : cases)
        EXPECT_EQ(UniqueFavoriteName(favorites, c.Name), c.Expected) << c.Name;
}

TEST(LocationFavoritesNaming, ImperialRadiusRoundTripsTheStoredMetres)
{
    EXPECT_EQ(RadiusToBox(25, true), 82);
    // Rounding to whole feet shifts a radius by at most half a foot, about 0.15 m, which is less
    // than the half metre that would change the result: 1 m becomes 3 ft, or 0.91 m, and rounds to
    // 1 again.
    for (int metres : {0, 1, 25, 50, 100, 999, 5000})
        EXPECT_EQ(RadiusFromBox(RadiusToBox(metres, true), true), metres) << metres;
    EXPECT_EQ(RadiusToBox(25, false), 25);
}
