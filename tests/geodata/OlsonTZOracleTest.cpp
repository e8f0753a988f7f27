// SPDX-License-Identifier: GPL-3.0-or-later
// The database against the system's own compiled zones: at instants away from
// any transition, standard offset plus daylight saving must be the offset the
// system gives.
#include "common/TestSupport.h"
#include "geodata/OlsonTZData.h"

#include <QDir>
#include <QTimeZone>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <random>

namespace {

// zones counts the zones both sides know and instants the moments compared. Disagreements are
// collected rather than asserted on the spot, so one run reports all of them together.
struct OracleResult {
    int zones = 0;
    int instants = 0;
    QStringList mismatches;
};

// Draws random instants for each zone the system also knows, throws away those close to a
// transition, and compares the total offset in whole seconds at the rest.
OracleResult compareWithSystem(const TOlsonTZData &db)
{
    OracleResult result;
    const qint64 from = QDateTime(QDate(1975, 1, 1), QTime(0, 0), Qt::UTC).toSecsSinceEpoch();
    const qint64 to = QDateTime(QDate(2037, 12, 31), QTime(0, 0), Qt::UTC).toSecsSinceEpoch();
    constexpr qint64 kDay = 86400;
    // The fixed seed repeats the same draws on each run. The raw generator with a modulo is used
    // because standard distributions may give different numbers from one library to another.
    std::mt19937_64 random(20080701);
    std::vector<std::unique_ptr<TOlsonTZSimpleItem>> zones;
    db.GetZoneList({}, false, zones);
    for (const auto &zone : zones) {
        const QByteArray id = zone->Id.toLatin1();
        if (!QTimeZone::isTimeZoneIdAvailable(id))
            continue;
        const QTimeZone tz(id);
        // Asked for two days beyond both ends, so that an instant near the edge of the range still
        // sees a transition just outside it. The binary search below relies on the ascending order
        // in which Qt returns them.
        std::vector<qint64> transitions;
        for (const QTimeZone::OffsetData &d :
             tz.transitions(QDateTime::fromSecsSinceEpoch(from - 2 * kDay, Qt::UTC),
                            QDateTime::fromSecsSinceEpoch(to + 2 * kDay, Qt::UTC)))
            transitions.push_back(d.atUtc.toSecsSinceEpoch());
        ++result.zones;
        int taken = 0;
        // Rejected draws do not count towards the 40. The cap of 4000 attempts ends the loop for a
        // zone with too few quiet days, and checkFolder then sees the shortfall in instants.
        for (int attempt = 0; taken < 40 && attempt < 4000; ++attempt) {
            const qint64 secs = from + static_cast<qint64>(random() % static_cast<quint64>(to - from));
            // Finds the first transition no earlier than a day before secs; if it is also no later
            // than a day after, the draw is dropped. With a transition at 1000000 and secs 950000,
            // the search starts at 863600, finds it, and 1000000 <= 1036400 rejects the instant.
            const auto near = std::lower_bound(transitions.begin(), transitions.end(), secs - kDay);
            if (near != transitions.end() && *near <= secs + kDay)
                continue;
            ++taken;
            const TDateTime t = platform::UnixToDateTime(secs);
            double standard = 0, saving = 0;
            const bool known = db.GetStandardOffset(zone->Id, t, standard, TOlsonTimeKind::Utc);
            // No daylight saving at this instant is a normal answer, so it counts as zero and not
            // as a failure.
            if (!db.GetDaylightSaving(zone->Id, t, saving, TOlsonTimeKind::Utc))
                saving = 0;
            // Both parts are fractions of a day. One hour standard plus one hour saving is 2/24,
            // or 7200 s; rounding keeps a result a hair below that from being cut to 7199.
            const int mine = static_cast<int>(std::lround((standard + saving) * 86400.0));
            const int system = tz.offsetFromUtc(QDateTime::fromSecsSinceEpoch(secs, Qt::UTC));
            // An unknown zone leaves standard at 0, which would match a system offset of 0, so
            // known is tested separately.
            if (!known || mine != system)
                result.mismatches << QStringLiteral("%1 at %2: %3 s, system %4 s")
                                         .arg(zone->Id,
                                              QDateTime::fromSecsSinceEpoch(secs, Qt::UTC).toString(Qt::ISODate))
                                         .arg(mine)
                                         .arg(system);
        }
        result.instants += taken;
    }
    return result;
}

// An empty database would produce no mismatches, hence the floor of 300 zones. As no zone takes
// more than 40 instants, the second expectation holds just when all of them reached the full 40.
void checkFolder(const QString &folder)
{
    ASSERT_TRUE(QDir(folder).exists()) << folder.toStdString();
    TOlsonTZData db;
    db.LoadFromFolder(QFile::encodeName(folder));
    const OracleResult r = compareWithSystem(db);
    EXPECT_GE(r.zones, 300);
    EXPECT_GE(r.instants, r.zones * 40);
    EXPECT_TRUE(r.mismatches.isEmpty()) << r.mismatches.size() << " mismatches:\n"
                                        << r.mismatches.join(u'\n').toStdString();
}

// Around every transition of zones whose rules use "u" and "s" times, "24:00"
// and southern or negative daylight saving: 1, 30, 61 and 121 minutes either
// side, asked as UTC instants and as the wall-clock times they show. A
// wall-clock time that occurs twice is left out (it answers its first offset).
QStringList compareNearTransitions(const TOlsonTZData &db)
{
    static const char *const zones[] = {"Europe/Berlin",    "Australia/Sydney", "America/Santiago",
                                        "America/Nuuk",     "Asia/Amman",       "Asia/Tehran",
                                        "Asia/Jerusalem",   "Asia/Gaza",        "US/Eastern",
                                        "Europe/Dublin",    "Africa/Casablanca", "Australia/Lord_Howe"};
    QStringList mismatches;
    const QDateTime from(QDate(1975, 1, 1), QTime(0, 0), Qt::UTC), to(QDate(2037, 12, 31), QTime(0, 0), Qt::UTC);
    // Gives the database's total offset in seconds. The value -1000000 lies far outside real
    // offsets, so a zone without an answer shows up as a mismatch.
    auto mine = [&](const QString &id, qint64 secs, TOlsonTimeKind kind) {
        double standard = 0, saving = 0;
        if (!db.GetStandardOffset(id, platform::UnixToDateTime(secs), standard, kind))
            return -1000000;
        if (!db.GetDaylightSaving(id, platform::UnixToDateTime(secs), saving, kind))
            saving = 0;
        return static_cast<int>(std::lround((standard + saving) * 86400.0));
    };
    // For local questions secs is the wall-clock reading counted as if it were UTC, so formatting
    // it as UTC prints that reading unchanged.
    auto check = [&](const QString &id, qint64 secs, TOlsonTimeKind kind, int system) {
        const int answer = mine(id, secs, kind);
        if (answer != system)
            mismatches << QStringLiteral("%1 at %2 %3: %4 s, system %5 s")
                              .arg(id, QDateTime::fromSecsSinceEpoch(secs, Qt::UTC).toString(Qt::ISODate),
                                   kind == TOlsonTimeKind::Utc ? QStringLiteral("UTC") : QStringLiteral("local"))
                              .arg(answer)
                              .arg(system);
    };
    for (const char *id : zones) {
        const QTimeZone tz(id);
        // Zones missing on either side are passed over silently; checkNearTransitions therefore
        // looks up one zone itself before trusting an empty list.
        if (!tz.isValid() || !db.FindZone(QString::fromLatin1(id)))
            continue;
        const QString zoneId = QString::fromLatin1(id);
        for (const QTimeZone::OffsetData &d : tz.transitions(from, to)) {
            const qint64 at = d.atUtc.toSecsSinceEpoch();
            // The distances show how far a change is misplaced: one made an hour early fails at
            // -30 and -1 but agrees again at -61.
            for (const int minutes : {-121, -61, -30, -1, 1, 30, 61, 121}) {
                const qint64 utc = at + minutes * 60;
                const int system = tz.offsetFromUtc(QDateTime::fromSecsSinceEpoch(utc, Qt::UTC));
                check(zoneId, utc, TOlsonTimeKind::Utc, system);
                // 00:30 UTC at an offset of 7200 s becomes the wall-clock reading 02:30.
                const qint64 wall = utc + system;
                // Another offset under which the same wall-clock time is a real instant.
                bool twice = false;
                // The candidates are the offsets right after and right before the transition. If
                // clocks go from 7200 to 3600 at 01:00 UTC, 00:30 UTC shows 02:30; taking off 3600
                // gives 01:30 UTC, where 3600 does hold, so the reading occurs twice. In the
                // spring change the same test fails and the reading is kept.
                for (const int other : {d.offsetFromUtc, tz.offsetFromUtc(QDateTime::fromSecsSinceEpoch(at - 1, Qt::UTC))})
                    twice = twice
                        || (other != system
                            && tz.offsetFromUtc(QDateTime::fromSecsSinceEpoch(wall - other, Qt::UTC)) == other);
                if (twice)
                    continue;
                check(zoneId, wall, TOlsonTimeKind::Local, system);
            }
        }
    }
    return mismatches;
}

void checkNearTransitions(const QString &folder)
{
    ASSERT_TRUE(QDir(folder).exists()) << folder.toStdString();
    TOlsonTZData db;
    db.LoadFromFolder(QFile::encodeName(folder));
    // Stops here if the folder loaded without this zone, since skipped zones would otherwise let
    // the comparison pass without checking anything.
    ASSERT_TRUE(db.FindZone(QStringLiteral("Asia/Amman")));
    const QStringList mismatches = compareNearTransitions(db);
    EXPECT_TRUE(mismatches.isEmpty()) << mismatches.size() << " mismatches:\n"
                                      << mismatches.join(u'\n').toStdString();
}

TEST(OlsonTZOracle, GeneratedFolderAgreesNearTransitions)
{
    checkNearTransitions(QStringLiteral(LODESTAMP_BINARY_DIR "/bin/tzdata"));
}

TEST(OlsonTZOracle, SharedSourceFilesAgreeNearTransitions)
{
    // The environment variable replaces the default path when it is set.
    checkNearTransitions(qEnvironmentVariable("LODESTAMP_SHARED_TZDATA", testsupport::sharedTzDataPath()));
}

TEST(OlsonTZOracle, GeneratedFolderAgreesWithSystemZones)
{
    checkFolder(QStringLiteral(LODESTAMP_BINARY_DIR "/bin/tzdata"));
}

TEST(OlsonTZOracle, SharedSourceFilesAgreeWithSystemZones)
{
    // A checkout elsewhere than beside "shared" names the folder itself.
    checkFolder(qEnvironmentVariable("LODESTAMP_SHARED_TZDATA", testsupport::sharedTzDataPath()));
}

// The precomputed transition table answers as the per-entry date search does.
TEST(OlsonTZOracle, TransitionTableAgreesWithEntrySearch)
{
    // Runs each rule twice over the same random dates, once with its table and once as a bare copy
    // of its entries. The minimum rule count keeps the loop from passing on an empty load.
    TOlsonTZData db;
    db.LoadFromFolder(QFile::encodeName(QStringLiteral(LODESTAMP_BINARY_DIR "/bin/tzdata")));
    ASSERT_GT(db.RuleCount(), 100);
    std::mt19937_64 random(7);
    const TDateTime from = platform::EncodeDate(1900, 1, 1), to = platform::EncodeDate(2100, 1, 1);
    for (int r = 0; r < db.RuleCount(); ++r) {
        const TOlsonTZRule &table = *db.GetRule(r);
        ASSERT_TRUE(table.HasTransitionTable());
        TOlsonTZRule plain;
        // Copying the entries alone leaves the prepared table behind, so plain has to search them.
        plain.Items = table.Items;
        for (int i = 0; i < 200; ++i) {
            // The quotient lies in [0, 1), so t can equal from but never reaches to. A remainder
            // of 50000000 gives one half, about the start of 2000.
            const TDateTime t = from + static_cast<double>(random() % 100000000) / 100000000.0 * (to - from);
            double a1 = -1, a2 = -1;
            TDateTime s1 = 0, e1 = 0, s2 = 0, e2 = 0;
            const bool f1 = table.GetDaylightSavingPeriod(a1, s1, e1, t);
            const bool f2 = plain.GetDaylightSavingPeriod(a2, s2, e2, t);
            SCOPED_TRACE(QStringLiteral("%1 at %2").arg(table.Name).arg(t).toStdString());
            ASSERT_EQ(f1, f2);
            // Amount and bounds are compared when a period was found, and then exactly: both ways
            // must arrive at the same doubles, without tolerance.
            if (f1) {
                EXPECT_EQ(a1, a2);
                EXPECT_EQ(s1, s2);
                EXPECT_EQ(e1, e2);
            }
        }
    }
}

} // namespace
