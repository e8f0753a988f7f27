// SPDX-License-Identifier: GPL-3.0-or-later
#include "geodata/GpxReader.h"

#include "foundation/Parts.h"
#include "foundation/VuskLogger.h"
#include "geodata/GpsTracks.h"
#include "geodata/GpxPointReader.h"
#include "geodata/MultiTrackReader.h"
#include "geodata/TrackCache.h"
#include "platform/RegularFile.h"
#include "platform/XmlDepth.h"

#include <QFile>
#include <QStringDecoder>
#include <QThread>

#include <pugixml.hpp>

#include <sys/mman.h>

#include <algorithm>
#include <charconv>
#include <deque>
#include <future>
#include <limits>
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
// While runs of plain points are read in pieces, blocks are this large: a
// run's threads are started once per block.
constexpr qint64 RunReadBlockSize = 1024 * 1024;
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
// A run of plain points at least this large is read in pieces by this thread
// and up to this many others at once.
constexpr qsizetype MinRunBytes = 64 * 1024;
constexpr size_t MaxRunThreads = 7;
constexpr qint64 MaxRunBackoff = 64 * 1024 * 1024;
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
                    if (!gpx::IsBlank(FBuf[i])) {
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
                TryPlainRun();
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
        while (q < decl.size() && (gpx::IsBlank(decl[q]) || decl[q] == '='))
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
                ? FReadBlockSize
                : std::clamp<qint64>(FDevice.bytesAvailable(), 1, FReadBlockSize);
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
                while (i < n && !gpx::IsBlank(p[i]) && p[i] != '>' && p[i] != '/' && p[i] != '<')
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
            if (p[1] == '!' || gpx::SameBytes(p + 1, FOpenTag.constData(), openSize))
                break;
            if (gpx::SameBytes(p, FCloseTag.constData(), size_t(closeSize)))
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
                if (gpx::ReadPlainPoint(p, FBuf.constData() + FBuf.size(), FPlain.Points))
                    return NotePlainPoint(p - FBuf.constData());
            }
            const qsizetype end = ElementEnd(m);
            if (FBatchBegin < 0) {
                const char *p = FBuf.constData() + FPos;
                if (gpx::ReadPlainPoint(p, FBuf.constData() + end, FPlain.Points))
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
        if (!(gpx::SameBytes(p + 1, "trkpt", 5) && Have(pos + 6) && gpx::IsBlank(p[6]))
            && !(gpx::SameBytes(p + 1, "wpt", 3) && gpx::IsBlank(p[4])))
            return false;
        if (!FStack.empty()) {
            if (FStack.back().IsTrack && !FStack.back().Started)
                return false;
            ChildSeen();
            if (FCancelled)
                return false;
        }
        p = FBuf.constData() + pos;
        if (!gpx::ReadPlainPoint(p, FBuf.constData() + FBuf.size(), FPlain.Points))
            return false;
        FPos = NotePlainPoint(p - FBuf.constData());
        return true;
    }

    // Right after a plain point of a started track: the points that follow
    // it in the buffer, up to the last "</trkpt>" there, read in pieces by
    // the crew's threads, each piece cut after an end tag. Taken only when
    // every piece is plain points and blanks alone, which the point by point
    // walk reads to the same values, in the same order; anything else in the
    // run (a segment's end, a comment, a point the XML parser has to read)
    // leaves it to the walk, and no run is tried again before the run's end,
    // nor for ever more bytes after it while runs keep failing. While the
    // crew reads, this thread puts the previous run's points in their track:
    // a run's points wait in FRun until the next run, or anything else that
    // touches the tracks, takes them.
    void TryPlainRun()
    {
        const qsizetype begin = FPos;
        if (FBatchBegin >= 0 || FCancelled || FRemoved + begin < FNoRunBefore)
            return;
        const char *base = FBuf.constData();
        static constexpr char Close[] = "</trkpt>";
        constexpr qsizetype CloseSize = sizeof Close - 1;
        // The last end tag lies near the end of the buffer, or the run is
        // not tried again in this buffer.
        qsizetype end = -1;
        const qsizetype lowest = std::max(begin + MinRunBytes, FBuf.size() - MinRunBytes);
        for (qsizetype i = FBuf.size() - CloseSize; i >= lowest; --i)
            if (base[i] == '<' && gpx::SameBytes(base + i, Close, size_t(CloseSize))) {
                end = i + CloseSize;
                break;
            }
        if (end < 0) {
            FNoRunBefore = FRemoved + FBuf.size();
            return;
        }
        if (!Crew()) {
            FNoRunBefore = std::numeric_limits<qint64>::max();
            return;
        }
        // Twice as many pieces as readers: one that takes longer is evened out.
        const size_t pieces = 2 * (FCrew->Size() + 1);
        FRunCuts.assign(1, begin);
        for (size_t k = 1; k < pieces; ++k) {
            const qsizetype from =
                std::max(FRunCuts.back(), begin + (end - begin) * qsizetype(k) / qsizetype(pieces));
            const void *hit = memmem(base + from, size_t(end - from), Close, size_t(CloseSize));
            FRunCuts.push_back(hit ? static_cast<const char *>(hit) - base + CloseSize : end);
        }
        FRunCuts.push_back(end);
        FNextRun.Parts.resize(pieces);
        FRunPlain.assign(pieces, 0);
        // Nothing here changes the buffer until the crew is done with it.
        FCrew->Start(pieces, [this, base](size_t k) {
            std::vector<gpx::ParsedPoint> &part = FNextRun.Parts[k];
            part.clear();
            FRunPlain[k] = gpx::ReadPlainPoints(base + FRunCuts[k], base + FRunCuts[k + 1], part) ? 1 : 0;
        });
        // Every point before the run: the previous run's, and those read
        // since (the batches the XML parser was given, and FPlain). Then
        // this thread reads pieces too. The crew is done with the buffer
        // before anything leaves here, an error too.
        try {
            ApplyPending();
            ApplyPlain();
        } catch (...) {
            try {
                FCrew->Wait();
            } catch (...) {
                // The first error goes on.
            }
            throw;
        }
        FCrew->Wait();
        const bool plain = std::all_of(FRunPlain.begin(), FRunPlain.end(), [](char ok) { return ok != 0; });
        if (!plain) {
            FNoRunBefore = FRemoved + end + FRunBackoff;
            FRunBackoff = std::min<qint64>(std::max<qint64>(2 * FRunBackoff, ReadBlockSize), MaxRunBackoff);
            FReadBlockSize = ReadBlockSize;
            return;
        }
        FRunBackoff = 0;
        FReadBlockSize = RunReadBlockSize;
        std::swap(FRun, FNextRun);
        FRun.Bytes = end - begin;
        FRun.End = FDecoder.isValid() || FDropGpxx ? -1 : FRemoved + end;
        FRun.Waiting = true;
        FPos = end;
    }

    // The crew that reads runs with this thread, started at the first run;
    // none on a single core, where a run would only add a thread to the walk.
    TPartsCrew *Crew()
    {
        if (!FCrewTried) {
            FCrewTried = true;
            if (const size_t cores = size_t(QThread::idealThreadCount()); cores >= 2)
                FCrew = std::make_unique<TPartsCrew>(std::min(cores - 1, MaxRunThreads));
            if (FCrew && FCrew->Size() == 0)
                FCrew.reset();
        }
        return FCrew.get();
    }

    // The last run's points go to their track, after every point before
    // them and before any after them.
    void ApplyRun()
    {
        if (!FRun.Waiting)
            return;
        FRun.Waiting = false;
        size_t count = 0;
        const gpx::ParsedPoint *first = nullptr;
        const gpx::ParsedPoint *last = nullptr;
        for (const std::vector<gpx::ParsedPoint> &part : FRun.Parts)
            if (!part.empty()) {
                count += part.size();
                first = first ? first : &part.front();
                last = &part.back();
            }
        if (count == 0)
            return;
        MakeRoom(count, FRun.Bytes, FRun.End, first->IsWaypoint || last->IsWaypoint);
        for (const std::vector<gpx::ParsedPoint> &part : FRun.Parts)
            if (!ApplyPoints(part))
                return;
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

    struct ParsedBatch {
        std::vector<gpx::ParsedPoint> Points;
        qsizetype Bytes = 0;
        qint64 End = -1; // offset in the file after the batch, -1 when unknown
    };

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
        if (gpx::ReadPlainPoints(FBuf.constData() + FBatchBegin, FBuf.constData() + FBatchEnd, FPlain.Points)) {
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
        ApplyRun();
        while (!FPending.empty())
            ApplyFront();
    }

    void ApplyFront()
    {
        ApplyRun();
        std::future<ParsedBatch> front = std::move(FPending.front());
        FPending.pop_front();
        ApplyBatch(front.get()); // a parse error is rethrown here
    }

    // A large track would otherwise be copied at every growth of its point
    // list: the points to come are estimated from the bytes per point so far
    // and the bytes left in the file, and room made for them at once.
    // COUNT points of BYTES, which end at END in the file (-1: not known).
    void MakeRoom(size_t count, qsizetype bytes, qint64 end, bool waypoints)
    {
        std::vector<TGpsTrackItem> &points = FCurrent->Points;
        if (FFileSize <= 0 || end < 0 || count == 0 || points.size() + count <= points.capacity() || waypoints)
            return;
        const double bytesPerPoint = std::max(16.0, double(bytes) / double(count));
        const double left = std::max<qint64>(0, FFileSize - end) / bytesPerPoint;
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
        ApplyRun();
        FinishPrefault();
        std::vector<TGpsTrackItem> &points = FCurrent->Points;
        if (points.capacity() > points.size() + points.size() / 4 + 1024)
            points.shrink_to_fit();
    }

    void ApplyBatch(const ParsedBatch &batch)
    {
        ApplyRun();
        const size_t count = batch.Points.size();
        if (count > 0)
            MakeRoom(count, batch.Bytes, batch.End, batch.Points.front().IsWaypoint || batch.Points.back().IsWaypoint);
        ApplyPoints(batch.Points);
    }

    // False when the load was cancelled on the way.
    bool ApplyPoints(const std::vector<gpx::ParsedPoint> &points)
    {
        for (const gpx::ParsedPoint &p : points) {
            if (CheckCancelled())
                return false;
            ApplyPoint(p);
        }
        return true;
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
                batch.Points.push_back(gpx::ReadPoint(node));
        return batch;
    }

    void ApplyPoint(const gpx::ParsedPoint &p)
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
        // A new point has neither: most points need no call.
        if (p.Course != NoCourse)
            point->SetCourse(p.Course);
        if (!p.Name.isEmpty())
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
    // A run of plain points read in pieces: the last one, whose points wait
    // for their track, and the one being read. Runs are not tried before
    // FNoRunBefore in the file.
    struct TRun {
        std::vector<std::vector<gpx::ParsedPoint>> Parts;
        qsizetype Bytes = 0;
        qint64 End = -1;
        bool Waiting = false;
    };
    TRun FRun;
    TRun FNextRun;
    std::vector<qsizetype> FRunCuts;
    std::vector<char> FRunPlain;
    std::unique_ptr<TPartsCrew> FCrew;
    bool FCrewTried = false;
    qint64 FNoRunBefore = 0;
    qint64 FRunBackoff = 0;
    qint64 FReadBlockSize = ReadBlockSize; // of the UTF-8 read straight into the buffer
    std::thread FPrefault;
};

} // namespace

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
