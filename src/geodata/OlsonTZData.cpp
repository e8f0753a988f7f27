// SPDX-License-Identifier: GPL-3.0-or-later
#include "geodata/OlsonTZData.h"

#include "geodata/OlsonTZTables.h"
#include "foundation/StringRoutines.h"
#include "foundation/VuskLogger.h"
#include "platform/CodePage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <limits>

using namespace platform;

namespace {

constexpr const char *kMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr const char *kWeekdayNames[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};

[[noreturn]] void fail(const QString &text, int line)
{
    throw EOlsonTZDataError(text, line);
}

void logReaderNote(const QString &text)
{
    LogWriteLine(lcError, text);
}

bool isZero(double amount)
{
    return std::fabs(amount) < OneMillisecond;
}

int yearOf(TDateTime t)
{
    int y = 0, m = 0, d = 0;
    DecodeDate(t, y, m, d);
    return y;
}

// 1 Monday .. 7 Sunday.
int isoWeekday(TDateTime date)
{
    const int dow = DayOfWeek(date); // 1 Sunday .. 7 Saturday
    return dow == 1 ? 7 : dow - 1;
}

bool toInt(const QString &text, int &value)
{
    bool ok = false;
    value = text.toInt(&ok, 10);
    return ok;
}

// The token before the first blank or tab; the separators after it are
// consumed with it, so a line that starts with a separator yields "".
QByteArray nextToken(QByteArray &line)
{
    QByteArray token;
    CutNextTokenAny(line, QByteArrayLiteral(" \t"), token);
    return token;
}

// The sources are ANSI text and in practice ASCII, which needs no code page.
QString ansiText(const QByteArray &bytes)
{
    for (const char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80)
            return fromAnsi(bytes);
    return QString::fromLatin1(bytes);
}

int monthNumber(const QString &text)
{
    for (int i = 0; i < 12; ++i)
        if (text == QLatin1String(kMonthNames[i]))
            return i + 1;
    return 0;
}

int weekdayNumber(const QString &text)
{
    for (int i = 0; i < 7; ++i)
        if (text == QLatin1String(kWeekdayNames[i]))
            return i + 1;
    return -1;
}

// "h[:mm...]" as hours and minutes; a suffix letter after the minutes and any
// seconds are read past. Hours of 24 and more wrap within the day.
bool readTimeOfDay(const QString &text, int &hour, int &minute, bool &minuteOk)
{
    const qsizetype colon = text.indexOf(u':');
    if (!toInt(colon < 0 ? text : text.left(colon), hour))
        return false;
    minute = 0;
    minuteOk = true;
    if (colon >= 0)
        minuteOk = toInt(text.mid(colon + 1, 2), minute);
    return true;
}

// A time of AT or UNTIL: "h[:mm[:ss]]" and an optional suffix that says
// what it is measured in: none or "w" wall clock, "s" standard time, "u", "g"
// or "z" UTC. Hours may reach 24 and beyond ("24:00" is the next day's 0:00).
bool readSourceTime(const QString &text, int &seconds, TOlsonTimeBase &base)
{
    base = TOlsonTimeBase::Wall;
    QString digits = text;
    if (!digits.isEmpty() && digits.back().isLetter()) {
        switch (digits.back().toLower().unicode()) {
        case 'w':
            break;
        case 's':
            base = TOlsonTimeBase::Standard;
            break;
        case 'u':
        case 'g':
        case 'z':
            base = TOlsonTimeBase::Utc;
            break;
        default:
            return false;
        }
        digits.chop(1);
    }
    const QStringList parts = digits.split(u':');
    if (parts.size() > 3)
        return false;
    int hms[3] = {0, 0, 0};
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (parts[i].isEmpty() || !parts[i][0].isDigit() || !toInt(parts[i], hms[i]) || hms[i] < 0)
            return false;
        if (i > 0 && hms[i] > 59)
            return false;
    }
    if (hms[0] > 167) // a week, as zic allows
        return false;
    seconds = hms[0] * 3600 + hms[1] * 60 + hms[2];
    return true;
}

// ON: "15", "Sun>=8", "lastSun", and "Sat<=30" as the same day "Sat>=24" (a
// day at or below zero counts back into the month before).
bool readOn(const QString &onText, int &day, int &weekday)
{
    int number = 0;
    if (toInt(onText, number) && number != 0) {
        day = number;
        weekday = 0;
        return true;
    }
    bool ok = true;
    if (onText.startsWith(QLatin1String("last"))) {
        day = 100;
        weekday = weekdayNumber(onText.mid(4));
    } else if (const qsizetype ge = onText.indexOf(QLatin1String(">=")); ge > 0) {
        weekday = weekdayNumber(onText.left(ge));
        ok = toInt(onText.mid(ge + 2), day) && day > 0 && day <= 31;
    } else if (const qsizetype le = onText.indexOf(QLatin1String("<=")); le > 0) {
        weekday = weekdayNumber(onText.left(le));
        ok = toInt(onText.mid(le + 2), day) && day > 0 && day <= 31;
        day -= 6;
    } else {
        day = 0;
        weekday = -1;
        ok = false;
    }
    return ok && weekday != -1;
}

