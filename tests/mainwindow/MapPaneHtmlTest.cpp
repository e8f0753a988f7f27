// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/MapPaneHtml.h"

#include "geodata/LocationFavorites.h"
#include "platform/DelphiFormat.h"

#include <gtest/gtest.h>

namespace {

// A user locale with ',' as decimal separator for the length of a test.
struct CommaLocale {
    // Saved is initialised before the constructor body runs, so it holds the settings that were in
    // force before the change. The destructor puts them back even when a failed ASSERT leaves the
    // test early.
    platform::FormatSettings Saved = platform::userFormatSettings();
    CommaLocale()
    {
        // Working on a copy changes the two separators alone. With '.' for thousands they stay
        // different from each other.
        platform::FormatSettings s = Saved;
        s.decimalSeparator = u',';
        s.thousandSeparator = u'.';
        platform::setUserFormatSettings(s);
    }
    ~CommaLocale() { platform::setUserFormatSettings(Saved); }
};

// Baseline for the image window: marker 17 is the focused image and the only one selected. Each
// test changes just the fields it is about, and the 17 comes back as the first argument of the
// script calls in the links.
TMarkerInfoInput ItemWindow()
{
    TMarkerInfoInput in;
    in.HasItem = true;
    in.MarkerId = 17;
    in.DisplayName = QStringLiteral("IMG_1.jpg");
    in.IsFocusedItem = true;
    in.AnyItemFocused = true;
    in.SelectedCount = 1;
    return in;
}

} // namespace

// The caption is escaped in both calls and gets its colon from the function. The third argument
// decides about the value alone: true turns "x&y" into "x&#38;y", false lets ready markup such as
// "a<br>b" through unchanged.
TEST(MapPaneHtml, InfoRowEscapesCaptionAndOnlyAskedValues)
{
    EXPECT_EQ(FormatInfoRow("A<b", "x&y", true), "<tr><td><b>A&#60;b:</b></td><td>x&#38;y</td></tr>");
    EXPECT_EQ(FormatInfoRow("City", "a<br>b", false), "<tr><td><b>City:</b></td><td>a<br>b</td></tr>");
}

TEST(MapPaneHtml, ImageWindowOffersCopyToSelectionOnlyForOthersOrSeveral)
{
    const QString toSelection = "OnCopyData(17,0)";
    const QString toClipboard = "OnCopyData(17,1)";
    const QString direction = "OnAddDirection(17,0)";
    // The rows pin two independent rules. Copying to the selection needs several selected images,
    // or a focused image other than this one. Adding a direction needs this image to be the
    // focused one and to have none yet. In the last row nothing is focused and one image is
    // selected, so neither link appears.
    struct Case {
        int Selected;
        bool Focused, AnyFocused, HasDirection;
        bool WantSelection, WantDirection;
    } cases[] = {
        {1, true, true, false, false, true},  // the focused image alone
        {0, true, true, true, false, false},  // it has a direction already
        {2, true, true, false, true, true},   // several selected
        {1, false, true, false, true, false}, // another image than the focused one
        {1, false, false, false, false, false},
    };
    for (const Case &c : cases) {
        TMarkerInfoInput in = ItemWindow();
        in.SelectedCount = c.Selected;
        in.IsFocusedItem = c.Focused;
        in.AnyItemFocused = c.AnyFocused;
        in.HasDirection = c.HasDirection;
        const QString html = BuildMarkerInfoHtml(in);
        SCOPED_TRACE(html.toStdString());
        EXPECT_EQ(html.contains(toSelection), c.WantSelection);
        // The clipboard link does not depend on the row: it needs neither a selection nor a
        // focused image.
        EXPECT_TRUE(html.contains(toClipboard));
        EXPECT_EQ(html.contains(direction), c.WantDirection);
    }
}

TEST(MapPaneHtml, ImageWindowGoldenWithEscapedNameAndFields)
{
    // The whole string is compared, so a change to tags, their order or the escaping shows up
    // here. One focused image that already has a direction leaves the clipboard link as the only
    // action. Characters outside ASCII become numeric references too: U+00E9 is 233, hence
    // "&#233;".
    TMarkerInfoInput in = ItemWindow();
    in.DisplayName = QStringLiteral("<b>\"A&B\".jpg");
    in.Rows = {{"Sublocation", "Caf\u00e9 <x>"}};
    in.HasDirection = true;
    EXPECT_EQ(BuildMarkerInfoHtml(in),
              "<h3>&#60;b&#62;&#34;A&#38;B&#34;.jpg</h3><table><tr><td><b>Sublocation:</b></td>"
              "<td>Caf&#233; &#60;x&#62;</td></tr></table><br>"
              "<b><a href=\"\"onclick=\"return OnCopyData(17,1);\">Copy Data to Clipboard</a><br>");
}

