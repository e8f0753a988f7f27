// SPDX-License-Identifier: GPL-3.0-or-later
// The program's own track text format (".ltk"): one record per line, CR LF,
// "trk"/"wpts" lines with a quoted UTF-8 name and the stored colour, followed
// by "lat,lon,time,altitude,speed[,name]" point lines.
#include "foundation/StringRoutines.h"
#include "geodata/CommaText.h"
#include "geodata/GpsTracks.h"
#include "geodata/TrackReaders.h"

#include "platform/DelphiFormat.h"
#include "platform/RegularFile.h"
#include "platform/SafeFile.h"

#include <QFile>
#include <QStringDecoder>

#include <charconv>
#include <cmath>
#include <stdexcept>

namespace {

// A name is one field of one line: line breaks and other control
// characters would split the record, so each run of them becomes a blank.
QByteArray QuotedName(const QString &name)
{
    QByteArray bytes = CollapseControlChars(name, u' ').toUtf8();
    // Quotes are doubled so that one inside a name does not end the field: Tom "T" is written as
    // "Tom ""T""".
    bytes.replace('"', "\"\"");
    return '"' + bytes + '"';
}

// Unlike NumberOr in the other readers, this accepts exponents such as "1e3" but no leading
// blanks. The whole field has to be a finite number, or the fallback is returned.
double FieldNumberOr(const QByteArray &field, double fallback)
{
    std::string_view s(field.constData(), size_t(field.size()));
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    double v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v))
        return fallback;
    return v;
}

// A value outside the signed 32-bit range gives the fallback. Colours therefore have to be stored
// as signed numbers, as WriteTrackTextFile does.
int32_t FieldIntegerOr(const QByteArray &field, int32_t fallback)
{
    std::string_view s(field.constData(), size_t(field.size()));
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    int32_t v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size())
        return fallback;
    return v;
}

// The file as 8-bit text: a UTF-16 file (with its byte-order mark) becomes
// UTF-8 first, so names decode the same way whatever the file's form.
QByteArray ReadTextBytes(const QString &fileName)
{
    platform::Result<QByteArray> read = platform::readRegularFile(fileName);
    if (!read)
        throw ETrackFileOpenError(read.error().toStdString());
    QByteArray bytes = std::move(read).value();
    // Text without any byte-order mark falls through to the end and is taken as it is; the names
    // in it are later decoded as UTF-8.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return bytes.mid(3);
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder decoder(bytes.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE);
        return QString(decoder.decode(QByteArrayView(bytes).sliced(2))).toUtf8();
    }
    return bytes;
}

QString FileNameOfItem(const TGpsTracks::SaveItem &item)
{
    // A point that belongs to no track has an empty file name, and so sorts before items that have
    // one.
    if (item.Track)
        return item.Track->FileName;
    return item.Point && item.Point->Track ? item.Point->Track->FileName : QString();
}

// CompareTracksAndPoints: tracks by start time (equal within 1 ms); a point
// and anything else by the file names of their tracks, a point before a
// track of the same file.
int CompareTracksAndPoints(const TGpsTracks::SaveItem &a, const TGpsTracks::SaveItem &b)
{
    if (a.Track && b.Track) {
        const TDateTime ta = a.Track->GetStartTime();
        const TDateTime tb = b.Track->GetStartTime();
        // This tolerance makes equality intransitive: with starts at 0, 0.8 and 1.6 ms, the first
        // equals the second and the second the third, yet the first is before the third.
        if (std::fabs(ta - tb) <= platform::OneMillisecond)
            return 0;
        return ta < tb ? -1 : 1;
    }
    const int byName = FileNameOfItem(a).compare(FileNameOfItem(b), Qt::CaseInsensitive);
    if (byName != 0 || (!a.Track && !b.Track))
        return byName;
    // Only a track and a point of the same file get here, since two tracks and two points have
    // returned above.
    return a.Track ? 1 : -1;
}

} // namespace