// The date of a day form in a month; false when it cannot be formed.
bool dayInMonth(int year, int month, int day, int weekday, TDateTime &date)
{
    if (month < 1 || month > 12 || year < 1 || year > 9999)
        return false;
    if (day >= 40) {
        date = EncodeDate(year, month, DaysInAMonth(year, month));
        for (int steps = 0; isoWeekday(date) != weekday; ++steps, date -= 1)
            if (steps >= 6)
                return false;
        return true;
    }
    if (weekday <= 0)
        return TryEncodeDate(year, month, day, date);
    // "Sun>=29" may run on into the following month (or year).
    date = EncodeDate(year, month, 1) + day - 1;
    for (int steps = 0; isoWeekday(date) != weekday; ++steps, date += 1)
        if (steps >= 6)
            return false;
    return true;
}

} // namespace

EOlsonTZDataError::EOlsonTZDataError(const QString &text, int line)
    : std::runtime_error((line > 0 ? QStringLiteral("%1 (OlsonTZData, line %2)").arg(text).arg(line)
                                   : QStringLiteral("%1 (OlsonTZData)").arg(text))
                             .toStdString())
    , Line(line)
{
}

// ---------------------------------------------------------------- rule entries

TDateTime TOlsonTZRuleItem::TransitionIn(int year) const
{
    TDateTime date = 0;
    if (!dayInMonth(year, Month, Day, Weekday, date))
        fail(QStringLiteral("Invalid date"), 0);
    return date + At;
}

// ------------------------------------------------------------------- rule sets
// An entry's year range is checked against the year of each transition, not
// of the date asked: in January the period that began last October under an
// entry that ended last year is still running (southern summers and rule
// changes at a new year would otherwise lose their daylight saving for weeks).
// Of two transitions at the same moment the later line wins.

namespace {

enum class TSaveKind { Ending, Starting };

bool hasKind(double save, TSaveKind kind)
{
    return kind == TSaveKind::Ending ? isZero(save) : (save > 0 && !isZero(save));
}

bool hasKind(const TOlsonTZRuleItem &item, TSaveKind kind)
{
    return hasKind(item.Save, kind);
}

// The latest transition of the given kind at or before t. Periods may run
// for years (Cuba kept daylight saving from 2004 to 2006), so each entry is
// taken in the last year of its range that is not after t.
const TOlsonTZRuleItem *latestAtOrBefore(const std::vector<TOlsonTZRuleItem> &items, TSaveKind kind, TDateTime t,
                                         TDateTime &when, bool guard)
{
    const int y = yearOf(t);
    const TOlsonTZRuleItem *found = nullptr;
    for (const TOlsonTZRuleItem &item : items) {
        if (!hasKind(item, kind))
            continue;
        // A transition may spill over into the next or the previous year.
        for (int year = std::min(y + 1, item.ToYear), tries = 0; year >= item.FromYear && tries < 4; --year, ++tries) {
            TDateTime tr = 0;
            try {
                tr = item.TransitionIn(year);
            } catch (const EOlsonTZDataError &) {
                if (!guard)
                    throw;
                break;
            }
            if (tr <= t) {
                if (!found || tr >= when) {
                    found = &item;
                    when = tr;
                }
                break;
            }
        }
    }
    return found;
}

// The earliest transition of the given kind at or after t.
const TOlsonTZRuleItem *earliestAtOrAfter(const std::vector<TOlsonTZRuleItem> &items, TSaveKind kind, TDateTime t,
                                          TDateTime &when, bool guard)
{
    const int y = yearOf(t);
    const TOlsonTZRuleItem *found = nullptr;
    for (const TOlsonTZRuleItem &item : items) {
        if (!hasKind(item, kind))
            continue;
        for (int year = std::max(y - 1, item.FromYear), tries = 0; year <= item.ToYear && tries < 3; ++year, ++tries) {
            TDateTime tr = 0;
            try {
                tr = item.TransitionIn(year);
            } catch (const EOlsonTZDataError &) {
                if (!guard)
                    throw;
                break;
            }
            if (tr >= t) {
                if (!found || tr < when) {
                    found = &item;
                    when = tr;
                }
                break;
            }
        }
    }
    return found;
}

} // namespace

// The table spans these years (the sources hold no rules before them); the
// years at its edges are left to the entry search.
constexpr int kTableFirstYear = 1800;
constexpr int kTableLastYear = 2200;

