// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/FilePaneRules.h"

#include "imagedata/FileFormat.h"
#include "imagedata/ImageDataFields.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QSet>
#include <QTemporaryDir>
#include <QTextDocument>

#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

// Six pixels a character.
int Width(const QString &text) { return int(text.size()) * 6; }

} // namespace

// A thm file is refused when a crw of the same base name lies beside it and admitted when it
// stands alone. The other names go by their extension, whatever its case; a name without one, or
// ending in a bare dot, is refused.
TEST(FilePaneRules, AdmissionByExtensionAndCrwCompanion)
{
    const TFileFormatGroups groups;
    // The crw names must be in lower case here, because the lambda below lowers the name it is
    // asked for: IMG_1.CRW is looked up as img_1.crw.
    const QSet<QString> folder{"img_1.crw", "img_1.thm", "img_2.thm", "photo.jpeg", "notes.txt", "x.JPG",
                               "img_3.crw", "img_3.thm"};
    // The rule sees the folder through this callback, so the test needs no files on disk.
    const auto crwBeside = [&folder](const QString &crw) { return folder.contains(crw.toLower()); };
    const struct {
        const char *Name;
        bool Admitted;
    } cases[] = {{"IMG_1.CRW", true},  {"IMG_1.THM", false}, {"IMG_2.THM", true}, {"photo.jpeg", true},
                 {"notes.txt", false}, {"x.JPG", true},      {"IMG_3.Thm", false}, {"noextension", false},
                 {"archive.", false}};
    for (const auto &c : cases) {
        // All cases share one EXPECT line, so the trace is what tells which name failed.
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(IsFileAdmitted(QString::fromLatin1(c.Name), groups, crwBeside), c.Admitted);
    }
}

// The source is scaled by the smaller of the two side ratios and centred in what is left. A 200 by
// 100 source in a 100 by 100 box scales by 0.5 to 100 by 50, and (100 - 50) / 2 = 25 gives the
// rows 25 to 75.
TEST(FilePaneRules, FitRectCenteredScalesBothWaysAndCentres)
{
    // The rectangles read left, top, right, bottom: {10, 20, 110, 70} is 100 wide and 50 high. A
    // square fitted into it is 50 by 50 and starts at 10 + (100 - 50) / 2 = 35.
    const struct {
        TRect Bounds, Source, Expected;
    } cases[] = {
        {{0, 0, 100, 100}, {0, 0, 200, 100}, {0, 25, 100, 75}},   // wide source: full width
        {{0, 0, 100, 100}, {0, 0, 50, 100}, {25, 0, 75, 100}},    // tall source, scaled up
        {{10, 20, 110, 70}, {0, 0, 3, 3}, {35, 20, 85, 70}},      // offset bounds
        {{0, 0, 100, 100}, {0, 0, 3, 2}, {0, 17, 100, 83}},       // heights truncate: 66.66 -> 66
        {{0, 0, 100, 100}, {0, 0, 0, 10}, {0, 0, 100, 100}},      // no area: the bounds
    };
    for (const auto &c : cases)
        EXPECT_EQ(FitRectCentered(c.Bounds, c.Source), c.Expected);
}

// A caption loses its middle, so that the end of the name and its extension stay readable, while
// other texts are cut at the end. Both functions take the measuring function as an argument, which
// lets the test count pixels without a font.
TEST(FilePaneRules, CaptionsKeepTheirTailAndTextsGetEllipsis)
{
    // 23 characters = 138 pixels: too wide for a 100 pixel cell.
    EXPECT_EQ(ShortenThumbnailCaption("IMG_20091231_123456.jpg", 100, Width), "IMG_20...56.jpg");
    // 138 pixels fit into 200, so the caption comes back unchanged.
    EXPECT_EQ(ShortenThumbnailCaption("IMG_20091231_123456.jpg", 200, Width), "IMG_20091231_123456.jpg");
    // The result has nine characters, 54 pixels, and is wider than the 40 asked for: the head can
    // go completely, but the last six characters are kept. A caller can't rely on the caption
    // fitting a very narrow cell.
    EXPECT_EQ(ShortenThumbnailCaption("short.jpg", 40, Width), "...rt.jpg"); // the tail stays whole
    EXPECT_EQ(ShortenThumbnailCaption("short.jpg", 100, Width), "short.jpg");
    // The result is nine characters, 54 pixels. One letter more would make exactly 60, and that is
    // not taken, so a cut text ends up narrower than the limit.
    EXPECT_EQ(ShortenWithEllipsis("Canon EOS 5D Mark II", 60, Width), "Canon ...");
    EXPECT_EQ(ShortenWithEllipsis("Canon", 60, Width), "Canon");
}

