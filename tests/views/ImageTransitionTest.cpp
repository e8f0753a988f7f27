// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/ImageTransition.h"

#include <QPainter>
#include <gtest/gtest.h>

#include <set>

// Checks the numbered picture transitions on three levels: a TImageTransition that turns an effect
// number into a forward and a backward code, the static table of rows behind it, and the painting
// of one step between two pictures. A row yields two codes, and GetTransitionStyle splits a code
// into a family and an edge. The painting tests hand codes straight to DrawTransitionFrame and
// read pixels back from an image, so no widget or timer takes part.
TEST(ImageTransition, EffectSelectionAndDirections)
{
    TImageTransition transition;
    EXPECT_EQ(transition.EffectIndex(), 0);
    EXPECT_EQ(transition.GetCode(1), 0);
    struct TCase {
        int Index, Forward, Backward;
        const char *Name;
    };
    const TCase cases[] = {{1, 1, 1, "Cross Fade"}, {2, 2, 3, "Fade Out"}, {10, 19, 17, "Push Right to Left"},
                           {104, 162, 163, "Rectangles from the Top"}};
    for (const TCase &c : cases) {
        transition.SetEffect(uint8_t(c.Index));
        EXPECT_EQ(transition.GetCode(1), c.Forward) << c.Index;
        // Direction 0 counts as forward, so row 10 gives 19, 19 and 17 for 1, 0 and -1.
        EXPECT_EQ(transition.GetCode(0), c.Forward) << c.Index;
        EXPECT_EQ(transition.GetCode(-1), c.Backward) << c.Index;
        EXPECT_EQ(transition.EffectName(), QString::fromLatin1(c.Name));
    }
    // 0 switches it off and keeps the last row's codes; an unknown number
    // also keeps them.
    transition.SetEffect(10);
    transition.SetEffect(0);
    EXPECT_EQ(transition.EffectIndex(), 0);
    EXPECT_EQ(transition.ForwardCode(), 19);
    transition.SetEffect(120);
    // The number is stored although no row matches it, so EffectIndex and EffectName can speak of
    // different rows.
    EXPECT_EQ(transition.EffectIndex(), 120);
    EXPECT_EQ(transition.EffectName(), "Push Right to Left");
    // The row is looked up modulo 128.
    transition.SetEffect(129);
    EXPECT_EQ(transition.EffectName(), "Cross Fade");
    // 129 leaves 1 and 200 leaves 72, while 120 stays 120 and so lies beyond the rows.
    transition.SetEffect(200);
    EXPECT_EQ(transition.EffectName(), "Curved Wipe from Top Right");
}

TEST(ImageTransition, EveryRowIsDrawnAndMirrored)
{
    std::set<QString> names;
    for (int i = 1; i <= TImageTransition::EffectCount; ++i) {
        QString name;
        int forward = 0, backward = 0;
        ASSERT_TRUE(TImageTransition::GetRow(i, name, forward, backward));
        names.insert(name);
        const TTransitionStyle f = GetTransitionStyle(forward), b = GetTransitionStyle(backward);
        EXPECT_NE(f.Family, TTransitionFamily::None) << i;
        EXPECT_EQ(f.Family, b.Family) << i;
        // A row with two equal codes has just one style, and a centred effect can reverse without
        // moving to another edge, so neither has to differ here.
        if (forward != backward && f.Edge != TTransitionEdge::Centre)
            EXPECT_NE(f.Edge, b.Edge) << name.toStdString();
    }
    // The set drops duplicates, so this size is reached only if no two rows share a name.
    EXPECT_EQ(names.size(), size_t(TImageTransition::EffectCount));
    QString name;
    int f = 0, b = 0;
    EXPECT_FALSE(TImageTransition::GetRow(0, name, f, b));
    EXPECT_FALSE(TImageTransition::GetRow(105, name, f, b));
    EXPECT_EQ(GetTransitionStyle(7).Edge, TTransitionEdge::Right);
    EXPECT_EQ(GetTransitionStyle(5).Edge, TTransitionEdge::Left);
    EXPECT_EQ(GetTransitionStyle(164).Family, TTransitionFamily::None);
}

TEST(ImageTransition, CrossFadeBlendsExactly)
{
    QImage from(4, 4, QImage::Format_RGB32), to(4, 4, QImage::Format_RGB32);
    from.fill(qRgb(200, 0, 100));
    to.fill(qRgb(0, 100, 200));
    for (double t : {0.0, 0.25, 0.5, 1.0}) {
        QImage frame(4, 4, QImage::Format_RGB32);
        frame.fill(Qt::white);
        QPainter painter(&frame);
        DrawTransitionFrame(painter, frame.rect(), from, to, 1, t);
        painter.end();
        const QRgb p = frame.pixel(2, 2);
        // At t = 0.25 the pixel should be 150, 25, 125; the tolerance of 1 allows for rounding to
        // whole colour values.
        EXPECT_NEAR(qRed(p), 200 * (1 - t), 1) << t;
        EXPECT_NEAR(qGreen(p), 100 * t, 1) << t;
        EXPECT_NEAR(qBlue(p), 100 + 100 * t, 1) << t;
    }
}

TEST(ImageTransition, WipeRevealsFromItsEdge)
{
    QImage from(10, 10, QImage::Format_RGB32), to(10, 10, QImage::Format_RGB32);
    from.fill(Qt::black);
    to.fill(Qt::white);
    QImage frame(10, 10, QImage::Format_RGB32);
    QPainter painter(&frame);
    DrawTransitionFrame(painter, frame.rect(), from, to, 7, 0.5); // wipe from the right
    painter.end();
    // Halfway through, the new white picture has come in at the right and has not yet reached the
    // left edge.
    EXPECT_EQ(frame.pixel(9, 5), qRgb(255, 255, 255));
    EXPECT_EQ(frame.pixel(0, 5), qRgb(0, 0, 0));
}
