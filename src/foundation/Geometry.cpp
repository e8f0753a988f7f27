// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/Geometry.h"

#include "platform/Rounding.h"

#include <algorithm>
#include <cmath>

namespace {

// Shared limit at or below which the projection and the interpolation treat two points as one; the
// projection thereby never divides by a zero squaredLength.
constexpr double MinSegmentLength = 1e-6;

bool allFinite(std::initializer_list<double> values)
{
    // One NaN or infinity is enough to fail, so an overflow in earlier arithmetic is caught here
    // too.
    return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

} // namespace

int32_t RectWidth(const TRect &r)
{
    return r.Right - r.Left;
}

int32_t RectHeight(const TRect &r)
{
    return r.Bottom - r.Top;
}

bool PointInRectInclusive(const QPoint &p, const TRect &r)
{
    return r.Left <= p.x() && p.x() <= r.Right && r.Top <= p.y() && p.y() <= r.Bottom;
}

void ScaleRectToFit(const TRect &bounds, const TRect &source, TRect &result)
{
    const double boundsWidth = RectWidth(bounds);
    const double boundsHeight = RectHeight(bounds);
    const double sourceWidth = RectWidth(source);
    const double sourceHeight = RectHeight(source);
    double w = 0;
    double h = 0;
    // An empty source has no aspect ratio: it keeps size 0 and sits in the
    // centre, instead of dividing by zero.
    if (sourceWidth != 0 && sourceHeight != 0) {
        // Tests whether filling the width would make the height overflow. Bounds 100x50 and source
        // 200x200 give 100 / 200 * 200 = 100 > 50, so the height decides and the result is 50x50.
        if (boundsWidth / sourceWidth * sourceHeight > boundsHeight) {
            h = boundsHeight;
            w = boundsHeight / sourceHeight * sourceWidth;
        } else {
            w = boundsWidth;
            h = boundsWidth / sourceWidth * sourceHeight;
        }
    }
    const auto width = static_cast<int32_t>(platform::delphiTrunc(w));
    const auto height = static_cast<int32_t>(platform::delphiTrunc(h));
    result.Left = bounds.Left + (RectWidth(bounds) - width) / 2;
    result.Top = bounds.Top + (RectHeight(bounds) - height) / 2;
    // Derived from Left and Top, so the size stays exact when halving an odd margin drops a pixel:
    // width 5 in 10 leaves 2 on the left and 3 on the right.
    result.Right = result.Left + width;
    result.Bottom = result.Top + height;
}

bool ProjectPointOntoLine(double &x, double &y, double &fraction, const QPointF &a, const QPointF &b,
                          const QPointF &c)
{
    // Set before any check, so that each early return below leaves a and 0.5 in the outputs.
    x = a.x();
    y = a.y();
    fraction = 0.5;
    const double dx = b.x() - a.x();
    const double dy = b.y() - a.y();
    const double squaredLength = dx * dx + dy * dy;
    // A non-finite coordinate of a or b carries through into squaredLength, so only c needs
    // testing by itself.
    if (!allFinite({squaredLength, c.x(), c.y()}))
        return false;
    if (std::sqrt(squaredLength) <= MinSegmentLength)
        return true;
    // Dot product of a -> c and a -> b over the squared length, not clamped to the segment. With a
    // (0,0), b (10,0) and c (3,4), t is 30 / 100 = 0.3 and the foot is (3,0).
    const double t = ((c.x() - a.x()) * dx + (c.y() - a.y()) * dy) / squaredLength;
    const double footX = a.x() + t * dx;
    const double footY = a.y() + t * dy;
    if (!allFinite({t, footX, footY}))
        return false;
    x = footX;
    y = footY;
    fraction = t;
    return true;
}

bool InterpolateBetweenPoints(double &x, double &y, const QPointF &p, const QPointF &q, double fraction)
{
    x = p.x();
    y = p.y();
    const double dx = q.x() - p.x();
    const double dy = q.y() - p.y();
    if (!allFinite({dx, dy, fraction}))
        return false;
    if (std::hypot(dx, dy) <= MinSegmentLength)
        return true;
    // The fraction is not limited to 0..1: 1.5 gives a point beyond q.
    const double newX = p.x() + fraction * dx;
    const double newY = p.y() + fraction * dy;
    if (!allFinite({newX, newY}))
        return false;
    x = newX;
    y = newY;
    return true;
}

QColor ChangeColorBrightness(const QColor &color, int percent)
{
    const QColor rgb = color.toRgb();
    const double f = percent / 100.0;
    // Darkening scales the channel itself, lightening its distance to 255, so -100 gives black and
    // 100 white. A channel of 100 at 50 percent moves by 77.5, rounded to 78, and becomes 178.
    const auto channel = [&](int c) {
        // The change is rounded, not the sum: white by -50 moves by -127.5,
        // which rounds to -128 and gives 127.
        const int64_t change = platform::delphiRound(percent <= 0 ? f * c : f * (255 - c));
        return static_cast<int>(std::clamp<int64_t>(c + change, 0, 255));
    };
    return QColor(channel(rgb.red()), channel(rgb.green()), channel(rgb.blue()), rgb.alpha());
}
