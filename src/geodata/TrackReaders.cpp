// SPDX-License-Identifier: GPL-3.0-or-later
#include "geodata/TrackReaders.h"

#include "foundation/ConsoleRunner.h"
#include "foundation/GeoCoordinate.h"
#include "foundation/VuskLogger.h"
#include "geodata/CommaText.h"
#include "geodata/GpsTracks.h"
#include "geodata/TrackCache.h"
#include "platform/CodePage.h"
#include "platform/DateTime.h"
#include "platform/Process.h"
#include "platform/RegularFile.h"
#include "platform/Rounding.h"

#include <QFile>
#include <QProcess>
#include <QStringDecoder>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

// Turns NMEA, PLT, Magellan and IGC text into points of a TGpsTrack, and has an external GPSBabel
// process convert other formats to GPX, which is then loaded. The line-based loaders share
// LoadLines, which clears the track, splits the file into lines and passes them to the reader of
// that format. Readers pick fields by comma index or 1-based column and hand each position to
// AddPoint. Coordinates fail in two ways: a value near 1000 marks unusable text and makes the
// reader drop the line, while a not-a-number goes on to the track, which counts it as skipped.
std::chrono::milliseconds GpsBabelTimeout{5 * 60 * 1000};

namespace {

// Delphi's Copy: a 1-based start below 1 counts as 1, a range past the end
// is cut there.
QByteArrayView Mid(QByteArrayView s, qsizetype from1, qsizetype count = std::numeric_limits<qsizetype>::max())
{
    // Only the start is moved; the count is not shortened to match, so a start of 0 with a count
    // of 3 still yields three characters.
    if (from1 < 1)
        from1 = 1;
    // An empty result for a zero or negative count is relied on: ParseNmeaCoordinate passes p - 3,
    // which is -1 for "7.5", and needs the degrees to come out as missing.
    if (from1 > s.size() || count <= 0)
        return {};
    const qsizetype start = from1 - 1;
    // Comparing with the room left, rather than adding start and count, keeps the default count
    // (the largest qsizetype) from overflowing.
    return s.sliced(start, std::min(count, s.size() - start));
}

// A decimal integer (optional sign, leading blanks allowed), else Fallback.
int IntegerOr(QByteArrayView s, int fallback)
{
    while (!s.isEmpty() && (s.front() == ' ' || s.front() == '\t'))
        s = s.sliced(1);
    // std::from_chars reads a leading minus but rejects a plus, so the plus is taken off first.
    if (!s.isEmpty() && s.front() == '+')
        s = s.sliced(1);
    int v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The number must fill the whole field: "12x", an empty field and a value too large for int
    // all give the fallback.
    if (s.isEmpty() || ec != std::errc() || end != s.data() + s.size())
        return fallback;
    return v;
}

// A decimal number with '.' (optional sign, leading blanks allowed), else
// Fallback.
double NumberOr(QByteArrayView s, double fallback)
{
    while (!s.isEmpty() && (s.front() == ' ' || s.front() == '\t'))
        s = s.sliced(1);
    bool negative = false;
    // The sign is taken off here and applied at the end, because std::from_chars does not accept a
    // plus.
    if (!s.isEmpty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s = s.sliced(1);
    }
    // A second sign is refused here; otherwise std::from_chars would read the rest of "--5" as -5
    // and the negation below would turn it into 5.
    if (s.isEmpty() || s.front() == '+' || s.front() == '-')
        return fallback;
    double v = 0;
    // The fixed format does not read exponents: "1e3" stops at the "e", the end test fails and the
    // fallback is returned.
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::fixed);
    // std::from_chars also reads words such as "inf" and "nan", so the finite test is needed
    // besides the error code.
    if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v))
        return fallback;
    return negative ? -v : v;
}

// A date and a time of day; 0 when either is invalid.
TDateTime DateAndTime(int year, int month, int day, int hour, int minute, int second, int msec = 0)
{
    TDateTime result = 0;
    // The 0 works as a "no time" mark: the NMEA and Magellan readers compare the result with 0.01
    // day and drop the line.
    return platform::TryEncodeDateTime(year, month, day, hour, minute, second, msec, result) ? result : 0;
}

