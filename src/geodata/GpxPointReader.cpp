// SPDX-License-Identifier: GPL-3.0-or-later
#include "geodata/GpxPointReader.h"

#include "geodata/GpxReader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <system_error>

namespace gpx {
namespace {

std::string_view Trimmed(std::string_view s)
{
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ')
        s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ')
        s.remove_suffix(1);
    return s;
}

// A decimal number with '.' whatever the locale; false for anything else.
bool ReadDecimal(std::string_view s, double &value)
{
    // Plain "ddd.ddd" texts with at most 15 digits are exact as an integer
    // divided by a power of ten, and correctly rounded that way.
    {
        static constexpr double Pow10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8,
                                           1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
        size_t i = 0;
        const bool negative = !s.empty() && s[0] == '-';
        i += negative ? 1 : 0;
        uint64_t mantissa = 0;
        int digits = 0, decimals = 0;
        bool dot = false;
        for (; i < s.size(); ++i) {
            const char c = s[i];
            if (c >= '0' && c <= '9') {
                mantissa = mantissa * 10 + uint64_t(c - '0');
                ++digits;
                decimals += dot ? 1 : 0;
            } else if (c == '.' && !dot) {
                dot = true;
            } else {
                break;
            }
        }
        if (i == s.size() && digits > 0 && digits <= 15) {
            const double v = double(mantissa) / Pow10[decimals];
            value = negative ? -v : v;
            return true;
        }
    }
    s = Trimmed(s);
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    if (s.empty() || s.front() == '+' || s.front() == '-')
        return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-'))
            return false;
    double v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
    if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v))
        return false;
    value = negative ? -v : v;
    return true;
}

double DecimalOr(std::string_view s, double fallback)
{
    double v = 0;
    return ReadDecimal(s, v) ? v : fallback;
}

// A decimal integer of the 1-based character range, 0 for anything else.
int IntPart(QByteArrayView text, qsizetype from1, qsizetype count)
{
    const qsizetype from = from1 - 1;
    if (from >= text.size())
        return 0;
    std::string_view s(text.data() + from, size_t(std::min(count, text.size() - from)));
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    int v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size() || s.empty())
        return 0;
    return v;
}

bool ReadIsoLayout(QByteArrayView text, TDateTime &result)
{
    // The usual "yyyy-mm-ddThh:nn:ss" read directly; anything else by parts.
    if (text.size() >= 19) {
        const char *t = text.data();
        static constexpr int DigitAt[] = {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18};
        bool digits = true;
        for (int i : DigitAt)
            digits = digits && t[i] >= '0' && t[i] <= '9';
        if (digits) {
            auto two = [t](int i) { return (t[i] - '0') * 10 + (t[i + 1] - '0'); };
            // The points of a track mostly share their day: the day's number
            // is kept from the last time read on this thread, keyed by the
            // date's bytes, and joined with the time as TryEncodeDateTime
            // joins them.
            thread_local char lastDate[10] = {};
            thread_local TDateTime lastDays = -1;
            TDateTime days = 0, time = 0;
            if (lastDays >= 0 && std::memcmp(lastDate, t, sizeof lastDate) == 0) {
                days = lastDays;
            } else {
                if (!platform::TryEncodeDate(two(0) * 100 + two(2), two(5), two(8), days))
                    return false;
                std::memcpy(lastDate, t, sizeof lastDate);
                lastDays = days;
            }
            if (!platform::TryEncodeTime(two(11), two(14), two(17), 0, time))
                return false;
            result = days >= 0 ? days + time : days - time;
            return true;
        }
    }
    return platform::TryEncodeDateTime(IntPart(text, 1, 4), IntPart(text, 6, 2), IntPart(text, 9, 2),
                                       IntPart(text, 12, 2), IntPart(text, 15, 2), IntPart(text, 18, 2), 0, result);
}