// Fills this track with the first record that has points and makes a new track for each later one.
// The new tracks are collected and given to the owner only at the end, so a cancelled load adds
// none of them. If the file cannot be read, the exception leaves this track cleared and named.
void TGpsTrack::LoadFromTrackTextFile(const QString &fileName)
{
    Clear(true);
    FileName = fileName;
    const QByteArray bytes = ReadTextBytes(fileName);
    TGpsTrack *current = this;
    std::vector<std::unique_ptr<TGpsTrack>> extras;
    bool cancelled = false;
    for (const QByteArrayView line : SplitByteLines(bytes)) {
        if (IsCancelled()) {
            cancelled = true;
            break;
        }
        const QList<QByteArray> f = SplitCommaText(line);
        if (f.size() < 3)
            continue;
        if (f[0] == "trk" || f[0] == "wpts") {
            // A new track is begun only when the current one has points. The first header
            // therefore describes this track itself, and a header followed by no points is
            // overwritten by the next one.
            if (!current->Points.empty()) {
                auto extra = std::make_unique<TGpsTrack>(Owner, FileName);
                extra->IsFolderTrack = IsFolderTrack;
                extra->FormatCode = FormatCode;
                extra->Loaded = true;
                current = extra.get();
                extras.push_back(std::move(extra));
            }
            current->NameInFile = QString::fromUtf8(f[1]);
            current->DisplayName = current->NameInFile;
            current->SettingColorFromFile = true;
            // The colour is stored as a signed number: -16777216 is read back as 0xFF000000. The
            // flag is raised only around SetColor, to tell it that the colour comes from the file.
            current->SetColor(uint32_t(FieldIntegerOr(f[2], int32_t(TrackColorDefault))));
            current->SettingColorFromFile = false;
            current->IsWaypointTrack = f[0] == "wpts";
            continue;
        }
        // The line has latitude, longitude and time, while AddPoint takes the time first. An
        // unreadable coordinate becomes NoCoordinate, not 0, which would be a real place.
        TGpsTrackItem *p = current->AddPoint(FieldNumberOr(f[2], 0), FieldNumberOr(f[0], NoCoordinate),
                                             FieldNumberOr(f[1], NoCoordinate));
        if (!p)
            continue;
        // Altitude and speed are read only together; a line with three or four fields leaves both
        // as AddPoint set them.
        if (f.size() >= 5) {
            p->Altitude = FieldNumberOr(f[3], 0);
            p->Speed = FieldNumberOr(f[4], 0);
        }
        if (f.size() >= 6)
            p->Name = QString::fromUtf8(f[5]);
    }
    // Leaves before Loaded is set, and the collected extra tracks are destroyed with the list.
    if (cancelled)
        return;
    // Without an owner there is no collection to take the extra tracks, so they are discarded.
    for (auto &extra : extras)
        if (Owner)
            Owner->AppendTrack(std::move(extra));
    Loaded = true;
}

void TGpsTracks::WriteTrackTextFile(const std::vector<TGpsTrack *> &tracks, const QString &fileName, bool keptOnly)
{
    QByteArray text;
    for (const TGpsTrack *t : tracks) {
        text += t->IsWaypointTrack ? "wpts" : "trk";
        text += ", " + QuotedName(t->DisplayName) + ',' + QByteArray::number(int32_t(t->Color)) + "\r\n";
        // Waypoint tracks are written in full even when only kept points are wanted, because
        // SaveTracksToFile does not simplify them.
        const bool skipUnkept = keptOnly && !t->IsWaypointTrack;
        for (const TGpsTrackItem &point : t->Points) {
            const TGpsTrackItem *p = &point;
            if (skipUnkept && !p->IsChecked())
                continue;
            // Keep the field order in step with LoadFromTrackTextFile. Time is in days, so ten
            // decimals resolve about 9 microseconds. A point at 47.5, 8.25 begins
            // "47.50000000,8.25000000,".
            text += platform::DelphiFormat(QStringLiteral("%.8f,%.8f,%.10f,%.2f,%.2f"),
                                           {p->Latitude, p->Longitude, p->Time, p->Altitude, p->Speed})
                        .toLatin1();
            if (!p->Name.isEmpty())
                text += ',' + QuotedName(p->Name);
            text += "\r\n";
        }
    }
    // The complete text is built first and written in one call, so an error while formatting does
    // not touch the file.
    if (const platform::Status written = platform::writeFileSafely(fileName, text); !written)
        throw std::runtime_error(written.error().toStdString());
}

