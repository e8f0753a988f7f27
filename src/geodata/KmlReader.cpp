// SPDX-License-Identifier: GPL-3.0-or-later
// KML documents and KMZ archives: placemarks with points become track
// points (with a time stamp) or waypoints (without), timed tracks of the KML
// extensions become track points, line strings become untimed track points,
// and each folder starts a track of its own.
#include "geodata/GpsTracks.h"
#include "geodata/MultiTrackReader.h"
#include "geodata/TrackCache.h"
#include "geodata/TrackReaders.h"

#include "foundation/GeoCoordinate.h"
#include "platform/ZipHandles.h"
#include "platform/CodePage.h"
#include "platform/XmlDepth.h"

#include <QFile>
#include <QFileInfo>

#include <pugixml.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace {

// Deeper nesting than this is taken for hostile input.
constexpr int MaxKmlDepth = 256;

// A document the reader will not walk, with the reason the track shows.
struct KmlRefused : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Thrown by CheckCancelled to unwind the recursive walk from whatever depth it has reached. It has
// no base class, so the handler for std::exception in LoadFromKmlFile does not match it;
// ReadKmlDocument has to catch it.
struct KmlCancelled {};

QString NodeValue(const pugi::xml_node &node)
{
    // pugixml gives an empty string, not null, for a missing node or one without text, so an
    // absent element reads as an empty name.
    return QString::fromUtf8(node.text().get());
}

// Each run of control characters becomes one blank; the result is trimmed.
QByteArray CleanCoordinates(const char *text)
{
    QByteArray out;
    bool inRun = false;
    for (const char *p = text; *p; ++p) {
        // Without the cast, UTF-8 bytes above 127 would be negative where char is signed and would
        // count as control characters.
        const auto c = static_cast<unsigned char>(*p);
        // Real blanks are copied and do not belong to a run: a blank, a line feed and a blank
        // between two tuples come out as three blanks. Callers that split at blanks must therefore
        // cope with empty parts.
        if (c < 32) {
            if (!inRun)
                out += ' ';
            inRun = true;
        } else {
            out += char(c);
            inRun = false;
        }
    }
    return out.trimmed();
}

// The whole text has to be one number: after leading blanks and a sign nothing may be left over,
// so "12.5m" gives the fallback. The decimal sign is a point in every locale.
double NumberOr(QByteArrayView s, double fallback)
{
    while (!s.isEmpty() && s.front() == ' ')
        s = s.sliced(1);
    bool negative = false;
    // std::from_chars takes no leading plus, so the sign is cut off here and put back at the end.
    if (!s.isEmpty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s = s.sliced(1);
    }
    double v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
    // Overflow is reported through ec, while "inf" and "nan" parse without error and need the
    // check for a finite value.
    if (s.isEmpty() || ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v))
        return fallback;
    return negative ? -v : v;
}

// One position as read. A field that is missing or no number keeps its "not set" marker, so an
// unset altitude can be told from a real 0.
struct KmlTuple {
    double Longitude = NoCoordinate;
    double Latitude = NoCoordinate;
    double Altitude = NoAltitude;
    // Both coordinates are set; whether they lie on the globe the track decides.
    [[nodiscard]] bool HasPosition() const { return IsPositionSet(Latitude, Longitude); }
};

// "longitude,latitude,altitude"; the timed tracks cut at blanks instead.
KmlTuple ReadTuple(QByteArrayView text, bool skipEmpty, char separator = ',')
{
    // With skipEmpty an empty part does not use up a field: "8.5  47.1 300" cut at blanks still
    // gives latitude 47.1. Without it the places are kept, so "8.5,,300" has no latitude. Fields
    // after the third are ignored.
    KmlTuple t;
    int field = 0;
    for (const QByteArray &part : text.toByteArray().split(separator)) {
        if (skipEmpty && part.isEmpty())
            continue;
        if (field == 0)
            t.Longitude = NumberOr(part, NoCoordinate);
        else if (field == 1)
            t.Latitude = NumberOr(part, NoCoordinate);
        else if (field == 2)
            t.Altitude = NumberOr(part, NoAltitude);
        ++field;
    }
    return t;
}

class KmlParser : public TMultiTrackReader {
public:
    using TMultiTrackReader::TMultiTrackReader;

