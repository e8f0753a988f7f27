// SPDX-License-Identifier: GPL-3.0-or-later
#include "imagedata/ExifToolParams.h"

#include "foundation/ConsoleRunner.h"
#include "imagedata/ImageDataFields.h"
#include "platform/CodePage.h"
#include "platform/DelphiFormat.h"

#include <algorithm>

namespace {

// Keeps the ordered arguments of an ExifTool run and turns them into an argument file, a command
// line or a report of values the code page cannot hold. Each argument carries its encoding, UTF-8
// or the list's code page, and its value is encoded only when it is checked or put out.
// InsertXmpCopyArgs() puts a command in front that fills an XMP packet from EXIF and IPTC.
// Finish() adds the switches and moves code-page arguments into a command of their own. It belongs
// after the last Add() and after the copy arguments, since its switches must stand at the very
// front.
struct TCopyArg {
    const char *Target;
    const char *Source;
};

// Fills a new XMP packet from what the file holds in EXIF and IPTC, in the
// order in which later lines win over earlier ones.
constexpr TCopyArg XmpCopyArgs[] = {
    {"XMP:all", "EXIF:all"},
    {"XMP:Orientation", "IFD0:Orientation"},
    {"XMP:all", "GPS:all"},
    {"XMP:GPSLatitude", "Composite:GPSLatitude"},
    {"XMP:GPSLongitude", "Composite:GPSLongitude"},
    {"XMP:GPSDateTime", "Composite:GPSDateTime"},
    {"XMP-dc:Creator", "IPTC:By-line"},
    {"XMP-dc:Description", "IPTC:Caption-Abstract"},
    {"XMP-dc:Rights", "IPTC:CopyrightNotice"},
    {"XMP-dc:Subject", "IPTC:Keywords"},
    {"XMP-dc:Title", "IPTC:ObjectName"},
    {"XMP-photoshop:AuthorsPosition", "IPTC:By-lineTitle"},
    {"XMP-photoshop:CaptionWriter", "IPTC:Writer-Editor"},
    {"XMP-photoshop:Category", "IPTC:Category"},
    {"XMP-photoshop:City", "IPTC:City"},
    {"XMP-photoshop:Country", "IPTC:Country-PrimaryLocationName"},
    {"XMP-photoshop:Credit", "IPTC:Credit"},
    {"XMP-photoshop:DateCreated", "IPTC:DateCreated"},
    {"XMP-photoshop:DateCreated", "Composite:DateTimeCreated"},
    {"XMP-photoshop:Headline", "IPTC:Headline"},
    {"XMP-photoshop:Instructions", "IPTC:SpecialInstructions"},
    {"XMP-photoshop:Source", "IPTC:Source"},
    {"XMP-photoshop:State", "IPTC:Province-State"},
    {"XMP-photoshop:SupplementalCategories", "IPTC:SupplementalCategories"},
    {"XMP-photoshop:TransmissionReference", "IPTC:OriginalTransmissionReference"},
    {"XMP-photoshop:Urgency", "IPTC:Urgency"},
    {"XMP-iptcCore:CountryCode", "IPTC:Country-PrimaryLocationCode"},
    {"XMP-iptcCore:Location", "IPTC:Sub-location"},
    {"XMP-iptcCore:IntellectualGenre", "IPTC:ObjectAttributeReference"},
    {"XMP-iptcCore:SubjectCode", "IPTC:SubjectReference"},
    {"XMP-dc:Description", "EXIF:ImageDescription"},
    {"XMP-photoshop:DateCreated", "EXIF:DateTimeOriginal"},
    {"XMP-photoshop:DateCreated", "Composite:SubSecDateTimeOriginal"},
    {"XMP-xmp:CreateDate", "Composite:SubSecCreateDate"},
    {"XMP-xmp:ModifyDate", "Composite:SubSecModifyDate"},
    {"XMP-dc:Rights", "EXIF:Copyright"},
    {"XMP-dc:Creator", "EXIF:Artist"},
};

// Works on QString and QByteArray alike, so that a value and its encoded form split the same way.
// CR, LF and CR LF each count as one break. The result has at least one entry: an empty text gives
// one empty line, and a break at the end gives an empty last line.
template <typename Text>
QList<Text> SplitAtLineBreaks(const Text &text)
{
    QList<Text> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n')
            continue;
        lines.append(text.mid(start, i - start));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    lines.append(text.mid(start));
    return lines;
}

// LineLength is the length of the uncut line; Marked() needs it to tell whether something was left
// out at the end.
struct TExcerpt {
    qsizetype Start;
    qsizetype Length;
    qsizetype LineLength;
};

// The part of a failing line worth showing: short lines whole, long ones from
// their first character that the code page cannot hold on its own.
TExcerpt CutExcerpt(const QString &line, int codePage)
{
    constexpr qsizetype ExcerptLength = 20;
    if (line.size() < ExcerptLength)
        return {0, line.size(), line.size()};
    // In a line of 50 characters whose first failing one is at index 10, this gives start 10 and
    // length 20; at index 35 only the remaining 15 are taken. If no single character fails, the
    // whole line is shown.
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (!IsCodePageSafe(QString(line[i]), codePage))
            return {i, std::min(ExcerptLength, line.size() - i), line.size()};
    }
    return {0, line.size(), line.size()};
}

