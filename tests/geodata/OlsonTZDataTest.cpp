// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/TestSupport.h"
#include "foundation/VuskLogger.h"
#include "geodata/OlsonTZData.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <thread>

using namespace platform;

namespace {

// Loads small tz source texts from temporary folders into TOlsonTZData and checks what comes out:
// rules, zones and aliases first, then standard offsets and daylight saving amounts at chosen
// moments. A test adds its files to a Fixture, loads them and asks by id. Date-times, offsets and
// amounts are all counted in days, so an hour is 1/24 and results are compared with a tolerance of
// one millisecond. The last test reads the data file from the build directory instead and checks
// its form.
constexpr double kHour = 1.0 / 24.0;
constexpr double kMs = 1.0 / 86400000.0;

TDateTime at(int y, int m, int d, int h = 0, int n = 0)
{
    return testsupport::EncodeDateTime(y, m, d, h, n, 0, 0);
}

// A folder of tz source files, loaded.
struct Fixture {
    // Declared before the data, so it is destroyed after it and the folder outlasts the object
    // that reads from it.
    QTemporaryDir dir;
    TOlsonTZData data;

    // Files have to be added before load. Their names matter as well, because they decide the
    // order of reading, and a zone can use only rule sets read before it.
    void add(const QString &name, const QByteArray &text) { testsupport::writeFile(dir.filePath(name), text); }
    void load() { data.LoadFromFolder(QFile::encodeName(dir.path())); }
};

// The rules stand before the zones that use them. The links include one that goes through another
// link, one to a zone that does not exist and one whose alias has no slash.
const QByteArray kEurope = "Rule\tEU\t1981\tmax\t-\tMar\tlastSun\t 1:00u\t1:00\tS\n"
                           "Rule\tEU\t1996\tmax\t-\tOct\tlastSun\t 1:00u\t0\t-\n"
                           "Rule\tS\t2007\tmax\t-\tOct\tSun>=8\t0:00\t1:00\tS\n"
                           "Rule\tS\t2008\tmax\t-\tFeb\tSun>=15\t0:00\t0\t-\n"
                           "\n"
                           "Zone\tEurope/Berlin\t0:53:28 -\tLMT\t1893 Apr\n"
                           "\t\t\t1:00\tEU\tCE%sT\n"
                           "\n"
                           "Zone America/Sao_Paulo\t-3:06:28 -\tLMT\t1914\n"
                           "\t\t#STDOFF\t-3:06:27.6\n"
                           "\t\t\t-3:00\tS\t-03/-02\n"
                           "\n"
                           "Zone\tAfrica/Abidjan\t-0:16:08 -\tLMT\t1912\n"
                           "\t\t\t 0:00\t-\tGMT\n"
                           "Zone\tEST5EDT\t-5:00\t-\tEST\n"
                           "Zone\tAsia/Kolkata\t5:30\t-\tIST\n"
                           "Zone\tAmerica/Ciudad_Juarez\t-7:00\t-\tMST\n"
                           "Link\tAsia/Kolkata\tAsia/Bombay\n"
                           "Link\tEurope/Berlin\tEurope/Busingen # a comment\n"
                           "Link\tEurope/Busingen\tEurope/Zurich\n"
                           "Link\tEtc/Nowhere\tEtc/Lost\n"
                           "Link\tAfrica/Abidjan\tGMT\n";

TEST(OlsonTZData, RuleColumnsAreReadAsWritten)
{
    // The shared sample is also stored as a seed file in the build directory.
    testsupport::writeFile(QStringLiteral(LODESTAMP_BINARY_DIR "/fuzz-corpus/tzsource/europe"), kEurope);
    Fixture f;
    f.add("rules", "Rule\tUS\t1967\t2006\t-\tOct\tlastSun\t2:00\t0\tS\n"
                   "Rule\tA\t1990\tonly\t-\tMar\tSun>=8\t2:00s\t1:00\tD\n"
                   "Rule\tA\tmin\tmax\t-\tApr\t15\t2:00u\t0:30\tD\n"
                   "Rule\tA\t2000\t2001\t-\tSep\tSat<=30\t24:00\t0\t-\n"
                   "Rule\tA\t2000\t2001\t-\tNov\tFri<=1\t0\t2\t-\n");
    f.load();
    // The rule set is written "US" and found as "us", so the lookup ignores case.
    const TOlsonTZRule *us = f.data.FindRule("us");
    ASSERT_TRUE(us);
    ASSERT_EQ(us->Items.size(), 1u);
    const TOlsonTZRuleItem &u = us->Items[0];
    EXPECT_EQ(u.FromYear, 1967);
    EXPECT_EQ(u.ToYear, 2006);
    EXPECT_EQ(u.Month, 10);
    // "lastSun" is held as day 100 with weekday 7: 100 marks the last such weekday of the month,
    // and Sunday counts as 7.
    EXPECT_EQ(u.Day, 100);
    EXPECT_EQ(u.Weekday, 7);
    EXPECT_NEAR(u.At, 2 * kHour, kMs);
    EXPECT_EQ(u.Save, 0.0);

    const TOlsonTZRule *a = f.data.FindRule("A");
    ASSERT_TRUE(a);
    ASSERT_EQ(a->Items.size(), 4u);
    // A "<=" form is turned into the ">=" form that starts six days earlier, so one kind of search
    // serves both: 30 - 6 is 24, and 1 - 6 is -5. A plain day of the month has weekday 0.
    struct Expect {
        int from, to, month, day, weekday;
        double at, save;
        TOlsonTimeBase base;
    } const expected[] = {
        {1990, 1990, 3, 8, 7, 2 * kHour, kHour, TOlsonTimeBase::Standard},   // "only", Sun>=8, "s"
        {0, 3000, 4, 15, 0, 2 * kHour, 0.5 * kHour, TOlsonTimeBase::Utc},    // min/max, plain day, "u"
        {2000, 2001, 9, 24, 6, 24 * kHour, 0, TOlsonTimeBase::Wall},         // Sat<=30 is Sat>=24; 24:00 a whole day
        {2000, 2001, 11, -5, 5, 0, 2 * kHour, TOlsonTimeBase::Wall},         // Fri<=1 reaches back into October
    };
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const TOlsonTZRuleItem &r = a->Items[i];
        EXPECT_EQ(r.FromYear, expected[i].from);
        EXPECT_EQ(r.ToYear, expected[i].to);
        EXPECT_EQ(r.Month, expected[i].month);
        EXPECT_EQ(r.Day, expected[i].day);
        EXPECT_EQ(r.Weekday, expected[i].weekday);
        EXPECT_NEAR(r.At, expected[i].at, kMs);
        EXPECT_NEAR(r.Save, expected[i].save, kMs);
        EXPECT_EQ(r.AtBase, expected[i].base);
    }
    EXPECT_EQ(a->Items[2].TransitionIn(2001), at(2001, 9, 30)); // the end of Saturday 29
    // Day 0 of November is 31 October, so day -5 is 26 October. That is already a Friday in 2001
    // and is taken as it is.
    EXPECT_EQ(a->Items[3].TransitionIn(2001), at(2001, 10, 26));
}

