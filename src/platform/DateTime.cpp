// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/DateTime.h"

#include "platform/Rounding.h"

#include <cmath>
#include <stdexcept>

namespace platform {

namespace {

// Converts between day-count doubles, calendar fields, QDateTime and text. Decoding goes through
// toTimeStampMs, which rounds to whole milliseconds before anything is split, and then through
// decodeDays; encoding checks its ranges first and ends in encodeDays, the inverse of decodeDays.
// Formatting walks a pattern letter by letter in appendFormatted, which calls itself for the
// letters that stand for a pattern held in the settings. The text functions at the end are fixed
// patterns passed to FormatDateTime. No state is kept between calls.
constexpr int64_t DateDelta = 693594; // days from 0001-01-01 to 1899-12-31

// Milliseconds since the zero date-time, with Delphi's rule for negative
// values: the whole part counts days, the fraction is always a positive time.
int64_t toTimeStampMs(TDateTime dt, int64_t &days, int64_t &msOfDay)
{
    // Truncation goes toward zero, so -1.25 gives day -1 and a fraction of 0.25, which is 06:00 on
    // 1899-12-29.
    const double whole = std::trunc(dt);
    int64_t ms = delphiRound(std::fabs(dt - whole) * MSecsPerDay);
    days = static_cast<int64_t>(whole);
    // Rounding can fill the whole day: 1.9999999999 gives 86400000 ms, which must become day 2 at
    // 0 ms, or the hour would decode as 24.
    if (ms >= static_cast<int64_t>(MSecsPerDay)) {
        ms -= static_cast<int64_t>(MSecsPerDay);
        days += dt < 0 ? -1 : 1;
    }
    msOfDay = ms;
    return days;
}

void decodeDays(int64_t daysSince18991230, int &year, int &month, int &day)
{
    // Civil-from-days over the proleptic Gregorian calendar.
    int64_t z = daysSince18991230 - 25569 + 719468; // shift to 0000-03-01 epoch
    // Division truncates toward zero, so a negative z is shifted first to make this a floor. That
    // keeps doe within 0..146096, the days of one 400-year cycle.
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    // Takes out the leap days gathered so far, so that dividing by 365 gives a year of 0..399
    // within the cycle.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t y = yoe + era * 400;
    // Years here begin on 1 March, which puts the leap day last and keeps it out of the month
    // arithmetic. For day 0, doe is 109511, yoe 299 and doy 304, which ends as 1899-12-30.
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const int64_t m = mp < 10 ? mp + 3 : mp - 9;
    // January and February close a year that began in March, so they belong to the next calendar
    // year.
    if (m <= 2)
        ++y;
    year = static_cast<int>(y);
    month = static_cast<int>(m);
    day = static_cast<int>(d);
}

// Runs decodeDays backwards, with years starting in March. It checks nothing, so month and day
// must be valid already. For 1970-01-01, y is 1969, era 4, yoe 369 and doy 306; doe is then 135080
// and the result 25569, equal to UnixDateDelta.
int64_t encodeDays(int year, int month, int day)
{
    int64_t y = year;
    if (month <= 2)
        --y;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t mp = month > 2 ? month - 3 : month + 9;
    const int64_t doy = (153 * mp + 2) / 5 + day - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468 + 25569;
}

} // namespace

// The century rule makes 1900 a common year and 2000 a leap year.
bool IsLeapYear(int year)
{
    return (year % 4 == 0) && ((year % 100 != 0) || (year % 400 == 0));
}

// Gives 0 for a month outside 1..12, so no day number can fit such a month.
int DaysInAMonth(int year, int month)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return 0;
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

bool TryEncodeDate(int year, int month, int day, TDateTime &result)
{
    // The year and month are tested before the day is compared with the month's length. On failure
    // result is left untouched.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInAMonth(year, month))
        return false;
    result = static_cast<double>(encodeDays(year, month, day));
    return true;
}

bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime &result)
{
    // The upper bounds are exclusive: 24:00 and a leap second (second 60) are refused, so the
    // fraction stays below 1.
    if (hour < 0 || hour >= 24 || minute < 0 || minute >= 60 || second < 0 || second >= 60 || msec < 0 ||
        msec >= 1000)
        return false;
    result = (hour * 3600000.0 + minute * 60000.0 + second * 1000.0 + msec) / MSecsPerDay;
    return true;
}

