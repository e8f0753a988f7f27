// SPDX-License-Identifier: GPL-3.0-or-later
#include "imagedata/ExifTool.h"

#include "foundation/ConsoleRunner.h"
#include "foundation/GeoCoordinate.h"
#include "foundation/HttpClient.h"
#include "foundation/StringRoutines.h"
#include "foundation/VuskLogger.h"
#include "platform/CodePage.h"
#include "platform/Process.h"
#include "platform/XmlDepth.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <pugixml.hpp>

#include <algorithm>
#include <stdexcept>
#include <tuple>

namespace {

// View mode 1 asks for these fields first. Each entry is a ready option with its own dash. The
// IPTC fields sit in a list of their own because BuildParameters may have to read them in a second
// command with another character set.
const char *const FieldListXmp[] = {
    "-XMP:SupplementalCategories", "-XMP:Subject", "-EXIF:DateTimeOriginal", "-EXIF:CreateDate", "-EXIF:ModifyDate",
    "-EXIF:TimeZoneOffset", "-EXIF:DateTimeOriginal", "-EXIF:TimeZoneOffset", "-EXIF:SubSecTime",
    // The camera's own zones of its three dates, which the program reads.
    "-EXIF:OffsetTimeOriginal", "-EXIF:OffsetTimeDigitized", "-EXIF:OffsetTime", "-XMP:DateTimeOriginal", "-XMP:DateTimeDigitized", "-XMP:ModifyDate", "-EXIF:GPSSatellites", "-EXIF:GPSLatitude",
    "-EXIF:GPSLongitude", "-EXIF:GPSLatitudeRef", "-EXIF:GPSLongitudeRef", "-EXIF:GPSMapDatum", "-EXIF:GPSDateStamp",
    "-EXIF:GPSTimeStamp", "-EXIF:GPSAltitude", "-EXIF:GPSAltitudeRef", "-EXIF:GPSSpeed", "-EXIF:GPSSpeedRef",
    "-EXIF:GPSImgDirection", "-EXIF:GPSImgDirectionRef", "-EXIF:GPSDestLatitude", "-EXIF:GPSDestLatitudeRef",
    "-EXIF:GPSDestLongitude", "-EXIF:GPSDestLongitudeRef", "-XMP:GPSLatitude", "-XMP:GPSLongitude",
    "-XMP:GPSDateTime", "-XMP:GPSAltitude", "-XMP:GPSAltitudeRef", "-XMP:GPSSpeed", "-XMP:GPSSpeedRef",
    "-XMP:GPSImgDirection", "-XMP:GPSImgDirectionRef", "-XMP:GPSDestLatitude", "-XMP:GPSDestLatitudeRef",
    "-XMP:GPSDestLongitude", "-XMP:GPSDestLongitudeRef", "-XMP:Creator", "-XMP:AuthorsPosition", "-XMP:CountryCode",
    "-XMP:Country", "-XMP:State", "-XMP:City", "-XMP:Location", "-XMP:Description", "-XMP:Instructions",
    "-XMP:Title", "-XMP:Headline", "-XMP:Credit", "-XMP:Rights", "-XMP:CaptionWriter", "-XMP:Source",
    "-XMP:Category", "-XMP:DateCreated", "-XMP:CreatorContactInfoCiAdrExtadr", "-XMP:CreatorContactInfoCiAdrPcode",
    "-XMP:CreatorContactInfoCiAdrCity", "-XMP:CreatorContactInfoCiAdrRegion", "-XMP:CreatorContactInfoCiAdrCtry",
    "-XMP:CreatorContactInfoCiTelWork", "-XMP:CreatorContactInfoCiEmailWork", "-XMP:CreatorContactInfoCiUrlWork",
    "-XMP:RatingPercent", "-XMP:Rating"};

// Follows FieldListXmp directly in the same command, or comes after "-execute" when
// IptcLocalCodePage is on.
const char *const FieldListIptc[] = {
    "-Photoshop:Url", "-IPTC:By-LineTitle", "-IPTC:CodedCharacterSet", "-IPTC:DateCreated", "-IPTC:TimeCreated",
    "-IPTC:ReleaseDate", "-IPTC:SpecialInstructions", "-IPTC:City", "-IPTC:Sub-Location", "-IPTC:ReleaseTime",
    "-IPTC:Province-State", "-IPTC:SupplementalCategories", "-IPTC:Caption-Abstract", "-IPTC:ObjectName",
    "-IPTC:Keywords", "-EXIF:Copyright", "-IPTC:Country-PrimaryLocationName", "-IPTC:By-Line", "-IPTC:Category",
    "-IPTC:Country-PrimaryLocationCode", "-IPTC:Headline", "-IPTC:OriginatingProgram", "-IPTC:Contact",
    "-IPTC:Writer-Editor", "-IPTC:Source", "-IPTC:CopyrightNotice", "-IPTC:Credit"};

// Puts a blank before each name, the first one included, so the result can be appended straight
// after other options.
template <size_t N>
QByteArray JoinWithBlanks(const char *const (&names)[N])
{
    QByteArray text;
    for (const char *name : names)
        text += ' ' + QByteArray(name);
    return text;
}

// Output lines without their line ends (ExifTool may write CR LF).
QList<QByteArray> SplitLines(const QByteArray &output)
{
    QList<QByteArray> lines = output.split('\n');
    for (QByteArray &line : lines)
        if (line.endsWith('\r'))
            line.chop(1);
    // Text ending in a line end leaves one empty piece after the last '\n', which is dropped here.
    // Empty lines in the middle stay, so line indexes still match the output. Empty output gives
    // an empty list.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// The words of an ExifTool listing after its heading line.
QList<QByteArray> ListingWords(const QByteArray &output)
{
    QList<QByteArray> lines = SplitLines(output);
    // A single line is kept, as there is then no heading to tell apart from the words.
    if (lines.size() > 1)
        lines.removeFirst();
    QList<QByteArray> words;
    for (const QByteArray &line : lines)
        for (const QByteArray &word : line.simplified().split(' '))
            if (!word.isEmpty())
                words.append(word);
    return words;
}

// The custom list comes from the settings file: only names made of the
// characters of tag and group names reach the command line. A bare tag name
// goes there as "all:" + name (the same tags under "-a"), because some bare
// words are ExifTool options ("-if" evaluates Perl, "-w" writes files).
bool IsTagName(const QByteArray &name)
{
    // With a leading dash the built option would start with "--", which tells ExifTool to exclude
    // the tag instead of showing it.
    if (name.isEmpty() || name.startsWith('-'))
        return false;
    return std::all_of(name.cbegin(), name.cend(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
               c == ':' || c == '#' || c == '*' || c == '?';
    });
}

// The heading over a tag may name a group of family 0, 1 or 2, depending on GroupFamily, so all
// three are tried. An empty group matches any tag; that is the case when the listing has no group
// headings.
bool GroupMatches(const TExifToolLanguageTag &tag, const QByteArray &group)
{
    return group.isEmpty() || tag.G0 == group || tag.G1 == group || tag.G2 == group;
}

// --- XML walking ----------------------------------------------------------

void WalkListx(const pugi::xml_node &node, std::vector<TExifToolLanguageTable> &tables, TExifToolLanguageTag *&tag)
{
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element)
            continue;
        const std::string_view name = child.name();
        if (name == "table") {
            TExifToolLanguageTable table;
            table.Name = child.attribute("name").value();
            table.G0 = child.attribute("g0").value();
            table.G1 = child.attribute("g1").value();
            table.G2 = child.attribute("g2").value();
            tables.push_back(std::move(table));
            // The pointer leads into the Tags of an earlier table, and push_back may just have
            // moved those tables. It stays null until the new table gets its first tag.
            tag = nullptr;
        } else if (name == "tag" && !tables.empty()) {
            TExifToolLanguageTable &table = tables.back();
            TExifToolLanguageTag t;
            t.Name = child.attribute("name").value();
            t.Id = child.attribute("id").value();
            // Missing groups are those of the table.
            auto group = [&](const char *attribute, const QByteArray &fallback) {
                const pugi::xml_attribute a = child.attribute(attribute);
                return a ? QByteArray(a.value()) : fallback;
            };
            t.G0 = group("g0", table.G0);
            t.G1 = group("g1", table.G1);
            t.G2 = group("g2", table.G2);
            // The index is taken before the push_back, so it is the position the tag is about to
            // get. A name can occur several times in a table, and each occurrence has its own
            // entry.
            table.TagsByName.insert(t.Name, int(table.Tags.size()));
            table.Tags.push_back(std::move(t));
            // Must be set again after each push_back, since the vector may have reallocated and
            // left the old pointer dangling.
            tag = &table.Tags.back();
        } else if (name == "desc") {
            const QByteArray lang = child.attribute("lang").value();
            const QString text = QString::fromUtf8(child.text().get());
            if (lang.isEmpty() || text.isEmpty())
                continue;
            // The parent element decides who owns the text: a "desc" directly below a table
            // describes the table, not the tag read last.
            if (std::string_view(node.name()) == "tag" && tag)
                tag->Descriptions.insert(lang, text);
            else if (std::string_view(node.name()) == "table" && !tables.empty())
                tables.back().Descriptions.insert(lang, text);
            continue;
        }
        WalkListx(child, tables, tag);
    }
}