TEST(MapPaneHtml, PositionWindowAssignsAndSelectsNearbyInMetresWithDotDecimals)
{
    // The coordinates end up as arguments of a script call, where a decimal comma would split one
    // number into two arguments. The comma locale proves that the user's notation does not reach
    // the links.
    CommaLocale comma;
    // HasItem is not set here, unlike in ItemWindow(), so the window is about a bare position. One
    // selected image brings the assign link, the visible geotagged images bring the nearby links.
    TMarkerInfoInput in;
    in.Latitude = 52.5;
    in.Longitude = -13.25;
    in.SelectedCount = 1;
    in.VisibleGeotaggedCount = 3;
    // Common start of the six nearby links, which differ only in the last argument, the radius in
    // metres from 0 to 1000.
    const QString p = "OnSelectSamePositionImagesByCoord(52.5000000000,-13.2500000000,";
    EXPECT_EQ(BuildMarkerInfoHtml(in),
              "<b><a href=\"\"onclick=\"return OnAssignPosToImages(52.5000000000,-13.2500000000);\">"
              "Assign Position to Selected Images</a><br>"
              "Select Images Nearby: <b><br><a href=\"\"onclick=\"return " +
                  p + "0);\">Same Position</a> <a href=\"\"onclick=\"return " + p +
                  "10);\">&lt;10 m</a> <a href=\"\"onclick=\"return " + p +
                  "50);\">&lt;50 m</a> <a href=\"\"onclick=\"return " + p +
                  "100);\">&lt;100 m</a> <a href=\"\"onclick=\"return " + p +
                  "500);\">&lt;500 m</a> <a href=\"\"onclick=\"return " + p + "1000);\">&lt;1000 m</a></b><br>");

    // Only the captions switch to feet; the script still gets whole metres. 50 ft is 15.24 m and
    // is sent as 15, 150 ft is 45.72 m and is sent as 46, 2500 ft is sent as 762.
    in.Imperial = true;
    // 1000 lies outside both coordinate ranges and means "no position". The links then call the
    // functions that take no coordinates and work from the page's marker.
    in.Latitude = in.Longitude = 1000;
    const QString html = BuildMarkerInfoHtml(in);
    EXPECT_TRUE(html.contains("OnAssignDragmarkerToImages()"));
    for (const char *tail : {"(0,15);\">&lt;50 ft", "(0,46);\">&lt;150 ft", "(0,152);\">&lt;500 ft",
                             "(0,305);\">&lt;1000 ft", "(0,762);\">&lt;2500 ft"})
        EXPECT_TRUE(html.contains(QString("OnSelectSamePositionImages") + tail)) << tail;
}

TEST(MapPaneHtml, PositionWindowWithNothingToOfferIsEmpty)
{
    // A valid position alone is not enough: with neither count set there is no assign link and no
    // nearby link. The result must then be an empty string, not an empty frame.
    TMarkerInfoInput in;
    in.Latitude = 1;
    in.Longitude = 2;
    EXPECT_TRUE(BuildMarkerInfoHtml(in).isEmpty());
}

TEST(MapPaneHtml, FavoriteWindowEscapesAndCutsKeywordsAfterFive)
{
    // Six keywords are one more than the window shows, so five are listed and "..." stands for the
    // rest. "k<2>" shows that each keyword is escaped by itself while the <br> between them stays
    // markup.
    const QStringList keywords{"k1", "k<2>", "k3", "k4", "k5", "k6"};
    TLocationFavorite f(QStringLiteral("Home \"&\" </script>"), 52.5, 13.25, 0, true, false, 34, "",
                        QStringLiteral("DEU"), QStringLiteral("Deutschland"), QString(), QStringLiteral("Berlin"),
                        QString(), &keywords);
    TFavoriteInfoInput in;
    // Without formatted coordinates the position is written as plain decimals with eight places
    // and a semicolon between them.
    in.FormattedCoordinates = false;
    const QString html = BuildFavoriteInfoHtml(f, in);
    // The test does not choose the id, so the expected links are built from the one the favorite
    // reports.
    const QString id = QString::number(f.GetId());
    EXPECT_TRUE(html.startsWith("<div style=\"font-family: Arial, Helvetica, sans-serif; font-size: small;\">"
                                "<h3><img src=\"favorite.png\">&nbsp;&nbsp;Home &#34;&#38;&#34; &#60;&#47;script&#62;"
                                "</h3>52.50000000; 13.25000000<br><br><table>"))
        << html.toStdString();
    EXPECT_FALSE(html.contains("Radius")); // radius 0
    EXPECT_TRUE(html.contains("<td>34 m</td>"));
    EXPECT_TRUE(html.contains("<td>DEU</td>"));
    EXPECT_FALSE(html.contains("State/Province"));
    EXPECT_TRUE(html.contains("<td>k1<br>k&#60;2&#62;<br>k3<br>k4<br>k5<br>...</td>"));
    // The assign link depends on AnySelectedFile, which is switched on further down to see it
    // appear.
    EXPECT_FALSE(html.contains("OnAssignFavoriteToImages"));
    EXPECT_TRUE(html.endsWith("<b><a href=\"\"onclick=\"return OnEditFavorite(" + id + ");\">Edit</a></b></div>"));

    in.AnySelectedFile = true;
    in.Imperial = true;
    // A radius other than 0 brings the row back, and the imperial setting converts it: 25 m is
    // 82.02 ft, shown as 82.
    f.Radius = 25;
    const QString imperial = BuildFavoriteInfoHtml(f, in);
    EXPECT_TRUE(imperial.contains("OnAssignFavoriteToImages(" + id + ")"));
    EXPECT_TRUE(imperial.contains("Radius: 82")) << imperial.toStdString();
}

