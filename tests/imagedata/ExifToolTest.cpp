// SPDX-License-Identifier: GPL-3.0-or-later
#include "imagedata/ExifTool.h"

#include "foundation/HttpClient.h"

#include "TestSupport.h"
#include "foundation/ConsoleRunner.h"
#include "imagedata/ImageLayer.h"
#include "platform/Process.h"

#include <QDir>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <string_view>
#include "platform/DateTime.h"
#include "common/TestSupport.h"
#include "FakeHttpServer.h"


namespace {

// These tests drive TExifTool along its whole path: settings become one line of options, the
// program's text output becomes sorted items, and two XML documents supply tag descriptions and
// releases. Option building, parsing and XML loading are checked on literal text, the feed through
// fake servers on the loopback address, and the rest by running the program at this path on small
// generated pictures. A successful read replaces the items and then calls OnExecuted; a failed one
// leaves no items and keeps the error output. State such as the current folder and the command
// line code page is shared by the process, so tests that change it put it back before their first
// assertion.
const QString ExifToolPath = QStringLiteral("/usr/bin/exiftool");

// Writes a grey 32 x 16 picture as JPEG. The size matters: the file name test expects "32" as
// Image Width and "16" as Image Height. The path is returned so that a call can stand directly
// inside ReadImageInfo.
QString SmallJpeg(const QString &path)
{
    QImage picture(32, 16, QImage::Format_RGB888);
    picture.fill(Qt::gray);
    TImageLayer layer;
    layer.SetImage(picture);
    layer.SaveToFileJpeg(path);
    return path;
}

// Returns the first item whose display name matches exactly, case included, or nullptr. Callers
// that go on to read the item assert on the pointer first, and look it up again after each new
// read.
const TExifToolItem *FindItem(const TExifTool &tool, const QString &name)
{
    for (int i = 0; i < tool.GetItemCount(); ++i)
        if (tool.GetItem(i)->DisplayName == name)
            return tool.GetItem(i);
    return nullptr;
}

TEST(ExifTool, OptionTextOfEachViewAndLanguage)
{
    // The options for group family 0, which adds no -g option. That is why the rows with another
    // family spell out their text: -g0, -g1 or -g2 stands between -a and -Error.
    const QByteArray base = "-D -a -Error -Warning -c \"%.6f degrees\"";
    // Family n becomes -g(n-1), so 2 gives -g1. Languages match in any case, "ZH" is widened to
    // zh_cn, and "en" and the unknown "xx" add no -lang. With local IPTC, view 4 gets -L -s in
    // place of -lang. View 0 then needs two commands: the first leaves IPTC out with --iptc:all,
    // the second after -execute reads IPTC alone, and the closing -common_args makes whatever
    // follows it apply to both.
    struct Case {
        quint8 view;
        quint8 family;
        bool iptcLocal;
        const char *language;
        QByteArray expected;
    } cases[] = {
        {0, 0, false, "en", base + " -all --exiftoolversion"},
        {0, 0, false, "ZH", base + " -all --exiftoolversion -lang zh_cn"},
        {2, 2, false, "De", "-D -a -g1 -Error -Warning -c \"%.6f degrees\" -exif:all -lang de"},
        {3, 3, false, "xx", "-D -a -g2 -Error -Warning -c \"%.6f degrees\" -xmp:all"},
        {4, 0, true, "fr", base + " -L -s -iptc:all"},
        {4, 0, false, "fr", base + " -iptc:all -lang fr"},
        {0, 1, true, "pl",
         "-D -a -g0 -Error -Warning -c \"%.6f degrees\" -all --exiftoolversion -lang pl --iptc:all -execute"
         " -D -a -g0 -Error -Warning -L -s -iptc:all -common_args"},
    };
    for (const Case &c : cases) {
        // Names the row in a failure message, since the rows share the same expectation.
        SCOPED_TRACE(c.expected.toStdString());
        TExifTool tool(ExifToolPath, 1252);
        tool.SetViewMode(c.view);
        tool.GroupFamily = c.family;
        tool.IptcLocalCodePage = c.iptcLocal;
        tool.SetLanguage(c.language);
        EXPECT_EQ(tool.BuildParameters(), c.expected);
    }

    // SetCustomTags alone switches to the custom list; no SetViewMode call is needed. A name
    // flagged true asks for a whole group, so XMP becomes -XMP:all. A bare name gets the prefix
    // all:, so "if" becomes -all:if and not the option -if, while EXIF:Make already has a group
    // and stays as it is. "@", "a b" and "-w" vanish.
    TExifTool tool(ExifToolPath, 1252);
    // Bare tag names cannot turn into options; names with other characters are dropped.
    tool.SetCustomTags({{"XMP", true}, {"EXIF:Make", false}, {"if", false}, {"@", false}, {"a b", false}, {"-w", false}});
    // These three settings show up as -n, as -f and as the degree format after -c, in that fixed
    // place whatever the tag list holds.
    tool.RawValues = true;
    tool.ShowEmpty = true;
    tool.DegMinSec = true;
    const QByteArray custom = tool.BuildParameters();
    EXPECT_EQ(custom, "-D -a -n -f -Error -Warning -c \"%d deg %d' %.2f\\\"\" -XMP:all -EXIF:Make -all:if");
    // ExifTool receives the format with a double quote for the seconds.
    EXPECT_TRUE(platform::splitWindowsCommandLine(custom).contains("%d deg %d' %.2f\""));
    // Choosing a built-in view takes the custom list out of the options again.
    tool.SetViewMode(2);
    EXPECT_FALSE(tool.BuildParameters().contains("XMP:all"));

    // View 1 names its tags one by one, and local IPTC again splits them over two commands. The
    // positions prove the split: XMP:Rating comes before -execute, while Photoshop:Url and the
    // final IPTC:Credit belong to the second command with -L -s.
    tool.SetViewMode(1);
    tool.IptcLocalCodePage = true;
    const QByteArray own = tool.BuildParameters();
    EXPECT_LT(own.indexOf("-XMP:Rating"), own.indexOf("-execute -L -s -D"));
    EXPECT_LT(own.indexOf("-execute -L -s -D"), own.indexOf("-Photoshop:Url"));
    EXPECT_TRUE(own.endsWith("-IPTC:Credit -common_args"));
    // The panel shows the camera's zones beside the dates they belong to.
    EXPECT_TRUE(own.contains("-EXIF:SubSecTime -EXIF:OffsetTimeOriginal -EXIF:OffsetTimeDigitized -EXIF:OffsetTime "
                             "-XMP:DateTimeOriginal"));

    // The dump mode overrides everything set so far: view, raw values, coordinate format and IPTC
    // code page are all still set, yet none of them reaches the options.
    tool.HtmlDump = true;
    EXPECT_EQ(tool.BuildParameters(), "-htmldump -a");
}

TEST(ExifTool, ListingBecomesGroupedSortedItems)
{
    TExifTool tool(ExifToolPath, 1252);
    // Counts OnExecuted calls, so that a second notification for one listing would show as well as
    // a missing one.
    int executed = 0;
    tool.OnExecuted = [&](TExifTool &) { ++executed; };
    tool.ShowWarnings = false;
    // Mixes CRLF and LF line ends, an indented line, a repeated tag, an empty error, tag numbers
    // in three notations and a blank last line. A "---- name ----" line sets the group for the
    // lines below it.
    const QByteArray listing = "---- System ----\r\n"
                     "- File Name                       : x.jpg\r\n"
                     "---- XMP-photoshop ----\n"
                     "  - City : Zürich: Altstadt\n"
                     "- City : Zürich: Altstadt\n"
                     "---- ExifTool ----\n"
                     "- Warning : Bad thing\n"
                     "- Error : -\n"
                     "- Error : File format error\n"
                     "---- IFD0 ----\n"
                     "274 Orientation : Horizontal (normal)\n"
                     "0x10f Make : Canon\n"
                     "\n";
    // The same listing is also stored in the fuzz-corpus folder of the build tree, so the text
    // parsed here is available there as an input.
    testsupport::writeFile(QStringLiteral(LODESTAMP_BINARY_DIR "/fuzz-corpus/exiftooloutput/listing.txt"), listing);
    tool.ParseOutput(listing);
    EXPECT_EQ(executed, 1);
    // Eight tag lines give five items: the warning is switched off, the error with the value "-"
    // is dropped, and the two City lines count once.
    ASSERT_EQ(tool.GetItemCount(), 5);
    // An index one past the end or below zero gives nullptr, so callers may probe without checking
    // the count first.
    EXPECT_EQ(tool.GetItem(5), nullptr);
    EXPECT_EQ(tool.GetItem(-1), nullptr);

    const TExifToolItem *error = tool.GetItem(0);
    EXPECT_TRUE(error->IsError());
    EXPECT_EQ(error->Value, "File format error");
    // The key -1 sorts an error ahead of every group, although its line stands in the middle of
    // the listing.
    EXPECT_EQ(error->SortKey, -1);
    // Then by group name: IFD0, System, XMP-photoshop.
    EXPECT_EQ(tool.GetItem(1)->DisplayName, "Orientation");
    // The number before the name is the tag ID in decimal. Both "-" and the hexadecimal 0x10f
    // below give -1, and the item is kept all the same.
    EXPECT_EQ(tool.GetItem(1)->TagId, 274);
    EXPECT_EQ(tool.GetItem(1)->Group, "IFD0");
    EXPECT_EQ(tool.GetItem(2)->DisplayName, "Make");
    EXPECT_EQ(tool.GetItem(2)->TagId, -1); // not a decimal number
    const TExifToolItem *name = tool.GetItem(3);
    EXPECT_EQ(name->DisplayName, "File Name");
    EXPECT_EQ(name->TagId, -1);
    EXPECT_EQ(name->Value, "x.jpg");
    EXPECT_EQ(name->Group, "System");
    EXPECT_EQ(name->SortKey, 10001);
    const TExifToolItem *city = tool.GetItem(4);
    EXPECT_EQ(city->Group, "XMP-photoshop");
    EXPECT_EQ(city->Value, QString::fromUtf8("Zürich: Altstadt")); // only the first colon separates
    EXPECT_EQ(FindItem(tool, "Warning"), nullptr);

    // Warnings shown, but not ExifTool's remark on unsupported characters.
    tool.ShowWarnings = true;
    tool.ShowErrors = false;
    // Each ParseOutput starts from an empty list: one item remains here, not one added to the five
    // from before. Of the three lines, the first is the filtered remark and the last is an error,
    // which is now switched off.
    tool.ParseOutput("- Warning : Some character(s) could not be encoded\n- Warning : Odd\n- Error : Broken\n");
    ASSERT_EQ(tool.GetItemCount(), 1);
    EXPECT_TRUE(tool.GetItem(0)->IsWarning());
    EXPECT_EQ(tool.GetItem(0)->Value, "Odd");

    // A custom list orders its names first, ignoring case.
    tool.SetCustomTags({{"make", false}, {"city", false}});
    // The input order is City, Country, Make. Make and City take places 0 and 1 from the custom
    // list, and Country, which is not in that list, follows them.
    tool.ParseOutput("- City : A\n- Country : B\n- Make : C\n");
    ASSERT_EQ(tool.GetItemCount(), 3);
    EXPECT_EQ(tool.GetItem(0)->DisplayName, "Make");
    EXPECT_EQ(tool.GetItem(1)->DisplayName, "City");
    EXPECT_EQ(tool.GetItem(2)->DisplayName, "Country");
}

TEST(ExifTool, TagDescriptionsByLanguageAndGroup)
{
    // The XML breaks off inside its last tag on purpose. Loading does not throw and keeps the
    // tables read before the break, which is why at least two are expected and the cut one is left
    // open.
    TExifToolLanguageItems items;
    items.LoadFromXml(R"(<?xml version='1.0' encoding='UTF-8'?>
<taginfo>
<table name='Exif::Main' g0='EXIF' g1='IFD0' g2='Image'>
 <desc lang='en'>Exif</desc>
 <tag id='271' name='Make' type='string'>
  <desc lang='en'>Make</desc><desc lang='de'>Hersteller</desc><desc lang='zh_cn'>制造商</desc>
 </tag>
</table>
<table name='IPTC::ApplicationRecord' g0='IPTC' g1='IPTC' g2='Other'>
 <tag id='90' name='City' g2='Location'><desc lang='en'>City</desc><desc lang='fr'>Ville</desc></tag>
 <tag id='25' name='Keywords'><desc lang=''>ignored</desc></tag>
</table>
<table name='Broken' g0='X'><tag name='Cut')");
    ASSERT_GE(items.Tables().size(), 2u);
    // An empty group matches any table, and the language is compared without regard to case. The
    // group may otherwise be any of the table's names, as the next lines show with IFD0 (g1) and
    // EXIF (g0).
    EXPECT_EQ(items.GetDescription("", "Make", "DE"), "Hersteller");
    EXPECT_EQ(items.GetDescription("IFD0", "Make", "zh"), QString::fromUtf8("制造商"));
    EXPECT_EQ(items.GetDescription("EXIF", "Make", "ja"), "Make");         // English instead
    EXPECT_EQ(items.GetDescription("XMP", "Make", "de"), "Make");          // no tag of that group: the name
    EXPECT_EQ(items.GetDescription("Location", "City", "fr"), "Ville");    // the tag's own g2
    EXPECT_EQ(items.GetDescription("Other", "City", "fr"), "City");        // ... which hides the table's
    EXPECT_EQ(items.GetDescription("IPTC", "Keywords", "en"), "Keywords"); // empty language skipped
    EXPECT_TRUE(items.HasIptcTag("IPTC", "City"));
    // Keywords has no usable description, yet the tag itself is known. The check needs both the
    // IPTC group and the name: Make fails on the name and EXIF on the group.
    EXPECT_TRUE(items.HasIptcTag("", "Keywords"));
    EXPECT_FALSE(items.HasIptcTag("IPTC", "Make"));
    EXPECT_FALSE(items.HasIptcTag("EXIF", "City"));
}

// A feed server on 127.0.0.1 that answers with the given document.
class FeedServer : public testsupport::FakeHttpServer {
public:
    // The body is served as rss.xml with the given status, so the same class also plays a failing
    // server, as with 404 below.
    explicit FeedServer(const std::string &body, int status = 200) { On("rss.xml", body, status, "application/rss+xml"); }
    QByteArray Url() const { return Base() + "rss.xml"; }
    // Reads the most recent request. At least one must have arrived, because back() on an empty
    // list is undefined.
    std::string Pragma() const { return Recorded().back().Pragma; }
};

// Builds a feed of four items of which two count. The first stands before the "ExifTool Updates"
// title and is skipped, and the 12.00 item offers no .tar.gz. The given version lands in "Version
// ... released", from which just the number is taken. The last item has the size "big", which is
// read as 0.
std::string Feed(const std::string &newest)
{
    return R"(<?xml version="1.0"?><rss version="2.0"><channel>
<item><title>Before the mark 1.0</title><description>x</description><pubDate>Tue, 10 Nov 2009 10:00:00 GMT</pubDate>
<enclosure url="http://e/a.tar.gz" length="1"/></item>
<title>ExifTool Updates</title>
<item><title>Version )" + newest + R"( released</title>
<description><![CDATA[<ul>
<li>Added a new tag
   spanning two lines
<li>Fixed a bug
</ul>]]></description>
<pubDate>Sat, 10 Apr 2010 02:24:00 +0200</pubDate>
<enclosure url="http://e/exiftool.zip" length="5"/>
<enclosure url="http://e/Image-ExifTool.TAR.GZ" length="12345"/></item>
<item><title>Version 12.00</title><description>only a Windows zip</description><pubDate>Tue, 10 Nov 2009 10:00:00 GMT</pubDate>
<enclosure url="http://e/exiftool-12.00.zip" length="5"/></item>
<item><title>Version 11.00</title><description>d</description><pubDate>Tue, 10 Nov 2009 10:00:00 GMT</pubDate>
<link>http://e/</link><enclosure url="http://e/x.tar.gz" length="big"/></item>
</channel></rss>)";
}