// Turns the HTML list of a release into plain lines. A "<li>" starts a new line and text without
// one continues the line before it: "<li>Added a tag" followed by "for lenses" gives the single
// line "Added a tag for lenses". Text before the first "<li>" becomes a line of its own.
QStringList DescriptionLines(const QString &description)
{
    QStringList lines;
    for (const QString &raw : description.split('\n')) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line == QLatin1String("<ul>") || line == QLatin1String("</ul>"))
            continue;
        if (line.startsWith(QLatin1String("<li>"), Qt::CaseInsensitive))
            lines.append(line.mid(4));
        else if (lines.isEmpty())
            lines.append(line);
        else
            lines.last() += QLatin1Char(' ') + line;
    }
    return lines;
}

// Appends one release, or nothing when the title, description, date or a ".tar.gz" enclosure is
// missing. So each entry of the list has an address to download from.
void ReadRelease(const pugi::xml_node &item, QList<TExifToolVersionItem> &releases)
{
    const QByteArray title = QByteArray(item.child("title").text().get()).trimmed();
    const QString description = QString::fromUtf8(item.child("description").text().get());
    const QByteArray pubDate = QByteArray(item.child("pubDate").text().get()).trimmed();
    if (title.isEmpty() || description.isEmpty() || pubDate.isEmpty())
        return;
    TExifToolVersionItem release;
    // The release as ExifTool's Perl distribution: Debian's perl runs it.
    for (pugi::xml_node e = item.child("enclosure"); e; e = e.next_sibling("enclosure")) {
        const QByteArray address = QByteArray(e.attribute("url").value()).trimmed();
        if (!address.toLower().endsWith(".tar.gz"))
            continue;
        release.DownloadUrl = address;
        bool ok = false;
        release.Size = QByteArray(e.attribute("length").value()).toLongLong(&ok);
        // An unreadable length counts as 0 and does not reject the release.
        if (!ok)
            release.Size = 0;
        break;
    }
    if (release.DownloadUrl.isEmpty())
        return;
    // The version is the second word of the title, or the whole title if it is one word: both
    // "Version 12.50 (new)" and "12.50" give "12.50".
    const qsizetype blank = title.indexOf(' ');
    if (blank < 0) {
        release.Version = title;
    } else {
        const QByteArray rest = title.mid(blank + 1);
        const qsizetype next = rest.indexOf(' ');
        release.Version = (next < 0 ? rest : rest.left(next)).trimmed();
    }
    release.Date = ParseRfc822DateTime(pubDate);
    release.Description = DescriptionLines(description);
    releases.append(release);
}