    // Walks depth first in document order. Every element other than a placemark is just descended
    // into, so placemarks are found below containers of any name. The depth starts at 0 with the
    // document node.
    void ReadNodes(const pugi::xml_node &parent, int depth)
    {
        if (depth > MaxKmlDepth)
            throw std::runtime_error("KML nesting too deep");
        for (pugi::xml_node node = parent.first_child(); node; node = node.next_sibling()) {
            CheckCancelled();
            if (node.type() != pugi::node_element)
                continue;
            if (std::strcmp(node.name(), "Placemark") == 0) {
                // A placemark is read as a whole and its children are not walked again.
                ReadPlacemark(node);
                continue;
            }
            // This stands before the folder test, so an empty folder starts no track.
            if (!node.first_child())
                continue;
            // The track has to be started before the descent, because the placemarks below add
            // their points to FCurrent.
            if (std::strcmp(node.name(), "Folder") == 0)
                StartFolder(node);
            ReadNodes(node, depth + 1);
        }
    }

private:
    void CheckCancelled() const
    {
        if (FFirst.IsCancelled())
            throw KmlCancelled{};
    }

    void StartFolder(const pugi::xml_node &folder)
    {
        // StartTrack comes first so that the name goes to the new track and not to the one before
        // it.
        StartTrack();
        if (const pugi::xml_node name = folder.child("name"); name && name.text())
            FCurrent->SetNameFromFile(platform::fromAnsi(platform::toAnsi(NodeValue(name).trimmed())));
    }

    // A time of the document in UTC; a time without a zone is taken as it stands.
    static TDateTime UtcTime(const pugi::xml_node &when)
    {
        // The offset is a fraction of a day: 12:00 with "+02:00" has an offset of 2/24 and becomes
        // 10:00. The preset marker fails the test below, which leaves a time without a zone
        // unchanged.
        double offset = NoTimeZoneOffset;
        TDateTime time = ParseIsoDateTime(QByteArray(when.text().get()), offset);
        if (std::fabs(offset) < 1)
            time -= offset;
        return time;
    }

    // The track form of the KML extensions ("gx:Track", also inside a
    // "gx:MultiTrack" or a multi-geometry): "when" elements and "gx:coord"
    // elements ("longitude latitude altitude") in pairs, in document order.
    // Returns whether the node held such a track.
    bool ReadTimedTracks(const pugi::xml_node &parent, int depth)
    {
        // ReadPlacemark starts at 0, so tracks are found directly in the placemark and below one
        // or two nested containers.
        if (depth > 2)
            return false;
        bool found = false;
        for (pugi::xml_node node = parent.first_child(); node; node = node.next_sibling()) {
            if (node.type() != pugi::node_element)
                continue;
            const std::string_view name = LocalName(node);
            if (name == "Track") {
                ReadTimedTrack(node);
                // This counts even when the track yields no point; ReadPlacemark then does not go
                // on to the line strings.
                found = true;
            } else if (name == "MultiTrack" || name == "MultiGeometry") {
                // The call has to stand left of the "or": the other way round, a track found
                // earlier would keep later containers from being read.
                found = ReadTimedTracks(node, depth + 1) || found;
            }
        }
        return found;
    }

    static std::string_view LocalName(const pugi::xml_node &node)
    {
        // The prefix is dropped because a document may bind the namespace to any prefix:
        // "gx:Track" and "Track" both give "Track". The result points into the document's own text
        // and is valid only as long as the document.
        const std::string_view name = node.name();
        const size_t colon = name.find(':');
        return colon == std::string_view::npos ? name : name.substr(colon + 1);
    }