TEST(OlsonTZData, UnreadableRuleLinesAreSkippedAndLogged)
{
    TVuskLogger logger(QByteArray{});
    QStringList lines;
    logger.SetDebugOutput([&](const QByteArray &line) { lines << QString::fromUtf8(line); });
    logger.SetAllEnabled(true);
    logger.SetActive(true);
    // The global logger is swapped for a local one that collects its lines.
    TVuskLogger *const saved = GLogger;
    GLogger = &logger;

    Fixture f;
    // Five of the seven rule lines are each broken in a different column. The first and the last
    // are good, and together they make a complete daylight saving period.
    f.add("rules", "Rule\tX\t2000\tmax\t-\tMar\tlastSun\t2:00\t1:00\tS\n"
                   "Rule\tX\t2000\tmax\t-\tOct\n"                                // columns missing
                   "Rule\tX\t2000\tmax\t-\tOkt\tlastSun\t2:00\t0\t-\n"         // unknown month
                   "Rule\tX\t2000\tmax\t-\tOct\tSun<>1\t2:00\t0\t-\n"          // unknown day form
                   "Rule\tX\t2000\tmax\t-\tOct\tlastSun\tnoon\t0\t-\n"         // unknown time
                   "Rule\tX\tyear\tmax\t-\tOct\tlastSun\t2:00\t0\t-\n"         // unknown year
                   "Rule\tX\t2000\tmax\t-\tOct\tlastSun\t2:00\t0\t-\n"
                   "Zone\tEurope/X\t1:00\tX\tX%sT\n");
    f.load();
    // Put back before the first ASSERT, which can leave the test early and would otherwise leave
    // the global pointing at a destroyed logger.
    GLogger = saved;

    const TOlsonTZRule *x = f.data.FindRule("X");
    ASSERT_TRUE(x);
    ASSERT_EQ(x->Items.size(), 2u);
    EXPECT_EQ(x->Items[1].Month, 10);
    EXPECT_EQ(lines.filter("rule line skipped").size(), 5) << lines.join('\n').toStdString();
    EXPECT_EQ(f.data.ZoneCount(), 1); // the load went on
    double amount = 0;
    // The start in March and the end in October both survived, so July lies inside the period.
    EXPECT_TRUE(f.data.GetDaylightSaving("Europe/X", at(2010, 7, 1), amount));
    EXPECT_NEAR(amount, kHour, kMs);
}