TEST(ExifTool, ReleaseFeedAndUpdateCheck)
{
    // The date is turned into local time: a fixed zone makes it knowable.
    const testsupport::ScopedTimeZone berlin("Europe/Berlin");
    FeedServer server(Feed("999.5"));
    TExifTool tool(ExifToolPath, 1252);
    tool.FeedUrl = server.Url();
    // The first call fetches the feed, which is why the server has a request to show on the next
    // line. The list is not used again after ClearVersionInfo below.
    const auto &releases = tool.GetVersionInfo().Items();
    EXPECT_EQ(server.Pragma(), "no-cache");
    ASSERT_EQ(releases.size(), 2); // the release without its Perl distribution is not listed
    const TExifToolVersionItem &newest = releases[0];
    EXPECT_EQ(newest.Version, "999.5");
    // The zip enclosure comes first but is passed over; the ending .tar.gz is matched in any case.
    EXPECT_EQ(newest.DownloadUrl, "http://e/Image-ExifTool.TAR.GZ");
    EXPECT_EQ(newest.Size, 12345);
    // List items without closing tags are split at each <li>, and the line break inside the first
    // one is folded into a single space.
    EXPECT_EQ(newest.Description, QStringList({"Added a new tag spanning two lines", "Fixed a bug"}));
    // 02:24 +0200 is 00:24 UTC, and Berlin is two hours ahead in April, so local time is 02:24
    // again. The date is compared with a tolerance of a millisecond, not for equality.
    EXPECT_NEAR(newest.Date, testsupport::EncodeDateTime(2010, 4, 10, 2, 24, 0, 0), platform::OneMillisecond);
    EXPECT_EQ(releases[1].Version, "11.00");
    EXPECT_EQ(releases[1].Size, 0);
    EXPECT_TRUE(tool.IsUpdateAvailable());

    // The installed version is newer than an old feed.
    FeedServer old(Feed("1.01"));
    tool.FeedUrl = old.Url();
    // Without this the tool would still hold the releases of the previous address; changing
    // FeedUrl alone does not discard them.
    tool.ClearVersionInfo();
    EXPECT_EQ(tool.GetNewestVersion(), "1.01");
    EXPECT_FALSE(tool.IsUpdateAvailable());

    // A failed request or a broken document: no releases, no update.
    FeedServer failing("gone", 404);
    tool.FeedUrl = failing.Url();
    tool.ClearVersionInfo();
    EXPECT_TRUE(tool.GetVersionInfo().Items().isEmpty());
    EXPECT_FALSE(tool.IsUpdateAvailable());
    // Used directly, the parser throws on a broken document. Callers of LoadFromXml must expect
    // that, whereas GetVersionInfo above answers a failed request with an empty list.
    TExifToolVersionInfo broken;
    EXPECT_ANY_THROW(broken.LoadFromXml("<rss><channel><title>ExifTool Updates</title><item>"));
}