TDateTime EncodeDate(int year, int month, int day)
{
    TDateTime r = 0;
    if (!TryEncodeDate(year, month, day, r))
        throw std::invalid_argument("Invalid argument to date encode");
    return r;
}

TDateTime EncodeTime(int hour, int minute, int second, int msec)
{
    TDateTime r = 0;
    if (!TryEncodeTime(hour, minute, second, msec, r))
        throw std::invalid_argument("Invalid argument to time encode");
    return r;
}

bool TryEncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec, TDateTime &result)
{
    // Both parts go into locals, so a valid date with a bad time does not leave a half-written
    // result.
    TDateTime d = 0, t = 0;
    if (!TryEncodeDate(year, month, day, d) || !TryEncodeTime(hour, minute, second, msec, t))
        return false;
    // Before day 0 the time is subtracted, to match how toTimeStampMs reads it back: 1899-12-29
    // 06:00 is -1 - 0.25 = -1.25.
    result = d >= 0 ? d + t : d - t;
    return true;
}

void DecodeDate(TDateTime dt, int &year, int &month, int &day)
{
    // Uses the rounded day, so a time that rounds up to midnight gives the next date, in step with
    // DecodeTime returning 0:00.
    int64_t days = 0, ms = 0;
    toTimeStampMs(dt, days, ms);
    decodeDays(days, year, month, day);
}

void DecodeTime(TDateTime dt, int &hour, int &minute, int &second, int &msec)
{
    int64_t days = 0, ms = 0;
    toTimeStampMs(dt, days, ms);
    hour = static_cast<int>(ms / 3600000);
    minute = static_cast<int>(ms / 60000 % 60);
    second = static_cast<int>(ms / 1000 % 60);
    msec = static_cast<int>(ms % 1000);
}

void DecodeDateTime(TDateTime dt, int &year, int &month, int &day, int &hour, int &minute, int &second, int &msec)
{
    // Both calls round the same value in the same way, so the date and the time agree even when
    // rounding carries into another day.
    DecodeDate(dt, year, month, day);
    DecodeTime(dt, hour, minute, second, msec);
}

int DayOfWeek(TDateTime dt)
{
    int64_t days = 0, ms = 0;
    toTimeStampMs(dt, days, ms);
    // 1899-12-30 was a Saturday (7).
    int64_t r = (days + 6) % 7;
    // The remainder keeps the sign of its left side. Day -8 gives -2, which becomes 5 and then 6,
    // a Friday.
    if (r < 0)
        r += 7;
    return static_cast<int>(r) + 1;
}

// Cuts without rounding to milliseconds, so just before midnight it can give the day before the
// one DecodeDate reports.
TDateTime DateOf(TDateTime dt)
{
    return std::trunc(dt);
}

TDateTime TimeOf(TDateTime dt)
{
    return std::fabs(dt - std::trunc(dt));
}

TDateTime FromQDateTime(const QDateTime &dt)
{
    const QDate d = dt.date();
    const QTime t = dt.time();
    const double days = static_cast<double>(encodeDays(d.year(), d.month(), d.day()));
    return days + t.msecsSinceStartOfDay() / MSecsPerDay;
}

// The decoded fields are taken as wall-clock time in spec; no shift between zones takes place.
QDateTime ToQDateTime(TDateTime dt, Qt::TimeSpec spec)
{
    int y, m, d, h, n, s, z;
    DecodeDateTime(dt, y, m, d, h, n, s, z);
    return QDateTime(QDate(y, m, d), QTime(h, n, s, z), spec);
}

