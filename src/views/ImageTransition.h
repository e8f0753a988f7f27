// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The table of transition effects the preview plays when a new image replaces
// the shown one. Each effect number 1..104 has a name and two effect codes, one
// for stepping forward through the files and its mirror for stepping back.
// The codes keep their historical numbers (1 cross fade, 2 and 3 fade out and
// in, ...); each code is drawn by one of a few effect families of ours, in the
// direction its name says.

#include <QImage>
#include <QRect>
#include <QString>

#include <cstdint>

class QPainter;

class TImageTransition {
public:
    static constexpr int EffectCount = 104;

    // Stores the index; for a row of the table also its name and codes. For 0
    // and numbers without a row the codes and name stay as they were.
    void SetEffect(uint8_t index);
    [[nodiscard]] uint8_t EffectIndex() const { return FEffectIndex; }
    [[nodiscard]] int ForwardCode() const { return FForwardCode; }
    [[nodiscard]] int BackwardCode() const { return FBackwardCode; }
    [[nodiscard]] const QString &EffectName() const { return FEffectName; }
    // The backward code for a negative direction, else the forward one.
    [[nodiscard]] int GetCode(int direction) const;

    // The name and codes of a row; false outside 1..104.
    static bool GetRow(int index, QString &name, int &forwardCode, int &backwardCode);

private:
    uint8_t FEffectIndex = 0;
    int FForwardCode = 0;
    int FBackwardCode = 0;
    QString FEffectName;
};

// How an effect code is drawn.
enum class TTransitionFamily { None, CrossFade, Fade, Wipe, Slide, Push, Expand };
// Where the new picture comes from (Centre: from the middle outwards).
enum class TTransitionEdge { Centre, Left, Right, Top, Bottom };

struct TTransitionStyle {
    TTransitionFamily Family = TTransitionFamily::None;
    TTransitionEdge Edge = TTransitionEdge::Centre;
    friend bool operator==(const TTransitionStyle &, const TTransitionStyle &) = default;
};

// The family and edge of an effect code; None for codes no row uses.
[[nodiscard]] TTransitionStyle GetTransitionStyle(int code);

// Draws one frame of the transition from one picture to the next at progress
// 0..1 into the area. Both pictures are the area's size.
void DrawTransitionFrame(QPainter &painter, const QRect &area, const QImage &from, const QImage &to, int code,
                         double progress);