void WalkFeed(const pugi::xml_node &node, QList<TExifToolVersionItem> &releases)
{
    // Items count only after a sibling title "ExifTool Updates" at the same level. The flag is
    // local to one call, so a marked channel does not open up the items of another one, and items
    // standing before the title are skipped.
    bool marked = false;
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element)
            continue;
        const std::string_view name = child.name();
        if (name == "title" && QByteArray(child.text().get()).trimmed().compare("ExifTool Updates", Qt::CaseInsensitive) == 0)
            marked = true;
        else if (name == "item" && marked)
            ReadRelease(child, releases);
        else if (child.first_child() && child.first_child().type() == pugi::node_element)
            WalkFeed(child, releases);
    }
}

// Copies into the file made for the copy (created exclusively, so it is ours).
bool CopyIntoFile(const QString &source, const QString &target)
{
    QFile in(source);
    QFile out(target);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    char buffer[65536];
    qint64 n = 0;
    while ((n = in.read(buffer, sizeof buffer)) > 0)
        if (out.write(buffer, n) != n)
            return false;
    // read() gives 0 at the end of the file and -1 on an error, so a copy cut short by a read
    // error is reported as failed. The flush brings out write errors that buffering would
    // otherwise hide until the file is closed.
    return n == 0 && out.flush();
}

} // namespace