// The reader's common frame: clear, name, read, and loaded on every way out.
template <typename Parse>
void LoadLines(TGpsTrack &track, const QString &fileName, Parse parse)
{
    track.Clear(true);
    track.FileName = fileName;
    // A destructor sets the flag so that it is also set when reading the file throws
    // ETrackFileOpenError or when the parser stops early on cancellation.
    struct LoadedOnExit {
        TGpsTrack &Track;
        ~LoadedOnExit() { Track.Loaded = true; }
    } loaded{track};
    // The bytes are read only after the track was cleared and named, so a file that cannot be
    // opened leaves an empty track carrying its name.
    parse(track, SplitTrackFileLines(ReadTrackFileBytes(fileName)));
    LogSkippedTrackPoints(fileName, track.SkippedPoints);
}

} // namespace

QList<QByteArray> SplitTrackFileLines(const QByteArray &input)
{
    QByteArray bytes = input;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        bytes.remove(0, 3);
    } else if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder decoder(bytes.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE);
        // The two bytes of the byte-order mark are cut off before decoding, since the decoder has
        // already been told the byte order.
        bytes = platform::toAnsi(decoder.decode(QByteArrayView(bytes).sliced(2)));
    }
    const QList<QByteArrayView> views = SplitByteLines(bytes);
    QList<QByteArray> lines;
    lines.reserve(views.size());
    // The views point into the local byte array, which ends with this function, so each line is
    // copied into an array of its own.
    for (const QByteArrayView line : views)
        lines.append(line.toByteArray());
    return lines;
}

QByteArray ReadTrackFileBytes(const QString &fileName)
{
    // A FIFO named like a track would hold the loading for ever.
    platform::Result<QByteArray> bytes = platform::readRegularFile(fileName);
    if (!bytes)
        throw ETrackFileOpenError(bytes.error().toStdString());
    return std::move(bytes).value();
}

// ---------------------------------------------------------------------------
// Coordinates

double ParseMagellanCoordinate(QByteArrayView text)
{
    return ParseNmeaCoordinate(text, 0);
}

double ParseNmeaCoordinate(QByteArrayView text, double expectedDecimals)
{
    // The 1-based position of the decimal point, or 0 without one. Minutes have two digits before
    // the point, so everything counts back from here: in "4807.038" p is 5, the degrees are the
    // first p - 3 = 2 characters and the minutes start at column p - 2 = 3.
    const qsizetype p = text.indexOf('.') + 1;
    if (p <= 0)
        return 1000;
    // With no digits left for the degrees the value becomes 1000, and the sum returned below stays
    // at or above 1000 for ordinary minutes, which callers catch with their test for more than
    // 900.
    const int degrees = IntegerOr(Mid(text, 1, p - 3), 1000);
    // The sign belongs to the hemisphere field, and minutes stop at 60: such
    // a text is a damaged position, not a point (the track counts it).
    if (degrees < 0 || text.front() == '-' || text.front() == '+')
        return std::numeric_limits<double>::quiet_NaN();
    QByteArray minutesText;
    // text.size() - p is the number of decimals present. With three expected, "4831.5" has one, so
    // the minutes are rebuilt as "31." + "0" + "5" = 31.05. Exactly one zero is inserted, however
    // many decimals are missing. An expectation of 0 turns the repair off.
    if (expectedDecimals > 0.1 && text.size() - p < qsizetype(platform::delphiRound(expectedDecimals))) {
        minutesText = Mid(text, p - 2, 3).toByteArray() + '0' + Mid(text, p + 1).toByteArray();
    } else {
        minutesText = Mid(text, p - 2).toByteArray();
    }
    const double minutes = NumberOr(minutesText, 0);
    // Written as a negated range so that anything failing the comparison is refused. Degrees of
    // 1000 are let through, because that value already tells the caller to drop the line.
    if (degrees != 1000 && !(minutes >= 0 && minutes < 60))
        return std::numeric_limits<double>::quiet_NaN();
    // For "4807.038" this is 48 + 7.038 / 60 = 48.1173.
    return degrees + minutes / 60;
}

// ---------------------------------------------------------------------------
// NMEA 0183