// What follows the seconds of an ISO time: a fraction of a second, then "Z"
// or an offset "+hh:mm", "+hhmm" or "+hh" (a time without one counts as
// UTC, as the format has it). Returns the seconds to add for UTC.
double IsoTail(QByteArrayView tail)
{
    double seconds = 0;
    qsizetype i = 0;
    if (i < tail.size() && (tail[i] == '.' || tail[i] == ',')) {
        double scale = 0.1;
        for (++i; i < tail.size() && tail[i] >= '0' && tail[i] <= '9'; ++i, scale /= 10)
            seconds += (tail[i] - '0') * scale;
    }
    if (i >= tail.size() || (tail[i] != '+' && tail[i] != '-'))
        return seconds;
    const int sign = tail[i] == '-' ? 1 : -1; // west of Greenwich: UTC is later
    const QByteArrayView zone = tail.sliced(i + 1);
    auto digitsAt = [&](qsizetype at) {
        return at + 1 < zone.size() && zone[at] >= '0' && zone[at] <= '9' && zone[at + 1] >= '0' && zone[at + 1] <= '9';
    };
    if (!digitsAt(0))
        return seconds;
    const int hours = (zone[0] - '0') * 10 + (zone[1] - '0');
    int minutes = 0;
    const qsizetype m = zone.size() > 2 && zone[2] == ':' ? 3 : 2;
    if (digitsAt(m))
        minutes = (zone[m] - '0') * 10 + (zone[m + 1] - '0');
    if (hours > 23 || minutes > 59)
        return seconds;
    return seconds + sign * (hours * 3600 + minutes * 60);
}

// "yyyy-mm-dd" alone names a day, not a moment.
bool IsDateOnly(QByteArrayView text)
{
    while (!text.isEmpty() && static_cast<unsigned char>(text.back()) <= ' ')
        text.chop(1);
    while (!text.isEmpty() && static_cast<unsigned char>(text.front()) <= ' ')
        text = text.sliced(1);
    return text.size() <= 10;
}

// The ISO layout with its fraction and offset applied; false when the date
// and time are not valid.
bool ReadIsoTime(QByteArrayView text, TDateTime &result)
{
    if (IsDateOnly(text) || !ReadIsoLayout(text, result))
        return false;
    if (text.size() > 19) {
        const double extra = IsoTail(text.sliced(19));
        if (extra != 0)
            result += extra / 86400.0;
    }
    return true;
}

// The digits and dots from At on.
std::string_view DigitsAt(QByteArrayView text, qsizetype at)
{
    qsizetype i = at;
    while (i < text.size() && ((text[i] >= '0' && text[i] <= '9') || text[i] == '.'))
        ++i;
    return std::string_view(text.data() + at, size_t(i - at));
}

// The texts a GPX point is read from, as the XML gives them (entities
// replaced); an absent one is empty and not Present.
struct PointText {
    std::string_view Text;
    bool Present = false;
    void Set(const char *text, size_t size)
    {
        if (!Present)
            *this = {std::string_view(text, size), true};
    }
};
struct GpxPointTexts {
    PointText Latitude, Longitude, Time, Altitude, Speed, Desc, Name;
};

// The first child element of each name a point reads, found in one pass.
struct PointChildren {
    pugi::xml_node Time, Altitude, Speed, Desc, Name, Position;
    pugi::xml_node TcxTime, TcxAltitude;
};

inline PointChildren ChildrenOf(const pugi::xml_node &node, bool isTcx)
{
    PointChildren c;
    auto take = [](pugi::xml_node &slot, const pugi::xml_node &child, const char *name, const char *wanted) {
        if (!slot && std::strcmp(name, wanted) == 0)
            slot = child;
    };
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element)
            continue;
        const char *name = child.name();
        switch (name[0]) {
        case 't':
            take(c.Time, child, name, "time");
            break;
        case 'T':
            take(c.TcxTime, child, name, "Time");
            break;
        case 'e':
            take(c.Altitude, child, name, "ele");
            break;
        case 'A':
            take(c.TcxAltitude, child, name, "AltitudeMeters");
            break;
        case 's':
            take(c.Speed, child, name, "speed");
            break;
        case 'd':
            take(c.Desc, child, name, "desc");
            break;
        case 'n':
            take(c.Name, child, name, "name");
            break;
        case 'P':
            take(c.Position, child, name, "Position");
            break;
        default:
            break;
        }
    }
    // Each format looks only for its own spelling.
    if (isTcx) {
        c.Time = c.TcxTime;
        c.Altitude = c.TcxAltitude;
    }
    return c;
}