void TOlsonTZRule::BuildTransitionTable()
{
    struct Row {
        TDateTime when;
        size_t line;
    };
    std::vector<Row> rows;
    FTable.clear();
    FTableItem.clear();
    // A set far larger than any real one keeps to the entry search.
    size_t count = 0;
    for (const TOlsonTZRuleItem &item : Items)
        count += static_cast<size_t>(std::max(0, std::min(item.ToYear, kTableLastYear)
                                                     - std::max(item.FromYear, kTableFirstYear) + 1));
    if (count > 100000)
        return;
    rows.reserve(count);
    for (size_t i = 0; i < Items.size(); ++i) {
        const TOlsonTZRuleItem &item = Items[i];
        const int from = std::max(item.FromYear, kTableFirstYear);
        const int to = std::min(item.ToYear, kTableLastYear);
        for (int year = from; year <= to; ++year) {
            TDateTime when = 0;
            if (dayInMonth(year, item.Month, item.Day, item.Weekday, when))
                rows.push_back({when + item.At, i});
        }
    }
    std::stable_sort(rows.begin(), rows.end(), [](const Row &a, const Row &b) { return a.when < b.when; });
    FTable.reserve(rows.size());
    FTableItem.reserve(rows.size());
    for (const Row &r : rows) {
        FTable.push_back({r.when, Items[r.line].Save});
        FTableItem.push_back(&Items[r.line]);
    }
    FTableFrom = EncodeDate(kTableFirstYear + 1, 1, 1);
    FTableTo = EncodeDate(kTableLastYear - 1, 1, 1);
}

const TOlsonTZRuleItem *TOlsonTZRule::Latest(bool starting, TDateTime t, TDateTime &when, bool guard) const
{
    const TSaveKind kind = starting ? TSaveKind::Starting : TSaveKind::Ending;
    if (!InTable(t))
        return latestAtOrBefore(Items, kind, t, when, guard);
    // Of equal times the later line comes last, and is met first going back.
    auto it = std::upper_bound(FTable.begin(), FTable.end(), t,
                               [](TDateTime v, const TTransition &tr) { return v < tr.When; });
    while (it != FTable.begin()) {
        --it;
        if (hasKind(it->Save, kind)) {
            when = it->When;
            return FTableItem[static_cast<size_t>(it - FTable.begin())];
        }
    }
    return nullptr;
}

const TOlsonTZRuleItem *TOlsonTZRule::Earliest(bool starting, TDateTime t, TDateTime &when, bool guard) const
{
    const TSaveKind kind = starting ? TSaveKind::Starting : TSaveKind::Ending;
    if (!InTable(t))
        return earliestAtOrAfter(Items, kind, t, when, guard);
    auto it = std::lower_bound(FTable.begin(), FTable.end(), t,
                               [](const TTransition &tr, TDateTime v) { return tr.When < v; });
    for (; it != FTable.end(); ++it) {
        if (hasKind(it->Save, kind)) {
            when = it->When;
            return FTableItem[static_cast<size_t>(it - FTable.begin())];
        }
    }
    return nullptr;
}

TDateTime TOlsonTZRule::GetPeriodEnd(TDateTime t) const
{
    TDateTime when = 0;
    return Earliest(false, t, when, false) ? when : OlsonEarliestDateTime;
}

// A period that began and has no end in the rule set (the set runs out while
// daylight saving is on, or the zone line changes first) runs on: the amount
// stays in force, as zic has it.
TDateTime TOlsonTZRule::GetPeriodStart(TDateTime t) const
{
    TDateTime p = 0;
    if (Latest(true, t, p, true)) {
        const TDateTime e = GetPeriodEnd(p);
        if (e <= OlsonEarliestDateTime || t <= e)
            return p;
    }
    TDateTime next = 0;
    return Earliest(true, t, next, true) ? next : OlsonLatestDateTime;
}

double TOlsonTZRule::GetSaveAt(TDateTime t) const
{
    TDateTime p = 0;
    const TOlsonTZRuleItem *start = Latest(true, t, p, false);
    if (!start)
        return 0.0;
    const TDateTime e = GetPeriodEnd(p);
    return e <= OlsonEarliestDateTime || t <= e ? start->Save : 0.0;
}

bool TOlsonTZRule::GetDaylightSavingPeriod(double &amount, TDateTime &start, TDateTime &end, TDateTime t) const
{
    double save = 0;
    if (InTable(t)) {
        // The searches of GetPeriodStart, GetPeriodEnd and GetSaveAt in one
        // pass over the sorted table (no date can fail to form in it).
        const auto begin = FTable.begin(), stop = FTable.end();
        const auto after = std::upper_bound(begin, stop, t, [](TDateTime v, const TTransition &tr) { return v < tr.When; });
        auto firstEndFrom = [&](auto it) { // the first ending at or after *it
            for (; it != stop; ++it)
                if (hasKind(it->Save, TSaveKind::Ending))
                    return it;
            return stop;
        };
        auto began = after;
        while (began != begin) {
            --began;
            if (hasKind(began->Save, TSaveKind::Starting))
                break;
            if (began == begin) {
                began = after;
                break;
            }
        }
        bool inPeriod = false;
        if (began != after) {
            auto atP = began;
            while (atP != begin && (atP - 1)->When == began->When)
                --atP;
            const auto endAfterP = firstEndFrom(atP);
            inPeriod = endAfterP == stop || t <= endAfterP->When;
        }
        if (inPeriod) {
            start = began->When;
            save = began->Save;
        } else {
            auto atT = after;
            while (atT != begin && (atT - 1)->When == t)
                --atT;
            auto next = atT;
            while (next != stop && !hasKind(next->Save, TSaveKind::Starting))
                ++next;
            start = next != stop ? next->When : OlsonLatestDateTime;
        }
        auto atT = after;
        while (atT != begin && (atT - 1)->When == t)
            --atT;
        const auto endAfterT = firstEndFrom(atT);
        end = endAfterT != stop ? endAfterT->When : OlsonEarliestDateTime;
    } else {
        start = GetPeriodStart(t);
        end = GetPeriodEnd(t);
    }
    if (start >= OlsonLatestDateTime)
        return false;
    if (end <= OlsonEarliestDateTime) {
        if (start > t)
            return false; // no period now, and the next one would never end
        end = OlsonLatestDateTime;
    }
    amount = InTable(t) ? save : GetSaveAt(t);
    return true;
}

