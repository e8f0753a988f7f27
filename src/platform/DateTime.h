// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/DelphiFormat.h"

#include <QDateTime>
#include <QString>
#include <cstdint>

// Delphi's TDateTime: days since 1899-12-30 as the whole part, the time of
// day as the fraction. Offsets and daylight-saving amounts are signed day
// fractions, west of Greenwich negative.
using TDateTime = double;

namespace platform {

inline constexpr double MSecsPerDay = 86400000.0;
inline constexpr double SecsPerDay = 86400.0;
inline constexpr double OneHour = 1.0 / 24.0;
inline constexpr double OneMinute = 1.0 / 1440.0;
inline constexpr double OneSecond = 1.0 / 86400.0;
inline constexpr double OneMillisecond = 1.0 / 86400000.0;
// 1970-01-01 as a TDateTime.
inline constexpr double UnixDateDelta = 25569.0;

[[nodiscard]] bool IsLeapYear(int year);
[[nodiscard]] int DaysInAMonth(int year, int month);

// Return false for a date or time outside the valid ranges.
[[nodiscard]] bool TryEncodeDate(int year, int month, int day, TDateTime &result);
[[nodiscard]] bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime &result);
// Raise std::invalid_argument for invalid values.
[[nodiscard]] TDateTime EncodeDate(int year, int month, int day);
[[nodiscard]] TDateTime EncodeTime(int hour, int minute, int second, int msec);
// False for a date or time outside the valid ranges. The time of day counts
// away from the day's start: before 1899-12-30 it is subtracted.
[[nodiscard]] bool TryEncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec,
                                     TDateTime &result);

void DecodeDate(TDateTime dt, int &year, int &month, int &day);
void DecodeTime(TDateTime dt, int &hour, int &minute, int &second, int &msec);
void DecodeDateTime(TDateTime dt, int &year, int &month, int &day, int &hour, int &minute, int &second,
                    int &msec);
// 1 = Sunday .. 7 = Saturday, as Delphi's DayOfWeek.
[[nodiscard]] int DayOfWeek(TDateTime dt);
// The date part (whole days) and the time part (fraction) of a date-time.
[[nodiscard]] TDateTime DateOf(TDateTime dt);
[[nodiscard]] TDateTime TimeOf(TDateTime dt);

// The current local and UTC date-times.
[[nodiscard]] TDateTime Now();

// Conversions; a QDateTime's own time spec is ignored (its wall clock counts).
[[nodiscard]] TDateTime FromQDateTime(const QDateTime &dt);
[[nodiscard]] QDateTime ToQDateTime(TDateTime dt, Qt::TimeSpec spec = Qt::LocalTime);
[[nodiscard]] TDateTime UnixToDateTime(int64_t seconds);

// Delphi's FormatDateTime: c d dd ddd dddd ddddd dddddd e ee m mm mmm mmmm yy
// yyyy h hh n nn s ss z zzz t tt am/pm a/p ampm / : and quoted texts; an "m"
// right after an hour is minutes.
[[nodiscard]] QString FormatDateTime(const QString &format, TDateTime dt,
                                     const FormatSettings &settings = userFormatSettings());
// Short date and long time; the time is left out at midnight.
[[nodiscard]] QString DateTimeToStr(TDateTime dt, const FormatSettings &settings = userFormatSettings());
[[nodiscard]] QString DateToStr(TDateTime dt, const FormatSettings &settings = userFormatSettings());
[[nodiscard]] QString TimeToStr(TDateTime dt, const FormatSettings &settings = userFormatSettings());

} // namespace platform