    void ReadTimedTrack(const pugi::xml_node &track)
    {
        // Times and coordinates are collected apart and paired by index, so it makes no difference
        // whether they alternate or all times come first.
        std::vector<pugi::xml_node> times, coords;
        for (pugi::xml_node node = track.first_child(); node; node = node.next_sibling()) {
            if (node.type() != pugi::node_element)
                continue;
            const std::string_view name = LocalName(node);
            if (name == "when")
                times.push_back(node);
            else if (name == "coord")
                coords.push_back(node);
        }
        // What the longer list has in excess is dropped: five times and four coordinates give four
        // points.
        const size_t count = std::min(times.size(), coords.size());
        for (size_t i = 0; i < count; ++i) {
            CheckCancelled();
            const KmlTuple t = ReadTuple(CleanCoordinates(coords[i].text().get()), true, ' ');
            // An unusable coordinate is skipped together with its time, so the later pairs stay
            // aligned.
            if (!t.HasPosition())
                continue;
            if (TGpsTrackItem *added = FCurrent->AddPoint(UtcTime(times[i]), t.Latitude, t.Longitude);
                added && IsAltitudeSet(t.Altitude))
                added->Altitude = t.Altitude;
        }
    }

    // The first form that fits decides, in this order: a point, timed tracks, a line string. A
    // placemark with a point element is finished there, even when its coordinates are missing or
    // unusable.
    void ReadPlacemark(const pugi::xml_node &placemark)
    {
        const QString name = NodeValue(placemark.child("name"));
        if (const pugi::xml_node point = placemark.child("Point")) {
            const pugi::xml_node coordinates = point.child("coordinates");
            if (!coordinates)
                return;
            const KmlTuple t = ReadTuple(CleanCoordinates(coordinates.text().get()), false);
            if (!t.HasPosition())
                return;
            TGpsTrackItem *added = nullptr;
            // child() on a missing node gives another empty node, so this one test covers a
            // missing "TimeStamp" as well as a missing "when".
            if (const pugi::xml_node when = placemark.child("TimeStamp").child("when")) {
                added = FCurrent->AddPoint(UtcTime(when), t.Latitude, t.Longitude);
            } else {
                // FWaypoints may be used only after this call. The time 0 passed below stands for
                // "no time".
                EnsureWaypointTrack();
                added = FWaypoints->AddPoint(0, t.Latitude, t.Longitude);
            }
            if (added) {
                if (IsAltitudeSet(t.Altitude))
                    added->Altitude = t.Altitude;
                added->Name = name.trimmed();
            }
            return;
        }
        if (ReadTimedTracks(placemark, 0))
            return;
        // A line string inside a multi-geometry goes before one placed directly in the placemark.
        pugi::xml_node line = placemark.child("MultiGeometry").child("LineString");
        if (!line)
            line = placemark.child("LineString");
        const pugi::xml_node coordinates = line.child("coordinates");
        if (!line || !coordinates)
            return;
        QByteArray text = CleanCoordinates(coordinates.text().get());
        // The tuples are separated by blanks, so blanks after a comma have to go before the split.
        // Each pass removes one blank per comma: "8.5,  47.1" needs two passes, and a third that
        // changes nothing ends the loop.
        for (;;) {
            const qsizetype before = text.size();
            text.replace(", ", ",");
            if (text.size() == before)
                break;
        }
        for (const QByteArray &tuple : text.split(' ')) {
            CheckCancelled();
            // Several blanks in a row give empty tuples, which have no position and are skipped
            // below.
            const KmlTuple t = ReadTuple(tuple, true);
            if (!t.HasPosition())
                continue;
            if (TGpsTrackItem *added = FCurrent->AddPoint(0, t.Latitude, t.Longitude); added && IsAltitudeSet(t.Altitude))
                added->Altitude = t.Altitude;
        }
    }
};

} // namespace