void ReadNmeaLines(TGpsTrack &track, const QList<QByteArray> &lines)
{
    // Position, time and altitude are carried from one sentence to the next, because no single
    // sentence kind read here supplies everything a point needs.
    double heldLatitude = 0;
    double heldLongitude = 0;
    int heldHour = 0, heldMinute = 0, heldSecond = 0;
    double heldAltitude = NoAltitude;
    double meanDecimals = 0;
    int fixCount = 0;
    // An index: the point list may move its points as it grows.
    int lastPoint = -1;
    // A receiver writes each fix as a burst of sentences with one time, GGA
    // before or after RMC. The time of the GGA whose altitude is held (-1
    // none), and of the last RMC point while no GGA of its own time gave it
    // an altitude (-1 none): a GGA after its RMC belongs to that point, not
    // to the next fix.
    int heldAltitudeTime = -1;
    int lastRmcTimeWithoutOwnAltitude = -1;
    const auto secondOfDay = [&] { return (heldHour * 60 + heldMinute) * 60 + heldSecond; };

    qsizetype first = 0;
    bool tagged = false;
    // A file starting with "TAG," has a four-character prefix on each line. Its first two lines
    // are skipped, and later lines are read from column 5 on.
    if (!lines.isEmpty() && lines.front().left(4).compare("TAG,", Qt::CaseInsensitive) == 0) {
        track.FormatCode = tffNmeaTagged;
        tagged = true;
        first = 2;
    }
    // The time of the last sentence that carried one; a sentence whose time
    // field is empty or broken leaves no time to lend (no points at 00:00).
    bool heldTimeValid = false;
    auto readTimeOfDay = [&](QByteArrayView field) {
        heldHour = IntegerOr(Mid(field, 1, 2), -1);
        heldMinute = IntegerOr(Mid(field, 3, 2), -1);
        heldSecond = IntegerOr(Mid(field, 5, 2), -1);
        // The digits are checked separately because IntegerOr also accepts blanks and signs, so a
        // field like "+1+2+3" would otherwise pass as a time.
        const bool digits = field.size() >= 6
            && std::all_of(field.begin(), field.begin() + 6, [](char c) { return c >= '0' && c <= '9'; });
        heldTimeValid = digits && heldHour < 24 && heldMinute < 60 && heldSecond < 60;
        return heldTimeValid;
    };
    auto heldAltitudeSet = [&] { return IsAltitudeSet(heldAltitude); };

    for (qsizetype index = first; index < lines.size(); ++index) {
        if (track.IsCancelled())
            break;
        QByteArrayView line = lines[index];
        if (tagged)
            line = Mid(line, 5);
        // Any talker: "$GPRMC", "$GNRMC", "$BDGGA" ...
        if (line.size() < 6 || line[0] != '$' || line[1] < 'A' || line[1] > 'Z' || line[2] < 'A' || line[2] > 'Z')
            continue;
        const QByteArrayView kind = line.sliced(3, 3);
        if (kind == "RMC") {
            const QList<QByteArray> f = SplitCommaText(line);
            // Ten fields are needed because the date is f[9]; a status other than "A" means the
            // receiver had no valid fix.
            if (f.size() < 10 || f[2] != "A")
                continue;
            // The date is ddmmyy or ddmmyyyy: "160709" gives 9 and then 2009, while a four-digit
            // year from 1900 on is kept as written.
            int year = IntegerOr(Mid(f[9], 5, 4), 0);
            if (year < 1900)
                year += 2000;
            if (!readTimeOfDay(f[1]))
                continue;
            const TDateTime time = DateAndTime(year, IntegerOr(Mid(f[9], 3, 2), 0), IntegerOr(Mid(f[9], 1, 2), 0),
                                               heldHour, heldMinute, heldSecond);
            // Running mean of the longitude decimals, updated before the longitude is parsed.
            // After nine fixes with three decimals, one with two gives (9 * 3 + 2) / 10 = 2.9,
            // which rounds to 3 and triggers the repair. The first fix is compared with its own
            // count, so it is not altered.
            if (const qsizetype dot = f[5].indexOf('.'); dot >= 0) {
                const double d = double(f[5].size() - (dot + 1));
                meanDecimals = (fixCount * meanDecimals + d) / (fixCount + 1);
            }
            double latitude = ParseNmeaCoordinate(f[3], 0);
            double longitude = ParseNmeaCoordinate(f[5], meanDecimals);
            // A damaged coordinate is not a number, which compares false with 900; it passes this
            // test on purpose and reaches AddPoint to be counted.
            if (time < 0.01 || latitude > 900 || longitude > 900)
                continue;
            // Knots to metres per second: 10 knots become 10 * 1852 / 3600 = 5.14.
            const double speed = NumberOr(f[7], 0) * 1852 / 3600;
            if (f[4] == "S")
                latitude = -latitude;
            if (f[6] == "W")
                longitude = -longitude;
            heldLatitude = latitude;
            heldLongitude = longitude;
            TGpsTrackItem *p = track.AddPoint(time, latitude, longitude);
            // AddPoint may refuse a point. The index then becomes -1, so a following GGA cannot
            // put its altitude on an older point.
            lastPoint = p ? track.GetPointCount() - 1 : -1;
            lastRmcTimeWithoutOwnAltitude = -1;
            if (p) {
                p->Speed = speed;
                p->SetSentence(int(index), fixCount);
                // Must be worked out before the held altitude is used up below. An altitude from
                // another second is still given to the point, but then
                // lastRmcTimeWithoutOwnAltitude stays set and a GGA of the same second may replace
                // it.
                const bool ownAltitude = heldAltitudeSet() && heldAltitudeTime == secondOfDay();
                if (heldAltitudeSet()) {
                    p->Altitude = heldAltitude;
                    heldAltitude = NoAltitude;
                }
                if (!ownAltitude)
                    lastRmcTimeWithoutOwnAltitude = secondOfDay();
            }
            ++fixCount;
        } else if (kind == "GLL") {
            const QList<QByteArray> f = SplitCommaText(line);
            if (f.size() < 7 || f[6] != "A")
                continue;
            // A GLL adds no point, as it has no date; it only leaves position and time for a later
            // ZDA. The result is ignored because heldTimeValid records it.
            readTimeOfDay(f[5]);
            heldLatitude = ParseNmeaCoordinate(f[1], 0);
            heldLongitude = ParseNmeaCoordinate(f[3], 0);
            if (f[2] == "S")
                heldLatitude = -heldLatitude;
            if (f[4] == "W")
                heldLongitude = -heldLongitude;
        } else if (kind == "ZDA" && heldTimeValid && IsPositionSet(heldLatitude, heldLongitude)) {
            const QList<QByteArray> f = SplitCommaText(line);
            if (f.size() < 5)
                continue;
            // Accepts both day, month, year and year, month, day: a third field of 1900 or more,
            // as in "2009,07,16", is taken as the year. Only the date is read from this sentence;
            // time and position come from earlier ones.
            int year, month = IntegerOr(f[3], 0), day;
            if (IntegerOr(f[2], 0) >= 1900) {
                year = IntegerOr(f[2], 0);
                day = IntegerOr(f[4], 0);
            } else {
                day = IntegerOr(f[2], 0);
                year = IntegerOr(f[4], 0);
            }
            const TDateTime time = DateAndTime(year, month, day, heldHour, heldMinute, heldSecond);
            if (!(time > 0.01))
                continue;
            TGpsTrackItem *p = track.AddPoint(time, heldLatitude, heldLongitude);
            lastPoint = p ? track.GetPointCount() - 1 : -1;
            lastRmcTimeWithoutOwnAltitude = -1;
            if (p)
                p->SetSentence(int(index), fixCount);
            ++fixCount;
        } else if (kind == "GGA") {
            const QList<QByteArray> f = SplitCommaText(line);
            // Quality "0" means no fix, so its altitude is not used.
            if (f.size() < 10 || f[6] == "0")
                continue;
            const double altitude = NumberOr(f[9], 0);
            const int time = readTimeOfDay(f[1]) ? secondOfDay() : -1;
            // For an RMC at 12:00:00 without an altitude of its own, lastRmcTimeWithoutOwnAltitude
            // is 43200. A GGA of 12:00:00 matches and completes that point; one of 12:00:01 is
            // held for the next RMC. A GGA without a usable time has -1 and is held too.
            if (time >= 0 && time == lastRmcTimeWithoutOwnAltitude && lastPoint >= 0) {
                track.GetPoint(lastPoint)->Altitude = altitude;
                lastRmcTimeWithoutOwnAltitude = -1;
            } else {
                heldAltitude = altitude;
                heldAltitudeTime = time;
            }
        }
    }
    // An altitude still held at the end has no later RMC to take it, so it goes to the last point.
    if (heldAltitudeSet() && lastPoint >= 0)
        track.GetPoint(lastPoint)->Altitude = heldAltitude;
}