// Sort order of the listing: items with SortKey -1 (errors and warnings) come first whatever their
// group, because false sorts before true. The rest goes by group name and then by SortKey, so
// custom tags lead inside their group, not across the whole list.
bool CompareExifToolItems(const TExifToolItem &a, const TExifToolItem &b)
{
    return std::make_tuple(a.SortKey != -1, a.Group, a.SortKey) < std::make_tuple(b.SortKey != -1, b.Group, b.SortKey);
}

// --- TExifToolLanguageItems ---------------------------------------------------

void TExifToolLanguageItems::LoadFromXml(const QByteArray &xml)
{
    pugi::xml_document document;
    // A parse error still leaves the part read before it in the document.
    document.load_buffer(xml.constData(), size_t(xml.size()), pugi::parse_default, pugi::encoding_utf8);
    // WalkListx recurses once per level, so the depth is checked before the walk starts. On
    // failure the tables stay as they were.
    if (const platform::Status shallow = platform::checkXmlDepth(document); !shallow) {
        LogWriteLine(lcError, QStringLiteral("ExifTool's tag list not read: %1").arg(shallow.error()));
        return;
    }
    TExifToolLanguageTag *tag = nullptr;
    WalkListx(document, FTables, tag);
}

// Returns the text of the first matching tag that has one, in the wanted language or else in
// English. A match without either text does not end the search. If nothing is found the tag name
// itself is returned, so callers get a name to show even when the tables are empty.
QString TExifToolLanguageItems::GetDescription(const QByteArray &group, const QByteArray &tagName,
                                               const QByteArray &language) const
{
    QByteArray lang = language.toLower();
    // ExifTool's code for Chinese names the variant too. GetLanguageOption makes the same
    // translation.
    if (lang == "zh")
        lang = "zh_cn";
    for (const TExifToolLanguageTable &table : FTables) {
        QList<int> indexes = table.TagsByName.values(tagName);
        // A multi-value container hands out equal keys with the latest insertion first. Sorting
        // the positions restores the order of the document, so the earliest tag wins.
        std::sort(indexes.begin(), indexes.end());
        for (int i : indexes) {
            const TExifToolLanguageTag &tag = table.Tags[size_t(i)];
            if (!GroupMatches(tag, group))
                continue;
            QString text = tag.Descriptions.value(lang);
            if (text.isEmpty())
                text = tag.Descriptions.value("en");
            if (!text.isEmpty())
                return text;
        }
    }
    return QString::fromUtf8(tagName);
}

// Tells ParseOutput which lines carry text in the IPTC code page. Only tables whose name starts
// with "IPTC" are searched.
bool TExifToolLanguageItems::HasIptcTag(const QByteArray &group, const QByteArray &tagName) const
{
    for (const TExifToolLanguageTable &table : FTables) {
        if (!table.Name.startsWith("IPTC"))
            continue;
        // constFind gives the first of several equal keys and the others follow it directly, so
        // the loop ends at the first different key.
        for (auto it = table.TagsByName.constFind(tagName); it != table.TagsByName.cend() && it.key() == tagName; ++it)
            if (GroupMatches(table.Tags[size_t(it.value())], group))
                return true;
    }
    return false;
}

// --- TExifToolVersionInfo ---------------------------------------------------

namespace {

// The feed is a few hundred kilobytes; anything far larger is not the feed.
constexpr qint64 MaxFeedBytes = 16 * 1024 * 1024;

} // namespace

