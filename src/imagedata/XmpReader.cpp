// SPDX-License-Identifier: GPL-3.0-or-later
// The XMP reader of TimageData: one packet into the values of one source.
#include "imagedata/ImageData.h"

#include "foundation/FileRoutines.h"
#include "foundation/GeoCoordinate.h"
#include "foundation/StringRoutines.h"
#include "foundation/VuskLogger.h"
#include "platform/DelphiFormat.h"
#include "platform/XmlDepth.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string_view>
#include <vector>

namespace {

// A number with "." as decimal separator; def for a text that is none.
double XmpNumber(const QByteArray &text, double def)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(value) ? value : def;
}

double PlainCoordinateNumber(const QByteArray &text) { return XmpNumber(text, NoCoordinate); }

// The leading run of digits and "." read as a number; the sign from the
// hemisphere letter at the end. False when the run is no set number.
bool ParseSignedNumber(const QByteArray &text, double &value)
{
    qsizetype length = 0;
    while (length < text.size() && (std::isdigit(static_cast<unsigned char>(text[length])) || text[length] == '.'))
        ++length;
    const double number = PlainCoordinateNumber(text.left(length));
    if (!IsCoordinateSet(number))
        return false;
    const char last = text.isEmpty() ? '\0' : text.back();
    const bool negative = last == 'S' || last == 'W' || last == 's' || last == 'w';
    value = negative ? -number : number;
    return true;
}

// "DDD,MM,SSk", "DDD,MM.mmk" or "DDDk" (k a hemisphere letter) as signed
// degrees; NoCoordinate when the text holds none.
double ParseGpsCoordinate(const QByteArray &text)
{
    if (text.isEmpty())
        return NoCoordinate;
    QByteArray rest = text;
    QByteArray first, second;
    double signedValue = 0;
    CutNextToken(rest, ',', true, first);
    if (rest.isEmpty())
        return ParseSignedNumber(first, signedValue) ? signedValue : PlainCoordinateNumber(first);
    const double degrees = PlainCoordinateNumber(first);
    if (!IsCoordinateSet(degrees))
        return degrees;
    CutNextToken(rest, ',', true, second);
    if (rest.isEmpty()) {
        if (!ParseSignedNumber(second, signedValue))
            return degrees;
        return std::copysign(degrees + std::abs(signedValue) / 60, signedValue);
    }
    const double minutes = PlainCoordinateNumber(second);
    if (!IsCoordinateSet(minutes))
        return degrees;
    const double unsignedValue = degrees + minutes / 60;
    if (!ParseSignedNumber(rest, signedValue))
        return unsignedValue;
    return std::copysign(unsignedValue + std::abs(signedValue) / 3600, signedValue);
}

// "n/d" or "n"; def when the numerator is none (or equals def), and for a
// zero denominator, which would otherwise give an infinite value.
double ParseRational(const QByteArray &text, double def)
{
    const qsizetype slash = text.indexOf('/');
    const double numerator = XmpNumber(slash < 0 ? text : text.left(slash), def);
    if (std::abs(numerator - def) < 0.01)
        return def;
    if (slash < 0)
        return numerator;
    const double denominator = XmpNumber(text.mid(slash + 1), 1);
    return denominator == 0 ? def : numerator / denominator;
}

double SpeedInMetresPerSecond(double speed, const QByteArray &reference)
{
    if (!IsSpeedSet(speed))
        return speed;
    if (reference == "M")
        return speed / 1000 * 1609.344 * 1000 / 3600;
    if (reference == "N")
        return speed / 1000 * 1852 * 1000 / 3600;
    return speed * 1000 / 3600;
}

uint8_t DirectionReference(const QByteArray &text)
{
    if (text == "M")
        return 2;
    if (text == "T")
        return 1;
    return 0;
}

// An integer rating; -1 (and a text that is no integer) count as absent.
std::optional<int> RatingNumber(const QString &text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (!ok || value == -1)
        return std::nullopt;
    return value;
}

int RatingFromPercent(int percent)
{
    if (percent <= 1)
        return 1;
    if (percent <= 25)
        return 2;
    if (percent <= 50)
        return 3;
    if (percent <= 75)
        return 4;
    return 5;
}

