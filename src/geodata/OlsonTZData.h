// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/DateTime.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <vector>

// The time-zone database read from the tz source files ("Rule", "Zone" and
// "Link" lines) of one folder. Only what the offset computation needs is
// kept. Date-times, offsets and amounts are day fractions. Times in the
// sources keep their base: wall clock, standard time ("s") or UTC ("u", "g",
// "z"); a zone's offsets are answered from its transitions worked out in UTC
// as zic does, for a wall-clock date-time or for a UTC instant.
//
// The database owns its rule sets and zones; zone lines refer to rule sets
// and aliases to zones without owning them. UI thread only.

// An assertion failure of the reader or of a query, with the check's text and
// source line.
class EOlsonTZDataError : public std::runtime_error {
public:
    EOlsonTZDataError(const QString &text, int line);
    int Line;
};

// What a time in the sources is measured in.
enum class TOlsonTimeBase { Wall, Standard, Utc };

// How a date-time handed to an offset query is meant.
enum class TOlsonTimeKind { Local, Utc };

// 0100-01-01 00:00 and 9999-12-31 23:59:59.999.
inline constexpr TDateTime OlsonEarliestDateTime = -657434.0;
inline constexpr TDateTime OlsonLatestDateTime = 2958465.0 + 86399999.0 / 86400000.0;

// One "Rule" line.
class TOlsonTZRuleItem {
public:
    int FromYear = 0;   // "min" reads as 0
    int ToYear = 0;     // "max" reads as 3000
    int Month = 0;      // 1..12
    int Day = 0;        // day number; N of "Sun>=N"; 100 for "lastSun"
    int Weekday = 0;    // 0 for a plain day; 1 Monday .. 7 Sunday
    TDateTime At = 0;   // time of the transition, as written ("24:00" is a whole day)
    TOlsonTimeBase AtBase = TOlsonTimeBase::Wall;
    double Save = 0;    // amount from the transition on

    [[nodiscard]] bool AppliesTo(int year) const { return FromYear <= year && year <= ToYear; }
    // The transition in a year; throws EOlsonTZDataError when it cannot be formed.
    [[nodiscard]] TDateTime TransitionIn(int year) const;
};

// A rule set: the entries sharing one NAME, in line order.
class TOlsonTZRule {
public:
    QString Name;
    std::vector<TOlsonTZRuleItem> Items;

    [[nodiscard]] TDateTime GetPeriodEnd(TDateTime t) const;
    [[nodiscard]] TDateTime GetPeriodStart(TDateTime t) const;
    [[nodiscard]] double GetSaveAt(TDateTime t) const;
    [[nodiscard]] bool GetDaylightSavingPeriod(double &amount, TDateTime &start, TDateTime &end, TDateTime t) const;

    // Computes the transitions of the usual years once, so that queries in
    // them search a sorted table instead of forming dates per entry. The
    // answers are the same; changing Items afterwards needs a new call.
    void BuildTransitionTable();
    [[nodiscard]] bool HasTransitionTable() const { return !FTable.empty(); }

private:
    struct TTransition {
        TDateTime When;
        double Save;
    };
    [[nodiscard]] const TOlsonTZRuleItem *Latest(bool starting, TDateTime t, TDateTime &when, bool guard) const;
    [[nodiscard]] const TOlsonTZRuleItem *Earliest(bool starting, TDateTime t, TDateTime &when, bool guard) const;
    [[nodiscard]] bool InTable(TDateTime t) const { return !FTable.empty() && t >= FTableFrom && t < FTableTo; }

    std::vector<TTransition> FTable; // by time, then by line
    std::vector<const TOlsonTZRuleItem *> FTableItem;
    TDateTime FTableFrom = 0;
    TDateTime FTableTo = 0;
};

// One zone line.
class TOlsonTZZoneItem {
public:
    const TOlsonTZRule *Rule = nullptr;
    double StandardOffset = 0;
    TDateTime Until = OlsonLatestDateTime;
    TOlsonTimeBase UntilBase = TOlsonTimeBase::Wall;
    std::optional<double> FixedSave; // RULES given as an amount

    [[nodiscard]] bool GetDaylightSaving(double &amount, TDateTime t) const;
};

class TOlsonTZZone {
public:
    QString Id;
    QString Alpha2;
    QString Alpha3;
    std::vector<TOlsonTZZoneItem> Items;

    // The zone line in force at a wall-clock date-time, by the untils as written.
    [[nodiscard]] const TOlsonTZZoneItem *GetActiveItem(TDateTime t) const;
    [[nodiscard]] bool GetStandardOffset(double &offset, TDateTime t,
                                         TOlsonTimeKind kind = TOlsonTimeKind::Local) const;
    [[nodiscard]] double StandardOffsetAt(TDateTime t) const;
    [[nodiscard]] bool GetDaylightSaving(double &amount, TDateTime t,
                                         TOlsonTimeKind kind = TOlsonTimeKind::Local) const;
    [[nodiscard]] double DaylightSavingAt(TDateTime t, TOlsonTimeKind kind = TOlsonTimeKind::Local) const;