TEST(OlsonTZData, ZoneBlocksLinksAndAliases)
{
    Fixture f;
    f.add("europe", kEurope);
    // Each line of the zone ends in another way: a bare year, the last Sunday of a month, 24:00,
    // and a time with a suffix followed by a remark.
    f.add("northamerica", "Zone\tAmerica/Inuvik\t0\t-\t-00\t1953\n"
                          "\t\t\t-8:00\t-\tPST\t1979 Apr lastSun 2:00\n"
                          "\t\t\t-7:00\t-\tMST\t1980 Jun 30 24:00\n"
                          "\t\t\t-6:00\t-\tCST\t1990 Jan 1 2:30u # a remark\n"
                          "\n"
                          "\t\t\t-1:00\t-\tXX\n" // after a blank line: not part of the zone
                          "Zone\tAmerica/Edge\t-5:00\t-\tEST\t2000 Jan 1 0:00\n"
                          "  \t\t-4:00\t-\tAST\n"); // indented with blanks: ends the block
    f.load();
    const TOlsonTZZone *inuvik = f.data.FindZone("america/INUVIK");
    ASSERT_TRUE(inuvik);
    EXPECT_EQ(inuvik->Id, "America/Inuvik");
    ASSERT_EQ(inuvik->Items.size(), 4u);
    EXPECT_EQ(inuvik->Items[1].Until, at(1979, 4, 29, 2, 0));   // lastSun named exactly
    EXPECT_EQ(inuvik->Items[2].Until, at(1980, 7, 1));          // 24:00 is the next day's start
    EXPECT_EQ(inuvik->Items[3].Until, at(1990, 1, 1, 2, 30));   // minutes with their suffix
    // The "u" after the time makes this end a UTC time; without a suffix, as in the line before,
    // it is wall-clock time.
    EXPECT_EQ(inuvik->Items[3].UntilBase, TOlsonTimeBase::Utc);
    EXPECT_EQ(inuvik->Items[2].UntilBase, TOlsonTimeBase::Wall);
    // Continuation lines must begin with tabs. The line indented with blanks is not taken, which
    // leaves one item.
    EXPECT_EQ(f.data.FindZone("America/Edge")->Items.size(), 1u);

    const TOlsonTZZone *saoPaulo = f.data.FindZone("America/Sao_Paulo");
    ASSERT_TRUE(saoPaulo);
    ASSERT_EQ(saoPaulo->Items.size(), 2u); // "#STDOFF" is a remark
    // A line without an end date gets the latest date-time, so it covers every later moment.
    EXPECT_EQ(saoPaulo->Items[1].Until, OlsonLatestDateTime);

    // Aliases: case-insensitive, through an earlier alias, Calcutta always.
    const TOlsonTZZone *berlin = f.data.FindZone("Europe/Berlin");
    EXPECT_EQ(f.data.FindZone("europe/busingen"), berlin);
    EXPECT_EQ(f.data.FindZone("Europe/Zurich"), berlin);
    // None of the links loaded here names "Asia/Calcutta"; this alias comes from the program
    // itself.
    EXPECT_EQ(f.data.FindZone("Asia/Calcutta"), f.data.FindZone("Asia/Kolkata"));
    EXPECT_EQ(f.data.FindZone("asia/bombay")->Id, "Asia/Kolkata");
    // The link's target was never loaded, so no alias is made.
    EXPECT_EQ(f.data.FindZone("Etc/Lost"), nullptr);
    EXPECT_EQ(f.data.FindZone("GMT"), nullptr); // aliases without "/" are dropped
    EXPECT_EQ(f.data.FindZone("Europe/Nowhere"), nullptr);

    // Country codes from the zone table; Kolkata has no row there.
    EXPECT_EQ(berlin->Alpha2, "DE");
    EXPECT_EQ(berlin->Alpha3, "DEU");
    EXPECT_TRUE(f.data.FindZone("Asia/Kolkata")->Alpha2.isEmpty());

    // Zones sort by today's standard offset, then by id.
    QStringList order;
    std::vector<std::unique_ptr<TOlsonTZSimpleItem>> zones;
    f.data.GetZoneList({}, false, zones);
    // The expected order runs from -7 hours through -5 and -3 to the three zones at 0, which are
    // sorted by id, and then to +1 and +5:30.
    for (const auto &zone : zones)
        order << zone->Id;
    // (Inuvik's and Edge's last lines have ended: no offset today.)
    EXPECT_EQ(order.join(' '), "America/Ciudad_Juarez EST5EDT America/Sao_Paulo Africa/Abidjan America/Edge "
                               "America/Inuvik Europe/Berlin Asia/Kolkata");

    // Loading again replaces everything, aliases included.
    Fixture other;
    other.add("only", "Zone\tPacific/Only\t10:00\t-\tX\n");
    f.data.LoadFromFolder(QFile::encodeName(other.dir.path()));
    EXPECT_EQ(f.data.ZoneCount(), 1);
    EXPECT_EQ(f.data.FindZone("Europe/Busingen"), nullptr);
    // Even the built-in alias needs its target, and Kolkata is not in the new folder.
    EXPECT_EQ(f.data.FindZone("Asia/Calcutta"), nullptr);
    EXPECT_EQ(f.data.FindRule("EU"), nullptr);
}