// Folders are taken out from the root side, one at a time, and replaced by a single "..." until
// the path fits. At 130 pixels "/.../ann/photos/2020/trip" is too wide with 25 characters, 150
// pixels, and "/.../photos/2020/trip" fits with 21 characters, 126 pixels.
TEST(FilePaneRules, FolderPathsKeepRootAndNameWhileMiddleFoldersGo)
{
    const QString path = "/home/ann/photos/2020/trip";
    // The limits sit near the edges: at 150 the expected text is exactly 150 pixels wide and still
    // counts as fitting. At 40 even "/.../trip" with 54 pixels is too wide, so its first three
    // characters are kept and "..." is added, 36 pixels in all.
    const struct {
        int Width;
        const char *Expected;
    } cases[] = {
        {200, "/home/ann/photos/2020/trip"},   // fits
        {150, "/.../ann/photos/2020/trip"},
        {130, "/.../photos/2020/trip"},
        {120, "/.../2020/trip"},
        {60, "/.../trip"},                     // every middle folder gone
        {40, "/....."},                        // then the rest is cut
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Width);
        EXPECT_EQ(ShortenPath(path, c.Width, Width), c.Expected);
    }
    // Without a folder to drop, the text is cut at its end straight away. "r..." takes 24 pixels;
    // "re..." would take exactly 30 and is not chosen.
    EXPECT_EQ(ShortenPath("relative", 30, Width), "r...");
}

// The width left over is the toolbar's width less 170 or less the buttons' width, whichever takes
// more.
TEST(FilePaneRules, AddressBoxStays170PixelsNarrowerUnlessTheButtonsNeedMore)
{
    // The buttons need 100, less than 170, so 800 - 170 = 630.
    EXPECT_EQ(AddressBoxWidth(800, 100), 630);
    // The buttons need 250, more than 170, so 800 - 250 = 550.
    EXPECT_EQ(AddressBoxWidth(800, 250), 550);
    // 200 - 250 would be negative; the box gets 60 pixels instead.
    EXPECT_EQ(AddressBoxWidth(200, 250), 60);
}

TEST(FilePaneRules, HintWithThumbnailIsRichTextAboveItsLines)
{
    // The sides differ, so the size check at the end would also notice a picture that came out
    // turned.
    QImage thumbnail(4, 3, QImage::Format_RGB32);
    thumbnail.fill(Qt::red);
    {
        // Not made yet: the plain lines, as they stand.
        QTextDocument plain;
        // Reading the text back through a QTextDocument shows what the user would see: the tags
        // must come out as characters, not as formatting, and the line break must survive.
        plain.setHtml(HintHtml("Name: <i>a.jpg\r\nCity: <b>", QImage()));
        EXPECT_EQ(plain.toPlainText(), "Name: <i>a.jpg\nCity: <b>");
    }
    const QString html = HintHtml("Name: a&b.jpg\r\nCity: <b>", thumbnail);
    EXPECT_TRUE(html.startsWith("<qt><img src=\"data:image/png;base64,"));
    // A break stands before each line, the first one too, because the picture is above them. The
    // ampersand and the angle brackets must be escaped, or a file's own text could change the
    // markup of the hint.
    EXPECT_TRUE(html.endsWith("<br>Name: a&amp;b.jpg<br>City: &lt;b&gt;</qt>"));
    // A hint of only the thumbnail.
    EXPECT_FALSE(HintHtml(" ", thumbnail).contains("<br>"));
    // The picture really is in it.
    const QString data = html.section("base64,", 1).section('"', 0, 0);
    // The text between "base64," and the quote that closes the attribute must be a whole PNG,
    // which decoding it proves.
    QImage decoded;
    ASSERT_TRUE(decoded.loadFromData(QByteArray::fromBase64(data.toLatin1()), "PNG"));
    EXPECT_EQ(decoded.size(), QSize(4, 3));
}

