// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The reading of one GPX or TCX point: plainly written points straight from
// the bytes, any other from its element as the XML parser gives it. Both end
// in the same values. For the GPX stream reader only.

#include "geodata/GpsTracks.h"

#include <QString>

#include <pugixml.hpp>

#include <cstddef>
#include <string_view>
#include <vector>

namespace gpx {

inline bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// A compare of a few bytes, without a call.
inline bool SameBytes(const char *a, const char *b, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

// Whether a name is the given one; for the names read at every point.
template <size_t N>
inline bool IsName(std::string_view name, const char (&wanted)[N])
{
    return name.size() == N - 1 && SameBytes(name.data(), wanted, N - 1);
}

// A point as read from its element, before a track takes it.
struct ParsedPoint {
    double Latitude = NoCoordinate;
    double Longitude = NoCoordinate;
    TDateTime Time = 0;
    double Altitude = NoAltitude;
    double Speed = NoSpeed;
    double Course = NoCourse;
    QString Name;
    bool IsWaypoint = false;
};

// Reads a batch of GPX points written plainly (elements, attributes and
// text without references, comments, CDATA or instructions) straight from
// the bytes, to the same values as the XML parser would give; false for
// anything else, which the XML parser then reads.
bool ReadPlainPoints(const char *p, const char *end, std::vector<ParsedPoint> &points);
// One point element from its '<' on; P is after it afterwards. False, and
// nothing added, for an element written otherwise or cut by End.
bool ReadPlainPoint(const char *&p, const char *end, std::vector<ParsedPoint> &points);
// A GPX or TCX point element as the XML parser gives it.
ParsedPoint ReadPoint(const pugi::xml_node &node);

} // namespace gpx