TEST(MapPaneHtml, CoordinateInputForms)
{
    // The degree forms are checked against decimals worked out by hand: 52 + 33/60 + 7.76/3600 is
    // 52.552156, and S33 52 is -(33 + 52/60), or -33.866667. In the second row the comma is the
    // decimal separator and the blank parts the two numbers. A single number is no position.
    struct Case {
        const char *Text;
        bool Ok;
        double Latitude, Longitude;
    } cases[] = {
        {"52.552154; 13.411367", true, 52.552154, 13.411367},
        {"  52,552154 13,411367 ", true, 52.552154, 13.411367},
        {"52.5N 13.4", true, 52.5, 13.4},
        {"N52\u00B033'7.76\" E13\u00B024'40.92\"", true, 52.552155, 13.411367},
        {"N52 33 7.76 E13 24 40.92", true, 52.552155, 13.411367},
        {"N52\u00B033.13' E13\u00B024.68'", true, 52.552167, 13.411333},
        {"N52 33.13 E13 24.68", true, 52.552167, 13.411333},
        {"S33 52 W151 12", true, -33.866667, -151.2},
        {"52.5", false, 0, 0},
        {"abc def", false, 0, 0},
        {"", false, 0, 0},
    };
    for (const Case &c : cases) {
        double lat = 0, lng = 0;
        EXPECT_EQ(ParseAnyCoordinatesInput(QString::fromUtf8(c.Text), "EN", lat, lng), c.Ok) << c.Text;
        if (c.Ok) {
            // The expected values are rounded to about six decimals, so an exact comparison would
            // fail for the degree forms.
            EXPECT_NEAR(lat, c.Latitude, 1e-6) << c.Text;
            EXPECT_NEAR(lng, c.Longitude, 1e-6) << c.Text;
        }
    }
    double lat = 0, lng = 0;
    // The decimal parser refuses a text that ParseAnyCoordinatesInput accepts above, so the degree
    // forms must be read by another step.
    EXPECT_FALSE(ParseDecimalCoordinatesInput("N52 33 7.76 E13 24 40.92", lat, lng));
}

// Numbers off the globe are refused, whichever form they were typed in, and
// leave the given position as it was; the edges of the globe are positions.
TEST(MapPaneHtml, CoordinateInputOffTheGlobeIsRefused)
{
    // Rows with one good number, such as "0; 180.5", show that each number is checked for itself.
    // -90.000001 is refused and -90 accepted, so the limits are inclusive. Text that cannot be
    // read as numbers has a result of its own.
    const struct {
        const char *Text;
        TCoordinatesInput Result;
    } cases[] = {
        {"91.5, 200", TCoordinatesInput::OutOfRange},
        {"91.5; 13", TCoordinatesInput::OutOfRange},
        {"-90.000001; 0", TCoordinatesInput::OutOfRange},
        {"0; 180.5", TCoordinatesInput::OutOfRange},
        {"10 -999", TCoordinatesInput::OutOfRange},
        {"N91 0 0 E10 0 0", TCoordinatesInput::OutOfRange},
        {"S10 0 0 W181 0 0", TCoordinatesInput::OutOfRange},
        {"90; 180", TCoordinatesInput::Position},
        {"-90; -180", TCoordinatesInput::Position},
        {"S90 0 0 W180 0 0", TCoordinatesInput::Position},
        {"abc def", TCoordinatesInput::WrongFormat},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Text);
        // A valid position that no row contains, so a value written by mistake is noticed. Both
        // functions get the same variables, and the exact comparison below covers them together.
        double lat = 47.5, lng = 8.25;
        EXPECT_EQ(ReadCoordinatesInput(QString::fromUtf8(c.Text), "EN", lat, lng), c.Result);
        // The bool version reports true for Position only, so its callers cannot tell a wrong
        // format from numbers out of range.
        EXPECT_EQ(ParseAnyCoordinatesInput(QString::fromUtf8(c.Text), "EN", lat, lng),
                  c.Result == TCoordinatesInput::Position);
        if (c.Result != TCoordinatesInput::Position) {
            EXPECT_EQ(lat, 47.5);
            EXPECT_EQ(lng, 8.25);
        }
    }
    EXPECT_TRUE(CoordinatesRangeMessage().contains(QStringLiteral("between -90 and 90 degrees")));
}