// ----------------------------------------------------------------------- zones

bool TOlsonTZZoneItem::GetDaylightSaving(double &amount, TDateTime t) const
{
    if (!Rule) {
        if (!FixedSave)
            return false;
        amount = *FixedSave;
        return true;
    }
    double a = 0;
    TDateTime start = 0, end = 0;
    if (!Rule->GetDaylightSavingPeriod(a, start, end, t))
        return false;
    amount = a;
    return true;
}

const TOlsonTZZoneItem *TOlsonTZZone::GetActiveItem(TDateTime t) const
{
    for (const TOlsonTZZoneItem &item : Items)
        if (item.Until > t)
            return &item;
    return nullptr;
}

namespace {

// Zone tables run to the start of this year; later dates are answered line by line.
constexpr int kOffsetTableEndYear = 2200;
// A zone whose lines and rule sets would need more steps than this to work
// out (no real one comes near) keeps to the line-by-line answers.
constexpr qint64 kOffsetTableBudget = 20000000;
constexpr qint64 kBeforeAll = std::numeric_limits<qint64>::min() / 4000;

TDateTime OffsetTableEnd()
{
    static const TDateTime end = EncodeDate(kOffsetTableEndYear, 1, 1);
    return end;
}

qint64 toSeconds(double days)
{
    return std::llround(days * 86400.0);
}

} // namespace

// Follows zic: every line starts with standard time as a guess; the rule
// transitions of each year are taken in the order of their UTC instants, a
// wall-clock time converted with the amount in force just before it. Rule
// transitions before a line's start only set the amount it starts with, and
// the line ends at its until, converted with the amount then in force.
void TOlsonTZZone::BuildOffsetTable()
{
    FSpans.clear();
    std::vector<TSpan> spans;
    qint64 budget = kOffsetTableBudget;
    qint64 start = kBeforeAll;
    struct TTodo {
        qint64 Local;
        const TOlsonTZRuleItem *Item;
    };
    std::vector<TTodo> todo;
    for (size_t i = 0; i < Items.size(); ++i) {
        const TOlsonTZZoneItem &line = Items[i];
        const bool useStart = i > 0;
        const bool useUntil = i + 1 < Items.size();
        const qint64 standard = toSeconds(line.StandardOffset);
        const qint64 untilLocal = toSeconds(line.Until);
        qint64 save = 0;
        auto untilUtc = [&](qint64 amount) {
            switch (line.UntilBase) {
            case TOlsonTimeBase::Utc:
                return untilLocal;
            case TOlsonTimeBase::Standard:
                return untilLocal - standard;
            default:
                return untilLocal - standard - amount;
            }
        };
        if (!line.Rule) {
            save = line.FixedSave ? toSeconds(*line.FixedSave) : 0;
            spans.push_back({useStart ? start : kBeforeAll, 0, qint32(standard), qint32(save), line.FixedSave.has_value()});
        } else {
            const std::vector<TOlsonTZRuleItem> &rules = line.Rule->Items;
            int firstYear = kOffsetTableEndYear;
            for (const TOlsonTZRuleItem &item : rules)
                firstYear = std::min(firstYear, item.FromYear);
            firstYear = std::max(firstYear, 1800);
            const int lastYear = useUntil ? std::min(yearOf(line.Until), kOffsetTableEndYear) : kOffsetTableEndYear;
            budget -= qint64(std::max(0, lastYear - firstYear + 1)) * qint64(rules.size());
            if (budget < 0)
                return; // FSpans stays empty
            if (!useStart)
                spans.push_back({kBeforeAll, 0, qint32(standard), 0, true});
            bool startPending = useStart;
            qint64 startSave = 0;
            for (int year = firstYear; year <= lastYear; ++year) {
                todo.clear();
                for (const TOlsonTZRuleItem &item : rules) {
                    TDateTime date = 0;
                    if (item.AppliesTo(year) && dayInMonth(year, item.Month, item.Day, item.Weekday, date))
                        todo.push_back({toSeconds(date + item.At), &item});
                }
                budget -= qint64(todo.size()) * qint64(todo.size());
                if (budget < 0)
                    return;
                while (!todo.empty()) {
                    // The one that takes effect first; of equal instants the earlier line.
                    size_t k = 0;
                    qint64 kTime = 0;
                    for (size_t j = 0; j < todo.size(); ++j) {
                        const TOlsonTZRuleItem &r = *todo[j].Item;
                        qint64 offset = r.AtBase == TOlsonTimeBase::Utc ? 0 : standard;
                        if (r.AtBase == TOlsonTimeBase::Wall)
                            offset += save;
                        const qint64 when = todo[j].Local - offset;
                        if (j == 0 || when < kTime) {
                            k = j;
                            kTime = when;
                        }
                    }
                    const TOlsonTZRuleItem &rule = *todo[k].Item;
                    todo.erase(todo.begin() + qsizetype(k));
                    if (useUntil && kTime >= untilUtc(save))
                        break;
                    save = toSeconds(rule.Save);
                    if (startPending && kTime == start)
                        startPending = false;
                    if (startPending && kTime < start) {
                        startSave = save;
                        continue;
                    }
                    spans.push_back({kTime, 0, qint32(standard), qint32(save), true});
                }
            }
            if (startPending)
                spans.push_back({start, 0, qint32(standard), qint32(startSave), true});
        }
        if (!useUntil)
            break;
        start = untilUtc(save);
    }
    if (spans.empty())
        return;
    std::stable_sort(spans.begin(), spans.end(), [](const TSpan &a, const TSpan &b) { return a.Utc < b.Utc; });
    // Of two changes at the same instant the later one holds.
    std::vector<TSpan> merged;
    merged.reserve(spans.size());
    for (const TSpan &span : spans) {
        if (!merged.empty() && merged.back().Utc == span.Utc)
            merged.back() = span;
        else
            merged.push_back(span);
    }
    for (size_t k = 0; k < merged.size(); ++k)
        merged[k].LocalStart = k == 0 ? kBeforeAll
                                      : merged[k].Utc + merged[k - 1].Standard + merged[k - 1].Save;
    FSpans = std::move(merged);
}