inline void ReadCommonValues(ParsedPoint &p, const PointText &altitude, const PointText &speed,
                             const PointText &desc, const PointText &name)
{
    if (altitude.Present)
        p.Altitude = DecimalOr(altitude.Text, 0);
    if (speed.Present)
        p.Speed = DecimalOr(speed.Text, 0);
    if (!desc.Text.empty()) {
        const QByteArrayView text(desc.Text.data(), qsizetype(desc.Text.size()));
        if (p.Speed < 0)
            p.Speed = ReadSpeedFromDescription(text);
        p.Course = ReadCourseFromDescription(text);
    }
    if (p.IsWaypoint && !name.Text.empty()) {
        QString text = QString::fromUtf8(name.Text.data(), qsizetype(name.Text.size()));
        const qsizetype trip = text.indexOf(QLatin1String("<td>Trip: "));
        if (trip >= 0) {
            text = text.mid(trip + 4);
            const qsizetype td = text.indexOf(QLatin1String("</td>"));
            if (td >= 0)
                text.truncate(td);
        }
        p.Name = text.left(50);
    }
}

// The values of a GPX point from its texts; both readers end here.
inline void ReadGpxPoint(ParsedPoint &p, const GpxPointTexts &t)
{
    p.Latitude = DecimalOr(t.Latitude.Text, NoCoordinate);
    p.Longitude = DecimalOr(t.Longitude.Text, NoCoordinate);
    if (t.Time.Present)
        p.Time = ReadGpxTime(QByteArrayView(t.Time.Text.data(), qsizetype(t.Time.Text.size())));
    ReadCommonValues(p, t.Altitude, t.Speed, t.Desc, t.Name);
}

inline PointText TextOf(const pugi::xml_node &node)
{
    PointText t;
    if (node)
        t.Set(node.text().get(), std::strlen(node.text().get()));
    return t;
}


// A name as the plain reader takes it: ASCII letters, digits, '_', ':',
// '.', '-', not starting with a digit, '.' or '-'. Returns its end, or
// Begin for anything else.
inline const char *PlainName(const char *p, const char *end)
{
    auto start = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':'; };
    auto inner = [&](char c) { return start(c) || (c >= '0' && c <= '9') || c == '.' || c == '-'; };
    if (p >= end || !start(*p))
        return p;
    ++p;
    while (p < end && inner(*p))
        ++p;
    return p;
}

inline const char *SkipBlanks(const char *p, const char *end)
{
    while (p < end && IsBlank(*p))
        ++p;
    return p;
}

// Character data up to the next '<': false when it holds a reference or
// a NUL (left to the XML parser). Blank text counts as none, as the
// XML parser drops it.
inline bool PlainText(const char *&p, const char *end, std::string_view &text)
{
    const char *begin = p;
    bool blank = true;
    for (; p < end && *p != '<'; ++p) {
        const char c = *p;
        if (c == '&' || c == '\0')
            return false;
        blank = blank && IsBlank(c);
    }
    text = blank ? std::string_view(begin, 0) : std::string_view(begin, size_t(p - begin));
    return p < end;
}