// All text inside an element, children's text included, in document order,
// as the packet's bytes. Iterative, so that a deeply nested hostile packet
// cannot exhaust the stack.
QByteArray ElementBytes(pugi::xml_node element)
{
    pugi::xml_node node = element.first_child();
    // Mostly one piece of text and nothing else.
    if (node && !node.next_sibling() && (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata))
        return QByteArray(node.value());
    QByteArray text;
    while (node) {
        if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata)
            text += node.value();
        if (node.first_child()) {
            node = node.first_child();
            continue;
        }
        while (node && node != element && !node.next_sibling())
            node = node.parent();
        if (!node || node == element)
            break;
        node = node.next_sibling();
    }
    return text;
}

// The same as trimmed text.
QString ElementText(pugi::xml_node element)
{
    const pugi::xml_node node = element.first_child();
    if (node && !node.next_sibling() && (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata))
        return QString::fromUtf8(node.value()).trimmed();
    return QString::fromUtf8(ElementBytes(element)).trimmed();
}

// The properties the reader asks for, element or attribute form.
constexpr const char *WantedXmpNames[] = {
    "exif:DateTimeOriginal", "exif:GPSLatitude", "exif:GPSLongitude", "exif:GPSDestLatitude",
    "exif:GPSDestLongitude", "exif:GPSAltitude", "exif:GPSAltitudeRef", "exif:GPSImgDirection",
    "exif:GPSImgDirectionRef", "exif:GPSTimeStamp", "exif:GPSSpeed", "exif:GPSSpeedRef", "aux:Lens",
    "aux:OwnerName", "photoshop:City", "photoshop:State", "photoshop:Country", "photoshop:Source", "dc:source",
    "xmp:BaseURL", "photoshop:AuthorsPosition", "photoshop:Category", "photoshop:Headline",
    "photoshop:SupplementalCategories", "photoshop:Instructions", "tiff:Artist", "photoshop:CaptionWriter",
    "photoshop:Credit", "photoshop:DateCreated", "dc:creator", "dc:rights", "dc:subject", "lr:hierarchicalSubject",
    "dc:title", "dc:description", "Iptc4xmpCore:Location", "Iptc4xmpCore:CountryCode", "Iptc4xmpCore:CiAdrExtadr",
    "Iptc4xmpCore:CiAdrCity", "Iptc4xmpCore:CiAdrRegion", "Iptc4xmpCore:CiAdrPcode", "Iptc4xmpCore:CiAdrCtry",
    "Iptc4xmpCore:CiTelWork", "Iptc4xmpCore:CiEmailWork", "Iptc4xmpCore:CiUrlWork", "xap:Rating", "xmp:Rating",
    "MicrosoftPhoto:Rating", "MPRI:Regions", "lodestamp:ForeignKeys",
};
constexpr int WantedXmpNameCount = int(std::size(WantedXmpNames));

// A wanted name, made from its text when compiled: a name that is not in
// WantedXmpNames does not compile.
struct TXmpName {
    int Number;

    consteval TXmpName(const char *text) : Number(NumberOf(text)) {}

private:
    static consteval int NumberOf(const char *text)
    {
        for (int i = 0; i < WantedXmpNameCount; ++i) {
            if (std::string_view(WantedXmpNames[i]) == std::string_view(text))
                return i;
        }
        throw "an XMP name that WantedXmpNames lacks";
    }
};

// The wanted names by a hash of their characters: a packet's hundred or so
// names are each looked up once while it is walked.
class TXmpNameTable {
public:
    TXmpNameTable()
    {
        for (int i = 0; i < WantedXmpNameCount; ++i) {
            const uint32_t hash = Hash(WantedXmpNames[i]);
            uint32_t at = hash & (Size - 1);
            while (FSlots[at].Number >= 0)
                at = (at + 1) & (Size - 1);
            FSlots[at] = {hash, i};
        }
    }

    // The name's place in WantedXmpNames; -1 for any other name.
    [[nodiscard]] int Find(const char *name) const
    {
        const uint32_t hash = Hash(name);
        for (uint32_t at = hash & (Size - 1);; at = (at + 1) & (Size - 1)) {
            const TSlot &slot = FSlots[at];
            if (slot.Number < 0)
                return -1;
            if (slot.Hash == hash && std::strcmp(WantedXmpNames[slot.Number], name) == 0)
                return slot.Number;
        }
    }