TEST(OlsonTZData, RuleSetsResolveOnlyAgainstFilesReadBefore)
{
    Fixture f;
    // The files are read in the order of their names, so this zone is seen before the set "Late"
    // exists. It stays without rules, even though the next file defines them.
    f.add("a_zones", "Zone\tEurope/Early\t1:00\tLate\tX%sT\n");
    f.add("b_rules", "Rule\tLate\t2000\tmax\t-\tMar\tlastSun\t2:00\t1:00\tS\n"
                     "Rule\tLate\t2000\tmax\t-\tOct\tlastSun\t2:00\t0\t-\n"
                     "Zone\tEurope/Later\t1:00\tLate\tX%sT\n");
    f.load();
    double amount = 0;
    // False means that the zone has no rule set at this date, which is not the same as true with
    // an amount of 0.
    EXPECT_FALSE(f.data.GetDaylightSaving("Europe/Early", at(2010, 7, 1), amount));
    EXPECT_TRUE(f.data.GetDaylightSaving("Europe/Later", at(2010, 7, 1), amount));
    EXPECT_NEAR(amount, kHour, kMs);
}

TEST(OlsonTZData, LoadFailuresStopWithWhatWasRead)
{
    Fixture f;
    // The third zone's offset of 25:00 ends the load with an error. The two zones before it stay,
    // and the link after it is never reached.
    f.add("a", "Zone\tEurope/B\t1:00\t-\tX\n"
               "Zone\tEurope/A\t0:00\t-\tX\n"
               "Zone\tEurope/Bad\t25:00\t-\tX\n"
               "Link\tEurope/A\tEurope/C\n");
    EXPECT_THROW(f.load(), EOlsonTZDataError);
    ASSERT_EQ(f.data.ZoneCount(), 2);
    std::vector<std::unique_ptr<TOlsonTZSimpleItem>> kept;
    f.data.GetZoneList({}, false, kept);
    EXPECT_EQ(kept.front()->Id, "Europe/B"); // file order: never sorted
    EXPECT_EQ(f.data.FindZone("Europe/C"), nullptr);

    Fixture early;
    // An end year of 99 is refused in the same way.
    early.add("a", "Zone\tEurope/Old\t1:00\t-\tX\t99 Jan 1\n");
    EXPECT_THROW(early.load(), EOlsonTZDataError);

    Fixture empty;
    empty.load();
    // 7 is an arbitrary start value that shows a failed lookup leaves the output untouched.
    double value = 7;
    EXPECT_EQ(empty.data.ZoneCount(), 0);
    EXPECT_FALSE(empty.data.GetStandardOffset("Europe/Berlin", at(2008, 1, 1), value));
    EXPECT_EQ(value, 7);
}