// Downloads and reads the feed at once and lets neither an HTTP error nor a feed error out. After
// a failure the object is still usable; its list is empty or holds the releases read before the
// error.
TExifToolVersionInfo::TExifToolVersionInfo(const QByteArray &feedUrl, THttpClient &client)
{
    THttpRequest request;
    request.Url = feedUrl;
    request.Headers = {"Pragma: no-cache"};
    request.MaxReplySize = MaxFeedBytes;
    QByteArray body;
    QBuffer buffer(&body);
    buffer.open(QIODevice::WriteOnly);
    try {
        client.Send(request, buffer);
    } catch (const EHttpError &) {
        return; // logged by the client
    }
    try {
        LoadFromXml(body);
    } catch (const std::exception &e) {
        LogWriteLine(lcError, QStringLiteral("TExifToolVersionInfo.Create"), &e);
    }
}

void TExifToolVersionInfo::LoadFromXml(const QByteArray &xml)
{
    pugi::xml_document document;
    const pugi::xml_parse_result parsed =
        document.load_buffer(xml.constData(), size_t(xml.size()), pugi::parse_default, pugi::encoding_utf8);
    if (const platform::Status shallow = platform::checkXmlDepth(document); !shallow)
        throw std::runtime_error("Release feed: " + shallow.error().toStdString());
    // Releases are collected before a parse error is reported, so a damaged feed still yields
    // those that stand before the damage.
    WalkFeed(document, FItems);
    if (!parsed)
        throw std::runtime_error(std::string("Release feed: ") + parsed.description());
}

// --- TExifTool ----------------------------------------------------------------

TExifTool::TExifTool(const QString &programPath, int iptcCodePage)
    : IptcCodePage(iptcCodePage), FPath(programPath)
{
}

// The listener is called while the items still exist, so it can let go of pointers it got from
// GetItem.
TExifTool::~TExifTool()
{
    if (OnClear)
        OnClear(*this);
}

void TExifTool::SetPath(const QString &path)
{
    FPath = path;
    // The descriptions came from the program at the old path. GetLanguageItems asks the new one
    // when they are next needed. The release feed does not depend on the path and is kept.
    FLanguageItems.reset();
}

void TExifTool::SetViewMode(quint8 mode)
{
    FViewMode = mode;
    // ParseOutput takes sort positions from the custom tags whatever the mode, so a list left
    // behind would still reorder the other views.
    if (mode != 5)
        FCustomTags.clear();
}

void TExifTool::SetCustomTags(const QList<QPair<QByteArray, bool>> &tags)
{
    FCustomTags = tags;
    FViewMode = 5;
}

// Returns null for an index out of range. The pointer leads into FItems and is valid only until
// the items are next cleared or read.
const TExifToolItem *TExifTool::GetItem(int index) const
{
    return index >= 0 && size_t(index) < FItems.size() ? &FItems[size_t(index)] : nullptr;
}

// Gives the option with a leading blank, ready to append, or nothing for a code not listed here;
// ExifTool then uses its default language.
QByteArray TExifTool::GetLanguageOption() const
{
    static const char *const languages[] = {"de", "cs", "es", "fr", "it", "ja", "nl", "ru", "sv", "pl"};
    const QByteArray code = FLanguage.toLower();
    if (code == "zh")
        return " -lang zh_cn";
    for (const char *language : languages)
        if (code == language)
            return QByteArray(" -lang ") + language;
    return {};
}

