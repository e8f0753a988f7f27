// SPDX-License-Identifier: GPL-3.0-or-later
#include "geodata/DouglasPeucker.h"

#include <utility>

namespace {

// Finds the point farthest from the segment start-end (strictly between
// them); the first of equally far points wins. Returns -1 when none is
// farther than the tolerance.
long long FarthestPoint(double toleranceSquared, const std::vector<TDouglasPeuckerPoint> &p, size_t start,
                        size_t end)
{
    const double vx = p[end].X - p[start].X;
    const double vy = p[end].Y - p[start].Y;
    const double vz = p[end].Z - p[start].Z;
    const double l = vx * vx + vy * vy + vz * vz;
    double best = 0;
    long long chosen = -1;
    for (size_t k = start + 1; k < end; ++k) {
        const double wx = p[k].X - p[start].X;
        const double wy = p[k].Y - p[start].Y;
        const double wz = p[k].Z - p[start].Z;
        const double g = wx * vx + wy * vy + wz * vz;
        double fx, fy, fz;
        if (g <= 0) {
            fx = p[start].X, fy = p[start].Y, fz = p[start].Z;
        } else if (g > l) {
            fx = p[end].X, fy = p[end].Y, fz = p[end].Z;
        } else {
            const double b = g / l;
            fx = p[start].X + b * vx, fy = p[start].Y + b * vy, fz = p[start].Z + b * vz;
        }
        const double dx = p[k].X - fx, dy = p[k].Y - fy, dz = p[k].Z - fz;
        const double d = dx * dx + dy * dy + dz * dz;
        if (d > best) {
            best = d;
            chosen = (long long)k;
        }
    }
    return best > toleranceSquared ? chosen : -1;
}

} // namespace

int DouglasPeuckerReduce(const std::vector<TDouglasPeuckerPoint> &points, double tolerance,
                         std::vector<TDouglasPeuckerPoint> &result)
{
    result = points;
    if (points.size() < 2)
        return 0;
    for (auto &p : result)
        p.Keep = false;
    result.front().Keep = true;
    result.back().Keep = true;
    const double toleranceSquared = tolerance * tolerance;

    // The ranges still to examine; the left half is popped first, so the
    // examination order is that of the recursive form.
    std::vector<std::pair<size_t, size_t>> pending;
    pending.emplace_back(0, points.size() - 1);
    while (!pending.empty()) {
        const auto [start, end] = pending.back();
        pending.pop_back();
        if (end - start < 2)
            continue;
        const long long chosen = FarthestPoint(toleranceSquared, points, start, end);
        if (chosen < 0)
            continue;
        result[size_t(chosen)].Keep = true;
        pending.emplace_back(size_t(chosen), end);
        pending.emplace_back(start, size_t(chosen));
    }
    int kept = 0;
    for (const auto &p : result)
        kept += p.Keep ? 1 : 0;
    return kept;
}