// Returns the bytes of the first entry in archive order whose name ends in ".kml", in any case;
// later ones are not looked at. Every failure is thrown.
QByteArray ExtractKmlFromKmz(const QString &fileName, qint64 maxSize)
{
    // This has to come before the first use of Zip(). It throws KmlRefused because only that type
    // carries its text into the track's ErrorText.
    if (const QString missing = platform::ZipMissing(); !missing.isEmpty())
        throw KmlRefused(QStringLiteral("\"%1\" cannot be unpacked: %2").arg(fileName, missing).toStdString());
    int error = 0;
    platform::ZipArchive archive(platform::Zip().open(QFile::encodeName(fileName).constData(), ZIP_RDONLY,
                                                              &error));
    if (!archive)
        throw std::runtime_error("cannot open the archive");
    const zip_int64_t count = platform::Zip().get_num_entries(archive.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char *name = platform::Zip().get_name(archive.get(), zip_uint64_t(i), ZIP_FL_ENC_GUESS);
        if (!name || !QByteArray(name).toLower().endsWith(".kml"))
            continue;
        zip_stat_t stat;
        platform::Zip().stat_init(&stat);
        // The size field means something only when the call succeeded and the flag for it is set.
        const bool sized = platform::Zip().stat_index(archive.get(), zip_uint64_t(i), 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE);
        // Tested before the reserve below, so an excessive declared size allocates nothing.
        if (sized && stat.size > zip_uint64_t(maxSize))
            throw std::runtime_error("archive entry too large");
        // Declared after the archive and therefore destroyed before it, also when an exception
        // leaves the loop.
        platform::ZipEntry entry(platform::Zip().fopen_index(archive.get(), zip_uint64_t(i), 0));
        if (!entry)
            throw std::runtime_error("cannot read the archive entry");
        // The declared size may lie: the bytes are counted as they come too.
        QByteArray bytes;
        if (sized)
            bytes.reserve(qsizetype(stat.size));
        char buffer[65536];
        for (;;) {
            const zip_int64_t n = platform::Zip().fread(entry.get(), buffer, sizeof buffer);
            if (n < 0)
                throw std::runtime_error("cannot read the archive entry");
            if (n == 0)
                break;
            // Tested before the append, so the buffer never grows past maxSize.
            if (bytes.size() + n > maxSize)
                throw std::runtime_error("archive entry too large");
            bytes.append(buffer, qsizetype(n));
        }
        return bytes;
    }
    throw std::runtime_error("no KML document in the archive");
}

void ReadKmlDocument(TGpsTrack &track, const QByteArray &bytes)
{
    pugi::xml_document doc;
    const pugi::xml_parse_result result = doc.load_buffer(bytes.constData(), size_t(bytes.size()));
    if (!result)
        throw std::runtime_error(result.description());
    // The depth is checked before the recursive walk starts. KmlRefused makes the reason visible
    // in the track.
    if (const platform::Status shallow = platform::checkXmlDepth(doc); !shallow)
        throw KmlRefused(shallow.error().toStdString());
    KmlParser parser(track);
    try {
        parser.ReadNodes(doc, 0);
    } catch (const KmlCancelled &) {
        // On cancelling, Loaded is not set, nothing is cached, and the further tracks go away with
        // the parser.
        return;
    }
    LogSkippedTrackPoints(track.FileName, parser.SkippedPoints());
    TGpsTrack *current = parser.Current();
    bool firstExtra = true;
    for (auto &extra : parser.Extras) {
        extra->Owner = track.Owner;
        // The first further track is handed over even without points, later ones only with points.
        // After the move, current still points to the track, which the owner now holds.
        if ((firstExtra || !extra->Points.empty()) && track.Owner)
            track.Owner->AppendTrack(std::move(extra));
        else if (current == extra.get())
            current = nullptr;
        firstExtra = false;
    }
    parser.Extras.clear();
    if (!track.Points.empty() && GpsTrackCache)
        GpsTrackCache->SaveTrack(track);
    track.Loaded = true;
    if (current && current != &track && track.Owner)
        current->MergeDuplicatePoints();
}

void LoadFromKmlFile(TGpsTrack &track, const QString &fileName)
{
    track.Clear(true);
    // Set before the cache is asked, since LoadTrack gets nothing but the track to go by.
    track.FileName = fileName;
    if (GpsTrackCache && GpsTrackCache->LoadTrack(track))
        return;
    try {
        const QByteArray bytes = QFileInfo(fileName).suffix().compare(QLatin1String("kmz"), Qt::CaseInsensitive) == 0
            ? ExtractKmlFromKmz(fileName)
            : ReadTrackFileBytes(fileName);
        ReadKmlDocument(track, bytes);
    } catch (const KmlRefused &e) {
        // This handler has to stand before the general one, which would also match and would drop
        // the reason. Clearing removes points that were added before the failure.
        track.Clear(true);
        track.Loaded = false;
        track.ErrorText = QByteArray(e.what());
    } catch (const std::exception &) {
        // A damaged document or archive gives an empty track, quietly.
        track.Clear(true);
        track.Loaded = false;
    }
}
