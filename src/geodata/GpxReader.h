// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/DateTime.h"

#include <QByteArrayView>
#include <QIODevice>
#include <QString>

#include <functional>
#include <memory>

class TGpsTrack;

// The GPX time rule: "yyyy-mm-ddThh:nn:ss" by character positions, with a
// fraction of a second and a UTC offset ("Z", "+02:00") after the seconds
// applied (a time without an offset counts as UTC), else "mm/dd/yyyy
// hh:nn:ss" with an optional " PM"; 0 when neither is a valid date and time,
// and for a date alone.
[[nodiscard]] TDateTime ReadGpxTime(QByteArrayView text);
// The TCX time rule: the first layout only.
[[nodiscard]] TDateTime ReadTcxTime(QByteArrayView text);

// Numbers embedded in a point description ("Speed=36km/h Course=270").
// Speed in m/s (km/h converted), -1 when absent; course 1000 when absent.
// The text is UTF-8.
[[nodiscard]] double ReadSpeedFromDescription(QByteArrayView text);
[[nodiscard]] double ReadCourseFromDescription(QByteArrayView text);

// Parses GPX or TCX bytes into First (and extra tracks of First's collection)
// without the track cache: the parse, the second attempt without "gpxx:"
// and the failure handling. Open gives a fresh device for each attempt.
void ReadGpxSource(TGpsTrack &first, const std::function<std::unique_ptr<QIODevice>()> &open);