// The program names its folder at start and reads it when a zone is first
// asked for, maybe from a worker thread while the window asks too.
TEST(OlsonTZData, AFolderReadOnFirstUseAnswersLikeOneReadAtOnce)
{
    Fixture f;
    f.add("europe", kEurope);
    // Only names the folder. The files are read by the first question that needs them.
    f.data.LoadFromFolderOnFirstUse(QFile::encodeName(f.dir.path()));
    const TOlsonTZZone *fromOther = nullptr;
    // This thread and the ZoneCount call below race for the first use. Whichever comes first, both
    // must see the complete data and never a half-filled list.
    std::thread other([&f, &fromOther] { fromOther = f.data.FindZone("Europe/Zurich"); });
    const int count = f.data.ZoneCount();
    // The result may be read only after the join, since the other thread writes it without a lock.
    other.join();
    Fixture eager;
    eager.add("europe", kEurope);
    eager.load();
    EXPECT_EQ(count, eager.data.ZoneCount());
    ASSERT_TRUE(fromOther);
    // Getting from "Europe/Zurich" to Berlin takes both links, so the thread saw the whole file,
    // down to its aliases.
    EXPECT_EQ(fromOther->Id, "Europe/Berlin");
    double offset = 0;
    EXPECT_TRUE(f.data.GetStandardOffset("America/Sao_Paulo", at(2020, 1, 1), offset));
    EXPECT_NEAR(offset, -3 * kHour, kMs);

    // A damaged file ends the late read with what was read so far, logged:
    // there is no caller left to take the error.
    Fixture damaged;
    damaged.add("a", "Zone\tEurope/B\t1:00\t-\tX\n"
                     "Zone\tEurope/Bad\t25:00\t-\tX\n");
    damaged.data.LoadFromFolderOnFirstUse(QFile::encodeName(damaged.dir.path()));
    // The first question triggers the read, and the bad second zone must not make it throw: the
    // one zone before it is the answer.
    EXPECT_EQ(damaged.data.ZoneCount(), 1);
    // A folder read at once later replaces one still waiting.
    f.data.LoadFromFolderOnFirstUse(QFile::encodeName(damaged.dir.path()));
    // Had the waiting folder been read after all, the count would be that of the damaged data.
    f.data.LoadFromFolder(QFile::encodeName(eager.dir.path()));
    EXPECT_EQ(f.data.ZoneCount(), eager.data.ZoneCount());
}

