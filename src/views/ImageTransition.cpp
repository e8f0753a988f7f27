// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/ImageTransition.h"

#include <QPainter>

#include <algorithm>
#include <array>
#include <map>

namespace {

// Turns an effect code into a drawing style by reading the effect's English name, then paints
// single frames of the change between two pictures. Rows feeds both sides: SetEffect and GetRow
// take names and codes from it by effect number, while StylesByCode runs its names through
// StyleOfName once to build the map that GetTransitionStyle searches. DrawTransitionFrame looks
// the style up for each frame and keeps nothing between calls, so frames can be drawn in any
// order. Rewording a name in Rows can therefore change how its codes are drawn.
struct TTransitionRow {
    const char *Name;
    // Forward and Backward are equal for an effect that has no separate mirror; StylesByCode then
    // stores a single style for the row.
    int Forward;
    int Backward;
};

// In effect-number order, starting with 1.
constexpr std::array<TTransitionRow, TImageTransition::EffectCount> Rows = {{
    {"Cross Fade", 1, 1},
    {"Fade Out", 2, 3},
    {"Fade Out then In", 4, 4},
    {"Wipe Right to Left", 7, 5},
    {"Wipe Right to Left 2", 8, 6},
    {"Wipe Top to Bottom", 9, 11},
    {"Wipe Top to Bottom 2", 10, 12},
    {"Slide from Bottom Right", 16, 13},
    {"Slide from Top Right", 14, 15},
    {"Push Right to Left", 19, 17},
    {"Slide Out Right to Left", 20, 18},
    {"Push Top to Bottom", 21, 23},
    {"Slide Out Top to Bottom", 22, 24},
    {"Random Points", 25, 25},
    {"Random Boxes", 26, 26},
    {"Wipe Out from Center", 27, 27},
    {"Wipe In to Center", 28, 28},
    {"Expand Out from Center", 29, 29},
    {"Expand In to Center", 30, 30},
    {"Expand from Right", 32, 31},
    {"Expand from Top", 33, 34},
    {"Expand from Top Left", 35, 38},
    {"Expand from Top Right", 36, 37},
    {"Expand in from Right", 40, 39},
    {"Expand in from Top", 41, 42},
    {"Expand in to Vertical Center", 43, 43},
    {"Expand in to Horizon", 44, 44},
    {"Expand in from Sides", 45, 45},
    {"Expand in from Top and Bottom", 46, 46},
    {"Expand out from Horizon", 47, 47},
    {"Expand out from Vertical Center", 48, 48},
    {"Wipe from Top Right", 50, 51},
    {"Wipe from Bottom Right", 52, 49},
    {"Wipe from Horizon", 53, 53},
    {"Wipe in from Sides", 54, 54},
    {"Wipe out from Vertical Center", 55, 55},
    {"Build up from Right", 57, 56},
    {"Build up from Top", 58, 59},
    {"Unroll from Right", 61, 60},
    {"Unroll from Top", 62, 63},
    {"Slide in from Right", 65, 64},
    {"Slide in from Top", 66, 67},
    {"Slide in from Top and Bottom", 68, 68},
    {"Shrink to Top Left", 69, 72},
    {"Shrink to Bottom Left", 71, 70},
    {"Shrink to Center", 73, 73},
    {"Quarters Wipe in to Center", 74, 74},
    {"Quarters Expand to Center", 75, 75},
    {"Quarters Slide in to Center", 76, 76},
    {"Curved Wipe from Right", 78, 77},
    {"Curved Wipe from Top", 79, 80},
    {"Bars in from Right", 82, 81},
    {"Bars from Top", 83, 84},
    {"Bars Right then Left", 86, 85},
    {"Bars Top then Bottom", 87, 88},
    {"Bars from both Sides", 89, 89},
    {"Bars from Top and Bottom", 90, 90},
    {"Shredded from Right", 92, 91},
    {"Shredded from Top", 93, 94},
    {"Shredded from Bottom and Right", 98, 95},
    {"Shredded from Top and Right", 96, 97},
    {"Shredded from Horizon and Right", 100, 99},
    {"Shredded from Top and Vertical Center", 101, 102},
    {"Shredded to Center", 103, 103},
    {"Shredded from Center", 104, 104},
    {"Shredded in to Horizon", 105, 105},
    {"Shredded in to Vertical Center", 106, 106},
    {"Shredded out from Horizon", 107, 107},
    {"Shredded out from Vertical Center", 108, 108},
    {"Rectangular Shred", 109, 109},
    {"Triangular Shred to Top Left", 110, 110},
    {"Curved Wipe from Top Right", 112, 111},
    {"Curved Wipe from Bottom Right", 114, 113},
    {"Circular Wipe from Center", 115, 115},
    {"Circular Wipe to Center", 116, 116},
    {"Crisscross Wipe from Top Right", 118, 117},
    {"Crisscross Wipe from Bottom Right", 120, 119},
    {"Crisscross Wipe Bounce from Top Right", 122, 121},
    {"Crisscross Wipe Bounce from Bottom Right", 124, 123},
    {"Crisscross Wipe from Left Right and Top", 125, 125},
    {"Crisscross Wipe from Left Right and Bottom", 126, 126},
    {"Crisscross Wipe from Left Top and Bottom", 127, 127},
    {"Crisscross Wipe from Top Left Right and Bottom", 128, 128},
    {"Crisscross Wipe from Right Top and Bottom", 129, 129},
    {"Crisscross Wipe from Bottom Left Top Right", 130, 130},
    {"Wipe diagonal from Top Right", 132, 133},
    {"Wipe diagonal from Bottom Right", 134, 131},
    {"Diagonal Sweep Clockwise", 135, 136},
    {"Sweep Clockwise", 137, 138},
    {"Starburst Clockwise from Center", 139, 139},
    {"Rotational Rectangle", 140, 140},
    {"Rotational Star", 141, 141},
    {"Speckled Wipe from Right", 143, 142},
    {"Speckled Wipe from Top", 144, 145},
    {"Push Left and Slide out", 146, 147},
    {"Push down and Slide out", 149, 148},
    {"Push and Squeeze Left", 151, 150},
    {"Push and Squeeze down", 153, 152},
    {"Horizontal Blinds", 154, 154},
    {"Vertical Blinds", 155, 155},
    {"Uneven Blinds from Right", 157, 156},
    {"Uneven Blinds from Top", 158, 159},
    {"Rectangles from the Right", 161, 160},
    {"Rectangles from the Top", 162, 163},
}};

// Used for the backward codes. Centre falls to the default branch and stays Centre, as it has no
// opposite side.
TTransitionEdge Mirrored(TTransitionEdge edge)
{
    switch (edge) {
    case TTransitionEdge::Left: return TTransitionEdge::Right;
    case TTransitionEdge::Right: return TTransitionEdge::Left;
    case TTransitionEdge::Top: return TTransitionEdge::Bottom;
    case TTransitionEdge::Bottom: return TTransitionEdge::Top;
    default: return edge;
    }
}

// The family and the edge the name describes; a sideways component wins over
// a vertical one ("from Top Right" comes from the right).
TTransitionStyle StyleOfName(const QString &name)
{
    // The tests run from special to general, and the first match wins. "Cross Fade" needs its own
    // test because it does not start with "Fade", and "Push Left and Slide out" becomes Push
    // because Push is tested before Slide. Matching is case-sensitive, and names without a known
    // word, such as "Horizontal Blinds", end as Wipe.
    TTransitionStyle style;
    if (name == QLatin1String("Cross Fade"))
        style.Family = TTransitionFamily::CrossFade;
    else if (name.startsWith(QLatin1String("Fade")))
        style.Family = TTransitionFamily::Fade;
    else if (name.contains(QLatin1String("Push")))
        style.Family = TTransitionFamily::Push;
    else if (name.contains(QLatin1String("Slide")))
        style.Family = TTransitionFamily::Slide;
    else if (name.contains(QLatin1String("Expand")) || name.contains(QLatin1String("Shrink")) ||
             name.contains(QLatin1String("Unroll")) || name.contains(QLatin1String("Build up")))
        style.Family = TTransitionFamily::Expand;
    else
        style.Family = TTransitionFamily::Wipe;
    // The leading space in " Left" makes it a separate word. Left is chosen only when the name has
    // no "Right": "Expand from Top Left" gives Left, while "Wipe Right to Left" and "Bars Right
    // then Left" give Right. "Wipe from Top Right" stops here with Right and never reaches the
    // tests for Top.
    if (name.contains(QLatin1String("Right to Left")) || name.contains(QLatin1String("from Right")) ||
        name.contains(QLatin1String("from the Right")) || name.contains(QLatin1String("Top Right")) ||
        name.contains(QLatin1String("Bottom Right")) || name.contains(QLatin1String("Right then")) ||
        name.contains(QLatin1String("and Right")) || name.contains(QLatin1String(" Left")))
        style.Edge = name.contains(QLatin1String(" Left")) && !name.contains(QLatin1String("Right"))
                         ? TTransitionEdge::Left
                         : TTransitionEdge::Right;
    else if (name.contains(QLatin1String("Top to Bottom")) || name.contains(QLatin1String("from Top")) ||
             name.contains(QLatin1String("Top then")) || name.contains(QLatin1String("down")))
        style.Edge = TTransitionEdge::Top;
    else if (name.contains(QLatin1String("from Bottom")))
        style.Edge = TTransitionEdge::Bottom;
    // A name that matches no edge, such as "Wipe Out from Center" or "Wipe in from Sides", keeps
    // the default Centre.
    return style;
}

// The map is built on the first call and shared by later ones; the initialisation of a static
// local runs once even when several threads arrive together.
const std::map<int, TTransitionStyle> &StylesByCode()
{
    static const std::map<int, TTransitionStyle> styles = [] {
        std::map<int, TTransitionStyle> map;
        for (const TTransitionRow &row : Rows) {
            const TTransitionStyle forward = StyleOfName(QLatin1String(row.Name));
            // emplace leaves an existing entry alone, so if two rows ever shared a code, the
            // earlier row would decide its style.
            map.emplace(row.Forward, forward);
            // The backward style keeps the family and flips the edge. "Wipe Right to Left" has
            // codes 7 and 5, so 7 wipes from the right and 5 from the left. With equal codes, as
            // in 1 and 1, there is nothing to add and the forward style stands.
            if (row.Backward != row.Forward)
                map.emplace(row.Backward, TTransitionStyle{forward.Family, Mirrored(forward.Edge)});
        }
        return map;
    }();
    return styles;
}

// The rectangle of the part that the new picture covers at progress t when it
// grows from the edge.
QRect GrowingRect(const QRect &area, TTransitionEdge edge, double t)
{
    // The cast cuts fractions off: a width of 101 at progress 0.5 gives 50. At progress 1 the
    // product is the full size, so the edge cases below cover the whole area.
    const int w = int(area.width() * t), h = int(area.height() * t);
    switch (edge) {
    case TTransitionEdge::Left: return QRect(area.left(), area.top(), w, area.height());
    // QRect::right() is the last column inside the rectangle, hence the + 1. For an area from 0
    // with width 100 at progress 0.25, w is 25 and the strip starts at 99 + 1 - 25 = 75, ending
    // flush with the right side. Bottom works the same way with rows.
    case TTransitionEdge::Right: return QRect(area.right() + 1 - w, area.top(), w, area.height());
    case TTransitionEdge::Top: return QRect(area.left(), area.top(), area.width(), h);
    case TTransitionEdge::Bottom: return QRect(area.left(), area.bottom() + 1 - h, area.width(), h);
    case TTransitionEdge::Centre:
    default: return QRect(area.center().x() - w / 2, area.center().y() - h / 2, w, h);
    }
}

// Where a picture coming in from the edge stands at progress t.
QPoint IncomingOffset(const QRect &area, TTransitionEdge edge, double t)
{
    // These are the distances still to travel: the full side at progress 0 and nothing at progress
    // 1. A width of 200 at 0.25 leaves 150, so a picture from the right stands 150 pixels right of
    // its final place.
    const int dx = int(area.width() * (1 - t)), dy = int(area.height() * (1 - t));
    switch (edge) {
    case TTransitionEdge::Left: return {-dx, 0};
    case TTransitionEdge::Right: return {dx, 0};
    case TTransitionEdge::Top: return {0, -dy};
    case TTransitionEdge::Bottom: return {0, dy};
    default: return {0, 0};
    }
}

} // namespace