TEST(ExifTool, TheReleaseFeedGoesThroughThePreparedClient)
{
    FeedServer server(Feed("999.5"));
    // The proxy has no document of its own, so the version 999.5 can reach the tool only if the
    // proxy passes the request on to the feed server.
    testsupport::FakeHttpServer proxy;
    TExifTool tool(ExifToolPath, 1252);
    tool.FeedUrl = server.Url();
    int prepared = 0;
    // The hook runs once for the fetch and before the request is sent; otherwise the proxy set
    // here would come too late to see it.
    tool.PrepareHttp = [&](THttpClient &client) {
        ++prepared;
        client.SetProxy("127.0.0.1", proxy.Port(), {}, {});
    };
    EXPECT_EQ(tool.GetNewestVersion(), "999.5");
    EXPECT_EQ(prepared, 1);
    ASSERT_EQ(proxy.RequestCount(), 1u);
    EXPECT_TRUE(proxy.Recorded()[0].Proxied);
    // A client talking to a proxy sends the complete address as its request target, not just the
    // path.
    EXPECT_EQ(proxy.Recorded()[0].Target, server.Url().toStdString());
}

// An ExifTool that floods its output is ended at the cap: the panel shows an
// error, not a listing of the flood.
TEST(ExifTool, AFloodingExifToolIsEndedAtTheOutputCap)
{
    // The timeout must leave the script enough time to write 32 MB. If it struck first, the run
    // would end for another reason and the message expected below would be missing.
    const testsupport::TProcessTimeoutScope timeout(120000);
    QTemporaryDir dir;
    const QString script = dir.filePath(QStringLiteral("flooding-exiftool"));
    // The exec replaces the shell with yes, which writes without end. The process that gets ended
    // is then the writer itself, with no child left to keep the output open.
    testsupport::writeFile(script, "#!/bin/sh\nexec yes\n");
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    TExifTool tool(script, 1252);
    int executed = 0;
    tool.OnExecuted = [&](TExifTool &) { ++executed; };
    tool.ReadImageInfo(SmallJpeg(dir.filePath(QStringLiteral("a.jpg"))));
    EXPECT_TRUE(tool.HasError());
    EXPECT_EQ(tool.GetItemCount(), 0);
    EXPECT_EQ(executed, 0);
    // On failure just the first 300 characters are printed, as the output may be huge.
    EXPECT_TRUE(tool.ErrorOutput().contains("Error: the program wrote more than 32 MB and was ended"))
        << tool.ErrorOutput().left(300).toStdString();
}

