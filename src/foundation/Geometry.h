// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Plane geometry on rectangles and coordinate pairs, and colour brightness.
// Free functions without state; any thread may call them.

#include <QColor>
#include <QPoint>
#include <QPointF>
#include <QRect>

#include <cstdint>

// A rectangle whose right and bottom edges lie one past its last pixel, as the
// callers' arithmetic expects (width = Right - Left). QRect counts its right
// edge inclusively, so conversions go through FromQRect/ToQRect.
struct TRect
{
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;

    [[nodiscard]] static TRect FromQRect(const QRect &r)
    {
        return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
    }
    [[nodiscard]] QRect ToQRect() const { return QRect(Left, Top, Right - Left, Bottom - Top); }
    friend bool operator==(const TRect &, const TRect &) = default;
};

[[nodiscard]] int32_t RectWidth(const TRect &r);
[[nodiscard]] int32_t RectHeight(const TRect &r);
// All four edges belong to the rectangle, the right and bottom ones included.
[[nodiscard]] bool PointInRectInclusive(const QPoint &p, const TRect &r);
// The source's size scaled to fit the bounds with its aspect ratio kept (up or
// down), centred in them.
void ScaleRectToFit(const TRect &bounds, const TRect &source, TRect &result);

// The foot (x, y) of the perpendicular from c onto the line through a and b and
// its fraction along a -> b (below 0 before a, above 1 beyond b). A line
// shorter than 1e-6 gives a with fraction 0.5; so does a failed computation,
// which also returns false.
bool ProjectPointOntoLine(double &x, double &y, double &fraction, const QPointF &a, const QPointF &b,
                          const QPointF &c);
// The point at the fraction of the way from p to q (p when they are closer than
// 1e-6, or when the computation fails, which returns false).
bool InterpolateBetweenPoints(double &x, double &y, const QPointF &p, const QPointF &q, double fraction);

// The colour moved toward white by a positive percent, toward black by a
// negative one (-128 .. 127); channels rounded half to even. Alpha is kept.
[[nodiscard]] QColor ChangeColorBrightness(const QColor &color, int percent);