// Merges the chosen tracks and points into new tracks and writes those, so joining and simplifying
// leave the caller's tracks unchanged. The list is taken by value because it is sorted here.
void TGpsTracks::SaveTracksToFile(std::vector<SaveItem> items, const QString &fileName, double tolerance)
{
    if (items.empty())
        return;
    // An insertion sort: the comparison mixes two orders and is not a strict
    // weak ordering, which the standard sorts may not be given.
    for (size_t i = 1; i < items.size(); ++i)
        for (size_t j = i; j > 0 && CompareTracksAndPoints(items[j], items[j - 1]) < 0; --j)
            std::swap(items[j], items[j - 1]);

    const SaveItem &firstItem = items.front();
    const TGpsTracks *source = firstItem.Track ? firstItem.Track->Owner
                                               : (firstItem.Point && firstItem.Point->Track ? firstItem.Point->Track->Owner
                                                                                             : nullptr);
    // Declared before the output list because the new tracks point to it as their owner; locals
    // are destroyed in reverse order, so the tracks go first.
    std::unique_ptr<TGpsTracks> temp = source ? CreateCopy(*source) : std::make_unique<TGpsTracks>();
    std::vector<std::unique_ptr<TGpsTrack>> output;
    TGpsTrack *waypoints = nullptr;
    auto ensureWaypoints = [&]() {
        // There is at most one waypoint track and it is put at the front of the output. The raw
        // pointer stays valid when the vector grows, since only the unique_ptr moves and not the
        // track.
        if (!waypoints) {
            auto w = std::make_unique<TGpsTrack>(temp.get(), QString());
            w->IsWaypointTrack = true;
            waypoints = w.get();
            output.insert(output.begin(), std::move(w));
        }
    };
    for (const SaveItem &item : items) {
        if (item.Track && item.Track->IsWaypointTrack) {
            if (waypoints) {
                waypoints->AppendPointsOf(*item.Track);
            } else {
                // The first waypoint track is copied whole, so the merged track starts from its
                // properties; later ones add only their points.
                auto copy = TGpsTrack::CreateCopy(temp.get(), *item.Track);
                copy->IsWaypointTrack = true;
                waypoints = copy.get();
                output.insert(output.begin(), std::move(copy));
            }
        } else if (item.Track) {
            // Tracks with the same CopyGroupId are joined into one, their points appended in the
            // order of the sorted items.
            auto same = std::find_if(output.begin(), output.end(), [&](const auto &t) {
                return !t->IsWaypointTrack && t->CopyGroupId == item.Track->CopyGroupId;
            });
            if (same != output.end())
                (*same)->AppendPointsOf(*item.Track);
            else
                output.push_back(TGpsTrack::CreateCopy(temp.get(), *item.Track));
        } else if (item.Point) {
            ensureWaypoints();
            if (TGpsTrackItem *p = waypoints->AddPoint(item.Point->Time, item.Point->Latitude, item.Point->Longitude)) {
                p->Name = item.Point->Name;
                p->Altitude = item.Point->Altitude;
                p->Speed = item.Point->Speed;
            }
        }
    }
    // A tolerance of practically 0 means no simplification, and then all points are written
    // whatever their check marks.
    const bool simplify = tolerance > 1e-10;
    std::vector<TGpsTrack *> list;
    for (const auto &t : output) {
        if (simplify && !t->IsWaypointTrack)
            t->Simplify(tolerance);
        list.push_back(t.get());
    }
    // With simplification on, the writer leaves out the unchecked points, so the simplified tracks
    // lose points here in the file and not in the lists.
    WriteTrackTextFile(list, fileName, simplify);
}
