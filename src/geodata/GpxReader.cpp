// SPDX-License-Identifier: GPL-3.0-or-later
#include "geodata/GpxReader.h"

#include "foundation/VuskLogger.h"
#include "geodata/GpsTracks.h"
#include "geodata/MultiTrackReader.h"
#include "geodata/TrackCache.h"
#include "platform/RegularFile.h"
#include "platform/XmlDepth.h"

#include <QFile>
#include <QStringDecoder>

#include <pugixml.hpp>

#include <sys/mman.h>

#include <algorithm>
#include <charconv>
#include <deque>
#include <future>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <thread>

namespace {

// A point element larger than this is taken for hostile input.
constexpr qsizetype MaxConstructSize = 64 * 1024 * 1024;
constexpr qint64 ReadBlockSize = 512 * 1024;
// Points are handed to the XML parser in batches of about this many bytes.
constexpr qsizetype BatchSize = 1024 * 1024;
// Points read without the XML parser go to their track in batches of about
// this many bytes: their list stays small.
constexpr qsizetype PlainBatchSize = 256 * 1024;
// Entities and CDATA are read; line ends and blanks in attribute values are
// left as they are, since every value read from a point is trimmed anyway.
// Batches at least this large are parsed on a worker thread while the scan
// goes on; no more than this many wait at a time.
constexpr qsizetype AsyncBatchSize = 256 * 1024;
constexpr size_t MaxPendingBatches = 3;
constexpr unsigned PointParseOptions =
    pugi::parse_cdata | pugi::parse_escapes | pugi::parse_fragment | pugi::parse_embed_pcdata;

struct GpxError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The input ends inside the document.
struct GpxTruncated : GpxError {
    GpxTruncated() : GpxError("unexpected end of file") {}
};

bool TrackReadLogging()
{
    return GLogger && GLogger->Active();
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// A compare of a few bytes, without a call.
bool SameBytes(const char *a, const char *b, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

// Whether a name is the given one; for the names read at every point.
template <size_t N>
bool IsName(std::string_view name, const char (&wanted)[N])
{
    return name.size() == N - 1 && SameBytes(name.data(), wanted, N - 1);
}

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
            return platform::TryEncodeDateTime(two(0) * 100 + two(2), two(5), two(8), two(11), two(14), two(17), 0,
                                              result);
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

QString NodeText(const pugi::xml_node &node)
{
    return QString::fromUtf8(node.text().get());
}

// Reads one GPX or TCX document as a stream: the container structure is
// walked here, element by element, and every point element is cut out whole
// and handed to pugixml in batches. Memory stays bounded by the batch and
// the read block, whatever the file's size, and the walk follows the
// document order of a full DOM walk.
class GpxStreamParser : public TMultiTrackReader {
public:
    GpxStreamParser(TGpsTrack &first, QIODevice &device, bool dropGpxxPrefix)
        : TMultiTrackReader(first), FDevice(device), FDropGpxx(dropGpxxPrefix)
    {
    }

    bool Cancelled() const { return FCancelled; }
    // The file ended inside the document; the points before stay read.
    bool Damaged() const { return FDamaged; }

    // A file that ends inside the document (a logger that lost power) keeps
    // the points of every complete point element read before the end.
    void Run()
    {
        FFileSize = FDevice.isSequential() ? -1 : FDevice.size();
        // The buffer holds at most about two blocks (the one being scanned
        // and the next): room for them at once spares a copy of the buffer
        // at every block.
        FBuf.reserve(qsizetype(FFileSize < 0 ? 2 * ReadBlockSize : std::min(FFileSize, 2 * ReadBlockSize)) + 4096);
        // However the read ends, the points' memory is left alone after it.
        struct PrefaultEnd {
            GpxStreamParser &Parser;
            ~PrefaultEnd() { Parser.FinishPrefault(); }
        } prefaultEnd{*this};
        try {
            Scan();
        } catch (const GpxTruncated &) {
            FlushBatch();
            if (FApplied == 0)
                throw;
            FDamaged = true;
        }
        TrimFinishedTrack();
    }

    ~GpxStreamParser() { FinishPrefault(); }

private:
    void Scan()
    {
        DetectEncoding();
        bool anyElement = false;
        for (;;) {
            if (FPos >= ReadBlockSize) {
                SubmitBatch(); // copies the batch out of the buffer
                // Moved down in place: removing from the front would leave
                // the room there, and the next block would reallocate.
                std::memmove(FBuf.data(), FBuf.constData() + FPos, size_t(FBuf.size() - FPos));
                FBuf.truncate(FBuf.size() - FPos);
                FRemoved += FPos;
                FPos = 0;
            }
            const qsizetype lt = Find("<", 1, FPos);
            const qsizetype textEnd = lt < 0 ? FBuf.size() : lt;
            if (!FStack.empty())
                for (qsizetype i = FPos; i < textEnd; ++i)
                    if (!IsBlank(FBuf[i])) {
                        ChildSeen();
                        break;
                    }
            if (FCancelled)
                return;
            if (lt < 0)
                break;
            FPos = lt;
            if (TryPlainPointAt(FPos)) {
                anyElement = true;
                continue;
            }
            Markup m = ScanMarkup(FPos);
            if (m.Kind != MarkupKind::StartTag && m.Kind != MarkupKind::EmptyTag)
                FlushBatch();
            switch (m.Kind) {
            case MarkupKind::Comment:
            case MarkupKind::PI:
            case MarkupKind::Doctype:
                break;
            case MarkupKind::CData:
                if (!FStack.empty())
                    ChildSeen();
                break;
            case MarkupKind::EndTag:
                if (FStack.empty() || FStack.back().Name != Name(m))
                    throw GpxError("mismatched end tag");
                FStack.pop_back();
                break;
            case MarkupKind::StartTag:
            case MarkupKind::EmptyTag:
                anyElement = true;
                m.End = StartElement(m);
                break;
            }
            if (FCancelled)
                return;
            FPos = m.End;
        }
        if (!FStack.empty())
            throw GpxTruncated();
        if (!anyElement)
            throw GpxError("no document element found");
        FlushBatch();
    }

    enum class MarkupKind { StartTag, EmptyTag, EndTag, Comment, CData, PI, Doctype };
    struct Markup {
        MarkupKind Kind;
        qsizetype End = 0;
        qsizetype NameBegin = 0;
        qsizetype NameEnd = 0;
    };
    struct Frame {
        QByteArray Name;
        bool IsTrack = false;
        bool Started = false;
        bool NameSeen = false;
        TGpsTrack *Track = nullptr;
    };

    // --- input ------------------------------------------------------------

    void DetectEncoding()
    {
        ReadMore();
        while (FBuf.size() < 4 && ReadMore()) {
        }
        if (FBuf.startsWith("\xEF\xBB\xBF")) {
            FPos = 3;
            return;
        }
        if (FBuf.startsWith("\xFF\xFE") || FBuf.startsWith("\xFE\xFF")) {
            FDecoder = QStringDecoder(FBuf.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE
                                                                 : QStringDecoder::Utf16BE);
            const QByteArray raw = FBuf.mid(2);
            FBuf.clear();
            AppendDecoded(raw);
            return;
        }
        // A declared 8-bit encoding other than UTF-8 is converted while read.
        const qsizetype declEnd = FBuf.startsWith("<?xml") ? FBuf.indexOf("?>") : -1;
        if (declEnd < 0)
            return;
        const QByteArray decl = FBuf.left(declEnd);
        const qsizetype at = decl.indexOf("encoding");
        if (at < 0)
            return;
        qsizetype q = at + 8;
        while (q < decl.size() && (IsBlank(decl[q]) || decl[q] == '='))
            ++q;
        if (q >= decl.size() || (decl[q] != '"' && decl[q] != '\''))
            return;
        const qsizetype close = decl.indexOf(decl[q], q + 1);
        if (close < 0)
            return;
        const QByteArray name = decl.mid(q + 1, close - q - 1).trimmed().toLower();
        if (name == "utf-8" || name == "utf8" || name == "us-ascii" || name == "ascii")
            return;
        QStringDecoder decoder(name.constData());
        if (!decoder.isValid())
            return;
        FDecoder = std::move(decoder);
        const QByteArray raw = FBuf;
        FBuf.clear();
        AppendDecoded(raw);
    }

    void AppendDecoded(const QByteArray &raw)
    {
        if (!FDecoder.isValid())
            AppendFiltered(raw);
        else
            AppendFiltered(QString(FDecoder.decode(raw)).toUtf8());
    }

    void AppendFiltered(QByteArray chunk)
    {
        if (!FDropGpxx) {
            FBuf.append(chunk);
            return;
        }
        // Removes the prefix everywhere, also across block boundaries: a tail
        // that could begin it waits for the next block.
        chunk.prepend(FCarry);
        FCarry.clear();
        chunk.replace("gpxx:", "");
        if (!FEof) {
            for (qsizetype n = std::min<qsizetype>(4, chunk.size()); n > 0; --n)
                if (QByteArrayView("gpxx:").startsWith(QByteArrayView(chunk).last(n))) {
                    FCarry = chunk.right(n);
                    chunk.chop(n);
                    break;
                }
        }
        FBuf.append(chunk);
    }

    bool ReadMore()
    {
        if (FEof)
            return false;
        if (!FDecoder.isValid() && !FDropGpxx) {
            // The common case: UTF-8 read straight into the buffer.
            // A small file needs no full-sized block.
            const qint64 want = FDevice.isSequential()
                ? ReadBlockSize
                : std::clamp<qint64>(FDevice.bytesAvailable(), 1, ReadBlockSize);
            const qsizetype old = FBuf.size();
            FBuf.resize(old + qsizetype(want));
            const qint64 got = FDevice.read(FBuf.data() + old, want);
            FBuf.resize(old + qsizetype(std::max<qint64>(got, 0)));
            if (got <= 0)
                FEof = true;
            return got > 0;
        }
        // A whole block reserved for a file of a few bytes is the largest
        // cost of reading it.
        QByteArray raw = FDevice.read(FDevice.isSequential()
                                          ? ReadBlockSize
                                          : std::clamp<qint64>(FDevice.bytesAvailable(), 1, ReadBlockSize));
        if (raw.isEmpty()) {
            FEof = true;
            if (!FCarry.isEmpty()) {
                FBuf.append(FCarry);
                FCarry.clear();
            }
            if (FDecoder.isValid())
                AppendFiltered(QString(FDecoder.decode(QByteArrayView())).toUtf8());
            return true;
        }
        AppendDecoded(raw);
        return true;
    }

    // Index of the pattern at or after From, reading on as needed; -1 at the
    // end of the input.
    // memchr and memmem: the searches run once or twice per point.
    qsizetype IndexOf(const char *pattern, qsizetype len, qsizetype from) const
    {
        if (from < 0 || from >= FBuf.size() || len <= 0)
            return -1;
        const char *base = FBuf.constData();
        const size_t rest = size_t(FBuf.size() - from);
        const void *hit = len == 1 ? std::memchr(base + from, pattern[0], rest)
                                   : memmem(base + from, rest, pattern, size_t(len));
        return hit ? static_cast<const char *>(hit) - base : -1;
    }

    qsizetype Find(const char *pattern, qsizetype len, qsizetype from)
    {
        for (;;) {
            const qsizetype at = IndexOf(pattern, len, from);
            if (at >= 0)
                return at;
            from = std::max(from, FBuf.size() - len + 1);
            if (FBuf.size() - FPos > MaxConstructSize)
                throw GpxError("element too large");
            if (!ReadMore())
                return -1;
        }
    }

    bool Have(qsizetype index)
    {
        while (index >= FBuf.size())
            if (!ReadMore())
                return false;
        return true;
    }

    // --- markup -----------------------------------------------------------

    QByteArray Name(const Markup &m) const { return FBuf.mid(m.NameBegin, m.NameEnd - m.NameBegin); }

    Markup ScanMarkup(qsizetype pos)
    {
        Markup m{MarkupKind::StartTag};
        auto startsWith = [&](const char *s) {
            const qsizetype n = qsizetype(std::strlen(s));
            return Have(pos + n - 1) && std::memcmp(FBuf.constData() + pos, s, size_t(n)) == 0;
        };
        auto until = [&](const char *end, qsizetype from) {
            const qsizetype n = qsizetype(std::strlen(end));
            const qsizetype at = Find(end, n, from);
            if (at < 0)
                throw GpxTruncated();
            return at + n;
        };
        if (!Have(pos + 1))
            throw GpxTruncated();
        const char second = FBuf[pos + 1];
        if (second == '!') {
            if (startsWith("<!--")) {
                m.Kind = MarkupKind::Comment;
                m.End = until("-->", pos + 4);
            } else if (startsWith("<![CDATA[")) {
                m.Kind = MarkupKind::CData;
                m.End = until("]]>", pos + 9);
            } else {
                m.Kind = MarkupKind::Doctype;
                m.End = SkipDeclaration(pos + 2);
            }
        } else if (second == '?') {
            m.Kind = MarkupKind::PI;
            m.End = until("?>", pos + 2);
        } else {
            qsizetype i = pos + 1;
            if (second == '/') {
                m.Kind = MarkupKind::EndTag;
                ++i;
            }
            m.NameBegin = i;
            for (;;) {
                const char *p = FBuf.constData();
                const qsizetype n = FBuf.size();
                while (i < n && !IsBlank(p[i]) && p[i] != '>' && p[i] != '/' && p[i] != '<')
                    ++i;
                if (i < n || !ReadMore())
                    break;
            }
            m.NameEnd = i;
            if (m.NameEnd == m.NameBegin)
                throw GpxError("invalid tag");
            m.End = SkipTagRest(i, m);
        }
        return m;
    }

    qsizetype SkipTagRest(qsizetype i, Markup &m)
    {
        for (;;) {
            if (!Have(i))
                throw GpxTruncated();
            if (i - m.NameBegin > MaxConstructSize)
                throw GpxError("tag too large");
            const char *p = FBuf.constData();
            const qsizetype n = FBuf.size();
            while (i < n && p[i] != '"' && p[i] != '\'' && p[i] != '>' && p[i] != '/' && p[i] != '<')
                ++i;
            if (i >= n)
                continue;
            const char c = p[i];
            if (c == '"' || c == '\'') {
                const qsizetype close = Find(&c, 1, i + 1);
                if (close < 0)
                    throw GpxTruncated();
                i = close + 1;
            } else if (c == '>') {
                return i + 1;
            } else if (c == '/') {
                if (m.Kind != MarkupKind::StartTag || !Have(i + 1) || FBuf[i + 1] != '>')
                    throw GpxError("invalid tag");
                m.Kind = MarkupKind::EmptyTag;
                return i + 2;
            } else {
                throw GpxError("invalid tag");
            }
        }
    }

    qsizetype SkipDeclaration(qsizetype i)
    {
        int brackets = 0;
        for (;; ++i) {
            if (!Have(i))
                throw GpxTruncated();
            if (i - FPos > MaxConstructSize)
                throw GpxError("declaration too large");
            const char c = FBuf[i];
            if (c == '"' || c == '\'') {
                const qsizetype close = Find(&c, 1, i + 1);
                if (close < 0)
                    throw GpxTruncated();
                i = close;
            } else if (c == '[') {
                ++brackets;
            } else if (c == ']') {
                --brackets;
            } else if (c == '>' && brackets <= 0) {
                return i + 1;
            }
        }
    }

    // The end of the element whose start tag is M, its content included.
    qsizetype ElementEnd(const Markup &start)
    {
        if (start.Kind == MarkupKind::EmptyTag)
            return start.End;
        // Fast path: the first end tag of the name closes the element when
        // nothing before it could hide or nest one (comments, CDATA, an inner
        // element of the same name).
        const QByteArrayView name = QByteArrayView(FBuf).sliced(start.NameBegin, start.NameEnd - start.NameBegin);
        // Both kept from point to point: the same name needs no new text.
        if (FOpenTag != name) {
            FOpenTag.resize(0);
            FOpenTag.append(name);
            FCloseTag.resize(0);
            FCloseTag.append("</").append(name).append('>');
        }
        // One pass over the element's '<': a point has a few of them, and a
        // search for the whole end tag costs more to set up than to run.
        const auto closeSize = FCloseTag.size();
        const auto openSize = size_t(FOpenTag.size());
        for (qsizetype from = start.End;;) {
            const qsizetype lt = Find("<", 1, from);
            if (lt < 0 || !Have(lt + closeSize - 1))
                break;
            const char *p = FBuf.constData() + lt;
            if (p[1] == '!' || SameBytes(p + 1, FOpenTag.constData(), openSize))
                break;
            if (SameBytes(p, FCloseTag.constData(), size_t(closeSize)))
                return lt + closeSize;
            from = lt + 1;
        }
        int depth = 1;
        qsizetype pos = start.End;
        while (depth > 0) {
            const qsizetype lt = Find("<", 1, pos);
            if (lt < 0)
                throw GpxTruncated();
            const Markup m = ScanMarkup(lt);
            if (m.Kind == MarkupKind::StartTag)
                ++depth;
            else if (m.Kind == MarkupKind::EndTag)
                --depth;
            pos = m.End;
            if (pos - FPos > MaxConstructSize)
                throw GpxError("element too large");
        }
        return pos;
    }

    // --- the walk ---------------------------------------------------------

    // Returns where scanning goes on.
    qsizetype StartElement(const Markup &m)
    {
        if (!FStack.empty())
            ChildSeen();
        if (FCancelled)
            return m.End;
        const QByteArrayView name = QByteArrayView(FBuf).sliced(m.NameBegin, m.NameEnd - m.NameBegin);
        if (name == "trkpt" || name == "wpt" || name == "Trackpoint") {
            // A plainly written point is read at once, and its end found so;
            // one cut by the end of the buffer is read once the search for its
            // end has read on.
            if (FBatchBegin < 0) {
                const char *p = FBuf.constData() + FPos;
                if (ReadPlainPoint(p, FBuf.constData() + FBuf.size(), FPlain.Points))
                    return NotePlainPoint(p - FBuf.constData());
            }
            const qsizetype end = ElementEnd(m);
            if (FBatchBegin < 0) {
                const char *p = FBuf.constData() + FPos;
                if (ReadPlainPoint(p, FBuf.constData() + end, FPlain.Points))
                    return NotePlainPoint(end);
            }
            ApplyPlain();
            // Points stay where they are in the read buffer and are parsed
            // there, in place, a batch of neighbours at a time.
            if (FBatchBegin < 0)
                FBatchBegin = FPos;
            FBatchEnd = end;
            if (FBatchEnd - FBatchBegin >= BatchSize)
                SubmitBatch();
            return end;
        }
        FlushBatch();
        if (!FStack.empty() && FStack.back().IsTrack && !FStack.back().NameSeen && name == "name") {
            FStack.back().NameSeen = true;
            const qsizetype end = ElementEnd(m);
            ApplyTrackName(FStack.back().Track, end);
            return end;
        }
        if (m.Kind == MarkupKind::StartTag)
            FStack.push_back({name.toByteArray(), name == "trk" || name == "Track"});
        return m.End;
    }

    // A point element at Pos written plainly, read at once with its start
    // tag, as StartElement would read it; FPos is after it afterwards. False,
    // with nothing read, for anything else. The first child of a track
    // element takes the long way, which starts the track.
    bool TryPlainPointAt(qsizetype pos)
    {
        if (FBatchBegin >= 0 || !Have(pos + 5))
            return false;
        const char *p = FBuf.constData() + pos;
        if (!(SameBytes(p + 1, "trkpt", 5) && Have(pos + 6) && IsBlank(p[6]))
            && !(SameBytes(p + 1, "wpt", 3) && IsBlank(p[4])))
            return false;
        if (!FStack.empty()) {
            if (FStack.back().IsTrack && !FStack.back().Started)
                return false;
            ChildSeen();
            if (FCancelled)
                return false;
        }
        p = FBuf.constData() + pos;
        if (!ReadPlainPoint(p, FBuf.constData() + FBuf.size(), FPlain.Points))
            return false;
        FPos = NotePlainPoint(p - FBuf.constData());
        return true;
    }

    // A plain point read up to End: its bytes count for the estimate of the
    // points to come, and the points go to the track in batches.
    qsizetype NotePlainPoint(qsizetype end)
    {
        FPlain.Bytes += end - FPos;
        FPlain.End = FDecoder.isValid() || FDropGpxx ? -1 : FRemoved + end;
        if (FPlain.Bytes >= PlainBatchSize)
            ApplyPlain();
        return end;
    }

    // The element on top of the stack has a child node: it is descended into
    // now, so a track element starts its track here.
    void ChildSeen()
    {
        Frame &f = FStack.back();
        if (f.Started)
            return;
        f.Started = true;
        if (CheckCancelled())
            return;
        if (f.IsTrack) {
            FlushBatch();
            if (FCancelled)
                return;
            TrimFinishedTrack();
            StartTrack();
            f.Track = FCurrent;
        }
        if (TrackReadLogging())
            LogWriteLine(lcTrackRead, QStringLiteral("oLoadedTracks.ItemsCount: %1").arg(Extras.size()));
    }

    void ApplyTrackName(TGpsTrack *track, qsizetype end)
    {
        QByteArray element(FBuf.constData() + FPos, end - FPos);
        pugi::xml_document doc;
        if (!doc.load_buffer_inplace(element.data(), size_t(element.size()), pugi::parse_default | pugi::parse_fragment,
                                     pugi::encoding_utf8))
            throw GpxError("invalid name element");
        CheckDepth(doc);
        const QString text = NodeText(doc.first_child());
        if (text.isEmpty() || !track)
            return;
        track->SetNameFromFile(text);
    }

    static void CheckDepth(const pugi::xml_document &doc)
    {
        if (const platform::Status shallow = platform::checkXmlDepth(doc); !shallow)
            throw GpxError(shallow.error().toStdString());
    }

    bool CheckCancelled()
    {
        if (!FCancelled && FFirst.IsCancelled())
            FCancelled = true;
        return FCancelled;
    }

    // A point as read from its element, before a track takes it.
    struct ParsedPoint {
        double Latitude = NoCoordinate;
        double Longitude = NoCoordinate;
        TDateTime Time = 0;
        double Altitude = NoAltitude;
        double Speed = NoSpeed;
        double Course = NoCourse;
        QString Name;
        bool IsWaypoint = false;
    };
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

    struct ParsedBatch {
        std::vector<ParsedPoint> Points;
        qsizetype Bytes = 0;
        qint64 End = -1; // offset in the file after the batch, -1 when unknown
    };

    // --- plain points, read in place ------------------------------------

    // A name as the plain reader takes it: ASCII letters, digits, '_', ':',
    // '.', '-', not starting with a digit, '.' or '-'. Returns its end, or
    // Begin for anything else.
    static const char *PlainName(const char *p, const char *end)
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

    static const char *SkipBlanks(const char *p, const char *end)
    {
        while (p < end && IsBlank(*p))
            ++p;
        return p;
    }

    // Character data up to the next '<': false when it holds a reference or
    // a NUL (left to the XML parser). Blank text counts as none, as the
    // XML parser drops it.
    static bool PlainText(const char *&p, const char *end, std::string_view &text)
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
    static bool PlainAttributes(const char *&p, const char *end, bool &empty, PointText *latitude,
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
    static bool PlainEndTag(const char *&p, const char *end, std::string_view name)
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
    static bool SkipPlainContent(const char *&p, const char *end, std::string_view name, int depth)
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

    // Reads a batch of GPX points written plainly (elements, attributes and
    // text without references, comments, CDATA or instructions) straight
    // from the bytes, to the same values as the XML parser would give;
    // false for anything else, which the XML parser then reads.
    static bool ReadPlainPoints(const char *p, const char *end, std::vector<ParsedPoint> &points)
    {
        for (;;) {
            p = SkipBlanks(p, end);
            if (p >= end)
                return true;
            if (!ReadPlainPoint(p, end, points))
                return false;
        }
    }

    // One point element from its '<' on; P is after it afterwards. False,
    // and nothing added, for an element written otherwise or cut by End.
    static bool ReadPlainPoint(const char *&p, const char *end, std::vector<ParsedPoint> &points)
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

    // The plain points read so far go to the tracks, after every point
    // before them.
    void ApplyPlain()
    {
        if (FPlain.Points.empty())
            return;
        ApplyPending();
        ApplyBatch(FPlain);
        FPlain.Points.clear();
        FPlain.Bytes = 0;
    }

    // Hands the collected points to the XML parser: a large batch to a
    // worker (at most a few at a time), a small one at once. Results are
    // applied strictly in document order.
    void SubmitBatch()
    {
        ApplyPlain();
        if (FBatchBegin < 0)
            return;
        // Offsets in the file are known while the bytes are read unchanged.
        const qint64 end = FDecoder.isValid() || FDropGpxx ? -1 : FRemoved + FBatchEnd;
        // Plainly written points are read where they are, on this thread:
        // no copy of the bytes, no document and no list of their own.
        if (ReadPlainPoints(FBuf.constData() + FBatchBegin, FBuf.constData() + FBatchEnd, FPlain.Points)) {
            FPlain.Bytes = FBatchEnd - FBatchBegin;
            FPlain.End = end;
            FBatchBegin = -1;
            ApplyPlain();
            return;
        }
        FPlain.Points.clear();
        QByteArray bytes(FBuf.constData() + FBatchBegin, FBatchEnd - FBatchBegin);
        FBatchBegin = -1;
        if (bytes.size() < AsyncBatchSize) {
            ApplyPending();
            ApplyBatch(ParseBatch(std::move(bytes), end));
            return;
        }
        while (FPending.size() >= MaxPendingBatches)
            ApplyFront();
        FPending.push_back(std::async(std::launch::async, &GpxStreamParser::ParseBatch, std::move(bytes), end));
    }

    // Everything collected so far is in the tracks afterwards.
    void FlushBatch()
    {
        SubmitBatch();
        ApplyPending();
    }

    void ApplyPending()
    {
        while (!FPending.empty())
            ApplyFront();
    }

    void ApplyFront()
    {
        std::future<ParsedBatch> front = std::move(FPending.front());
        FPending.pop_front();
        ApplyBatch(front.get()); // a parse error is rethrown here
    }

    // A large track would otherwise be copied at every growth of its point
    // list: the points to come are estimated from the bytes per point so far
    // and the bytes left in the file, and room made for them at once.
    void MakeRoom(const ParsedBatch &batch)
    {
        std::vector<TGpsTrackItem> &points = FCurrent->Points;
        const size_t count = batch.Points.size();
        if (FFileSize <= 0 || batch.End < 0 || count == 0 || points.size() + count <= points.capacity()
            || batch.Points.front().IsWaypoint || batch.Points.back().IsWaypoint)
            return;
        const double bytesPerPoint = std::max(16.0, double(batch.Bytes) / double(count));
        const double left = std::max<qint64>(0, FFileSize - batch.End) / bytesPerPoint;
        const size_t estimate = points.size() + count + size_t(left * 1.02) + 16;
        FinishPrefault(); // the list moves now
        points.reserve(std::max(estimate, points.size() + points.size() / 2 + count));
        AdviseHugePages(points.data() + points.size(), (points.capacity() - points.size()) * sizeof(TGpsTrackItem));
        // The estimate without its margin: memory that may stay unused is
        // not touched.
        TGpsTrackItem *const next = points.data() + points.size() + count;
        const size_t ahead = std::min(size_t(left), points.capacity() - points.size() - count);
        PrefaultAhead(next, ahead * sizeof(TGpsTrackItem));
    }

    // The kernel clears each new page at its first touch, which for a large
    // track costs about as much as reading its points: the room made for
    // the points to come is touched (MADV_POPULATE_WRITE, which leaves the
    // contents alone) on a second thread while this one reads on. The
    // thread is waited for before the list moves and when the read ends.
    void PrefaultAhead(void *begin, size_t bytes)
    {
#ifdef MADV_POPULATE_WRITE
        constexpr uintptr_t Page = 4096;
        constexpr uintptr_t MinBytes = 4 * 1024 * 1024;
        const uintptr_t from = (reinterpret_cast<uintptr_t>(begin) + Page - 1) & ~(Page - 1);
        const uintptr_t to = (reinterpret_cast<uintptr_t>(begin) + bytes) & ~(Page - 1);
        if (to <= from || to - from < MinBytes)
            return;
        try {
            // From the far end back, in large pages, while the read fills
            // the list from the front: the two meet halfway. Best effort: an
            // older kernel refuses, and the read then touches the pages.
            FPrefault = std::thread([from, to] {
                constexpr uintptr_t Step = 2 * 1024 * 1024;
                for (uintptr_t end = to; end > from;) {
                    const uintptr_t begin = end - from > Step ? ((end - 1) & ~(Step - 1)) : from;
                    if (madvise(reinterpret_cast<void *>(begin), end - begin, MADV_POPULATE_WRITE) != 0)
                        return;
                    end = begin;
                }
            });
        } catch (const std::system_error &) {
            // No thread: the read touches the pages itself.
        }
#else
        (void)begin;
        (void)bytes;
#endif
    }

    void FinishPrefault()
    {
        if (FPrefault.joinable())
            FPrefault.join();
    }

    // Most of the time of a large file goes into the first touch of the new
    // points' memory, a page fault every 4 KiB: large pages take a five
    // hundredth of them.
    static void AdviseHugePages(void *begin, size_t bytes)
    {
#ifdef MADV_HUGEPAGE
        constexpr uintptr_t HugePage = 2 * 1024 * 1024;
        const uintptr_t from = (reinterpret_cast<uintptr_t>(begin) + HugePage - 1) & ~(HugePage - 1);
        const uintptr_t to = (reinterpret_cast<uintptr_t>(begin) + bytes) & ~(HugePage - 1);
        if (to > from)
            madvise(reinterpret_cast<void *>(from), to - from, MADV_HUGEPAGE);
#else
        (void)begin;
        (void)bytes;
#endif
    }

    // The estimate of a file with several tracks counts the points of the
    // tracks after the current one too: a track that ends gives back what
    // it does not use.
    void TrimFinishedTrack()
    {
        FinishPrefault();
        std::vector<TGpsTrackItem> &points = FCurrent->Points;
        if (points.capacity() > points.size() + points.size() / 4 + 1024)
            points.shrink_to_fit();
    }

    void ApplyBatch(const ParsedBatch &batch)
    {
        MakeRoom(batch);
        for (const ParsedPoint &p : batch.Points) {
            if (CheckCancelled())
                return;
            ApplyPoint(p);
        }
    }


    static ParsedBatch ParseBatch(QByteArray bytes, qint64 end)
    {
        pugi::xml_document doc;
        const pugi::xml_parse_result res =
            doc.load_buffer_inplace(bytes.data(), size_t(bytes.size()), PointParseOptions, pugi::encoding_utf8);
        if (!res)
            throw GpxError(res.description());
        CheckDepth(doc);
        ParsedBatch batch;
        batch.Bytes = bytes.size();
        batch.End = end;
        // Counted first: a list grown by doubling would touch twice the memory.
        size_t count = 0;
        for (pugi::xml_node node = doc.first_child(); node; node = node.next_sibling())
            count += node.type() == pugi::node_element ? 1 : 0;
        batch.Points.reserve(count);
        for (pugi::xml_node node = doc.first_child(); node; node = node.next_sibling())
            if (node.type() == pugi::node_element)
                batch.Points.push_back(ReadPoint(node));
        return batch;
    }

    // The first child element of each name a point reads, found in one pass.
    struct PointChildren {
        pugi::xml_node Time, Altitude, Speed, Desc, Name, Position;
        pugi::xml_node TcxTime, TcxAltitude;
    };

    static PointChildren ChildrenOf(const pugi::xml_node &node, bool isTcx)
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

    // The values of a GPX point from its texts; both readers end here.
    static void ReadGpxPoint(ParsedPoint &p, const GpxPointTexts &t)
    {
        p.Latitude = DecimalOr(t.Latitude.Text, NoCoordinate);
        p.Longitude = DecimalOr(t.Longitude.Text, NoCoordinate);
        if (t.Time.Present)
            p.Time = ReadGpxTime(QByteArrayView(t.Time.Text.data(), qsizetype(t.Time.Text.size())));
        ReadCommonValues(p, t.Altitude, t.Speed, t.Desc, t.Name);
    }

    static void ReadCommonValues(ParsedPoint &p, const PointText &altitude, const PointText &speed,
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

    static PointText TextOf(const pugi::xml_node &node)
    {
        PointText t;
        if (node)
            t.Set(node.text().get(), std::strlen(node.text().get()));
        return t;
    }

    static ParsedPoint ReadPoint(const pugi::xml_node &node)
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

    void ApplyPoint(const ParsedPoint &p)
    {
        ++FApplied;
        TGpsTrackItem *point = nullptr;
        if (p.IsWaypoint) {
            EnsureWaypointTrack();
            point = FWaypoints->AddPoint(p.Time, p.Latitude, p.Longitude);
        } else {
            point = FCurrent->AddPoint(p.Time, p.Latitude, p.Longitude);
        }
        if (TrackReadLogging())
            LogWriteLine(lcTrackRead, QStringLiteral("oCurrentTrack.ItemsCount: %1").arg(FCurrent->GetPointCount()));
        if (!point)
            return;
        point->Altitude = p.Altitude;
        point->Speed = p.Speed;
        point->SetCourse(p.Course);
        point->Name = p.Name;
    }

    QIODevice &FDevice;
    bool FDropGpxx;
    QStringDecoder FDecoder;
    QByteArray FBuf;
    QByteArray FCarry;
    qsizetype FBatchBegin = -1;
    qsizetype FBatchEnd = 0;
    QByteArray FOpenTag;
    QByteArray FCloseTag;
    qsizetype FPos = 0;
    bool FEof = false;
    bool FCancelled = false;
    bool FDamaged = false;
    qint64 FRemoved = 0; // bytes of the file dropped from the front of FBuf
    qint64 FFileSize = -1;
    qint64 FApplied = 0;
    std::vector<Frame> FStack;
    std::deque<std::future<ParsedBatch>> FPending;
    ParsedBatch FPlain; // the plain reader's points, its room kept from batch to batch
    std::thread FPrefault;
};

} // namespace

TDateTime ReadTcxTime(QByteArrayView text)
{
    TDateTime t = 0;
    return ReadIsoTime(text, t) ? t : 0;
}

TDateTime ReadGpxTime(QByteArrayView text)
{
    TDateTime t = 0;
    if (IsDateOnly(text))
        return 0;
    if (ReadIsoTime(text, t))
        return t;
    int hour = IntPart(text, 12, 2);
    if (text.size() >= 22 && text.sliced(20, 2) == QByteArrayView("PM") && hour < 12)
        hour += 12;
    if (platform::TryEncodeDateTime(IntPart(text, 7, 4), IntPart(text, 1, 2), IntPart(text, 4, 2), hour,
                                    IntPart(text, 15, 2), IntPart(text, 18, 2), 0, t))
        return t;
    return 0;
}

namespace {

// The digits and dots from At on.
std::string_view DigitsAt(QByteArrayView text, qsizetype at)
{
    qsizetype i = at;
    while (i < text.size() && ((text[i] >= '0' && text[i] <= '9') || text[i] == '.'))
        ++i;
    return std::string_view(text.data() + at, size_t(i - at));
}

} // namespace

double ReadSpeedFromDescription(QByteArrayView text)
{
    const qsizetype at = text.indexOf(QByteArrayView("Speed="));
    if (at < 0)
        return -1;
    const std::string_view digits = DigitsAt(text, at + 6);
    qsizetype i = at + 6 + qsizetype(digits.size());
    const qsizetype unitBegin = i;
    while (i < text.size()
           && ((text[i] >= 'A' && text[i] <= 'Z') || (text[i] >= 'a' && text[i] <= 'z') || text[i] == '/'))
        ++i;
    double v = 0;
    if (!ReadDecimal(digits, v))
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
    return ReadDecimal(DigitsAt(text, at + 7), v) ? v : 1000;
}

// A GPX 1.1 declaration needs no rewriting to 1.0 here: the parser reads
// both alike and no value depends on the version.
void ReadGpxSource(TGpsTrack &first, const std::function<std::unique_ptr<QIODevice>()> &open)
{
    std::unique_ptr<GpxStreamParser> parser;
    auto attempt = [&](bool dropGpxx) {
        // A failed attempt may have filled the first track: start clean.
        first.Points.clear();
        first.SkippedPoints = 0;
        first.Timed = false;
        first.IsWaypointTrack = false;
        std::unique_ptr<QIODevice> device = open();
        if (!device)
            throw GpxError("cannot open file");
        parser = std::make_unique<GpxStreamParser>(first, *device, dropGpxx);
        parser->Run();
    };
    try {
        try {
            attempt(false);
        } catch (const GpxError &) {
            // Files of one maker use the "gpxx:" prefix without declaring
            // it; an XML parser that checks namespaces refuses them.
            attempt(true);
        }
    } catch (const std::exception &e) {
        first.Clear(true);
        first.ErrorText = QByteArray(e.what());
        return;
    }

    if (parser->Cancelled()) {
        parser->Extras.clear();
        return;
    }
    LogSkippedTrackPoints(first.FileName, parser->SkippedPoints());
    if (parser->Damaged())
        LogTrackFileDamage(first.FileName, QStringLiteral("it ends inside the document; the points before are kept"));
    TGpsTrack *current = parser->Current();
    const bool currentIsExtra = current != &first;
    for (auto &extra : parser->Extras)
        if (first.Owner)
            first.Owner->AppendTrack(std::move(extra));
    if (!first.Points.empty() && GpsTrackCache)
        GpsTrackCache->SaveTrack(first);
    first.Loaded = true;
    // Without a collection the extra tracks were dropped above.
    if (currentIsExtra && first.Owner)
        current->MergeDuplicatePoints();
}

void TGpsTrack::LoadFromGpxFile(const QString &fileName, const QString &sourceFileName)
{
    LogEnter(lcTrackRead, QStringLiteral("TGpsTrack.LoadFromGpxFile(\"%1\", \"%2\")").arg(fileName, sourceFileName));
    Clear(true);
    FileName = fileName;
    if (!(GpsTrackCache && GpsTrackCache->LoadTrack(*this))) {
        const QString source = sourceFileName.isEmpty() ? fileName : sourceFileName;
        ReadGpxSource(*this, [&source]() -> std::unique_ptr<QIODevice> {
            // Only a regular file: a FIFO named like a track would hold the
            // reader for ever.
            QString error;
            std::unique_ptr<QFile> file =
                platform::openRegularQFile(source, error, QIODevice::ReadOnly | QIODevice::Unbuffered);
            if (!file)
                throw GpxError(error.toStdString());
            return file;
        });
    }
    LogLeave(lcTrackRead, QStringLiteral("TGpsTrack.LoadFromGpxFile"));
}