// Builds the option text for one run as a single string, which Execute splits into arguments
// before it adds the file. ParseOutput depends on several choices made here: "-D" puts the tag
// number in front of each line, "-g" writes the group headings and "-s" prints tag names instead
// of descriptions.
QByteArray TExifTool::BuildParameters() const
{
    if (HtmlDump)
        return "-htmldump -a";
    QByteArray options = " -D -a";
    // GroupFamily is one higher than ExifTool's family: 1 to 3 become "-g0" to "-g2". Any other
    // value leaves the headings out, and the items then have no group.
    if (GroupFamily >= 1 && GroupFamily <= 3)
        options += " -g" + QByteArray::number(GroupFamily - 1);
    if (RawValues)
        options += " -n";
    // With "-f" missing tags are listed with the value "-". ParseOutput drops such lines for Error
    // and Warning, which are requested just below.
    if (ShowEmpty)
        options += " -f";
    options += " -Error -Warning";
    // The seconds sign is a double quote of its own, escaped inside the quotes.
    const QByteArray coordinates =
        DegMinSec ? QByteArray(" -c \"%d deg %d' %.2f\\\"\"") : QByteArray(" -c \"%.6f degrees\"");
    const QByteArray lang = GetLanguageOption();
    QByteArray parameters = options + coordinates;
    switch (FViewMode) {
    case 1:
        parameters += lang + JoinWithBlanks(FieldListXmp);
        // "-execute" starts a second command in the same run. It needs the options again, since
        // only what follows "-common_args" is shared. "-L" makes ExifTool write Latin characters
        // instead of UTF-8, and "-s" gives the tag names that HasIptcTag looks up.
        if (IptcLocalCodePage)
            parameters += " -execute -L -s" + options;
        parameters += JoinWithBlanks(FieldListIptc);
        break;
    case 2: parameters += " -exif:all" + lang; break;
    case 3: parameters += " -xmp:all" + lang; break;
    case 4: parameters += IptcLocalCodePage ? QByteArray(" -L -s -iptc:all") : " -iptc:all" + lang; break;
    case 5:
        parameters += lang;
        // Names that fail IsTagName are left out without a message. Examples: the tag "City"
        // becomes "-all:City", the tag "XMP:City" becomes "-XMP:City" and the group "IPTC" becomes
        // "-IPTC:all".
        for (const auto &[name, isGroup] : FCustomTags)
            if (IsTagName(name))
                parameters += " -" + (isGroup || name.contains(':') ? name : "all:" + name) + (isGroup ? ":all" : "");
        break;
    default:
        parameters += " -all --exiftoolversion" + lang;
        // IPTC is excluded from the first command and read by the second alone, so its fields are
        // not listed twice in different encodings.
        if (IptcLocalCodePage)
            parameters += " --iptc:all -execute" + options + " -L -s -iptc:all";
        break;
    }
    // Has to stay the last option: Execute appends the file name after it, and that is how both
    // commands receive the file.
    if (parameters.contains("-execute"))
        parameters += " -common_args";
    return parameters.trimmed();
}

namespace {

// Shared by Run and Execute, so list queries and image reads have the same cap on both output
// streams.
platform::ProcessLimits InfoRunLimits()
{
    platform::ProcessLimits limits;
    limits.standardOutputLimit = TExifTool::MaxOutput;
    limits.errorOutputLimit = TExifTool::MaxOutput;
    limits.endWhenCut = true;
    return limits;
}

} // namespace

// Runs the tool for the list and version queries and leaves the items and FError alone. False
// means no path, a failed start or an exit code other than 0. The tool's error text is dropped.
bool TExifTool::Run(const QList<QByteArray> &arguments, QByteArray &output)
{
    QByteArray errors;
    quint32 exitCode = 0;
    output.clear();
    if (FPath.isEmpty() || !ExecConsole(QFile::encodeName(FPath), arguments, output, errors, exitCode, {}, InfoRunLimits()))
        return false;
    return exitCode == 0;
}

void TExifTool::ClearItems()
{
    FItems.clear();
}

void TExifTool::ReadImageInfo(const QString &fileName)
{
    FFileName = fileName;
    Execute();
}