TEST(OlsonTZData, StandardOffsetAndDaylightSaving)
{
    Fixture f;
    f.add("europe", kEurope);
    f.load();
    double offset = 0, amount = 0;
    ASSERT_TRUE(f.data.GetStandardOffset("Europe/Berlin", at(2008, 7, 1, 12), offset));
    EXPECT_NEAR(offset, kHour, kMs);
    // The standard offset stays at one hour in July, and the summer hour is reported separately;
    // local time is the sum of the two.
    ASSERT_TRUE(f.data.GetDaylightSaving("Europe/Berlin", at(2008, 7, 1, 12), amount));
    EXPECT_NEAR(amount, kHour, kMs);

    // In winter the period is still found, with no amount in force.
    amount = 5;
    ASSERT_TRUE(f.data.GetDaylightSaving("europe/berlin", at(2008, 12, 1), amount));
    EXPECT_EQ(amount, 0.0);
    const TOlsonTZRule *eu = f.data.FindRule("EU");
    TDateTime start = 0, end = 0;
    // December lies after that year's period, so the rule set returns the next one, from March to
    // October 2009. Both times are given as the rule writes them, 1:00, and not converted to local
    // time.
    ASSERT_TRUE(eu->GetDaylightSavingPeriod(amount, start, end, at(2008, 12, 1)));
    EXPECT_NEAR(start, at(2009, 3, 29, 1), kMs);
    EXPECT_NEAR(end, at(2009, 10, 25, 1), kMs);

    // "1:00u" is 02:00 on the clocks of Berlin in winter and 03:00 in summer.
    // Skipped wall-clock times answer the offset after the change, repeated
    // ones the offset of their first occurrence; UTC instants are exact.
    const TOlsonTZZone *berlin = f.data.FindZone("Europe/Berlin");
    // On 26 October 2008 the change at 1:00 UTC sets the clocks back from 3:00 to 2:00. The local
    // time 2:30 thus occurs twice and counts as summer time, while 3:00 occurs once and is winter
    // time.
    struct Case {
        TDateTime t;
        TOlsonTimeKind kind;
        double amount;
    } const cases[] = {
        {at(2008, 3, 30, 1, 59), TOlsonTimeKind::Local, 0},
        {at(2008, 3, 30, 2), TOlsonTimeKind::Local, kHour},
        {at(2008, 3, 30, 2, 30), TOlsonTimeKind::Local, kHour},
        {at(2008, 3, 30, 0, 59), TOlsonTimeKind::Utc, 0},
        {at(2008, 3, 30, 1), TOlsonTimeKind::Utc, kHour},
        {at(2008, 10, 26, 1, 59), TOlsonTimeKind::Local, kHour},
        {at(2008, 10, 26, 2, 30), TOlsonTimeKind::Local, kHour},
        {at(2008, 10, 26, 2, 59), TOlsonTimeKind::Local, kHour},
        {at(2008, 10, 26, 3), TOlsonTimeKind::Local, 0},
        {at(2008, 10, 26, 0, 59), TOlsonTimeKind::Utc, kHour},
        {at(2008, 10, 26, 1), TOlsonTimeKind::Utc, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(c.t).arg(int(c.kind)).toStdString());
        EXPECT_NEAR(berlin->DaylightSavingAt(c.t, c.kind), c.amount, kMs);
        // The standard offset must not move with daylight saving: it is one hour on both sides of
        // each change.
        ASSERT_TRUE(berlin->GetStandardOffset(offset, c.t, c.kind));
        EXPECT_NEAR(offset, kHour, kMs);
    }

    // Southern summer across the new year, "Sun>=8" and "Sun>=15".
    ASSERT_TRUE(f.data.GetDaylightSaving("America/Sao_Paulo", at(2009, 1, 15), amount));
    EXPECT_NEAR(amount, kHour, kMs);
    ASSERT_TRUE(f.data.GetDaylightSaving("America/Sao_Paulo", at(2009, 3, 1), amount));
    EXPECT_EQ(amount, 0.0);
    // In January 2008 the season began under the 2007 rules' October start.
    ASSERT_TRUE(f.data.GetDaylightSaving("America/Sao_Paulo", at(2008, 1, 15), amount));
    EXPECT_NEAR(amount, kHour, kMs);

    // No rule set, an unknown id, a date before the first line's end.
    EXPECT_FALSE(f.data.GetDaylightSaving("Africa/Abidjan", at(2008, 7, 1), amount));
    EXPECT_FALSE(f.data.GetStandardOffset("Mars/Olympus", at(2008, 7, 1), offset));
    // One millisecond before the first line ends, its offset of 53 minutes and 28 seconds still
    // applies.
    ASSERT_TRUE(f.data.GetStandardOffset("Europe/Berlin", at(1893, 4, 1) - kMs, offset));
    EXPECT_NEAR(offset, (53 * 60 + 28) / 86400.0, kMs);
    // A date-time equal to a line's until takes the following line.
    ASSERT_TRUE(f.data.GetStandardOffset("Europe/Berlin", at(1893, 4, 1), offset));
    EXPECT_NEAR(offset, kHour, kMs);
}