void LoadFromNmeaFile(TGpsTrack &track, const QString &fileName)
{
    LoadLines(track, fileName, ReadNmeaLines);
}

// ---------------------------------------------------------------------------
// OziExplorer

void ReadPltLines(TGpsTrack &track, const QList<QByteArray> &lines)
{
    // The first six lines are the header of a PLT file and hold no points.
    for (qsizetype i = 6; i < lines.size(); ++i) {
        if (track.IsCancelled())
            break;
        const QList<QByteArray> f = SplitCommaText(lines[i]);
        if (f.size() < 5)
            continue;
        const double latitude = NumberOr(f[0], 1000);
        const double longitude = NumberOr(f[1], 1000);
        const double altitudeFeet = NumberOr(f[3], 0);
        // The time is already a day count with a fraction, the form AddPoint takes, so it is
        // passed on without conversion. A missing or unreadable one becomes 0 and fails the test
        // below.
        const double time = NumberOr(f[4], 0);
        if (latitude > 900 || longitude > 900 || time < 1)
            continue;
        // Altitudes are in feet: 1000 becomes 304.8 metres.
        if (TGpsTrackItem *p = track.AddPoint(time, latitude, longitude))
            p->Altitude = altitudeFeet * 0.3048;
    }
}

void LoadFromPltFile(TGpsTrack &track, const QString &fileName)
{
    LoadLines(track, fileName, ReadPltLines);
}