void TImageTransition::SetEffect(uint8_t index)
{
    FEffectIndex = index;
    QString name;
    int forward = 0, backward = 0;
    // The lookup uses the index modulo 128, while FEffectIndex keeps the value as given: 130 is
    // stored as 130 but takes the name and codes of row 2, "Fade Out". GetRow refuses 0 and
    // 105..127, and the assignments below are then skipped.
    if (GetRow(index % 128, name, forward, backward)) {
        FEffectName = name;
        FForwardCode = forward;
        FBackwardCode = backward;
    }
}

int TImageTransition::GetCode(int direction) const
{
    return direction < 0 ? FBackwardCode : FForwardCode;
}

bool TImageTransition::GetRow(int index, QString &name, int &forwardCode, int &backwardCode)
{
    // Effect numbers start at 1 and the array at 0, so this check has to come before the index - 1
    // below. On false the three output arguments are untouched.
    if (index < 1 || index > EffectCount)
        return false;
    const TTransitionRow &row = Rows[size_t(index - 1)];
    name = QLatin1String(row.Name);
    forwardCode = row.Forward;
    backwardCode = row.Backward;
    return true;
}

TTransitionStyle GetTransitionStyle(int code)
{
    const auto &styles = StylesByCode();
    const auto it = styles.find(code);
    // An unknown code, including the 0 that a new TImageTransition starts with, gives the None
    // family, which DrawTransitionFrame shows as a plain switch at the end.
    return it == styles.end() ? TTransitionStyle{} : it->second;
}