    static const TXmpNameTable &Instance()
    {
        static const TXmpNameTable table;
        return table;
    }

private:
    static constexpr uint32_t Size = 128; // a power of two, well above the names
    static_assert(WantedXmpNameCount < int(Size) / 2);
    struct TSlot {
        uint32_t Hash = 0;
        int Number = -1;
    };
    TSlot FSlots[Size];

    static uint32_t Hash(const char *name)
    {
        uint32_t hash = 2166136261u;
        for (; *name; ++name)
            hash = (hash ^ uint8_t(*name)) * 16777619u;
        return hash;
    }
};

// The document's elements and attributes by qualified name, each the first
// in document order. A simple property may be written either way: as an
// element, or (in the compact form) as an attribute of its description or
// structure; every property is looked up in both, the element first. The
// wanted names are found in one walk of the document, which also measures
// its depth.
struct TXmpIndex {
    pugi::xml_node FNodes[WantedXmpNameCount];
    pugi::xml_attribute FAttributes[WantedXmpNameCount];
    bool FTooDeep = false;

    TXmpIndex(const TXmpIndex &) = delete;
    TXmpIndex &operator=(const TXmpIndex &) = delete;

    explicit TXmpIndex(const pugi::xml_document &document)
    {
        const TXmpNameTable &names = TXmpNameTable::Instance();
        // Preorder through the first-child and next-sibling links, back up
        // through the parent ones: no recursion.
        int depth = 1;
        pugi::xml_node node = document.first_child();
        while (node) {
            if (depth > platform::MaxXmlDepth) {
                FTooDeep = true;
                return;
            }
            if (node.type() == pugi::node_element) {
                if (const int number = names.Find(node.name()); number >= 0 && !FNodes[number])
                    FNodes[number] = node;
                for (pugi::xml_attribute attribute = node.first_attribute(); attribute;
                     attribute = attribute.next_attribute()) {
                    if (const int number = names.Find(attribute.name()); number >= 0 && !FAttributes[number])
                        FAttributes[number] = attribute;
                }
            }
            if (const pugi::xml_node child = node.first_child()) {
                node = child;
                ++depth;
                continue;
            }
            while (node && !node.next_sibling()) {
                node = node.parent();
                --depth;
            }
            if (node)
                node = node.next_sibling();
        }
    }

    // Whether the document nests deeper than any the program reads (see
    // platform::checkXmlDepth); nothing else may then be asked.
    [[nodiscard]] bool TooDeep() const { return FTooDeep; }

    [[nodiscard]] pugi::xml_node Find(TXmpName name) const { return FNodes[name.Number]; }
    [[nodiscard]] pugi::xml_attribute FindAttribute(TXmpName name) const { return FAttributes[name.Number]; }

    // The property's text: its element's whole text, else its attribute's value.
    [[nodiscard]] QString TagText(TXmpName name) const
    {
        if (const pugi::xml_node element = Find(name))
            return ElementText(element);
        const pugi::xml_attribute attribute = FindAttribute(name);
        return attribute ? QString::fromUtf8(attribute.value()) : QString();
    }

    // The property's text as UTF-8, for the numbers and dates: the bytes of
    // the packet when they are ASCII (trimmed as TagText trims them), without
    // a trip through a QString; anything else as TagText's text.
    [[nodiscard]] QByteArray TagBytes(TXmpName name) const
    {
        const auto ascii = [](const QByteArray &bytes) {
            return std::all_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) < 0x80; });
        };
        if (const pugi::xml_node element = Find(name)) {
            const QByteArray raw = ElementBytes(element);
            return ascii(raw) ? raw.trimmed() : ElementText(element).toUtf8();
        }
        const pugi::xml_attribute attribute = FindAttribute(name);
        if (!attribute)
            return {};
        const QByteArray raw(attribute.value());
        return ascii(raw) ? raw : QString::fromUtf8(raw).toUtf8();
    }

    // The items of the array inside the first element of that name, joined by
    // LF; an attribute of that name (no array can be one) as its only item.
    [[nodiscard]] QString TagList(TXmpName name) const
    {
        const pugi::xml_node property = Find(name);
        if (!property)
            return TagText(name);
        const pugi::xml_node array = property.first_child();
        // Mostly one item, which is the list as it stands.
        QString list;
        bool first = true;
        for (pugi::xml_node item = array.first_child(); item; item = item.next_sibling()) {
            if (item.type() != pugi::node_element)
                continue;
            if (first)
                list = ElementText(item);
            else
                list += u'\n' + ElementText(item);
            first = false;
        }
        return list;
    }
};