// The dots come as an argument because text and bytes need them in their own type. They appear
// only on a side where something was cut.
template <typename Text>
Text Marked(const Text &line, const TExcerpt &excerpt, const Text &dots)
{
    Text text = line.mid(excerpt.Start, excerpt.Length);
    if (excerpt.Start > 0)
        text = dots + text;
    if (excerpt.Start + excerpt.Length < excerpt.LineLength)
        text += dots;
    return text;
}

} // namespace

TExifToolParam::TExifToolParam(int fieldId, const QByteArray &tag, const QByteArray &op, const QString &value,
                               int codePage, bool utf8)
    : FieldId(fieldId), Tag(tag), Operator(op), Value(value), CodePage(codePage), Utf8(utf8)
{
}

// UTF-8 arguments always pass; only the code page can lack a character.
bool TExifToolParam::IsEncodable() const { return Utf8 || IsCodePageSafe(Value, CodePage); }

QByteArray TExifToolParam::GetEncodedValue() const
{
    return Utf8 ? Value.toUtf8() : platform::encodeCodePage(Value, CodePage);
}

// "IPTC:City" gives "IPTC"; a switch such as "execute" has no colon and gives an empty group.
QByteArray TExifToolParam::GetGroup() const
{
    const qsizetype colon = Tag.indexOf(':');
    return colon < 0 ? QByteArray() : Tag.left(colon);
}

TExifToolParams::TExifToolParams(int codePage) : FCodePage(codePage) {}

// The list's code page is handed to every argument, but it matters only where utf8 is false.
void TExifToolParams::Add(int fieldId, const QByteArray &tag, const QByteArray &op, const QString &value, bool utf8)
{
    FParams.push_back(std::make_unique<TExifToolParam>(fieldId, tag, op, value, FCodePage, utf8));
}

void TExifToolParams::Insert(int index, int fieldId, const QByteArray &tag, const QByteArray &op,
                             const QString &value, bool utf8)
{
    // An index out of range goes to the nearest end instead of failing. Arguments behind the
    // insertion point move up by one.
    index = std::clamp(index, 0, GetCount());
    FParams.insert(FParams.begin() + index, std::make_unique<TExifToolParam>(fieldId, tag, op, value, FCodePage, utf8));
}

// The list keeps ownership. The pointer survives insertions, as the arguments are held by
// unique_ptr, but not the removal of its argument.
const TExifToolParam *TExifToolParams::GetParam(int index) const
{
    return index >= 0 && index < GetCount() ? FParams[size_t(index)].get() : nullptr;
}