const TOlsonTZZone::TSpan *TOlsonTZZone::SpanAt(TDateTime t, TOlsonTimeKind kind) const
{
    if (!std::isfinite(t))
        return nullptr;
    // Compared in milliseconds, so that the last moment before a change is
    // still before it.
    const qint64 ms = std::llround(t * 86400000.0);
    // Wall-clock times: a change happens at the time the clocks showed just
    // before it, so a repeated hour answers its first offset, and a skipped
    // one the offset after the change.
    const auto after = kind == TOlsonTimeKind::Utc
                           ? std::upper_bound(FSpans.begin(), FSpans.end(), ms,
                                              [](qint64 v, const TSpan &span) { return v < span.Utc * 1000; })
                           : std::upper_bound(FSpans.begin(), FSpans.end(), ms, [](qint64 v, const TSpan &span) {
                                 return v < span.LocalStart * 1000;
                             });
    if (after == FSpans.begin())
        return nullptr;
    return &*(after - 1);
}

bool TOlsonTZZone::GetStandardOffset(double &offset, TDateTime t, TOlsonTimeKind kind) const
{
    if (HasOffsetTable() && t < OffsetTableEnd()) {
        const TSpan *span = SpanAt(t, kind);
        if (!span)
            return false;
        offset = span->Standard / 86400.0;
        return true;
    }
    const TOlsonTZZoneItem *item = GetActiveItem(t);
    if (!item)
        return false;
    offset = item->StandardOffset;
    return true;
}

double TOlsonTZZone::StandardOffsetAt(TDateTime t) const
{
    double offset = 0;
    return GetStandardOffset(offset, t) ? offset : 0.0;
}

bool TOlsonTZZone::GetDaylightSaving(double &amount, TDateTime t, TOlsonTimeKind kind) const
{
    if (HasOffsetTable() && t < OffsetTableEnd()) {
        const TSpan *span = SpanAt(t, kind);
        if (!span || !span->HasSaving)
            return false;
        amount = span->Save / 86400.0;
        return true;
    }
    const TOlsonTZZoneItem *item = GetActiveItem(t);
    return item && item->GetDaylightSaving(amount, t);
}

double TOlsonTZZone::DaylightSavingAt(TDateTime t, TOlsonTimeKind kind) const
{
    double amount = 0;
    return GetDaylightSaving(amount, t, kind) ? amount : 0.0;
}

// -------------------------------------------------------------------- database

size_t qHash(const TOlsonTZData::CiKey &key, size_t seed) noexcept
{
    size_t h = seed ^ 0x9e3779b97f4a7c15ULL;
    for (const QChar c : key.Text) {
        char16_t u = c.unicode();
        if (u < 128) {
            if (u >= 'A' && u <= 'Z')
                u += 'a' - 'A';
        } else {
            u = c.toCaseFolded().unicode();
        }
        h = (h ^ u) * 0x100000001b3ULL;
    }
    return h;
}

TOlsonTZData::TOlsonTZData() = default;
TOlsonTZData::~TOlsonTZData() = default;

void TOlsonTZData::Clear()
{
    FAliases.clear();
    FAliasIndex.clear();
    FZoneIndex.clear();
    FRuleIndex.clear();
    FZones.clear();
    FRules.clear();
}

const TOlsonTZRule *TOlsonTZData::FindRule(const QString &name) const
{
    EnsureLoaded();
    return FRuleIndex.value(CiKey{name}, nullptr);
}