// The attributes of a start tag up to its '>' or "/>"; Latitude and
// Longitude (may be null) get the first "lat" and "lon". False for
// anything but plain name="value" pairs.
inline bool PlainAttributes(const char *&p, const char *end, bool &empty, PointText *latitude,
                            PointText *longitude)
{
    for (;;) {
        const char *q = SkipBlanks(p, end);
        if (q >= end)
            return false;
        if (*q == '>' || *q == '/') {
            empty = *q == '/';
            if (empty && (q + 1 >= end || q[1] != '>'))
                return false;
            p = q + (empty ? 2 : 1);
            return true;
        }
        if (q == p)
            return false; // attributes are set apart by blanks
        const char *nameEnd = PlainName(q, end);
        if (nameEnd == q)
            return false;
        const std::string_view name(q, size_t(nameEnd - q));
        q = SkipBlanks(nameEnd, end);
        if (q >= end || *q != '=')
            return false;
        q = SkipBlanks(q + 1, end);
        if (q >= end || (*q != '"' && *q != '\''))
            return false;
        const char quote = *q++;
        const char *valueBegin = q;
        while (q < end && *q != quote) {
            if (*q == '&' || *q == '<' || *q == '\0')
                return false;
            ++q;
        }
        if (q >= end)
            return false;
        if (latitude && IsName(name, "lat"))
            latitude->Set(valueBegin, size_t(q - valueBegin));
        else if (longitude && IsName(name, "lon"))
            longitude->Set(valueBegin, size_t(q - valueBegin));
        p = q + 1;
    }
}

// "</name>" with blanks allowed before the '>'.
inline bool PlainEndTag(const char *&p, const char *end, std::string_view name)
{
    if (end - p < qsizetype(name.size()) + 3 || p[0] != '<' || p[1] != '/'
        || !SameBytes(p + 2, name.data(), name.size()))
        return false;
    const char *q = SkipBlanks(p + 2 + name.size(), end);
    if (q >= end || *q != '>')
        return false;
    p = q + 1;
    return true;
}

// The content of an element the points do not read, nested elements and
// all, up to and with its end tag.
inline bool SkipPlainContent(const char *&p, const char *end, std::string_view name, int depth)
{
    if (depth > 32)
        return false;
    for (;;) {
        std::string_view text;
        if (!PlainText(p, end, text))
            return false;
        if (p + 1 < end && p[1] == '/')
            return PlainEndTag(p, end, name);
        const char *nameEnd = PlainName(p + 1, end);
        if (nameEnd == p + 1)
            return false; // comments, CDATA, instructions
        const std::string_view inner(p + 1, size_t(nameEnd - p - 1));
        p = nameEnd;
        bool empty = false;
        if (!PlainAttributes(p, end, empty, nullptr, nullptr))
            return false;
        if (!empty && !SkipPlainContent(p, end, inner, depth + 1))
            return false;
    }
}

} // namespace

bool ReadPlainPoints(const char *p, const char *end, std::vector<ParsedPoint> &points)
{
    for (;;) {
        p = SkipBlanks(p, end);
        if (p >= end)
            return true;
        if (!ReadPlainPoint(p, end, points))
            return false;
    }
}

bool ReadPlainPoint(const char *&p, const char *end, std::vector<ParsedPoint> &points)
{
    if (p >= end || *p != '<')
        return false;
    const char *nameEnd = PlainName(p + 1, end);
    const std::string_view name(p + 1, size_t(nameEnd - p - 1));
    const bool isWaypoint = IsName(name, "wpt");
    if (!isWaypoint && !IsName(name, "trkpt"))
        return false;
    ParsedPoint point;
    point.IsWaypoint = isWaypoint;
    GpxPointTexts t;
    const char *q = nameEnd;
    bool empty = false;
    if (!PlainAttributes(q, end, empty, &t.Latitude, &t.Longitude))
        return false;
    while (!empty) {
        std::string_view text;
        if (!PlainText(q, end, text))
            return false;
        if (q + 1 < end && q[1] == '/') {
            if (!PlainEndTag(q, end, name))
                return false;
            break;
        }
        const char *childEnd = PlainName(q + 1, end);
        if (childEnd == q + 1)
            return false;
        const std::string_view child(q + 1, size_t(childEnd - q - 1));
        PointText *slot = IsName(child, "time")    ? &t.Time
                          : IsName(child, "ele")   ? &t.Altitude
                          : IsName(child, "speed") ? &t.Speed
                          : IsName(child, "desc")  ? &t.Desc
                          : IsName(child, "name")  ? &t.Name
                                             : nullptr;
        q = childEnd;
        bool childEmpty = false;
        if (!PlainAttributes(q, end, childEmpty, nullptr, nullptr))
            return false;
        if (childEmpty) {
            if (slot)
                slot->Set(q, 0);
            continue;
        }
        if (!slot) {
            if (!SkipPlainContent(q, end, child, 1))
                return false;
            continue;
        }
        // A value element holds text alone.
        if (!PlainText(q, end, text) || !PlainEndTag(q, end, child))
            return false;
        slot->Set(text.data(), text.size());
    }
    ReadGpxPoint(point, t);
    points.push_back(std::move(point));
    p = q;
    return true;
}

