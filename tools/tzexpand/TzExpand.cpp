// SPDX-License-Identifier: GPL-3.0-or-later
// Expands zic's compact input file (tzdata.zi, the only tz source form Debian
// ships) into the long form of the tz source files that the program's
// time-zone reader reads: full keywords, month and weekday names, times as
// h:mm, tab-separated columns and zone continuation lines indented with tabs.
//
//   lodestamp_tzexpand <tzdata.zi> <output folder>
//
// The reader compares rule names without regard to case while zic's compact
// names differ only in case ("d" and "D"), so rule names are made unique.
// The reader also knows only positive daylight saving; a zone line whose rule
// set goes negative in its years is rewritten as the equivalent standard
// offset plus non-negative amounts, the way the tz project's own rearguard
// form does it.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Tokens = std::vector<std::string>;

Tokens split(const std::string &line)
{
    Tokens t;
    std::istringstream in(line);
    std::string s;
    while (in >> s) {
        if (s[0] == '#')
            break;
        t.push_back(s);
    }
    return t;
}

std::string lower(std::string s)
{
    for (char &c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// zic accepts any unambiguous prefix of a name, in any letter case.
std::string expandPrefix(const std::string &word, const std::vector<std::string> &names, size_t keep)
{
    const std::string w = lower(word);
    std::string found;
    for (const std::string &n : names) {
        if (!w.empty() && lower(n).compare(0, w.size(), w) == 0) {
            if (!found.empty())
                throw std::runtime_error("ambiguous name: " + word);
            found = n;
        }
    }
    if (found.empty())
        throw std::runtime_error("unknown name: " + word);
    return found.substr(0, keep);
}

const std::vector<std::string> kMonths = {"January", "February", "March",     "April",   "May",      "June",
                                          "July",    "August",   "September", "October", "November", "December"};
const std::vector<std::string> kWeekdays = {"Monday", "Tuesday", "Wednesday", "Thursday",
                                            "Friday", "Saturday", "Sunday"};

std::string month(const std::string &s) { return expandPrefix(s, kMonths, 3); }
int monthIndex(const std::string &full3)
{
    for (size_t i = 0; i < kMonths.size(); ++i)
        if (kMonths[i].compare(0, 3, full3) == 0)
            return static_cast<int>(i);
    return -1;
}
// Days since 1970-01-01 of a civil date (proleptic Gregorian).
long civilDays(long y, int m, int d)
{
    y -= m <= 2;
    const long era = (y >= 0 ? y : y - 399) / 400;
    const long yoe = y - era * 400;
    const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

int daysInMonth(long y, int m)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return m == 2 && leap ? 29 : days[m - 1];
}

// 0 Monday .. 6 Sunday
int weekdayOf(long days)
{
    return static_cast<int>(((days % 7) + 7 + 3) % 7);
}

std::string weekday(const std::string &s) { return expandPrefix(s, kWeekdays, 3); }

// ON / the day of UNTIL: "5", "lastSu", "Su>=8", "Sa<=30".
std::string day(const std::string &s)
{
    if (lower(s).rfind("last", 0) == 0)
        return "last" + weekday(s.substr(4));
    for (const char *op : {">=", "<="}) {
        const size_t p = s.find(op);
        if (p != std::string::npos)
            return weekday(s.substr(0, p)) + op + s.substr(p + 2);
    }
    return s;
}

std::string year(const std::string &s)
{
    if (s.empty() || !std::isalpha(static_cast<unsigned char>(s[0])))
        return s;
    const std::string word = expandPrefix(s, {"minimum", "maximum", "only"}, 7);
    return word == "only" ? word : word.substr(0, 3);
}

// A time of day or an amount in seconds, signed; the suffix letter apart.
struct Time {
    long seconds = 0;
    std::string suffix;
};

Time parseTime(const std::string &s)
{
    Time t;
    std::string body = s;
    while (!body.empty() && std::isalpha(static_cast<unsigned char>(body.back()))) {
        t.suffix.insert(t.suffix.begin(), body.back());
        body.pop_back();
    }
    bool negative = false;
    if (!body.empty() && body[0] == '-') {
        negative = true;
        body.erase(0, 1);
    }
    long parts[3] = {0, 0, 0};
    int n = 0;
    std::istringstream in(body);
    std::string p;
    while (std::getline(in, p, ':') && n < 3)
        parts[n++] = p.empty() ? 0 : std::stol(p);
    t.seconds = parts[0] * 3600 + parts[1] * 60 + parts[2];
    if (negative)
        t.seconds = -t.seconds;
    return t;
}

std::string formatTime(const Time &t, bool zeroPlain)
{
    if (zeroPlain && t.seconds == 0 && t.suffix.empty())
        return "0";
    long v = t.seconds < 0 ? -t.seconds : t.seconds;
    char buf[48];
    if (v % 60)
        std::snprintf(buf, sizeof buf, "%s%ld:%02ld:%02ld", t.seconds < 0 ? "-" : "", v / 3600, v / 60 % 60, v % 60);
    else
        std::snprintf(buf, sizeof buf, "%s%ld:%02ld", t.seconds < 0 ? "-" : "", v / 3600, v / 60 % 60);
    return buf + t.suffix;
}

std::string time(const std::string &s, bool zeroPlain = false) { return formatTime(parseTime(s), zeroPlain); }

// The day (days since 1970) an expanded IN/ON pair names in a year.
long dayOf(long y, const std::string &mon, const std::string &on)
{
    const int m = monthIndex(mon) + 1;
    auto wd = [](const std::string &name) {
        for (int i = 0; i < 7; ++i)
            if (kWeekdays[i].compare(0, 3, name) == 0)
                return i;
        return 0;
    };
    if (on.rfind("last", 0) == 0) {
        long d = civilDays(y, m, daysInMonth(y, m));
        while (weekdayOf(d) != wd(on.substr(4)))
            --d;
        return d;
    }
    for (const char *op : {">=", "<="}) {
        const size_t p = on.find(op);
        if (p != std::string::npos) {
            long d = civilDays(y, m, std::stoi(on.substr(p + 2)));
            while (weekdayOf(d) != wd(on.substr(0, p)))
                d += op[0] == '>' ? 1 : -1;
            return d;
        }
    }
    return civilDays(y, m, std::stoi(on));
}

bool isAmount(const std::string &s)
{
    return !s.empty() && (std::isdigit(static_cast<unsigned char>(s[0])) || (s[0] == '-' && s.size() > 1));
}

struct Rule {
    Tokens f; // NAME FROM TO TYPE IN ON AT SAVE LETTER, already expanded except NAME
    int from = 0, to = 0;
    long save = 0;
};

struct ZoneLine {
    std::string gmtoff, rules, format;
    Tokens until;
    int untilYear = 0; // 0: open end
};

struct Zone {
    std::string name;
    std::vector<ZoneLine> lines;
};

long transitionDay(const Rule &r, int year) { return dayOf(year, r.f[4], r.f[5]); }

// The day an UNTIL names (its time of day is left aside).
long dayNumber(const Tokens &until)
{
    const long y = std::stol(until[0]);
    if (until.size() < 2)
        return civilDays(y, 1, 1);
    return dayOf(y, month(until[1]), until.size() > 2 ? day(until[2]) : "1");
}

int yearNumber(const std::string &s, int minValue)
{
    if (s == "min")
        return minValue;
    if (s == "max")
        return 1000000;
    return std::stoi(s);
}

std::string joinUntil(const Tokens &u)
{
    std::string r;
    for (size_t i = 0; i < u.size(); ++i) {
        if (i)
            r += ' ';
        if (i == 0)
            r += u[i];
        else if (i == 1)
            r += month(u[i]);
        else if (i == 2)
            r += day(u[i]);
        else
            r += time(u[i]);
    }
    return r;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::cerr << "usage: lodestamp_tzexpand <tzdata.zi> <output folder>\n";
        return 2;
    }
    try {
        std::ifstream in(argv[1]);
        if (!in) {
            std::cerr << "cannot read " << argv[1] << '\n';
            return 1;
        }
        std::string version;
        std::map<std::string, std::vector<Rule>> rules; // by original name
        std::vector<std::string> ruleOrder;
        std::vector<Zone> zones;
        std::vector<std::pair<std::string, std::string>> links;
        std::string line;
        while (std::getline(in, line)) {
            if (line.rfind("# version ", 0) == 0)
                version = line.substr(10);
            const Tokens t = split(line);
            if (t.empty())
                continue;
            const std::string kw = lower(t[0]);
            if (kw == "r" || kw == "rule") {
                if (t.size() < 10)
                    throw std::runtime_error("short rule line: " + line);
                Rule r;
                r.f = {t[1], year(t[2]), year(t[3]), t[4], month(t[5]), day(t[6]), time(t[7]), time(t[8], true), t[9]};
                r.from = yearNumber(r.f[1], -1000000);
                r.to = r.f[2] == "only" ? r.from : yearNumber(r.f[2], -1000000);
                r.save = parseTime(t[8]).seconds;
                if (!rules.count(t[1]))
                    ruleOrder.push_back(t[1]);
                rules[t[1]].push_back(r);
            } else if (kw == "z" || kw == "zone") {
                if (t.size() < 5)
                    throw std::runtime_error("short zone line: " + line);
                zones.push_back({t[1], {}});
                zones.back().lines.push_back({t[2], t[3], t[4], Tokens(t.begin() + 5, t.end()), 0});
            } else if (kw == "l" || kw == "link") {
                if (t.size() < 3)
                    throw std::runtime_error("short link line: " + line);
                links.emplace_back(t[1], t[2]);
            } else if (isAmount(t[0]) && !zones.empty()) {
                if (t.size() < 3)
                    throw std::runtime_error("short zone line: " + line);
                zones.back().lines.push_back({t[0], t[1], t[2], Tokens(t.begin() + 3, t.end()), 0});
            } else {
                throw std::runtime_error("unknown line: " + line);
            }
        }
        for (Zone &z : zones)
            for (ZoneLine &l : z.lines)
                l.untilYear = l.until.empty() ? 0 : std::stoi(l.until[0]);

        // Unique names without regard to case.
        std::map<std::string, std::string> newName;
        std::set<std::string> taken;
        for (const std::string &n : ruleOrder) {
            std::string candidate = n;
            for (int i = 2; taken.count(lower(candidate)); ++i)
                candidate = n + "_" + std::to_string(i);
            taken.insert(lower(candidate));
            newName[n] = candidate;
        }

        // Negative daylight saving: a zone line whose rule set has a negative
        // amount in the years the line covers gets a rule set of its own with
        // every amount raised by the most negative one and a standard offset
        // lowered by as much (the sum, the time on the clock, is unchanged).
        // The new set starts with the state in force when the line begins, and
        // a set that runs out is followed by a fixed line with its last state.
        std::vector<std::pair<std::string, std::vector<Rule>>> extraRules;
        for (Zone &z : zones) {
            Tokens start; // UNTIL of the line before
            z.lines.reserve(z.lines.size() * 2); // a tail line never moves the others
            for (size_t li = 0; li < z.lines.size(); ++li) {
                ZoneLine &l = z.lines[li];
                const int startYear = start.empty() ? -1000000 : std::stoi(start[0]);
                const int endYear = l.untilYear ? l.untilYear : 1000000;
                auto it = rules.find(l.rules);
                long minSave = 0;
                if (it != rules.end())
                    for (const Rule &r : it->second)
                        if (r.to >= startYear && r.from <= endYear)
                            minSave = std::min(minSave, r.save);
                if (minSave < 0 && !start.empty()) {
                    const std::string name = newName[l.rules] + "_" + std::to_string(startYear);
                    const long startDay = dayNumber(start);
                    // The state at the line's start: the latest transition before it.
                    long stateSave = 0, stateDay = -1000000000;
                    int lastTo = -1000000;
                    const Rule *last = nullptr;
                    long lastDay = -1000000000;
                    std::vector<Rule> used;
                    for (const Rule &r : it->second) {
                        for (int y = startYear - 1; y <= startYear; ++y) {
                            const long d = r.from <= y && y <= r.to ? transitionDay(r, y) : -1000000001;
                            if (d > -1000000000 && d <= startDay && d >= stateDay) {
                                stateDay = d;
                                stateSave = r.save;
                            }
                        }
                        if (r.from > startYear && r.from <= endYear) {
                            Rule shifted = r;
                            shifted.save -= minSave;
                            shifted.f[7] = formatTime({shifted.save, ""}, true);
                            used.push_back(shifted);
                            lastTo = std::max(lastTo, r.to);
                        }
                    }
                    for (const Rule &r : it->second)
                        if (r.from <= lastTo && lastTo <= r.to && transitionDay(r, lastTo) >= lastDay) {
                            lastDay = transitionDay(r, lastTo);
                            last = &r;
                        }
                    // The first rule falls at the start of the line's first
                    // day, no later than the line's start: it only sets the
                    // amount the line starts with (zic takes a rule at the
                    // line's own wall-clock time, read with no amount yet in
                    // force, as a change up to an hour after the start).
                    Rule first;
                    first.f = {name, std::to_string(startYear), "only", "-", start.size() > 1 ? month(start[1]) : "Jan",
                               start.size() > 2 ? day(start[2]) : "1", "0:00",
                               formatTime({stateSave - minSave, ""}, true), "-"};
                    used.insert(used.begin(), first);
                    if (l.untilYear == 0 && lastTo < 1000000 && last) {
                        Time fixed = parseTime(l.gmtoff);
                        fixed.seconds += last->save;
                        ZoneLine tail{formatTime(fixed, false), "-", l.format, {}, 0};
                        l.until = {std::to_string(lastTo + 1)};
                        l.untilYear = lastTo + 1;
                        z.lines.push_back(tail);
                    }
                    if (!newName.count(name))
                        extraRules.emplace_back(name, used);
                    Time off = parseTime(l.gmtoff);
                    off.seconds += minSave;
                    l.gmtoff = formatTime(off, false);
                    newName[name] = name;
                    l.rules = name;
                }
                start = l.until;
            }
        }

        namespace fs = std::filesystem;
        const fs::path dir = argv[2];
        fs::create_directories(dir);
        const fs::path tmp = dir / "tzdata.tmp";
        {
            std::ofstream out(tmp, std::ios::trunc);
            out << "# tz source data " << version << ", expanded from " << argv[1] << "\n\n";
            auto writeRules = [&](const std::string &name, const std::vector<Rule> &list) {
                for (const Rule &r : list) {
                    out << "Rule\t" << name;
                    for (size_t i = 1; i < r.f.size(); ++i)
                        out << '\t' << r.f[i];
                    out << '\n';
                }
            };
            // Negative entries were only ever in force on lines that now use a
            // raised copy of their set; the reader could not read them anyway.
            for (const std::string &n : ruleOrder) {
                std::vector<Rule> kept;
                for (const Rule &r : rules[n])
                    if (r.save >= 0)
                        kept.push_back(r);
                writeRules(newName[n], kept);
            }
            for (const auto &[name, list] : extraRules)
                writeRules(name, list);
            out << '\n';
            for (const Zone &z : zones) {
                bool first = true;
                for (const ZoneLine &l : z.lines) {
                    out << (first ? "Zone\t" + z.name + "\t" : std::string("\t\t\t"));
                    first = false;
                    const std::string ruleText =
                        l.rules == "-" ? l.rules : isAmount(l.rules) ? time(l.rules) : newName.at(l.rules);
                    out << time(l.gmtoff) << '\t' << ruleText << '\t' << l.format;
                    if (!l.until.empty())
                        out << '\t' << joinUntil(l.until);
                    out << '\n';
                }
                out << '\n';
            }
            for (const auto &[target, alias] : links)
                out << "Link\t" << target << '\t' << alias << '\n';
            if (!out)
                throw std::runtime_error("cannot write " + tmp.string());
        }
        fs::rename(tmp, dir / "tzdata");
        std::ofstream(dir / "version", std::ios::trunc) << version << '\n';
    } catch (const std::exception &e) {
        std::cerr << "lodestamp_tzexpand: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
