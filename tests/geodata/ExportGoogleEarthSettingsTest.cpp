// SPDX-License-Identifier: GPL-3.0-or-later
#include "geodata/ExportGoogleEarthSettings.h"
#include "imagedata/ImageDataFields.h"
#include "platform/IniFile.h"

#include "TestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Checks how the Google Earth export settings and their named templates are kept in an INI file.
// The base section holds the current settings, the recent-value lists and the template names under
// numbered keys; a template's own values stand in a section with the same number, such as
// ExportGoogleEarth-02. Each test writes a starting file if it needs one, loads, changes fields,
// saves, and then reads the file on its own to compare. LoadTemplate comes before the checks and
// saves because a new object holds no defaults yet.
const QString Section = QStringLiteral("ExportGoogleEarth");

// GoogleTest creates a new fixture object for each test, so each one starts with an empty folder
// and no settings file.
class ExportGoogleEarthSettingsTest : public ::testing::Test {
protected:
    QString Config() const { return Dir.filePath(QStringLiteral("config.ini")); }
    TExportGoogleEarthSettings Make() const { return TExportGoogleEarthSettings(Config(), Section); }
    QString Value(const QString &section, const QString &key) const
    {
        return platform::IniFile(Config()).ReadString(section, key, QStringLiteral("<none>"));
    }
    bool Has(const QString &section, const QString &key) const
    {
        return platform::IniFile(Config()).ValueExists(section, key);
    }

    QTemporaryDir Dir;
};

TEST_F(ExportGoogleEarthSettingsTest, AFreshFileGivesTheDefaults)
{
    TExportGoogleEarthSettings settings = Make();
    EXPECT_EQ(settings.ThumbnailSize, 0) << "zero until loaded";
    // A name of blanks only is treated like an empty one and loads the base section.
    settings.LoadTemplate(QStringLiteral("  "));
    EXPECT_EQ(settings.CaptionType, 0);
    EXPECT_EQ(settings.Language, "en");
    EXPECT_TRUE(settings.IncludeTracks);
    EXPECT_FALSE(settings.ExportTracksAsWaypoints);
    EXPECT_TRUE(settings.TrackColorFromMap);
    EXPECT_EQ(settings.TrackColorCustom, 255);
    EXPECT_EQ(settings.TrackWidth, 4);
    EXPECT_EQ(settings.ThumbnailSize, 160);
    EXPECT_EQ(settings.ThumbnailQuality, 80);
    EXPECT_EQ(settings.MarkerType, 2);
    EXPECT_EQ(settings.MarkerSize, 48);
    EXPECT_FALSE(settings.LinkToOriginals || settings.UseOriginals || settings.ExportImageDateTime);
    EXPECT_EQ(settings.Fields.GetVisibleCount(), 0);
    EXPECT_TRUE(settings.TemplateNames.isEmpty());
    EXPECT_FALSE(QFile::exists(Config())) << "loading writes nothing";
}

TEST_F(ExportGoogleEarthSettingsTest, TemplatesTakeTheFirstFreeNumber)
{
    // Numbers 01 and 03 are taken and 02 is free, so the next template must land on 02 and not on
    // 04.
    testsupport::writeFile(Config(), "[ExportGoogleEarth]\r\n01-Template=Alps\r\n03-Template=Coast\r\n"
                                     "[Other]\r\nKey=kept\r\n");
    TExportGoogleEarthSettings settings = Make();
    settings.LoadTemplate(QString());
    EXPECT_EQ(settings.TemplateNames, (QStringList{"Alps", "Coast"}));
    settings.ThumbnailSize = 240;
    settings.CustomCaption = QStringLiteral("{City} – Ü");
    settings.Fields.SetFieldVisible(fiCity, true);
    ASSERT_TRUE(settings.SaveTemplate(QStringLiteral("Trip")));
    EXPECT_EQ(Value(Section, "02-Template"), "Trip");
    EXPECT_EQ(Value("ExportGoogleEarth-02", "ThumbnailSize"), "240");
    EXPECT_EQ(Value("Other", "Key"), "kept");
    // The new name is listed last, although its number lies between the other two.
    EXPECT_EQ(settings.TemplateNames, (QStringList{"Alps", "Coast", "Trip"}));

    // Loaded by its name in any letter case, leaving the lists alone.
    TExportGoogleEarthSettings other = Make();
    other.LoadTemplate(QString());
    // Differs from anything in the file, so the check below would notice if loading a template
    // replaced the list.
    other.MRUCustomCaptions = QStringList{"mine"};
    other.LoadTemplate(QStringLiteral("trip"));
    EXPECT_EQ(other.ThumbnailSize, 240);
    EXPECT_EQ(other.CustomCaption, QStringLiteral("{City} – Ü"));
    EXPECT_TRUE(other.Fields.FindField(fiCity)->Visible);
    EXPECT_EQ(other.MRUCustomCaptions, QStringList{"mine"});
    // An unknown name changes nothing.
    other.ThumbnailSize = 7;
    other.LoadTemplate(QStringLiteral("Desert"));
    EXPECT_EQ(other.ThumbnailSize, 7);

    // Deleting removes the name only; the next template reuses the number
    // and overwrites its section.
    other.DeleteTemplate(QStringLiteral("TRIP"));
    EXPECT_FALSE(Has(Section, "02-Template"));
    // The values outlive the deleted name, which is harmless to later templates because saving
    // "Lakes" under number 02 writes its own values over them.
    EXPECT_EQ(Value("ExportGoogleEarth-02", "ThumbnailSize"), "240");
    EXPECT_EQ(other.TemplateNames, (QStringList{"Alps", "Coast"}));
    other.ThumbnailSize = 90;
    ASSERT_TRUE(other.SaveTemplate(QStringLiteral("Lakes")));
    EXPECT_EQ(Value(Section, "02-Template"), "Lakes");
    EXPECT_EQ(Value("ExportGoogleEarth-02", "ThumbnailSize"), "90");
}