ParsedPoint ReadPoint(const pugi::xml_node &node)
{
    ParsedPoint p;
    const bool isTcx = std::strcmp(node.name(), "Trackpoint") == 0;
    p.IsWaypoint = !isTcx && std::strcmp(node.name(), "wpt") == 0;
    const PointChildren c = ChildrenOf(node, isTcx);
    if (!isTcx) {
        GpxPointTexts t;
        t.Latitude.Text = node.attribute("lat").value();
        t.Longitude.Text = node.attribute("lon").value();
        t.Time = TextOf(c.Time);
        t.Altitude = TextOf(c.Altitude);
        t.Speed = TextOf(c.Speed);
        t.Desc = TextOf(c.Desc);
        t.Name = TextOf(c.Name);
        ReadGpxPoint(p, t);
        return p;
    }
    if (c.Time)
        p.Time = ReadTcxTime(c.Time.text().get());
    const pugi::xml_node pos = c.Position;
    const pugi::xml_node lat = pos.child("LatitudeDegrees");
    const pugi::xml_node lon = pos.child("LongitudeDegrees");
    if (pos && lat && lon) {
        p.Latitude = DecimalOr(lat.text().get(), NoCoordinate);
        p.Longitude = DecimalOr(lon.text().get(), NoCoordinate);
    }
    ReadCommonValues(p, TextOf(c.Altitude), TextOf(c.Speed), TextOf(c.Desc), TextOf(c.Name));
    return p;
}

} // namespace gpx

TDateTime ReadTcxTime(QByteArrayView text)
{
    TDateTime t = 0;
    return gpx::ReadIsoTime(text, t) ? t : 0;
}

TDateTime ReadGpxTime(QByteArrayView text)
{
    TDateTime t = 0;
    if (gpx::IsDateOnly(text))
        return 0;
    if (gpx::ReadIsoTime(text, t))
        return t;
    int hour = gpx::IntPart(text, 12, 2);
    if (text.size() >= 22 && text.sliced(20, 2) == QByteArrayView("PM") && hour < 12)
        hour += 12;
    if (platform::TryEncodeDateTime(gpx::IntPart(text, 7, 4), gpx::IntPart(text, 1, 2), gpx::IntPart(text, 4, 2), hour,
                                    gpx::IntPart(text, 15, 2), gpx::IntPart(text, 18, 2), 0, t))
        return t;
    return 0;
}

double ReadSpeedFromDescription(QByteArrayView text)
{
    const qsizetype at = text.indexOf(QByteArrayView("Speed="));
    if (at < 0)
        return -1;
    const std::string_view digits = gpx::DigitsAt(text, at + 6);
    qsizetype i = at + 6 + qsizetype(digits.size());
    const qsizetype unitBegin = i;
    while (i < text.size()
           && ((text[i] >= 'A' && text[i] <= 'Z') || (text[i] >= 'a' && text[i] <= 'z') || text[i] == '/'))
        ++i;
    double v = 0;
    if (!gpx::ReadDecimal(digits, v))
        return -1;
    if (v >= 0 && text.sliced(unitBegin, i - unitBegin).compare("km/h", Qt::CaseInsensitive) == 0)
        v = v / 3600 * 1000;
    return v;
}

double ReadCourseFromDescription(QByteArrayView text)
{
    const qsizetype at = text.indexOf(QByteArrayView("Course="));
    if (at < 0)
        return 1000;
    double v = 0;
    return gpx::ReadDecimal(gpx::DigitsAt(text, at + 7), v) ? v : 1000;
}