// The click is measured from the row's origin. The third star is hit 26 pixels to the right and
// the fifth still at 65, which fits stars 13 pixels wide: 26 / 13 = 2, the third when counted from
// 1.
TEST(FilePaneRules, StarClickGivesTheStarOrClearsTheSameRating)
{
    const QPoint origin(100, 50);
    const struct {
        QPoint Click;
        // The rating the image has before the click; it decides whether the star sets its number
        // or clears it.
        int Rating;
        // An empty value and 0 mean different things: 0 clears the rating, an empty value says
        // that the click missed the stars and must change nothing.
        std::optional<int> Expected;
    } cases[] = {
        {{126, 55}, 3, 0},            // third star on rating 3
        {{126, 55}, 1, 3},            // third star on rating 1
        {{100, 50}, 0, 1},            // left-top edge
        {{165, 66}, 0, 5},            // right-bottom edge belongs to the fifth star
        {{166, 55}, 0, std::nullopt}, // right of the row
        {{120, 67}, 0, std::nullopt}, // below the row
        {{99, 55}, 0, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Click.x());
        // The 16 is the height of the row and its lower edge still counts: y 66 is a hit and y 67
        // is not.
        EXPECT_EQ(RatingFromStarClick(origin, 16, c.Click, c.Rating), c.Expected);
    }
    // After a view-mode change nothing is hit until an item is painted.
    EXPECT_EQ(RatingFromStarClick({10000, 10000}, 0, {10000, 10000}, 0), std::nullopt);
}

// The hint starts with the name and adds a "caption: value" line for each field. A field without a
// value keeps its line, as the rating here does.
TEST(FilePaneRules, HintLinesAndThumbnailOnlyHint)
{
    EXPECT_EQ(BuildHintText("a.jpg", {{"City", "Berlin"}, {"Rating", ""}}, false),
              "Name: a.jpg\r\nCity: Berlin\r\nRating: ");
    // With the thumbnail wanted but no text the hint is a single blank, since Qt shows no tooltip
    // for an empty text. HintHtml, tested above, adds no line for this blank.
    EXPECT_EQ(BuildHintText({}, {}, true), " ");
    EXPECT_EQ(BuildHintText({}, {}, false), "");
}

// One list goes through CountFiles, and the items are chosen so that each count has to leave
// something out. The folder is selected too, yet it takes part in none of the counts.
TEST(FilePaneRules, CountsSkipFoldersAndReadOnlyFlagsOfReadImages)
{
    // Fields not named here keep their defaults. Visible must default to true, because one item
    // alone turns it off and three of the four files are counted as visible.
    std::vector<TFileFacts> items = {
        {.IsFolder = true, .Selected = true},
        {.Read = true, .Modified = true, .Selected = true, .HasPosition = true, .OnMap = true},
        {.Read = true, .Visible = false, .Selected = true, .HasPosition = true},
        {.Read = false, .Selected = true, .HasPosition = true}, // unread: its position is not known
        {.Read = true, .Selected = true, .HasPosition = true, .HasDirection = true},
    };
    const TFileCounts c = CountFiles(items);
    EXPECT_EQ(c.Total, 4);
    EXPECT_EQ(c.Visible, 3);
    EXPECT_EQ(c.Read, 3);
    EXPECT_EQ(c.Changed, 1);
    // The difference between total and changed, 4 - 1, so the unread file counts as unchanged.
    EXPECT_EQ(c.Unchanged, 3);
    EXPECT_EQ(c.Geotagged, 3);
    // The hidden file drops out: of the three read files with a position two are visible.
    EXPECT_EQ(c.VisibleGeotagged, 2);
    EXPECT_EQ(c.SelectedGeotagged, 3); // selected, visible or not
    // Four files are selected but one of them is hidden, and this count takes the visible ones. It
    // differs from the geotagged count above in that.
    EXPECT_EQ(c.Selected, 3);
    // Just the second item counts: the third is hidden, the fourth is unread and the last one has
    // a direction.
    EXPECT_EQ(c.SelectedWithoutDirection, 1);
    EXPECT_EQ(c.OnMap, 1);
    // Three of four files are read, and one unread file is enough to make this false.
    EXPECT_FALSE(c.AllFilesRead);
}