TEST(ExifTool, HostileFileNameReachesExifToolAsAFileName)
{
    QTemporaryDir dir;
    // Blanks, quotes and a leading "-": never an option such as -if.
    const QString name = QStringLiteral("-a\" -if \"1 ' x.jpg");
    const QString saved = QDir::currentPath();
    // The name must be passed relative to its folder: with the full path in front, it would no
    // longer begin with "-". Its inner quotes would end a simply quoted argument early and turn
    // -if into an option of its own.
    QDir::setCurrent(dir.path());
    SmallJpeg(dir.filePath(name));
    TExifTool tool(ExifToolPath, 1252);
    tool.GroupFamily = 2;
    int executed = 0;
    tool.OnExecuted = [&](TExifTool &) { ++executed; };
    tool.ReadImageInfo(name); // relative to the current folder
    // Restored before the first assertion, since a failing ASSERT leaves the function and later
    // tests would run in a folder that has been deleted.
    QDir::setCurrent(saved);
    EXPECT_FALSE(tool.HasError()) << tool.ErrorOutput().toStdString();
    EXPECT_EQ(executed, 1);
    const TExifToolItem *fileName = FindItem(tool, "File Name");
    ASSERT_NE(fileName, nullptr);
    EXPECT_EQ(fileName->Value, name);
    EXPECT_EQ(fileName->Group, "System");
    const TExifToolItem *width = FindItem(tool, "Image Width");
    ASSERT_NE(width, nullptr);
    EXPECT_EQ(width->Value, "32");

    // A bare custom tag name still selects that tag.
    tool.SetCustomTags({{"ImageHeight", false}});
    tool.ReadImageInfo(dir.filePath(name));
    const TExifToolItem *height = FindItem(tool, "Image Height");
    ASSERT_NE(height, nullptr);
    EXPECT_EQ(height->Value, "16");
    // The width was found in the full read above, so its absence now shows that ImageHeight
    // selected one tag and did not fall back to a full listing.
    EXPECT_EQ(FindItem(tool, "Image Width"), nullptr);

    // A missing file: ExifTool fails, no items, no OnExecuted, its error kept.
    tool.ReadImageInfo(dir.filePath("missing.jpg"));
    EXPECT_TRUE(tool.HasError());
    EXPECT_EQ(tool.GetItemCount(), 0);
    EXPECT_EQ(executed, 2);
    EXPECT_FALSE(tool.ErrorOutput().isEmpty());
}