// ---------------------------------------------------------------------------
// Magellan

void ReadMagellanLines(TGpsTrack &track, const QList<QByteArray> &lines)
{
    for (const QByteArray &line : lines) {
        if (track.IsCancelled())
            break;
        if (!line.startsWith("$PMGNTRK"))
            continue;
        const QList<QByteArray> f = SplitCommaText(line);
        if (f.size() < 11)
            continue;
        // The date is ddmmyy. Month and day fall back to 1 below, so an empty date field gives 1
        // January 2000 and the point is kept.
        int year = IntegerOr(Mid(f[10], 5, 2), 0);
        if (year < 1900)
            year += 2000;
        // Seconds may have a fraction: "120507.25" gives 7.25, split below into 7 seconds and 250
        // milliseconds. Outside 0 to 60 the time stays 0 and the line is dropped.
        const double seconds = NumberOr(Mid(f[7], 5), 0);
        TDateTime time = 0;
        if (seconds >= 0 && seconds < 60)
            time = DateAndTime(year, IntegerOr(Mid(f[10], 3, 2), 1), IntegerOr(Mid(f[10], 1, 2), 1),
                               IntegerOr(Mid(f[7], 1, 2), 0), IntegerOr(Mid(f[7], 3, 2), 0), int(seconds),
                               int((seconds - std::trunc(seconds)) * 1000));
        double latitude = ParseMagellanCoordinate(f[1]);
        double longitude = ParseMagellanCoordinate(f[3]);
        if (time < 0.01 || latitude > 900 || longitude > 900)
            continue;
        if (f[2] == "S")
            latitude = -latitude;
        if (f[4] == "W")
            longitude = -longitude;
        double altitude = NumberOr(f[5], NoAltitude);
        // The "no altitude" mark must not be scaled, or later checks would take it for a real
        // height.
        if (altitude != NoAltitude && f[6] == "F")
            altitude *= 0.3048;
        if (TGpsTrackItem *p = track.AddPoint(time, latitude, longitude))
            p->Altitude = altitude;
    }
}

void LoadFromMagellanFile(TGpsTrack &track, const QString &fileName)
{
    LoadLines(track, fileName, ReadMagellanLines);
}

// ---------------------------------------------------------------------------
// IGC