// Each block fills in only the counts its text needs; the rest stay at 0. The blank before the
// comma in "Images , Reading" belongs to the expected text.
TEST(FilePaneRules, StatusTexts)
{
    TFileCounts full;
    full.Total = 120;
    full.Visible = 120;
    full.Read = 60;
    full.Geotagged = 40;
    full.VisibleGeotagged = 40;
    full.Selected = 3;
    full.SelectedGeotagged = 2;
    full.Changed = 5;
    // 60 of 120 read gives 50%. All files are visible and no filter is on, so a single number
    // stands for them.
    EXPECT_EQ(BuildStatusText(full, false, 0),
              "120 Images , Reading 50% (40 with Geo Data) - 3 selected (2 with Geo Data), 5 Changed");

    // With nothing selected and nothing changed the text ends after the geo part.
    TFileCounts half;
    half.Total = half.Visible = 8;
    half.Read = 4;
    EXPECT_EQ(BuildStatusText(half, false, 0), "8 Images , Reading 50% (0 with Geo Data)");

    TFileCounts filtered;
    filtered.Total = filtered.Read = 10;
    filtered.Visible = 3;
    filtered.Geotagged = 4;
    filtered.VisibleGeotagged = 1;
    // With the filter on, visible and total stand side by side, for the images and for the
    // geotagged ones. All ten are read, so there is no reading part.
    EXPECT_EQ(BuildStatusText(filtered, true, 0), "3/10 Images (1/4 with Geo Data)");

    EXPECT_EQ(BuildStatusText({}, false, 0), "0 Images");
    TFileCounts flat;
    flat.Total = flat.Read = 7;
    // Visible was left at 0 and the text still says 7: without the filter the total is shown. The
    // last argument adds the number of directories when it isn't 0.
    EXPECT_EQ(BuildStatusText(flat, false, 2), "7 Images in 2 Directories");
    // Changes without a selection get no comma; 1 of 3 read rounds 33.3 to 33.
    TFileCounts changed;
    changed.Total = 3;
    changed.Read = 1;
    changed.Changed = 1;
    EXPECT_EQ(BuildStatusText(changed, false, 0), "3 Images , Reading 33% 1 Changed");
}

// The last two arguments are the rows of the previous and the next file, -1 where there is none.
// The four flags of the result are: at the first, at the last, can go back, can go on.
TEST(FilePaneRules, NavigationStateOfTheFocusedItem)
{
    // Without a focused item the state is at both ends at once and allows no step.
    EXPECT_EQ(ComputeNavigationState(false, false, -1, -1), (TNavigationState{true, true, false, false}));
    // A focused folder turns all four flags off, although it has neighbours on both sides.
    EXPECT_EQ(ComputeNavigationState(true, false, 2, 5), (TNavigationState{false, false, false, false}));
    EXPECT_EQ(ComputeNavigationState(true, true, -1, 5), (TNavigationState{true, false, false, true}));
    EXPECT_EQ(ComputeNavigationState(true, true, 3, 5), (TNavigationState{false, false, true, true}));
    EXPECT_EQ(ComputeNavigationState(true, true, 3, -1), (TNavigationState{false, true, true, false}));
}

// The extension typed is dropped and the file's own one put in its place, so a rename can't change
// the type. Just the last extension goes: b.c.d becomes b.c.jpg. An empty result means the name is
// refused.
TEST(FilePaneRules, RenameKeepsTheExtensionAndRefusesNamesLeavingTheFolder)
{
    // In ".png" nothing is left before the extension, and "...jpg" leaves "..", the parent folder,
    // so both are refused.
    const struct {
        const char *Typed;
        const char *Expected;
    } cases[] = {{"b.png", "/p/b.jpg"}, {"b", "/p/b.jpg"},  {"b.c.d", "/p/b.c.jpg"}, {"../x", ""},
                 {"x/y", ""},           {".", ""},          {"..", ""},              {"", ""},
                 {".png", ""},          {"...jpg", ""}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Typed);
        EXPECT_EQ(RenameTargetPath("/p/a.jpg", QString::fromUtf8(c.Typed)), QString::fromUtf8(c.Expected));
    }
    // The name is put together from a QChar because a zero inside a plain literal would end the
    // string there and the test would just try "x".
    EXPECT_EQ(RenameTargetPath("/p/a.jpg", QString("x") + QChar(0) + "y"), "");
}