TEST(ExifTool, IptcInTheLocalCodePageIsDecodedAndTranslated)
{
    QTemporaryDir dir;
    const QString file = SmallJpeg(dir.filePath("iptc.jpg"));
    QByteArray out, err;
    quint32 code = 0;
    // Stores the city in the Latin code page, where ü is one byte, to match the 1252 given to the
    // tool below. The call has to succeed in two ways: the program must start, and its exit code
    // must be 0.
    ASSERT_TRUE(ExecConsole(QFile::encodeName(ExifToolPath),
                            {"-overwrite_original", "-charset", "iptc=Latin", QString::fromUtf8("-IPTC:City=Zürich").toUtf8(),
                             QFile::encodeName(file)},
                            out, err, code));
    ASSERT_EQ(code, 0u) << err.toStdString();
    TExifTool tool(ExifToolPath, 1252);
    tool.SetViewMode(4);
    tool.IptcLocalCodePage = true;
    tool.SetLanguage("DE");
    tool.ReadImageInfo(file);
    // With these settings the options hold -L -s and no -lang, so ExifTool prints plain English
    // tag names. The German name therefore comes from the tool's own translation of the tag.
    const TExifToolItem *city = FindItem(tool, "Stadt/Ort");
    ASSERT_NE(city, nullptr);
    EXPECT_EQ(city->Value, QString::fromUtf8("Zürich"));
    EXPECT_EQ(city->TagId, 90);
}