    // Works out the zone's transitions in UTC from its lines and their rule
    // sets; until then, and past the table's last year, the queries fall back
    // to comparing wall-clock times line by line.
    void BuildOffsetTable();
    [[nodiscard]] bool HasOffsetTable() const { return !FSpans.empty(); }

private:
    // From Utc on (and from the wall-clock LocalStart on, the time the
    // clocks showed just before the change) the zone is at Standard + Save.
    struct TSpan {
        qint64 Utc;
        qint64 LocalStart;
        qint32 Standard;
        qint32 Save;
        bool HasSaving; // the line has a rule set or a fixed amount
    };
    [[nodiscard]] const TSpan *SpanAt(TDateTime t, TOlsonTimeKind kind) const;
    std::vector<TSpan> FSpans;
};

// One entry of the zone list; it copies the zone's texts.
struct TOlsonTZSimpleItem {
    QString Id;
    QString Alpha2;
    QString Alpha3;
    double StandardOffset = 0;
    double DaylightSaving = 0;
    int DateCount = 0;
    int DaylightSavingCount = 0;
};

class TOlsonTZData {
public:
    TOlsonTZData();
    ~TOlsonTZData();
    TOlsonTZData(const TOlsonTZData &) = delete;
    TOlsonTZData &operator=(const TOlsonTZData &) = delete;

    // Replaces the content by what the folder's files hold. A failure that
    // ends the load throws, leaving what was read so far.
    void LoadFromFolder(const QByteArray &folder);
    // The same, but the files are read at the first look at the data, from
    // whichever thread comes first. A file that cannot be read throws here
    // already; one that goes missing before that is logged.
    void LoadFromFolderOnFirstUse(const QByteArray &folder);
    void LoadFromFile(const QString &file, std::vector<std::pair<QString, QString>> &links);

    // False (and a log entry) when the line has a column that cannot be read.
    bool AddRule(const QString &name, const QString &from, const QString &to, const QString &type,
                 const QString &in, const QString &on, const QString &at, const QString &save,
                 const QString &letter);
    void AddZone(const QString &id, const QString &gmtoff, const QString &rules, const QString &until);

    [[nodiscard]] const TOlsonTZRule *FindRule(const QString &name) const;
    [[nodiscard]] const TOlsonTZZone *FindZone(const QString &id) const;
    [[nodiscard]] int ZoneCount() const
    {
        EnsureLoaded();
        return static_cast<int>(FZones.size());
    }
    [[nodiscard]] int RuleCount() const
    {
        EnsureLoaded();
        return static_cast<int>(FRules.size());
    }
    [[nodiscard]] const TOlsonTZRule *GetRule(int index) const
    {
        return index >= 0 && index < RuleCount() ? FRules[static_cast<size_t>(index)].get() : nullptr;
    }

    // A wall-clock time that occurs twice (clocks set back) answers the
    // offset in force at its first occurrence.
    [[nodiscard]] bool GetStandardOffset(const QString &id, TDateTime t, double &offset,
                                         TOlsonTimeKind kind = TOlsonTimeKind::Local) const;
    [[nodiscard]] bool GetDaylightSaving(const QString &id, TDateTime t, double &amount,
                                         TOlsonTimeKind kind = TOlsonTimeKind::Local) const;
    void GetZoneList(const std::vector<TDateTime> &dates, bool withDaylightSaving,
                     std::vector<std::unique_ptr<TOlsonTZSimpleItem>> &list) const;

private:
    // Ids compare without regard to letter case; a key that holds the text
    // as given avoids a lowered copy per look-up.
    struct CiKey {
        QString Text;
        bool operator==(const CiKey &o) const { return Text.compare(o.Text, Qt::CaseInsensitive) == 0; }
    };
    friend size_t qHash(const CiKey &key, size_t seed) noexcept;

    void Clear();
    // Reads the folder LoadFromFolderOnFirstUse named, once.
    void EnsureLoaded() const;
    // What LoadFromFolder does; readers may look only once it is done.
    void Read(const QByteArray &folder);
    void AddAlias(const QString &alias, TOlsonTZZone *zone);
    [[nodiscard]] TOlsonTZZone *FindZoneForChange(const QString &id) const;
    void RebuildZoneIndex();

    void BuildOffsetTables();

    bool FLoading = false; // tables are built once the whole folder is read
    mutable std::atomic<bool> FPending{false};
    mutable std::mutex FPendingLock;
    QByteArray FPendingFolder;
    std::vector<std::unique_ptr<TOlsonTZRule>> FRules;
    std::vector<std::unique_ptr<TOlsonTZZone>> FZones;
    std::vector<std::pair<QString, TOlsonTZZone *>> FAliases;
    QHash<CiKey, TOlsonTZRule *> FRuleIndex;
    QHash<CiKey, TOlsonTZZone *> FZoneIndex;
    QHash<CiKey, TOlsonTZZone *> FAliasIndex;
};

// The zone's main location and sub-location, translated in the domain
// "tzdata"; the sub-location is "-" (untranslated) for an id without "/".
// Ids newer than the name table are named by the same splitting rule.
void GetTimeZoneRegionAndCity(const QString &TimeZoneID, QString &AMainLocation, QString &ASubLocation);