QString AttributeText(pugi::xml_node element, const char *name)
{
    return QString::fromUtf8(element.attribute(name).value());
}

struct TContactProperty {
    TXmpName Name;
    int FieldId;
};

constexpr TContactProperty ContactProperties[] = {
    {"Iptc4xmpCore:CiAdrExtadr", fiContactAddress}, {"Iptc4xmpCore:CiAdrCity", fiContactCity},
    {"Iptc4xmpCore:CiAdrRegion", fiContactRegion},  {"Iptc4xmpCore:CiAdrPcode", fiContactPostalCode},
    {"Iptc4xmpCore:CiAdrCtry", fiContactCountry},   {"Iptc4xmpCore:CiTelWork", fiContactPhone},
    {"Iptc4xmpCore:CiEmailWork", fiContactEMail},   {"Iptc4xmpCore:CiUrlWork", fiContactUrl},
};

void LogLine(const QString &text)
{
    if (LogWanted(lcDataRead))
        LogWriteLine(lcDataRead, text);
}

QString LogFormat(const char *format, std::initializer_list<platform::FormatArg> args)
{
    return platform::DelphiFormat(QString::fromLatin1(format), args);
}

// The user of a foreign key "wuro name:id" from its (1-based) first
// character up to the character before the first ":".
QString ForeignKeyUser(const QString &item, int firstCharacter)
{
    const qsizetype colon = item.indexOf(u':');
    const qsizetype start = firstCharacter - 1;
    if (colon < 0)
        return {};
    return colon > start ? item.mid(start, colon - start) : QString();
}

// The Microsoft Photo person regions: each list item names a person and
// its rectangle "left, top, width, height", in the attribute form or as child
// elements (directly or one level down). A malformed item ends the read with
// the persons found so far.
QString ReadPeopleRegions(pugi::xml_node regions, std::vector<TImageDataPerson> &persons)
{
    QStringList names;
    for (pugi::xml_node item = regions.first_child().first_child(); item; item = item.next_sibling()) {
        if (item.type() != pugi::node_element)
            continue;
        QString name, rectangle;
        if (const pugi::xml_attribute nameAttribute = item.attribute("MPReg:PersonDisplayName")) {
            name = QString::fromUtf8(nameAttribute.value());
            rectangle = AttributeText(item, "MPReg:Rectangle");
        } else {
            pugi::xml_node node = item.first_child();
            if (std::strcmp(node.name(), "MPReg:PersonDisplayName") == 0)
                node = node.parent();
            pugi::xml_node found = node.child("MPReg:PersonDisplayName");
            if (!found && node.first_child()) {
                node = node.first_child();
                found = node.child("MPReg:PersonDisplayName");
            }
            if (!found)
                break;
            name = ElementText(found);
            rectangle = ElementText(node.child("MPReg:Rectangle"));
        }
        QByteArray rest = rectangle.toUtf8();
        double values[4] = {0, 0, 0, 0};
        for (double &value : values) {
            QByteArray part;
            CutNextToken(rest, ',', false, part);
            value = XmpNumber(part, 0);
        }
        persons.emplace_back(name, values[0], values[1], values[2], values[3]);
        names << name;
    }
    return names.join(u'\n');
}

// Where the XML of a packet starts and in which encoding. XMP may be
// serialised in UTF-8, UTF-16 or UTF-32 (either byte order): a byte order
// mark says which, else the layout of the first "<" does (a "<" with a NUL
// beside it is a UTF-16 or UTF-32 code unit). Anything before the first "<"
// is skipped in whole code units. A declared 8-bit encoding is not taken:
// XMP allows only Unicode.
struct TXmpText {
    qsizetype Start = -1;
    pugi::xml_encoding Encoding = pugi::encoding_utf8;
};