// A rename takes the xmp and thm files of the same base name along and returns the new path, or an
// empty string when it refuses.
TEST(FilePaneRules, RenameMovesCompanionsInTheirCaseAndNothingOverAnExistingFile)
{
    QTemporaryDir dir;
    const auto path = [&dir](const char *name) { return dir.filePath(QString::fromLatin1(name)); };
    // Each file holds its own name as content, which later tells where a file came from.
    for (const char *name : {"a.jpg", "a.XMP", "a.thm", "c.jpg", "c.xmp", "d.jpg"})
        testsupport::writeFile(path(name), name);
    EXPECT_EQ(RenameFileWithCompanions(path("a.jpg"), "b.png"), path("b.jpg"));
    for (const char *name : {"b.jpg", "b.XMP", "b.thm"})
        EXPECT_TRUE(QFile::exists(path(name))) << name;
    // The extension keeps its capitals, and the content shows that this is the moved file and not
    // a new one.
    EXPECT_EQ(testsupport::readFile(path("b.XMP")), "a.XMP");
    EXPECT_FALSE(QFile::exists(path("a.jpg")));

    // c.jpg onto the existing d.jpg: neither the image nor its sidecar moves.
    EXPECT_EQ(RenameFileWithCompanions(path("c.jpg"), "d"), "");
    EXPECT_TRUE(QFile::exists(path("c.jpg")));
    EXPECT_TRUE(QFile::exists(path("c.xmp")));
    // The name d.xmp was free, so the sidecar could have moved alone; it must stay with its image.
    EXPECT_FALSE(QFile::exists(path("d.xmp")));
    EXPECT_EQ(testsupport::readFile(path("d.jpg")), "d.jpg");
}

// The results are compared with exactly -1, 0 and 1, so the comparator has to return these and not
// just a sign.
TEST(FilePaneRules, ComparatorTable)
{
    const TSortKey folderA{.IsFolder = true, .Name = "alpha"};
    const TSortKey folderB{.IsFolder = true, .Name = "Beta"};
    // The caption doubles as the name. The fields are filled by position, so a change to their
    // order in TSortKey has to be made here as well.
    const auto file = [](const char *caption, TVariant value, double exposure = 0, const char *path = "") {
        return TSortKey{false, caption, caption, QString::fromLatin1(path), value, exposure};
    };
    // Folders stay ahead in both directions, while descending turns files round, ties included.
    // Text compares by character code, so "a" comes after "B". For the folder column "/X/b"
    // follows "/x/a", which holds only when case is ignored.
    const struct {
        const char *What;
        TSortKey A, B;
        int Tag;
        bool Descending;
        int Expected;
    } cases[] = {
        {"folders first", folderB, file("a", "x"), fiCity, false, -1},
        {"folders first descending", file("a", "x"), folderA, fiCity, true, 1},
        {"folder names ignore case, no direction", folderA, folderB, fiCity, true, -1},
        {"texts case-sensitive", file("1", "a"), file("2", "B"), fiCity, false, 1},
        {"numbers, empty as 0", file("1", TVariant()), file("2", 5.0), fiAltitude, false, -1},
        {"numbers, empty above negatives", file("1", TVariant()), file("2", -3.0), fiAltitude, false, 1},
        {"exposure by number", file("1", "1/60", 1.0 / 60), file("2", "1/250", 1.0 / 250), fiExposureTime, false, 1},
        {"ties by caption", file("b", 2.0), file("a", 2.0), fiAltitude, false, 1},
        {"descending negates", file("1", 1.0), file("2", 2.0), fiAltitude, true, 1},
        {"descending negates ties", file("a", 2.0), file("b", 2.0), fiAltitude, true, 1},
        {"folder column by path", file("1", {}, 0, "/X/b"), file("2", {}, 0, "/x/a"), 1000, false, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.What);
        EXPECT_EQ(CompareFileItems(c.A, c.B, c.Tag, c.Descending), c.Expected);
    }
    // A key compared with itself must give 0, as sorting needs a consistent order.
    EXPECT_EQ(CompareFileItems(folderA, folderA, fiCity, false), 0);
}