TOlsonTZZone *TOlsonTZData::FindZoneForChange(const QString &id) const
{
    const CiKey key{id};
    if (TOlsonTZZone *zone = FZoneIndex.value(key, nullptr))
        return zone;
    return FAliasIndex.value(key, nullptr);
}

const TOlsonTZZone *TOlsonTZData::FindZone(const QString &id) const
{
    EnsureLoaded();
    return FindZoneForChange(id);
}

void TOlsonTZData::AddAlias(const QString &alias, TOlsonTZZone *zone)
{
    FAliases.emplace_back(alias, zone);
    // The first of duplicate aliases wins.
    const CiKey key{alias};
    if (!FAliasIndex.contains(key))
        FAliasIndex.insert(key, zone);
}

void TOlsonTZData::RebuildZoneIndex()
{
    FZoneIndex.clear();
    for (const auto &zone : FZones) {
        const CiKey key{zone->Id};
        if (!FZoneIndex.contains(key))
            FZoneIndex.insert(key, zone.get());
    }
}

bool TOlsonTZData::AddRule(const QString &name, const QString &from, const QString &to, const QString & /*type*/,
                           const QString &in, const QString &on, const QString &at, const QString &save,
                           const QString & /*letter*/)
{
    // A column that cannot be read drops this one line (with a note in the
    // log) rather than keeping a half-read entry or ending the whole load.
    TOlsonTZRuleItem item;
    const QString fromText = from.trimmed(), toText = to.trimmed(), inText = in.trimmed();
    const QString onText = on.trimmed(), atText = at.trimmed(), saveText = save.trimmed();
    QString problem;
    auto readAmount = [](const QString &text, double &value) {
        int hour = 0, minute = 0;
        bool minuteOk = true;
        if (!readTimeOfDay(text, hour, minute, minuteOk) || !minuteOk)
            return false;
        const bool negative = text.startsWith(u'-');
        if (hour < -23 || hour > 47 || minute < 0)
            return false; // beyond what a day's wrap can hold
        hour = std::abs(hour);
        if (hour >= 24)
            hour -= 24; // 24:00 reads as 0:00 of the same day
        value = (hour * 60.0 + minute) / 1440.0;
        if (negative)
            value = -value;
        return true;
    };
    if (fromText == QLatin1String("min"))
        item.FromYear = 0;
    else if (!toInt(fromText, item.FromYear))
        problem = QStringLiteral("FROM");
    if (problem.isEmpty()) {
        if (toText == QLatin1String("only"))
            item.ToYear = item.FromYear;
        else if (toText == QLatin1String("max"))
            item.ToYear = 3000;
        else if (!toInt(toText, item.ToYear))
            problem = QStringLiteral("TO");
    }
    if (problem.isEmpty()) {
        item.Month = monthNumber(inText);
        if (item.Month == 0)
            problem = QStringLiteral("Unknown \"In\"");
    }
    if (problem.isEmpty()) {
        if (!readOn(onText, item.Day, item.Weekday))
            problem = QStringLiteral("Unknown \"AOn\"");
    }
    if (problem.isEmpty()) {
        int seconds = 0;
        if (!readSourceTime(atText, seconds, item.AtBase))
            problem = QStringLiteral("Unknown \"AAt\"");
        item.At = seconds / 86400.0;
    }
    if (problem.isEmpty() && !readAmount(saveText, item.Save))
        problem = QStringLiteral("Unknown \"ASave\"");
    if (!problem.isEmpty()) {
        logReaderNote(QStringLiteral("Time-zone rule line skipped (%1): Rule %2 %3 %4 - %5 %6 %7 %8")
                          .arg(problem, name, from, to, in, on, at, save));
        return false;
    }

    const CiKey key{name};
    TOlsonTZRule *rule = FRuleIndex.value(key, nullptr);
    if (!rule) {
        FRules.push_back(std::make_unique<TOlsonTZRule>());
        rule = FRules.back().get();
        rule->Name = name;
        FRuleIndex.insert(key, rule);
    }
    rule->Items.push_back(item);
    if (rule->HasTransitionTable()) // an entry added after loading
        rule->BuildTransitionTable();
    if (!FLoading)
        BuildOffsetTables();
    return true;
}