TXmpText LocateXmpText(const QByteArray &packet)
{
    const auto byte = [&](qsizetype i) { return i >= 0 && i < packet.size() ? uchar(packet[i]) : 0x100; };
    struct TUnit {
        const char *Bom;
        int BomLength, Size, LowByte; // LowByte: where the ASCII byte sits in a unit
        pugi::xml_encoding Encoding;
    };
    static const TUnit units[] = {
        {"\xFF\xFE\0\0", 4, 4, 0, pugi::encoding_utf32_le}, {"\0\0\xFE\xFF", 4, 4, 3, pugi::encoding_utf32_be},
        {"\xFF\xFE", 2, 2, 0, pugi::encoding_utf16_le},     {"\xFE\xFF", 2, 2, 1, pugi::encoding_utf16_be},
        {"\xEF\xBB\xBF", 3, 1, 0, pugi::encoding_utf8},
    };
    const auto unitAt = [&](const TUnit &u, qsizetype at) {
        for (int k = 0; k < u.Size; ++k) {
            if (byte(at + k) != (k == u.LowByte ? '<' : 0))
                return false;
        }
        return true;
    };
    for (const TUnit &u : units) {
        if (!packet.startsWith(QByteArray::fromRawData(u.Bom, u.BomLength)))
            continue;
        for (qsizetype at = u.BomLength; at + u.Size <= packet.size(); at += u.Size) {
            if (unitAt(u, at))
                return {at, u.Encoding};
        }
        return {};
    }
    const qsizetype first = packet.indexOf('<');
    if (first < 0)
        return {};
    if (first % 4 == 3 && byte(first - 1) == 0 && byte(first - 2) == 0 && byte(first - 3) == 0)
        return {first - 3, pugi::encoding_utf32_be};
    if (byte(first + 1) == 0 && byte(first + 2) == 0 && byte(first + 3) == 0)
        return {first, pugi::encoding_utf32_le};
    if (first % 2 == 1 && byte(first - 1) == 0 && byte(first + 1) == 0)
        return {first - 1, pugi::encoding_utf16_be};
    if (byte(first + 1) == 0)
        return {first, pugi::encoding_utf16_le};
    return {first, pugi::encoding_utf8};
}

// Where a UTF-8 packet's document may be taken to end: before the
// "<?xpacket end=...?>" trailer and the padding of spaces in front of it,
// which are most of the bytes of a packet that a camera wrote. Neither adds
// anything to the parsed document (processing instructions and the spaces
// around the root are not kept). Only a trailer that closes the packet and
// ends where it should is cut; the packet's size when there is none.
qsizetype XmpDocumentEnd(const QByteArray &packet, qsizetype start)
{
    constexpr std::string_view trailer = "<?xpacket end=";
    constexpr qsizetype LongestTrailer = 64;
    const std::string_view text(packet.constData() + start, size_t(packet.size() - start));
    const auto space = [](char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; };
    size_t end = text.size();
    while (end > 0 && space(text[end - 1]))
        --end;
    if (end < trailer.size() + 2 || text.substr(end - 2, 2) != "?>")
        return packet.size();
    const size_t open = text.rfind('<', end - 1);
    if (open == std::string_view::npos || end - open > size_t(LongestTrailer)
        || !text.substr(open).starts_with(trailer) || text.substr(open, end - 2 - open).find("?>") != std::string_view::npos)
        return packet.size();
    end = open;
    // Eight spaces at a time: the padding is mostly spaces, with a line
    // break every hundred or so.
    constexpr uint64_t Spaces = 0x2020202020202020ull;
    while (end > 0) {
        if (end >= sizeof Spaces) {
            uint64_t word = 0;
            std::memcpy(&word, text.data() + end - sizeof word, sizeof word);
            if (word == Spaces) {
                end -= sizeof word;
                continue;
            }
        }
        if (!space(text[end - 1]))
            break;
        --end;
    }
    return start + qsizetype(end);
}

} // namespace