TEST_F(ExportGoogleEarthSettingsTest, WithAllNumbersTakenNothingIsSaved)
{
    QByteArray ini = "[ExportGoogleEarth]\r\n";
    // Keys have two digits, 01 to 99, so this takes up every number there is.
    for (int n = 1; n <= 99; ++n)
        ini += QByteArray::number(n).rightJustified(2, '0') + "-Template=T" + QByteArray::number(n) + "\r\n";
    testsupport::writeFile(Config(), ini);
    TExportGoogleEarthSettings settings = Make();
    settings.LoadTemplate(QString());
    EXPECT_EQ(settings.TemplateNames.size(), 99);
    EXPECT_FALSE(settings.SaveTemplate(QStringLiteral("One more")));
    // The refused save must not write even part of its values, so the file is compared byte for
    // byte.
    EXPECT_EQ(testsupport::readFile(Config()), ini);
    EXPECT_TRUE(settings.SaveTemplate(QStringLiteral("t50"))) << "an existing template is still saved";
    // The name matches "T50" in another letter case and so uses number 50. The value is the
    // default 160, since the file sets no size.
    EXPECT_EQ(Value("ExportGoogleEarth-50", "ThumbnailSize"), "160");
}

TEST_F(ExportGoogleEarthSettingsTest, RecentValuesKeepTheirOrderAndLeaveNoStaleKeys)
{
    // The numbers have gaps on purpose: reading has to go on past the missing 02 and 03 and keep
    // the order of the numbers.
    testsupport::writeFile(Config(), "[ExportGoogleEarth]\r\n01_MRUCustomCaption=a\r\n04_MRUCustomCaption=b\r\n"
                                     "05_MRUCustomCaption=c\r\n02_MRUWebAddress=https://x.example/\r\n");
    TExportGoogleEarthSettings settings = Make();
    settings.LoadTemplate(QString());
    EXPECT_EQ(settings.MRUCustomCaptions, (QStringList{"a", "b", "c"}));
    EXPECT_EQ(settings.MRUWebAddresses, QStringList{"https://x.example/"});
    settings.MRUCustomCaptions = QStringList{"d", "é"};
    settings.MRUWebAddresses.clear();
    ASSERT_TRUE(settings.SaveTemplate(QString()));
    EXPECT_EQ(Value(Section, "01_MRUCustomCaption"), "d");
    EXPECT_EQ(Value(Section, "02_MRUCustomCaption"), "é");
    // Saving numbers the values from 01 again, so two captions fill 01 and 02. Were 04 and 05 left
    // behind, the old "b" and "c" would come back on the next load.
    for (const char *gone : {"04_MRUCustomCaption", "05_MRUCustomCaption", "02_MRUWebAddress"})
        EXPECT_FALSE(Has(Section, gone)) << gone;
    // A template section gets the lists as well.
    ASSERT_TRUE(settings.SaveTemplate(QStringLiteral("Trip")));
    EXPECT_EQ(Value("ExportGoogleEarth-01", "02_MRUCustomCaption"), "é");
}

TEST_F(ExportGoogleEarthSettingsTest, MarkerSizeAndFileAreReadButNeverWritten)
{
    testsupport::writeFile(Config(), "[ExportGoogleEarth]\r\nMarkerSize=32\r\nMarkerFile=pin.png\r\n");
    TExportGoogleEarthSettings settings = Make();
    settings.LoadTemplate(QString());
    EXPECT_EQ(settings.MarkerSize, 32);
    EXPECT_EQ(settings.MarkerFile, QStringLiteral("pin.png"));
    // Both fields now differ from the file, so a save that wrote them would be seen at once.
    settings.MarkerSize = 10;
    settings.MarkerFile = QStringLiteral("other.png");
    ASSERT_TRUE(settings.SaveTemplate(QString()));
    ASSERT_TRUE(settings.SaveTemplate(QStringLiteral("Trip")));
    EXPECT_EQ(Value(Section, "MarkerSize"), "32");
    EXPECT_EQ(Value(Section, "MarkerFile"), "pin.png");
    EXPECT_FALSE(Has("ExportGoogleEarth-01", "MarkerSize"));
    EXPECT_FALSE(Has("ExportGoogleEarth-01", "MarkerFile"));
    // Shows that the template section was really written, so the two missing keys above are left
    // out and not just part of a failed save.
    EXPECT_TRUE(Has("ExportGoogleEarth-01", "MarkerType"));
}

} // namespace