void TOlsonTZData::AddZone(const QString &id, const QString &gmtoff, const QString &rules, const QString &until)
{
    TOlsonTZZoneItem item;
    const QString rulesText = rules.trimmed();
    item.Rule = rulesText == QLatin1String("-") ? nullptr : FRuleIndex.value(CiKey{rulesText}, nullptr);
    // A fixed amount ("1:00") is daylight saving all through the line.
    if (!item.Rule && !rulesText.isEmpty() && (rulesText[0].isDigit() || rulesText.startsWith(u'-'))
        && rulesText != QLatin1String("-")) {
        int hour = 0, minute = 0;
        bool minuteOk = true;
        if (readTimeOfDay(rulesText, hour, minute, minuteOk) && minuteOk && hour > -24 && hour < 24 && minute >= 0) {
            const double amount = (std::abs(hour) * 60.0 + minute) / 1440.0;
            item.FixedSave = rulesText.startsWith(u'-') ? -amount : amount;
        }
    }

    // GMTOFF: [-]h[:m[:s]], an unreadable part counting 0.
    QString off = gmtoff.trimmed();
    const bool negative = off.size() > 1 && off.startsWith(u'-');
    if (negative)
        off.remove(0, 1);
    const QStringList parts = off.split(u':');
    int hms[3] = {0, 0, 0};
    for (int i = 0; i < 3 && i < parts.size(); ++i)
        if (!toInt(parts[i], hms[i]))
            hms[i] = 0;
    TDateTime offset = 0;
    if (!TryEncodeTime(hms[0], hms[1], hms[2], 0, offset))
        fail(QStringLiteral("Invalid time offset \"%1\" of zone %2").arg(gmtoff, id), 0);
    item.StandardOffset = negative ? -offset : offset;

    // UNTIL: year, month name, day, time.
    QByteArray untilBytes = toAnsi(until.trimmed());
    const QString yearText = ansiText(nextToken(untilBytes));
    const QString monthText = ansiText(nextToken(untilBytes));
    const QString dayText = ansiText(nextToken(untilBytes));
    const QString rest = ansiText(untilBytes);
    int year = 0;
    if (toInt(yearText, year) && year != 0) {
        const int month = monthNumber(monthText);
        int day = 0, weekday = 0;
        if (month == 0) {
            item.Until = EncodeDate(std::clamp(year, 1, 9999), 1, 1);
        } else if ((!toInt(dayText, day) || day == 0) && !readOn(dayText, day, weekday)) {
            item.Until = EncodeDate(std::clamp(year, 1, 9999), month, 1);
        } else {
            // A trailing comment is no part of the time; a time that cannot
            // be read counts as 0:00 on the wall clock.
            int seconds = 0;
            const QString timeText = rest.left(rest.indexOf(u'#')).trimmed();
            if (!timeText.isEmpty() && !readSourceTime(timeText, seconds, item.UntilBase)) {
                seconds = 0;
                item.UntilBase = TOlsonTimeBase::Wall;
            }
            TDateTime date = 0;
            // "lastSun" and "Sun>=8" name their day exactly, as in rule lines;
            // "24:00" is midnight at the end of the day: the next day's 0:00.
            if (!dayInMonth(year, month, day, weekday, date) || seconds > 86400)
                fail(QStringLiteral("Invalid until \"%1\" of zone %2").arg(until, id), 0);
            item.Until = date + seconds / 86400.0;
        }
        if (item.Until <= OlsonEarliestDateTime + 0.1)
            fail(QStringLiteral("Unknown Date"), 4960);
    }

    TOlsonTZZone *zone = FindZoneForChange(id);
    if (!zone) {
        FZones.push_back(std::make_unique<TOlsonTZZone>());
        zone = FZones.back().get();
        zone->Id = id;
        if (const olsontz::TZoneCountry *row = olsontz::FindZoneCountry(id)) {
            zone->Alpha2 = QLatin1String(row->Alpha2);
            zone->Alpha3 = QLatin1String(row->Alpha3);
        }
        const CiKey key{id};
        if (!FZoneIndex.contains(key))
            FZoneIndex.insert(key, zone);
    }
    zone->Items.push_back(item);
    if (!FLoading)
        zone->BuildOffsetTable();
}

void TOlsonTZData::BuildOffsetTables()
{
    for (auto &zone : FZones)
        zone->BuildOffsetTable();
}

void TOlsonTZData::LoadFromFile(const QString &file, std::vector<std::pair<QString, QString>> &links)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        fail(QStringLiteral("Cannot read \"%1\"").arg(file), 0);
    QList<QByteArray> lines = f.readAll().split('\n');
    for (QByteArray &line : lines)
        if (line.endsWith('\r'))
            line.chop(1);

    for (const QByteArray &source : std::as_const(lines)) {
        if (source.startsWith("Rule")) {
            QByteArray line = source;
            nextToken(line);
            QString f9[9];
            bool complete = true;
            for (QString &field : f9) {
                field = ansiText(nextToken(line));
                complete = complete && !field.isEmpty();
            }
            if (!complete) {
                logReaderNote(QStringLiteral("Time-zone rule line skipped (a column is missing): %1").arg(ansiText(source)));
                continue;
            }
            AddRule(f9[0], f9[1], f9[2], f9[3], f9[4], f9[5], f9[6], f9[7], f9[8]);
        } else if (source.startsWith("Link")) {
            QByteArray line = source.mid(4).trimmed();
            const QString target = ansiText(nextToken(line));
            while (!line.isEmpty())
                links.emplace_back(ansiText(nextToken(line)), target);
        }
    }

    const qsizetype n = lines.size();
    qsizetype i = 0;
    while (i < n) {
        if (!lines[i].startsWith("Zone")) {
            ++i;
            continue;
        }
        QString id;
        qsizetype j = i;
        for (; j < n; ++j) {
            const QByteArray &source = lines[j];
            const bool zoneLine = source.startsWith("Zone");
            if (!zoneLine && !source.startsWith('\t') && !source.startsWith('#'))
                break;
            if (source.startsWith('#'))
                continue;
            QByteArray line = source;
            nextToken(line);
            if (zoneLine)
                id = ansiText(nextToken(line));
            const QByteArray off = nextToken(line);
            const QByteArray rules = nextToken(line);
            nextToken(line); // FORMAT
            // An empty column was only ever reported, the line is still taken.
            if (off.startsWith('#')) // "#STDOFF" and other indented remarks
                continue;
            AddZone(id, ansiText(off), ansiText(rules), ansiText(line));
        }
        i = j + 1;
    }
}