TEST(OlsonTZData, SpecialRuleShapes)
{
    Fixture f;
    // The two rule sets and three zones each cover one unusual form and do not affect one another.
    f.add("rules", // a rule set without an end: daylight saving runs on
                   "Rule\tForever\t2016\tonly\t-\tMar\t27\t2:00\t1:00\tS\n"
                   // "Sun>=29" in a month of 30 days runs on into the next month
                   "Rule\tLate\t2014\tmax\t-\tSep\tSun>=29\t2:00\t1:00\tS\n"
                   "Rule\tLate\t2014\tmax\t-\tDec\t1\t2:00\t0\t-\n"
                   "Zone\tEurope/Forever\t2:00\tForever\tX\n"
                   "Zone\tEurope/Late\t2:00\tLate\tX\n"
                   "Zone\tEurope/Fixed\t2:00\t1:00\tX\t2000\n"
                   "\t\t\t2:00\t-\tX\n");
    f.load();
    double amount = 0;
    // Before the first change the set already counts as found, with nothing in force.
    ASSERT_TRUE(f.data.GetDaylightSaving("Europe/Forever", at(2016, 1, 1), amount));
    EXPECT_EQ(amount, 0.0);
    ASSERT_TRUE(f.data.GetDaylightSaving("Europe/Forever", at(2020, 1, 1), amount));
    EXPECT_NEAR(amount, kHour, kMs);

    // The last Sunday of September 2014 is the 28th, so the first one from the 29th on is 5
    // October.
    EXPECT_EQ(f.data.FindRule("Late")->Items[0].TransitionIn(2014), at(2014, 10, 5, 2));
    // The day before and the day after that Sunday show that the moved start is also the one used
    // for lookups.
    EXPECT_EQ(f.data.FindZone("Europe/Late")->DaylightSavingAt(at(2014, 10, 4)), 0.0);
    EXPECT_NEAR(f.data.FindZone("Europe/Late")->DaylightSavingAt(at(2014, 10, 6)), kHour, kMs);

    // An amount in the RULES column is daylight saving through the line.
    ASSERT_TRUE(f.data.GetDaylightSaving("Europe/Fixed", at(1999, 1, 1), amount));
    EXPECT_NEAR(amount, kHour, kMs);
    // The following line has "-" in that column, so from 2000 on the zone has no daylight saving
    // at all.
    EXPECT_FALSE(f.data.GetDaylightSaving("Europe/Fixed", at(2001, 1, 1), amount));
}