namespace {

// Degrees, minutes and thousandths of a minute from fixed columns, then the
// hemisphere letter. Anything but digits there, minutes of 60 or more or
// another letter make a damaged position (not a number, which the track
// counts as skipped).
double IgcCoordinate(QByteArrayView line, qsizetype from1, qsizetype degreeDigits, char positive, char negative)
{
    const QByteArrayView digits = Mid(line, from1, degreeDigits + 5);
    // Read by index without a length check, so the caller must make sure the line reaches the
    // hemisphere column; ReadIgcLines does this by requiring 25 characters.
    const char hemisphere = line[from1 + degreeDigits + 5 - 1];
    if (digits.size() != degreeDigits + 5 || !std::all_of(digits.begin(), digits.end(), [](char c) {
            return c >= '0' && c <= '9';
        }) || (hemisphere != positive && hemisphere != negative))
        return std::numeric_limits<double>::quiet_NaN();
    const int degrees = IntegerOr(digits.first(degreeDigits), -1);
    const int minutes = IntegerOr(digits.sliced(degreeDigits, 2), -1);
    const int thousandths = IntegerOr(digits.sliced(degreeDigits + 2, 3), 0);
    if (minutes >= 60)
        return std::numeric_limits<double>::quiet_NaN();
    // "4730500N" gives 47 + (30 + 500 / 1000) / 60 = 47.5083; with "S" it would be negative.
    const double value = degrees + (minutes + thousandths / 1000.0) / 60;
    return hemisphere == negative ? -value : value;
}

} // namespace

void ReadIgcLines(TGpsTrack &track, const QList<QByteArray> &lines)
{
    TDateTime flightDate = 0;
    // Fixes carry only the time of day: a flight across midnight UTC goes on
    // on the next day when the time jumps back by more than half a day.
    TDateTime lastTimeOfDay = -1;
    int daysAfterStart = 0;
    for (const QByteArray &line : lines) {
        if (track.IsCancelled())
            break;
        if (line.left(5).compare("HFDTE", Qt::CaseInsensitive) == 0) {
            // The first valid date counts and later ones are ignored, since midnight is handled by
            // daysAfterStart.
            if (flightDate > 0)
                continue;
            // "HFDTE160709" and the current "HFDTEDATE:160709,01".
            const qsizetype at = line.mid(5, 5).compare("DATE:", Qt::CaseInsensitive) == 0 ? 11 : 6;
            const int day = IntegerOr(Mid(line, at, 2), -1);
            const int month = IntegerOr(Mid(line, at + 2, 2), -1);
            int year = IntegerOr(Mid(line, at + 4, 2), -1);
            if (day < 0 || month < 0 || year < 0)
                continue;
            // Two-digit years from 50 on belong to the 1900s: 85 is 1985, 09 is 2009.
            year += year > 49 ? 1900 : 2000;
            TDateTime date = 0;
            if (platform::TryEncodeDate(year, month, day, date))
                flightDate = date;
            continue;
        }
        // Fixes before a valid date line cannot be placed in time and are dropped. The length test
        // protects the index 24 here and the hemisphere columns below.
        if (flightDate <= 0 || line.size() < 25 || line[0] != 'B' || line[24] != 'A')
            continue;
        TDateTime timeOfDay = 0;
        TDateTime time = 0;
        if (platform::TryEncodeTime(IntegerOr(Mid(line, 2, 2), -1), IntegerOr(Mid(line, 4, 2), -1),
                                    IntegerOr(Mid(line, 6, 2), -1), 0, timeOfDay)) {
            // From 23:59 (0.9993) to 00:01 (0.0007) the time falls by more than 0.5, so a day is
            // added. A small step back, from fixes slightly out of order, does not count. The -1
            // at the start keeps the first fix from being compared.
            if (lastTimeOfDay >= 0 && timeOfDay < lastTimeOfDay - 0.5)
                ++daysAfterStart;
            lastTimeOfDay = timeOfDay;
            time = flightDate + daysAfterStart + timeOfDay;
        }
        const double latitude = IgcCoordinate(line, 8, 2, 'N', 'S');
        const double longitude = IgcCoordinate(line, 16, 3, 'E', 'W');
        // Columns 31 to 35 hold the altitude; a line too short to have them gives 0.
        if (TGpsTrackItem *p = track.AddPoint(time, latitude, longitude))
            p->Altitude = NumberOr(Mid(line, 31, 5), 0);
    }
}