// Reads FFileName with the current settings. Listeners hear OnClear before the old items go.
// OnExecuted comes from ParseOutput alone, so after an error or an HTML dump there is no such call
// and the caller has to look at the error state or the dump text.
void TExifTool::Execute()
{
    if (OnClear)
        OnClear(*this);
    FErrorOutput.clear();
    FError = false;
    ClearItems();
    if (!HtmlDump)
        FHtmlDumpText.clear();

    // The file travels as an argument of its own and as an absolute path, so
    // neither blanks and quotes nor a leading "-" can make it an option.
    QString file = QFileInfo(FFileName).absoluteFilePath();
    QString copy;
    // A name that the command line's code page cannot express would not reach the tool intact, so
    // the tool gets a temporary copy with a plain name. The copy keeps the suffix of the original.
    if (!IsCodePageSafe(file, GetCommandLineCodePage())) {
        const QString suffix = QFileInfo(FFileName).suffix();
        try {
            copy = CreateUniqueTempFile(suffix.isEmpty() ? QStringLiteral("qvinf*") : QStringLiteral("qvinf*.") + suffix);
        } catch (const ETempFileError &e) {
            FError = true;
            FErrorOutput = e.what();
            return;
        }
        if (!CopyIntoFile(FFileName, copy)) {
            QFile::remove(copy);
            FError = true;
            FErrorOutput = "Cannot copy " + FFileName.toUtf8() + " to " + copy.toUtf8();
            return;
        }
        file = copy;
    }
    // The file is appended after the splitting, so blanks or quotes in its path are not taken
    // apart.
    QList<QByteArray> arguments = platform::splitWindowsCommandLine(BuildParameters());
    arguments.append(QFile::encodeName(file));

    QByteArray output;
    quint32 exitCode = 0;
    const bool started = !FPath.isEmpty()
                         && ExecConsole(QFile::encodeName(FPath), arguments, output, FErrorOutput, exitCode, {},
                                        InfoRunLimits());
    // Removed before the result is looked at, so the error and dump returns below leave no copy
    // behind.
    if (!copy.isEmpty())
        QFile::remove(copy);
    if (!started || exitCode != 0) {
        FError = true;
        return;
    }
    if (HtmlDump) {
        FHtmlDumpText = output;
        return;
    }
    ParseOutput(output);
}

// Turns the listing into sorted items. A line "---- EXIF ----" sets the group for the lines after
// it. A line "282 X Resolution : 72" gives tag id 282, the name "X Resolution" and the value "72".
// A "-" or an unreadable number in front gives the id -1.
void TExifTool::ParseOutput(const QByteArray &output)
{
    ClearItems();
    QByteArray group;
    QSet<QString> taken; // display name, group and value of every item
    const QList<QByteArray> lines = SplitLines(output);
    for (int lineIndex = 0; lineIndex < lines.size(); ++lineIndex) {
        QByteArray line = lines[lineIndex].trimmed();
        if (line.isEmpty())
            continue;
        QByteArray word;
        CutNextToken(line, ' ', true, word);
        if (word == "----") {
            QByteArray name;
            CutNextToken(line, ' ', true, name);
            group = name;
            continue;
        }
        TExifToolItem item;
        bool ok = false;
        item.TagId = word == "-" ? -1 : word.toInt(&ok);
        if (word != "-" && !ok)
            item.TagId = -1;
        // Only the first colon separates name and value, so a value such as "10:20:30" stays
        // whole.
        const qsizetype colon = line.indexOf(':');
        const QByteArray tagText = (colon < 0 ? line : line.left(colon)).trimmed();
        const QByteArray valueText = colon < 0 ? QByteArray() : line.mid(colon + 1).trimmed();
        // The test for IptcLocalCodePage comes first because GetLanguageItems may have to run the
        // tool once more to get its tag list. The second command prints bare tag names, so the
        // description is looked up here, and the value is decoded from IptcCodePage instead of
        // UTF-8.
        if (IptcLocalCodePage && GetLanguageItems().HasIptcTag(group, tagText)) {
            item.DisplayName = GetLanguageItems().GetDescription(group, tagText, FLanguage);
            item.Value = platform::decodeCodePage(valueText, IptcCodePage);
        } else {
            item.DisplayName = QString::fromUtf8(tagText);
            item.Value = QString::fromUtf8(valueText);
        }
        item.Group = group;
        if (item.IsWarning() && item.Value.startsWith(QLatin1String("Some character(s)")))
            continue;
        if ((item.IsError() && !ShowErrors) || (item.IsWarning() && !ShowWarnings))
            continue;
        if ((item.IsError() || item.IsWarning()) && item.Value == QLatin1String("-"))
            continue;
        // The zero characters keep the parts apart: without them "AB" + "C" and "A" + "BC" would
        // give the same key. The tag id is not part of the key, so the same name, group and value
        // under two ids is listed once.
        const QString key = item.DisplayName + QChar(0) + QString::fromUtf8(item.Group) + QChar(0) + item.Value;
        if (taken.contains(key))
            continue;
        taken.insert(key);
        // -2 stands for "not decided yet". A custom tag gets its place in the list, an error or
        // warning -1, and the rest the line index plus 10000, which puts it behind the custom
        // tags: the second custom tag has 1, the line with index 12 has 10012.
        item.SortKey = -2;
        for (int i = 0; i < FCustomTags.size(); ++i)
            if (QString::fromUtf8(FCustomTags[i].first).compare(item.DisplayName, Qt::CaseInsensitive) == 0) {
                item.SortKey = i;
                break;
            }
        if (item.SortKey == -2)
            item.SortKey = item.IsError() || item.IsWarning() ? -1 : lineIndex + 10000;
        FItems.push_back(std::move(item));
    }
    std::stable_sort(FItems.begin(), FItems.end(), CompareExifToolItems);
    if (OnExecuted)
        OnExecuted(*this);
}