// The geodata icon names the richest kind the image holds; the community
// badge follows it, the Mavelo ids' only in the Mavelo edition.
TEST(FilePaneRules, ThumbnailOverlaysShowTheGeodataKindAndTheEditionsBadge)
{
    using O = TOverlayPlacement;
    using I = TOverlayIcon;
    // The facts read position, direction, destination, wuro id, mavelo id and edition. The second
    // value of a placement is its offset: a badge alone stands at 2, and after a 16 pixel geodata
    // icon at 2 + 16 + 2 = 20.
    const struct {
        const char *Name;
        TOverlayFacts Facts;
        std::vector<TOverlayPlacement> Expected;
    } cases[] = {
        {"nothing", {}, {}},
        {"position", {true, false, false, false, false, 0}, {O{I::Position, 2, false}}},
        {"direction", {true, true, false, false, false, 0}, {O{I::PositionDirection, 2, false}}},
        {"direction and destination", {true, true, true, false, false, 0},
         {O{I::PositionDirectionDestination, 2, false}}},
        {"destination without direction", {true, false, true, false, false, 0}, {O{I::Position, 2, false}}},
        {"no position, a direction", {false, true, true, false, false, 0}, {}},
        {"wuro after the position", {true, false, false, true, false, 0},
         {O{I::Position, 2, false}, O{I::Wuro, 20, true}}},
        {"wuro alone", {false, false, false, true, true, 1}, {O{I::Wuro, 2, true}}},
        {"mavelo outside its edition", {true, false, false, false, true, 0}, {O{I::Position, 2, false}}},
        {"mavelo edition", {true, false, false, true, true, 2},
         {O{I::Position, 2, false}, O{I::Mavelo, 20, true}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(ThumbnailOverlays(c.Facts), c.Expected);
    }
    // Five different pictures.
    QSet<qint64> pictures;
    // The cache key tells image objects apart, not their pixels: two equal pictures loaded
    // separately have different keys. So the pixels are compared as well.
    for (I icon : {I::PositionDirectionDestination, I::PositionDirection, I::Position, I::Wuro, I::Mavelo}) {
        const QImage &image = OverlayIconImage(icon);
        EXPECT_EQ(image.size(), QSize(16, 16));
        pictures << image.cacheKey();
        EXPECT_NE(image, OverlayIconImage(icon == I::Position ? I::Wuro : I::Position));
    }
    EXPECT_EQ(pictures.size(), 5);
}

// At 2x a box of 160 takes a picture of 320 pixels drawn at 2; a smaller
// picture (an EXIF thumbnail of 160) is drawn as before, never smaller.
TEST(FilePaneRules, ThumbnailsTakeTheScreensPixels)
{
    EXPECT_EQ(ThumbnailPixels(160, 1.0), 160);
    EXPECT_EQ(ThumbnailPixels(160, 2.0), 320);
    // 150 * 1.25 = 187.5 is rounded to 188.
    EXPECT_EQ(ThumbnailPixels(150, 1.25), 188);
    // A screen ratio below 1 does not make the picture smaller than its box.
    EXPECT_EQ(ThumbnailPixels(160, 0.5), 160);
    // The expected value is the longer side divided by the box, kept between 1 and the screen's
    // ratio: 240 / 160 = 1.5 stays, 120 / 160 = 0.75 becomes 1 and 400 / 160 = 2.5 becomes 2. A
    // box of 0 gives 1 instead of a division by zero.
    struct TCase {
        int Longer, Size;
        double Ratio, Expected;
    } const cases[] = {
        {320, 160, 2.0, 2.0}, {160, 160, 2.0, 1.0}, {240, 160, 2.0, 1.5}, {120, 160, 2.0, 1.0},
        {400, 160, 2.0, 2.0}, {200, 160, 1.0, 1.0}, {320, 0, 2.0, 1.0},
    };
    for (const TCase &c : cases)
        EXPECT_DOUBLE_EQ(ThumbnailPictureRatio(c.Longer, c.Size, c.Ratio), c.Expected) << c.Longer << " " << c.Ratio;
}