void LoadFromIgcFile(TGpsTrack &track, const QString &fileName)
{
    LoadLines(track, fileName, ReadIgcLines);
}

// ---------------------------------------------------------------------------
// GPSBabel

QList<QByteArray> GpsBabelArguments(const QByteArray &formatName, const QString &fileName, const QByteArray &options,
                                    const QString &outputFileName)
{
    QList<QByteArray> args{"-w", "-r", "-t", "-i", formatName, "-f", QFile::encodeName(fileName)};
    // The options are split into words of their own, placed after the input file and before the
    // output switches.
    args += platform::splitWindowsCommandLine(options);
    args += QList<QByteArray>{"-o", "gpx", "-F", QFile::encodeName(outputFileName)};
    return args;
}

QByteArray GpsBabelCommandLine(const QByteArray &formatName, const QString &fileName, const QByteArray &options,
                               const QString &outputFileName)
{
    // Only logged, not run. It is built apart from GpsBabelArguments, so a change to the switches
    // has to be made in both or the log no longer shows what was started.
    QByteArray text = "-w -r -t -i " + formatName + " -f \"" + platform::toAnsi(fileName) + '"';
    if (!options.isEmpty())
        text += ' ' + options;
    return text + " -o gpx -F \"" + QFile::encodeName(outputFileName) + '"';
}

namespace {

// Runs GPSBabel directly (no shell) and waits at most GpsBabelTimeout; a
// converter that hangs is killed. Outputs and exit code are not examined:
// the GPX file tells whether the conversion worked.
void RunGpsBabel(const QList<QByteArray> &arguments)
{
    QString program = GpsBabelPath;
    if (program.isEmpty())
        program = QStringLiteral("gpsbabel");
    QStringList args;
    // Undoes the QFile::encodeName used in GpsBabelArguments, because QProcess takes its arguments
    // as QString.
    for (const QByteArray &a : arguments)
        args.append(QFile::decodeName(a));
    QProcess process;
    // With the null device as input, a converter that asks for input gets end of file at once
    // instead of waiting for the timeout.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, args, QIODevice::ReadOnly);
    if (!process.waitForStarted(30000)) {
        LogWriteLine(lcConsole, QStringLiteral("GPSBabel could not be started: ") + process.errorString());
        return;
    }
    if (!process.waitForFinished(int(GpsBabelTimeout.count()))) {
        LogWriteLine(lcConsole, QStringLiteral("GPSBabel did not finish in time and was stopped"));
        // The short wait after the kill lets the process end before the caller reads and removes
        // the output file.
        process.kill();
        process.waitForFinished(5000);
    }
}

} // namespace

bool LoadWithGpsBabel(TGpsTrack &track, const QString &fileName, const QByteArray &formatName,
                      const QByteArray &options)
{
    track.FileName = fileName;
    // Name and key are set before the lookup because the cache receives nothing but the track.
    track.GpsBabelKey = formatName + options;
    if (!(GpsTrackCache && GpsTrackCache->LoadTrack(track))) {
        const QString temp = CreateUniqueTempFile(QStringLiteral("gpsbabel*.gpx"));
        // Removes the temporary file at the end of this block, after the GPX was read, and also
        // when loading throws.
        struct RemoveOnExit {
            QString Name;
            ~RemoveOnExit() { QFile::remove(Name); }
        } removeTemp{temp};
        LogWriteLine(lcConsole, QByteArray("gpsbabel ") + GpsBabelCommandLine(formatName, fileName, options, temp));
        RunGpsBabel(GpsBabelArguments(formatName, fileName, options, temp));
        // Kept aside and put back after loading, so the track ends up with the key of this format
        // and options whatever the GPX loader does to that field.
        const QByteArray key = track.GpsBabelKey;
        track.LoadFromGpxFile(fileName, temp);
        track.GpsBabelKey = key;
    }
    // The point count is the only sign of success, for a cached track and a fresh conversion
    // alike; a failed run of the converter is not reported separately.
    return track.GetPointCount() > 0;
}