TEST(ExifTool, NameOutsideTheCommandLineCodePageGoesThroughATemporaryCopy)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QString::fromUtf8("東京タワー.jpg"));
    SmallJpeg(name);
    const int saved = GetCommandLineCodePage();
    // Code page 1252 has no Japanese characters, so the name cannot be put on the command line.
    // The old value is restored right after the read, ahead of the assertions.
    SetCommandLineCodePage(1252);
    TExifTool tool(ExifToolPath, 1252);
    tool.ReadImageInfo(name);
    SetCommandLineCodePage(saved);
    const TExifToolItem *fileName = FindItem(tool, "File Name");
    ASSERT_NE(fileName, nullptr);
    // File Name shows the name of the temporary copy, not that of the picture. That value is then
    // used to check that the copy is gone from the temp folder once the read is over.
    EXPECT_TRUE(fileName->Value.startsWith("qvinf")) << fileName->Value.toStdString();
    EXPECT_TRUE(fileName->Value.endsWith(".jpg"));
    EXPECT_FALSE(QFile::exists(GetTempFolder() + fileName->Value));
}

TEST(ExifTool, VersionGroupsAndTagsOfTheInstalledExifTool)
{
    TExifTool tool(ExifToolPath, 1252);
    EXPECT_TRUE(QRegularExpression("^\\d+\\.\\d+$").match(QString::fromLatin1(tool.GetInstalledVersion())).hasMatch());
    // The argument 2 gives specific names such as XMP-photoshop, the kind of group that
    // GroupFamily 2 puts on the items of a read.
    const QStringList groups = tool.GetGroupList(2);
    EXPECT_TRUE(groups.contains("XMP-photoshop"));
    EXPECT_FALSE(groups.contains("Printing"));
    const QStringList tags = tool.GetTagList("XMP-photoshop");
    EXPECT_TRUE(tags.contains("AuthorsPosition"));
    EXPECT_FALSE(tags.contains("Command-line", Qt::CaseInsensitive));

    // A program that cannot be started gives empty answers, not an exception.
    TExifTool missing(QStringLiteral("/nonexistent/exiftool"), 1252);
    EXPECT_TRUE(missing.GetInstalledVersion().isEmpty());
    EXPECT_TRUE(missing.GetGroupList(0).isEmpty());
}

} // namespace

// ExifTool's tag list and the release feed nested far deeper than either is
// written are refused before anything walks them.
TEST(ExifTool, DeeplyNestedTagListAndFeedAreRefused)
{
    const QByteArray deep = testsupport::nestedXml("table", 300000);
    TExifToolLanguageItems items;
    // The two loaders refuse differently: the tag list ends up without tables and does not throw,
    // while the feed below throws with a message. The nesting of 300000 is far above the limit of
    // 256, and a recursive walk that deep could exhaust the stack.
    items.LoadFromXml("<taginfo>" + deep + "</taginfo>");
    EXPECT_TRUE(items.Tables().empty());
    TExifToolVersionInfo feed;
    try {
        feed.LoadFromXml("<rss><channel><title>ExifTool Updates</title>" + testsupport::nestedXml("channel", 300000)
                         + "</channel></rss>");
        ADD_FAILURE() << "the feed was read";
    } catch (const std::exception &e) {
        EXPECT_TRUE(std::string_view(e.what()).find("deeper than 256 levels") != std::string_view::npos) << e.what();
    }
}