TEST(OlsonTZData, ZoneListOverDates)
{
    Fixture f;
    // The added zone changes both its offset and its rules between the two dates asked for: +1
    // without rules in January, +3 with the EU rules in July.
    f.add("europe", kEurope + "Zone\tEurope/Moved\t1:00\t-\tX\t2008 Mar 1\n\t\t\t3:00\tEU\tX\n");
    f.load();
    std::vector<std::unique_ptr<TOlsonTZSimpleItem>> list;
    f.data.GetZoneList({at(2008, 1, 15), at(2008, 7, 15)}, true, list);
    // There is one item per zone; aliases add none.
    ASSERT_EQ(static_cast<int>(list.size()), f.data.ZoneCount());
    // Throws on an unknown id, so a zone missing from the list fails the test with its name.
    auto find = [&](const char *id) -> const TOlsonTZSimpleItem & {
        for (const auto &item : list)
            if (item->Id == QLatin1String(id))
                return *item;
        throw std::runtime_error(id);
    };
    const TOlsonTZSimpleItem &berlin = find("Europe/Berlin");
    EXPECT_EQ(berlin.Alpha2, "DE");
    EXPECT_EQ(berlin.Alpha3, "DEU");
    EXPECT_NEAR(berlin.StandardOffset, kHour, kMs);
    // The amount comes from the July date, although the January date stands first.
    EXPECT_NEAR(berlin.DaylightSaving, kHour, kMs);
    EXPECT_EQ(berlin.DateCount, 2);
    // Counts the dates on which daylight saving is in force: July but not January.
    EXPECT_EQ(berlin.DaylightSavingCount, 1);
    const TOlsonTZSimpleItem &moved = find("Europe/Moved");
    EXPECT_NEAR(moved.StandardOffset, kHour, kMs); // of the first date
    EXPECT_EQ(moved.DaylightSavingCount, 1);

    list.clear();
    // The date is in summer, so the zeros below come from the false, which leaves daylight saving
    // out.
    f.data.GetZoneList({at(2008, 7, 15)}, false, list);
    for (const auto &item : list) {
        EXPECT_EQ(item->DaylightSaving, 0.0);
        EXPECT_EQ(item->DaylightSavingCount, 0);
    }
}

TEST(OlsonTZData, GeneratedFolderIsTheLongForm)
{
    const QByteArray text = testsupport::readFile(QStringLiteral(LODESTAMP_BINARY_DIR "/bin/tzdata/tzdata"));
    // Stops here if the build left no data, since the checks on single lines would then say
    // nothing.
    ASSERT_FALSE(text.isEmpty());
    const QStringList months = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    int rules = 0, zones = 0, continuations = 0, links = 0;
    for (const QByteArray &line : text.split('\n')) {
        // Lines are told apart by how they begin. Continuation lines start with three tabs and
        // carry no keyword of their own.
        if (line.startsWith("Rule\t")) {
            ++rules;
            const QList<QByteArray> c = line.split('\t');
            // Must be an ASSERT: the checks below index the columns directly. Counted from 0,
            // column 5 is the month, 7 the time of the change and 8 the amount saved.
            ASSERT_EQ(c.size(), 10) << line.constData();
            EXPECT_TRUE(months.contains(QString::fromLatin1(c[5]))) << line.constData();
            EXPECT_TRUE(c[7].contains(':')) << line.constData();
            EXPECT_FALSE(c[8].startsWith('-')) << line.constData(); // no negative amounts
        } else if (line.startsWith("Zone\t")) {
            ++zones;
        } else if (line.startsWith("\t\t\t")) {
            ++continuations;
        } else if (line.startsWith("Link\t")) {
            ++links;
        } else {
            // Anything else has to be empty or a remark, so a line in an abbreviated form would
            // fail here.
            EXPECT_TRUE(line.isEmpty() || line.startsWith('#')) << line.constData();
        }
    }
    // Lower limits and not exact numbers, so the test tolerates data with some lines more or less.
    EXPECT_GT(rules, 1000);
    EXPECT_GT(zones, 300);
    // More continuation lines than zones means that zones have on average more than one line of
    // history after the first.
    EXPECT_GT(continuations, zones);
    EXPECT_GT(links, 100);
}

} // namespace