void DrawTransitionFrame(QPainter &painter, const QRect &area, const QImage &from, const QImage &to, int code,
                         double progress)
{
    // Progress outside 0..1 would give opacities out of range and rectangles larger than the area.
    const double t = std::clamp(progress, 0.0, 1.0);
    const TTransitionStyle style = GetTransitionStyle(code);
    // The branches change opacity and clip; the restore at the end returns the painter to the
    // caller as it came, so each branch must leave through break and not return.
    painter.save();
    switch (style.Family) {
    case TTransitionFamily::CrossFade:
        // Each pixel is from * (1 - t) + to * t.
        painter.drawImage(area.topLeft(), from);
        painter.setOpacity(t);
        painter.drawImage(area.topLeft(), to);
        break;
    case TTransitionFamily::Fade:
        // The old picture dims into black in the first half and the new one rises out of it in the
        // second. At progress 0.25 the old one has opacity 0.5, at 0.5 the area is black, and at
        // 0.75 the new one has opacity 0.5.
        painter.fillRect(area, Qt::black);
        if (t < 0.5) {
            painter.setOpacity(1 - 2 * t);
            painter.drawImage(area.topLeft(), from);
        } else {
            painter.setOpacity(2 * t - 1);
            painter.drawImage(area.topLeft(), to);
        }
        break;
    case TTransitionFamily::Slide:
        // The old picture stays still and the new one moves over it, unlike Push, where both move.
        painter.drawImage(area.topLeft(), from);
        painter.drawImage(area.topLeft() + IncomingOffset(area, style.Edge, t), to);
        break;
    case TTransitionFamily::Push: {
        const QPoint in = IncomingOffset(area, style.Edge, t);
        // The offset at progress 0 is one full side, so the old picture stays exactly that far
        // ahead of the new one. From the right with width 200 at 0.25, in is 150 and out is 150 -
        // 200 = -50: the old picture's right border meets the new one's left border. Deriving out
        // from in keeps rounding from opening a gap between them.
        const QPoint out = in - IncomingOffset(area, style.Edge, 0);
        // Both pictures reach past the area while they move, so the clip holds them inside it.
        painter.setClipRect(area);
        painter.drawImage(area.topLeft() + out, from);
        painter.drawImage(area.topLeft() + in, to);
        break;
    }
    case TTransitionFamily::Expand:
        painter.drawImage(area.topLeft(), from);
        // Drawing into a rectangle scales the whole picture to fit it, so the new picture grows.
        // Wipe uses the same rectangle as a clip instead and uncovers the picture at its final
        // size and place.
        painter.drawImage(GrowingRect(area, style.Edge, t), to);
        break;
    case TTransitionFamily::Wipe:
        painter.drawImage(area.topLeft(), from);
        painter.setClipRect(GrowingRect(area, style.Edge, t));
        painter.drawImage(area.topLeft(), to);
        break;
    case TTransitionFamily::None:
    default:
        // No blending here: the old picture stays until progress reaches 1, then the new one
        // replaces it.
        painter.drawImage(area.topLeft(), t < 1 ? from : to);
        break;
    }
    painter.restore();
}