// Families 0 to 3 pick the option by index, so 1 means "-listg0", the same shift as in
// GroupFamily. The result is empty on failure. It refers to FWorkList, which the next call of this
// method or of GetTagList overwrites.
const QStringList &TExifTool::GetGroupList(int family)
{
    static const char *const options[] = {"-listg", "-listg0", "-listg1", "-listg2"};
    FWorkList.clear();
    QByteArray output;
    if (family < 0 || family > 3 || !Run({options[family]}, output))
        return FWorkList;
    for (const QByteArray &word : ListingWords(output))
        if (word != "Printing" && word != "Unknown")
            FWorkList.append(QString::fromUtf8(word));
    return FWorkList;
}

// Lists the tags of one group, or of all groups when the name is empty. Shares FWorkList with
// GetGroupList, so copy the result before calling either again.
const QStringList &TExifTool::GetTagList(const QByteArray &group)
{
    FWorkList.clear();
    QList<QByteArray> arguments = {"-list"};
    if (!group.isEmpty())
        arguments.append("-" + group + ":all");
    QByteArray output;
    if (!Run(arguments, output))
        return FWorkList;
    for (const QByteArray &word : ListingWords(output)) {
        // This word begins the heading of ExifTool's section on command-line extras; the words
        // from there on do not belong to the tag list.
        if (word.compare("command-line", Qt::CaseInsensitive) == 0)
            break;
        FWorkList.append(QString::fromUtf8(word));
    }
    return FWorkList;
}

// Empty when the tool gives no output, for example because no path is set; the result of Run is
// not looked at.
QByteArray TExifTool::GetInstalledVersion()
{
    QByteArray output;
    Run({"-ver"}, output);
    return output.trimmed();
}

// Fetches the feed on first use and blocks until that is done. The result is kept even if the
// download failed, so this object does not try again.
const TExifToolVersionInfo &TExifTool::GetVersionInfo()
{
    if (!FVersionInfo) {
        const std::unique_ptr<THttpClient> client = CreateHttpClient();
        client->SetReadTimeout(FeedTimeout);
        // Called after the timeout is set, so the hook can still change it.
        if (PrepareHttp)
            PrepareHttp(*client);
        FVersionInfo = std::make_unique<TExifToolVersionInfo>(FeedUrl, *client);
    }
    return *FVersionInfo;
}

// Takes the first entry of the feed as the newest and so relies on the order of the feed; versions
// are not compared here.
QByteArray TExifTool::GetNewestVersion()
{
    const auto &items = GetVersionInfo().Items();
    return items.isEmpty() ? QByteArray() : items.first().Version;
}

bool TExifTool::IsUpdateAvailable()
{
    const QByteArray newest = GetNewestVersion();
    // Without a release from the feed the tool is not started at all.
    return !newest.isEmpty() && CompareVersionText(newest, GetInstalledVersion()) > 0;
}

// Runs "-listx" on first use and keeps the result. If the run fails the empty tables stay until
// SetPath, and GetDescription then answers with the tag names themselves.
const TExifToolLanguageItems &TExifTool::GetLanguageItems()
{
    if (!FLanguageItems) {
        FLanguageItems = std::make_unique<TExifToolLanguageItems>();
        QByteArray output;
        if (Run({"-listx"}, output))
            FLanguageItems->LoadFromXml(output);
    }
    return *FLanguageItems;
}
