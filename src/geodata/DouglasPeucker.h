// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <vector>

// One point of a line to reduce: planar coordinates and the keep mark.
struct TDouglasPeuckerPoint {
    double X = 0;
    double Y = 0;
    double Z = 0;
    bool Keep = false;
};

// Douglas-Peucker line reduction: copies Points to Result with the marks of
// the points needed to keep the line within Tolerance (planar units of the
// points) and returns how many are kept; 0 and no marks for fewer than two.
// Iterative, so a long zig-zag line cannot exhaust the stack.
int DouglasPeuckerReduce(const std::vector<TDouglasPeuckerPoint> &points, double tolerance,
                         std::vector<TDouglasPeuckerPoint> &result);