bool TimageData::ReadXmp(const QByteArray &packet, int source)
{
    std::lock_guard guard(FLock);
    if (source < srcExif || source >= ImageDataSourceCount)
        return false;
    LogEnter(lcDataRead, QStringLiteral("TImageData.ReadXmp"));
    const qsizetype start = packet.indexOf('<');
    if (LogWanted(lcDataRead)) {
        LogLine(LogFormat("XMP: %s", {QString::fromUtf8(packet.left(100))}));
        LogLine(LogFormat("iPos: %d", {int(start + 1)}));
    }
    const TXmpText text = LocateXmpText(packet);
    if (start < 0 || text.Start < 0) {
        LogLeave(lcDataRead, QStringLiteral("TImageData.ReadXmp"));
        return false;
    }
    LogLine(QStringLiteral("xmlDoc := CoDOMDocument30.Create"));
    LogLine(QStringLiteral("xmlDoc.async := false"));
    LogLine(QStringLiteral("xmlDoc.loadXML(AXmp)"));
    // The parser never reads a document type declaration, so no entity of the
    // packet is expanded (only the five predefined ones and character codes).
    pugi::xml_document document;
    const auto parse = [&](qsizetype end) {
        return document.load_buffer(packet.constData() + text.Start, size_t(end - text.Start), pugi::parse_default,
                                    text.Encoding);
    };
    const qsizetype documentEnd =
        text.Encoding == pugi::encoding_utf8 ? XmpDocumentEnd(packet, text.Start) : packet.size();
    pugi::xml_parse_result parsed = parse(documentEnd);
    // Whether the document parses does not depend on the cut: one that
    // fails is parsed again whole, for the error the log gives.
    if (!parsed && documentEnd != packet.size())
        parsed = parse(packet.size());
    if (!parsed) {
        if (LogWanted(lcDataRead)) {
            const QByteArray body = packet.mid(start);
            const qsizetype offset = std::clamp<qsizetype>(parsed.offset, 0, body.size());
            const int line = int(body.left(offset).count('\n')) + 1;
            const qsizetype lineStart = body.lastIndexOf('\n', offset - 1) + 1;
            const qsizetype lineEnd = body.indexOf('\n', offset);
            LogLine(LogFormat("error.reason: %s", {QString::fromUtf8(parsed.description())}));
            LogLine(LogFormat("error.errorCode: %d", {int(parsed.status)}));
            LogLine(LogFormat("error.url: %s", {QString()}));
            LogLine(LogFormat("error.srcText: %s",
                              {QString::fromUtf8(body.mid(lineStart, (lineEnd < 0 ? body.size() : lineEnd) - lineStart))}));
            LogLine(LogFormat("error.line: %d", {line}));
            LogLine(LogFormat("error.linepos: %d", {int(offset - lineStart + 1)}));
            LogLine(QStringLiteral("exit"));
        }
        LogLeave(lcDataRead, QStringLiteral("TImageData.ReadXmp"));
        return false;
    }
    const TXmpIndex xmp(document);
    if (xmp.TooDeep()) {
        LogLine(LogFormat("error.reason: %s", {platform::checkXmlDepth(document).error()}));
        LogLeave(lcDataRead, QStringLiteral("TImageData.ReadXmp"));
        return false;
    }
    const auto add = [&](int fieldId, const TVariant &value) { AddItemValue(fieldId, source, value); };
    const auto addAdjusted = [&](int fieldId, const QString &text) { add(fieldId, AdjustString(fieldId, text)); };
    const auto sourceValue = [&](int fieldId) { return Item(fieldId).GetSourceValue(source); };

    const auto addTakenDate = [&](const QByteArray &text) {
        double offset = NoTimeZoneOffset;
        TDateTime taken = ParseIsoDateTime(text, offset);
        SetSourcePart(source, &TSourcePlace::TakenOffset, offset);
        int hour = 0, minute = 0, second = 0, msec = 0;
        platform::DecodeTime(taken, hour, minute, second, msec);
        if (msec != 0) {
            taken -= msec * platform::OneMillisecond;
            FTakenMilliseconds = msec;
        }
        const TVariant exifTaken = Item(fiTakenDate).GetSourceValue(srcExif);
        if (taken != 0 && !IsTimeZoneOffsetSet(offset) && !exifTaken.IsNull() && exifTaken.AsDouble() != 0) {
            // Without a zone of its own the XMP date is taken as local time
            // of the EXIF date: the difference becomes this source's offset.
            // The same time as the EXIF date says nothing about a zone, so the
            // offset stays unset, like the EXIF date's own.
            const double difference = exifTaken.AsDouble() - taken;
            if (std::abs(difference) >= platform::OneMillisecond / 2)
                SetSourcePart(source, &TSourcePlace::TakenOffset, difference);
            add(fiTakenDate, TVariant::FromDateTime(taken + difference));
        } else {
            add(fiTakenDate, TVariant::FromDateTime(taken));
        }
    };
    const auto addCreatedDate = [&](const QByteArray &text) {
        double offset = NoTimeZoneOffset;
        const TDateTime created = ParseIsoDateTime(text, offset);
        SetSourcePart(source, &TSourcePlace::CreatedOffset, offset);
        add(fiCreatedDate, TVariant::FromDateTime(created));
    };
    const auto addGpsDate = [&](const QByteArray &text) {
        double offset = NoTimeZoneOffset;
        TDateTime gpsDate = ParseIsoDateTime(text, offset);
        if (std::abs(gpsDate) <= 0.1)
            return;
        if (IsTimeZoneOffsetSet(offset))
            gpsDate -= offset;
        add(fiGpsDate, TVariant::FromDateTime(gpsDate));
    };
    const auto addAltitude = [&](const QByteArray &altitude, const QByteArray &reference) {
        double value = ParseRational(altitude, NoAltitude);
        if (reference == "1")
            value = -value;
        add(fiAltitude, value);
    };
    const auto addSpeed = [&](const QByteArray &speed, const QByteArray &reference) {
        add(fiSpeed, SpeedInMetresPerSecond(ParseRational(speed, NoSpeed), reference));
    };
    const auto addRating = [&](const QString &xapRating, const QString &xmpRating, const QString &percent) {
        std::optional<int> rating = RatingNumber(xapRating);
        if (!rating)
            rating = RatingNumber(xmpRating);
        if (!rating) {
            const std::optional<int> percentRating = RatingNumber(percent);
            if (!percentRating)
                return;
            rating = RatingFromPercent(*percentRating);
        }
        add(fiRating, int32_t(*rating));
    };

    // Every property in element or attribute form (TXmpIndex).
    addTakenDate(xmp.TagBytes("exif:DateTimeOriginal"));
    SetSourcePositionUnlocked(source, 0, ParseGpsCoordinate(xmp.TagBytes("exif:GPSLatitude")),
                              ParseGpsCoordinate(xmp.TagBytes("exif:GPSLongitude")));
    SetSourcePositionUnlocked(source, 1, ParseGpsCoordinate(xmp.TagBytes("exif:GPSDestLatitude")),
                              ParseGpsCoordinate(xmp.TagBytes("exif:GPSDestLongitude")));
    {
        const QByteArray altitude = xmp.TagBytes("exif:GPSAltitude");
        addAltitude(altitude, xmp.TagBytes("exif:GPSAltitudeRef"));
    }
    add(fiGpsDirection, ParseRational(xmp.TagBytes("exif:GPSImgDirection"), NoDirection));
    SetSourcePart(source, &TSourcePlace::DirectionRef, DirectionReference(xmp.TagBytes("exif:GPSImgDirectionRef")));
    addGpsDate(xmp.TagBytes("exif:GPSTimeStamp"));
    {
        const QByteArray speed = xmp.TagBytes("exif:GPSSpeed");
        addSpeed(speed, xmp.TagBytes("exif:GPSSpeedRef"));
    }
    add(fiLens, xmp.TagText("aux:Lens"));
    add(fiOwner, xmp.TagText("aux:OwnerName"));
    addAdjusted(fiCity, xmp.TagText("photoshop:City"));
    addAdjusted(fiState, xmp.TagText("photoshop:State"));
    addAdjusted(fiCountry, xmp.TagText("photoshop:Country"));
    addAdjusted(fiSource, xmp.TagText("photoshop:Source"));
    if (ImageDataVariantTextIsEmpty(sourceValue(fiSource)))
        addAdjusted(fiSource, xmp.TagText("dc:source"));
    addAdjusted(fiUrl, xmp.TagText("xmp:BaseURL"));
    addAdjusted(fiBylineTitle, xmp.TagText("photoshop:AuthorsPosition"));
    addAdjusted(fiCategory, xmp.TagText("photoshop:Category"));
    addAdjusted(fiHeadline, xmp.TagText("photoshop:Headline"));
    addAdjusted(fiSuppCategories, xmp.TagList("photoshop:SupplementalCategories"));
    addAdjusted(fiSpecialInstructions, xmp.TagText("photoshop:Instructions"));
    addAdjusted(fiArtist, xmp.TagText("tiff:Artist"));
    addAdjusted(fiCaptionWriter, xmp.TagText("photoshop:CaptionWriter"));
    addAdjusted(fiCredit, xmp.TagText("photoshop:Credit"));
    addCreatedDate(xmp.TagBytes("photoshop:DateCreated"));
    addAdjusted(fiByline, xmp.TagList("dc:creator"));
    addAdjusted(fiCopyright, xmp.TagList("dc:rights"));
    addAdjusted(fiKeywords, xmp.TagList("dc:subject"));
    {
        const QString hierarchical = AdjustString(fiKeywords, xmp.TagList("lr:hierarchicalSubject"));
        if (!hierarchical.isEmpty())
            Rare().HierarchicalKeywords = hierarchical.split(u'\n');
        else if (FRare)
            FRare->HierarchicalKeywords.clear();
    }
    addAdjusted(fiObjectName, xmp.TagList("dc:title"));
    addAdjusted(fiCaption, xmp.TagList("dc:description"));
    addAdjusted(fiSublocation, xmp.TagText("Iptc4xmpCore:Location"));
    addAdjusted(fiCountryCode, xmp.TagText("Iptc4xmpCore:CountryCode"));
    for (const TContactProperty &contact : ContactProperties)
        addAdjusted(contact.FieldId, xmp.TagText(contact.Name));
    {
        const QString xapRating = xmp.TagText("xap:Rating");
        QString xmpRating, percent;
        if (!RatingNumber(xapRating)) {
            xmpRating = xmp.TagText("xmp:Rating");
            percent = xmp.TagText("MicrosoftPhoto:Rating");
        }
        addRating(xapRating, xmpRating, percent);
    }
    {
        std::vector<TImageDataPerson> persons;
        if (FRare)
            persons.swap(FRare->Persons);
        addAdjusted(fiPeople, ReadPeopleRegions(xmp.Find("MPRI:Regions"), persons));
        if (!persons.empty())
            Rare().Persons.swap(persons);
    }

    add(fiCoordinates, CoordinatePairText(SourcePlace(source).Latitude[0], SourcePlace(source).Longitude[0]));
    add(fiGpsDestCoordinates, CoordinatePairText(SourcePlace(source).Latitude[1], SourcePlace(source).Longitude[1]));

    // Foreign keys "wuro <user>:<id>" and "mavelo <user>:<id>" name the
    // community users that hold the image.
    const QString foreignKeys = xmp.TagList("lodestamp:ForeignKeys");
    add(fiForeignKeys, foreignKeys);
    if (!foreignKeys.isEmpty()) {
        for (const QString &item : foreignKeys.split(u'\n')) {
            QStringList *users = nullptr;
            QString user;
            if (item.startsWith(u"wuro")) {
                users = &Rare().WuroUsers;
                user = ForeignKeyUser(item, 6);
            } else if (item.startsWith(u"mavelo")) {
                users = &Rare().MaveloUsers;
                user = ForeignKeyUser(item, 8);
            }
            if (users && IndexOfTextW(*users, user) < 0)
                users->append(user);
        }
    }
    LogLeave(lcDataRead, QStringLiteral("TImageData.ReadXmp"));
    return true;
}

void TimageData::LoadFromXmpFile(const QString &fileName)
{
    const QByteArray packet = LoadFileToString(fileName);
    std::lock_guard guard(FLock);
    ReadXmp(packet, srcSidecarXmp);
    FIsRead = true;
    InitGpsAndDateValues();
}