TDateTime Now()
{
    return FromQDateTime(QDateTime::currentDateTime());
}

// No zone offset is added, so the result is in UTC. 43200 seconds give 25569.5, noon on
// 1970-01-01.
TDateTime UnixToDateTime(int64_t seconds)
{
    return UnixDateDelta + static_cast<double>(seconds) / SecsPerDay;
}

namespace {

// Pads with zeros on the left but never cuts: a number wider than width is printed whole.
QString pad(int v, int width)
{
    return QString::number(v).rightJustified(width, u'0');
}

bool startsWithCI(const QString &s, int pos, const char *what)
{
    // mid() gives a shorter text near the end of s, which then fails to compare equal, so callers
    // need no length check.
    const QString w = QString::fromLatin1(what);
    return s.mid(pos, w.size()).compare(w, Qt::CaseInsensitive) == 0;
}

// Appends to out, so nested patterns land in place. depth stops the expansion of c, t and ddddd at
// two levels; without it, settings whose short date pattern held "ddddd" would recurse without
// end.
void appendFormatted(QString &out, const QString &format, TDateTime dt, const FormatSettings &fs, int depth)
{
    int year, month, day, hour, minute, second, msec;
    DecodeDateTime(dt, year, month, day, hour, minute, second, msec);
    const int dow = DayOfWeek(dt);

    // Does the format use am/pm? Then hours print on the 12-hour clock.
    bool twelve = false;
    // The marker may come after the hour, so the pattern is searched before anything is printed.
    // Quoted text is skipped, and a nested pattern makes its own search.
    for (int i = 0; i < format.size(); ++i) {
        if (format[i] == u'"' || format[i] == u'\'') {
            const int e = format.indexOf(format[i], i + 1);
            i = e < 0 ? format.size() : e;
            continue;
        }
        if (startsWithCI(format, i, "am/pm") || startsWithCI(format, i, "a/p") || startsWithCI(format, i, "ampm"))
            twelve = true;
    }

    // Tells whether an "m" means minutes. Cases that end in break clear it at the foot of the
    // loop; those that use continue manage it themselves.
    bool lastWasHour = false;
    int i = 0;
    const int n = format.size();
    // Counts the same letter from i on, ignoring case, without moving i.
    auto runOf = [&](QChar c) {
        int k = i;
        while (k < n && format[k].toLower() == c.toLower())
            ++k;
        return k - i;
    };
    while (i < n) {
        const QChar c = format[i];
        const QChar lc = c.toLower();
        if (c == u'"' || c == u'\'') {
            const int e = format.indexOf(c, i + 1);
            // A quote that is never closed takes the rest of the pattern as literal text.
            const int stop = e < 0 ? n : e;
            out += format.mid(i + 1, stop - i - 1);
            i = stop + 1;
            continue;
        }
        // The markers are tested before the switch, which would otherwise read the "m" in them as
        // a month. The letters are copied from the pattern, so "AM/PM" prints in capitals; "ampm"
        // below takes its text from the settings.
        if (startsWithCI(format, i, "am/pm")) {
            QString t = hour < 12 ? format.mid(i, 2) : format.mid(i + 3, 2);
            out += t;
            i += 5;
            continue;
        }
        if (startsWithCI(format, i, "a/p")) {
            out += hour < 12 ? format[i] : format[i + 2];
            i += 3;
            continue;
        }
        if (startsWithCI(format, i, "ampm")) {
            out += hour < 12 ? fs.timeAMString : fs.timePMString;
            i += 4;
            continue;
        }
        switch (lc.unicode()) {
        case 'y': {
            const int k = runOf(c);
            out += k <= 2 ? pad(year % 100, 2) : pad(year, 4);
            i += k;
            break;
        }
        case 'm': {
            const int k = runOf(c);
            // In "h:mm" the run is minutes, but three or more letters name a month even after an
            // hour.
            if (lastWasHour && k <= 2) {
                out += k == 1 ? QString::number(minute) : pad(minute, 2);
            } else if (k == 1) {
                out += QString::number(month);
            } else if (k == 2) {
                out += pad(month, 2);
            } else if (k == 3) {
                out += fs.shortMonthNames.value(month - 1);
            } else {
                out += fs.longMonthNames.value(month - 1);
            }
            i += k;
            lastWasHour = false;
            continue;
        }
        case 'd': {
            // Six or more letters mean the long date pattern. At the depth limit, a run of five or
            // more prints nothing.
            const int k = runOf(c);
            if (k == 1)
                out += QString::number(day);
            else if (k == 2)
                out += pad(day, 2);
            else if (k == 3)
                out += fs.shortDayNames.value(dow - 1);
            else if (k == 4)
                out += fs.longDayNames.value(dow - 1);
            else if (k == 5 && depth < 2)
                appendFormatted(out, fs.shortDateFormat, dt, fs, depth + 1);
            else if (depth < 2)
                appendFormatted(out, fs.longDateFormat, dt, fs, depth + 1);
            i += k;
            break;
        }
        case 'e': {
            const int k = runOf(c);
            out += QString::number(year);
            i += k;
            break;
        }
        case 'h': {
            const int k = runOf(c);
            int h = hour;
            if (twelve) {
                // On the 12-hour clock 0 and 12 both print as 12, and 13 prints as 1.
                h = hour % 12;
                if (h == 0)
                    h = 12;
            }
            out += k == 1 ? QString::number(h) : pad(h, 2);
            i += k;
            lastWasHour = true;
            continue;
        }
        case 'n': {
            const int k = runOf(c);
            out += k == 1 ? QString::number(minute) : pad(minute, 2);
            i += k;
            break;
        }
        case 's': {
            const int k = runOf(c);
            out += k == 1 ? QString::number(second) : pad(second, 2);
            i += k;
            break;
        }
        case 'z': {
            const int k = runOf(c);
            out += k >= 3 ? pad(msec, 3) : QString::number(msec);
            i += k;
            break;
        }
        case 't': {
            const int k = runOf(c);
            if (depth < 2)
                appendFormatted(out, k == 1 ? fs.shortTimeFormat : fs.longTimeFormat, dt, fs, depth + 1);
            i += k;
            lastWasHour = false;
            continue;
        }
        case 'c': {
            if (depth < 2) {
                appendFormatted(out, fs.shortDateFormat, dt, fs, depth + 1);
                // The date stands alone when the fraction is exactly zero; the test uses the
                // unrounded value.
                if (TimeOf(dt) != 0) {
                    out += u' ';
                    appendFormatted(out, fs.longTimeFormat, dt, fs, depth + 1);
                }
            }
            ++i;
            break;
        }
        case '/':
            out += fs.dateSeparator;
            ++i;
            break;
        case ':':
            out += fs.timeSeparator;
            ++i;
            continue; // a separator keeps "h:m" meaning minutes
        default:
            out += c;
            ++i;
            // A space keeps the hour in mind, so the "m" in "h m" is still minutes.
            if (c != u' ')
                lastWasHour = false;
            continue;
        }
        lastWasHour = false;
    }
}

} // namespace

QString FormatDateTime(const QString &format, TDateTime dt, const FormatSettings &settings)
{
    QString out;
    // An empty pattern is treated as "c", the short date followed by the long time.
    appendFormatted(out, format.isEmpty() ? QStringLiteral("c") : format, dt, settings, 0);
    return out;
}

QString DateTimeToStr(TDateTime dt, const FormatSettings &settings)
{
    return FormatDateTime(QStringLiteral("c"), dt, settings);
}

QString DateToStr(TDateTime dt, const FormatSettings &settings)
{
    return FormatDateTime(QStringLiteral("ddddd"), dt, settings);
}

QString TimeToStr(TDateTime dt, const FormatSettings &settings)
{
    return FormatDateTime(QStringLiteral("tt"), dt, settings);
}

} // namespace platform