TEST(MapPaneHtml, FormatMessageUsesTheUsersDecimalNotation)
{
    // The separator is passed in, so no CommaLocale is needed. The examples in the message must
    // follow it throughout, which is why "7.76" may not turn up.
    const QString message = CoordinatesFormatMessage(u',');
    EXPECT_TRUE(message.startsWith("You put in the coordinate values in a wrong format.\r\n"));
    EXPECT_TRUE(message.contains("\r\n\r\n  52,552154; 13,411367\r\n  52,552154 13,411367\r\n"));
    EXPECT_TRUE(message.endsWith("  N52 33,13 E13 24,68"));
    EXPECT_FALSE(message.contains("7.76"));
    // Six decimals are written, rounded or padded: 52.5521544 becomes 52,552154 and -13.4 becomes
    // -13,400000. The semicolon keeps the numbers apart when the comma is the decimal separator.
    EXPECT_EQ(FormatCoordinatesInput(52.5521544, -13.4, u','), "52,552154; -13,400000");
}

TEST(MapPaneHtml, CircleMenuChecksTheDecadeOfTheStoredLimit)
{
    // The checked item is the one with the largest tag not above the stored limit: 99 falls back
    // to 10, 160934 to 100000, and 9999999 stays at the last item.
    struct Case {
        int Stored;
        int CheckedTag;
    } cases[] = {{0, 0}, {9, 0}, {10, 10}, {99, 10}, {1000, 1000}, {160934, 100000}, {1000000, 1000000},
                 {9999999, 1000000}};
    for (const Case &c : cases) {
        // -1 is no item's expected tag, so a menu without a check mark fails too. The count
        // catches two marks at once.
        int checked = -1, count = 0;
        for (const TCircleMenuItem &item : FavoriteCircleMenuItems(false, c.Stored))
            if (item.Checked) {
                checked = item.Tag;
                ++count;
            }
        EXPECT_EQ(count, 1) << c.Stored;
        EXPECT_EQ(checked, c.CheckedTag) << c.Stored;
    }
    QStringList imperial;
    for (const TCircleMenuItem &item : FavoriteCircleMenuItems(true, 0))
        imperial << item.Caption;
    EXPECT_EQ(imperial, QStringList({"Show None", "Radius <= 50 ft", "Radius <= 500 ft", "Radius <= 1 mile",
                                     "Radius <= 10 miles", "Radius <= 100 miles", "Show All"}));
    // The same slot reads "Radius <= 500 ft" in the imperial list.
    EXPECT_EQ(FavoriteCircleMenuItems(false, 0)[2].Caption, "Radius <= 100 m");
}

TEST(MapPaneHtml, InfoLineListsFavoritesThenTrackDistance)
{
    // Here the comma is wanted: this line is read by the user, so distances follow the locale,
    // unlike the numbers in the links.
    CommaLocale comma;
    // With nothing to report the line is a single blank, not an empty string.
    EXPECT_EQ(FormatMapInfoLine({}, {}, false), " ");
    EXPECT_EQ(FormatMapInfoLine({{"Home", 12.6}, {"Work", 30}}, {}, false), "Nearby Favorites: Home (13 m); Work (30 m)");
    // 100 m is 328.08 ft and is rounded to whole feet.
    EXPECT_EQ(FormatMapInfoLine({{"Home", 100}}, {}, true), "Nearby Favorites: Home (328 ft)");
    // The " / " appears only when both parts are there. From a kilometre on the distance changes
    // unit: 1234 m is shown as 1,2 km, while 12.34 m stays in metres.
    EXPECT_EQ(FormatMapInfoLine({{"Home", 1}}, {true, 1234, 0}, false),
              "Nearby Favorites: Home (1 m) / Distance to Track: 1,2 km (no date time values available)");
    EXPECT_EQ(FormatMapInfoLine({}, {true, 12.34, 0}, false),
              "Distance to Track: 12,3 m (no date time values available)");
}