// Compares beginnings without regard to case, so "IPTC" finds "iptc:City". Returns -1 when nothing
// matches.
int TExifToolParams::IndexOfTag(const QByteArray &prefix) const
{
    for (int i = 0; i < GetCount(); ++i) {
        if (FParams[size_t(i)]->Tag.left(prefix.size()).compare(prefix, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

void TExifToolParams::InsertXmpCopyArgs(bool overwriteOriginal, bool preserveDate, bool ignoreMinorErrors)
{
    // Has to be read before the insertions below, which would make the list non-empty in any case.
    const bool hadArguments = !FParams.empty();
    int index = 0;
    // Counting the index up keeps the table's order, on which the result depends; inserting each
    // at 0 would reverse it.
    for (const TCopyArg &arg : XmpCopyArgs)
        Insert(index++, 0, arg.Target, "<", QString::fromLatin1(arg.Source), true);
    if (!hadArguments)
        return;
    // Ends the copying command, so that the arguments already present run as a second one on the
    // filled packet. Switches do not carry over past "execute" and are repeated here; those for
    // the copying command come from Finish().
    Insert(index++, 0, "execute", {}, {}, true);
    if (overwriteOriginal)
        Insert(index++, 0, "overwrite_original", {}, {}, true);
    if (preserveDate)
        Insert(index++, 0, "P", {}, {}, true);
    if (ignoreMinorErrors)
        Insert(index++, 0, "m", {}, {}, true);
}

void TExifToolParams::Finish(bool overwriteOriginal, bool preserveDate, bool ignoreMinorErrors)
{
    // Each switch goes in at the front, ahead of any copy arguments, and so applies to the first
    // command. A second call would insert them again.
    int front = 0;
    if (overwriteOriginal)
        Insert(front++, 0, "overwrite_original", {}, {}, true);
    if (preserveDate)
        Insert(front++, 0, "P", {}, {}, true);
    if (ignoreMinorErrors)
        Insert(front++, 0, "m", {}, {}, true);

    const bool iptcInCodePage = std::any_of(FParams.cbegin(), FParams.cend(), [](const auto &param) {
        return !param->Utf8 && param->Tag.left(5).compare("IPTC:", Qt::CaseInsensitive) == 0;
    });
    const int firstIptc = IndexOfTag("IPTC");
    // The character set goes just before the first IPTC argument. One IPTC value in the code page
    // is enough to make it empty, which removes the UTF-8 mark; otherwise it is set to UTF8. Being
    // a UTF-8 argument itself, it stays in the first command.
    if (firstIptc >= 0)
        Insert(firstIptc, 0, "IPTC:CodedCharacterSet", "=", iptcInCodePage ? QString() : QStringLiteral("UTF8"), true);

    // One command reads its values in one character set, so the two encodings cannot share one.
    // With XMP:City in UTF-8 and IPTC:City in the code page, the first command keeps XMP:City and
    // the character set, and after "execute", "overwrite_original", "P" and "L" comes IPTC:City.
    std::vector<std::unique_ptr<TExifToolParam>> codePageArgs;
    for (auto it = FParams.begin(); it != FParams.end();) {
        if ((*it)->Utf8) {
            ++it;
            continue;
        }
        codePageArgs.push_back(std::move(*it));
        // The pointer has just been moved away, so its empty slot must go at once; the other
        // methods use every entry without a test for null.
        it = FParams.erase(it);
    }
    if (codePageArgs.empty())
        return;
    // The second command always writes in place and keeps the file date: the
    // first one already made the backup and set the date it should have.
    for (const char *sw : {"execute", "overwrite_original", "P"})
        Add(0, sw, {}, {}, true);
    if (ignoreMinorErrors)
        Add(0, "m", {}, {}, true);
    // Makes ExifTool take the values of this command as Latin text instead of UTF-8.
    Add(0, "L", {}, {}, true);
    for (auto &param : codePageArgs)
        FParams.push_back(std::move(param));
}

bool TExifToolParams::AllEncodable() const
{
    return std::all_of(FParams.cbegin(), FParams.cend(), [](const auto &param) { return param->IsEncodable(); });
}

// Best done before Finish(): afterwards the switches of the second command would stay even if none
// of its tags did.
void TExifToolParams::RemoveNotEncodable()
{
    std::erase_if(FParams, [](const auto &param) { return !param->IsEncodable(); });
}

QString TExifToolParams::GetEncodingErrors() const
{
    QString result;
    for (const auto &param : FParams) {
        if (param->IsEncodable())
            continue;
        // The value and its encoded form are split in parallel, so that entry i of one belongs to
        // entry i of the other.
        const QList<QString> lines = SplitAtLineBreaks(param->Value);
        const QList<QByteArray> encodedLines = SplitAtLineBreaks(param->GetEncodedValue());
        QStringList excerpts, converted;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (IsCodePageSafe(lines[i], param->CodePage))
                continue;
            const TExcerpt excerpt = CutExcerpt(lines[i], param->CodePage);
            excerpts << Marked(lines[i], excerpt, QStringLiteral("..."));
            if (i < encodedLines.size()) {
                const QByteArray &encoded = encodedLines[i];
                // Uses the same cut on the encoded line, but with that line's own length, which
                // decides on the closing dots. Decoding the result shows what the code page would
                // make of the text.
                const TExcerpt cut{excerpt.Start, excerpt.Length, encoded.size()};
                converted << platform::decodeCodePage(Marked(encoded, cut, QByteArray("...")), param->CodePage);
            }
        }
        QString caption;
        if (param->FieldId >= ImageDataFieldFirst && param->FieldId <= ImageDataFieldLast)
            caption = GetFieldCaption(param->FieldId);
        if (!result.isEmpty())
            result += QStringLiteral("\r\n");
        // One row for each failing argument, with its failing lines joined by ";" on both sides of
        // the arrow.
        result += platform::DelphiFormat(QStringLiteral("%s:%s: %s -> %s"),
                                         {QString::fromLatin1(param->GetGroup()), caption,
                                          excerpts.join(u';'), converted.join(u';')});
    }
    return result;
}

QByteArray TExifToolParams::GetArgFileText() const
{
    QByteArray text;
    bool first = true;
    for (const auto &param : FParams) {
        // The break goes between arguments, so the text ends without one.
        if (!first)
            text += "\r\n";
        first = false;
        QByteArray value = param->GetEncodedValue();
        QByteArray op = param->Operator;
        // ExifTool reads an argument file line by line; "$/" inside a value
        // redirected with "<" stands for a line break.
        if (value.contains('\n')) {
            // The order matters: doubling "$" after the breaks were replaced would spoil the "$/"
            // just inserted, and replacing "\n" first would leave the "\r" behind. A description
            // of "Cost $5", a break and "net" becomes -XMP:Description<Cost $$5$/net.
            value.replace("$", "$$");
            value.replace("\r\n", "$/");
            value.replace("\n", "$/");
            op = "<";
            // "<=" would read the value from a file; ExifTool drops one blank
            // after "<", so a value starting with "=" or a blank keeps it.
            if (value.startsWith('=') || value.startsWith(' ') || value.startsWith('\t'))
                value.prepend(' ');
        } else if (!op.isEmpty() && op != "<" && (value.startsWith(' ') || value.startsWith('\t'))) {
            // ExifTool also drops one blank after "=", "+=" and "-=".
            value.prepend(' ');
        }
        text += '-' + param->Tag + op + value;
    }
    return text;
}

QByteArray TExifToolParams::GetCommandLineText() const
{
    QList<QByteArray> parts;
    for (const auto &param : FParams) {
        // An empty value stays without quotes, so a switch comes out as -execute and a deletion as
        // -XMP:City=. Quotes inside a value are escaped: say "hi" becomes "say \"hi\"".
        QByteArray value = param->GetEncodedValue();
        if (!value.isEmpty())
            value = '"' + value.replace("\"", "\\\"") + '"';
        parts << '-' + param->Tag + param->Operator + value;
    }
    return parts.join(' ');
}