void TOlsonTZData::LoadFromFolderOnFirstUse(const QByteArray &folder)
{
    const QDir dir(fromAnsi(folder));
    for (const QString &name : dir.entryList(QDir::Files, QDir::Name))
        if (!QFileInfo(dir.filePath(name)).isReadable())
            fail(QStringLiteral("Cannot read \"%1\"").arg(dir.filePath(name)), 0);
    const std::lock_guard lock(FPendingLock);
    FPendingFolder = folder;
    FPending.store(true, std::memory_order_release);
}

void TOlsonTZData::EnsureLoaded() const
{
    // Parsing every zone file takes longer than the rest of the window's
    // start together: it waits until a zone is first asked for.
    if (!FPending.load(std::memory_order_acquire))
        return;
    const std::lock_guard lock(FPendingLock);
    if (!FPending.load(std::memory_order_relaxed))
        return;
    try {
        const_cast<TOlsonTZData *>(this)->Read(FPendingFolder);
    } catch (const EOlsonTZDataError &error) {
        logReaderNote(QString::fromUtf8(error.what()));
    }
    FPending.store(false, std::memory_order_release);
}

void TOlsonTZData::LoadFromFolder(const QByteArray &folder)
{
    // A folder still waiting is replaced.
    const std::lock_guard lock(FPendingLock);
    FPending.store(false, std::memory_order_release);
    Read(folder);
}

void TOlsonTZData::Read(const QByteArray &folder)
{
    Clear();
    // A load that ends early leaves its zones answering line by line.
    FLoading = true;
    struct TLoadingEnd {
        bool &Flag;
        ~TLoadingEnd() { Flag = false; }
    } loadingEnd{FLoading};
    const QDir dir(fromAnsi(folder));
    std::vector<std::pair<QString, QString>> links;
    // Sorted by name: the rule sets a file's zones name resolve only against
    // those read so far, and the result must not depend on the listing order.
    for (const QString &name : dir.entryList(QDir::Files, QDir::Name))
        LoadFromFile(dir.filePath(name), links);

    for (const auto &[alias, target] : links)
        if (alias.contains(u'/'))
            AddAlias(alias, FindZoneForChange(target));
    AddAlias(QStringLiteral("Asia/Calcutta"), FindZoneForChange(QStringLiteral("Asia/Kolkata")));

    // By standard offset today, then by id; offsets within a millisecond tie.
    const TDateTime now = Now();
    std::vector<std::pair<double, std::unique_ptr<TOlsonTZZone>>> keyed;
    keyed.reserve(FZones.size());
    for (auto &zone : FZones) {
        const double offset = zone->StandardOffsetAt(now);
        keyed.emplace_back(offset, std::move(zone));
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) {
        if (!isZero(a.first - b.first))
            return a.first < b.first;
        return a.second->Id.compare(b.second->Id, Qt::CaseInsensitive) < 0;
    });
    FZones.clear();
    for (auto &[offset, zone] : keyed)
        FZones.push_back(std::move(zone));
    RebuildZoneIndex();
    for (auto &rule : FRules)
        rule->BuildTransitionTable();
    BuildOffsetTables();
}

bool TOlsonTZData::GetStandardOffset(const QString &id, TDateTime t, double &offset, TOlsonTimeKind kind) const
{
    const TOlsonTZZone *zone = FindZone(id);
    return zone && zone->GetStandardOffset(offset, t, kind);
}

bool TOlsonTZData::GetDaylightSaving(const QString &id, TDateTime t, double &amount, TOlsonTimeKind kind) const
{
    const TOlsonTZZone *zone = FindZone(id);
    return zone && zone->GetDaylightSaving(amount, t, kind);
}

void TOlsonTZData::GetZoneList(const std::vector<TDateTime> &dates, bool withDaylightSaving,
                               std::vector<std::unique_ptr<TOlsonTZSimpleItem>> &list) const
{
    EnsureLoaded();
    for (const auto &zone : FZones) {
        auto entry = std::make_unique<TOlsonTZSimpleItem>();
        entry->Id = zone->Id;
        entry->Alpha2 = zone->Alpha2;
        entry->Alpha3 = zone->Alpha3;
        entry->StandardOffset = dates.empty() ? 0.0 : zone->StandardOffsetAt(dates.front());
        entry->DateCount = static_cast<int>(dates.size());
        if (withDaylightSaving) {
            for (const TDateTime date : dates) {
                const double amount = zone->DaylightSavingAt(date);
                if (!isZero(amount)) {
                    entry->DaylightSaving = amount;
                    ++entry->DaylightSavingCount;
                }
            }
        }
        list.push_back(std::move(entry));
    }
}
