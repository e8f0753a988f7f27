// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/Variant.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

// A value keeps its kind, number and text through copies, moves and
// assignments between any two kinds, and answers for the parts it does not
// hold as an empty text and the number 0.
TEST(Variant, KeepsEachKindThroughCopiesMovesAndAssignments)
{
    const std::vector<TVariant> values = {TVariant(), TVariant(int32_t(-7)), TVariant(2.5),
                                          TVariant::FromDateTime(45000.25), TVariant(QStringLiteral("Canon")),
                                          TVariant(QString())};
    const auto expectSame = [](const TVariant &a, const TVariant &b) {
        EXPECT_EQ(a.GetKind(), b.GetKind());
        EXPECT_EQ(a.AsText(), b.AsText());
        EXPECT_EQ(a.AsDouble(), b.AsDouble());
    };
    for (const TVariant &value : values) {
        SCOPED_TRACE(int(value.GetKind()));
        if (value.GetKind() != TVariant::Kind::Text)
            EXPECT_TRUE(value.AsText().isEmpty());
        else
            EXPECT_EQ(value.AsDouble(), 0);
        TVariant copy(value);
        expectSame(copy, value);
        TVariant moved(std::move(copy));
        expectSame(moved, value);
        for (const TVariant &other : values) {
            TVariant assigned(other);
            assigned = value;
            expectSame(assigned, value);
            TVariant moveAssigned(other);
            moveAssigned = TVariant(value);
            expectSame(moveAssigned, value);
        }
        TVariant self(value);
        const TVariant &alias = self;
        self = alias;
        expectSame(self, value);
    }
    // A text's copy shares its characters with the original.
    const TVariant text(QStringLiteral("EF24-70mm f/2.8L II USM"));
    const TVariant copy(text);
    EXPECT_EQ(copy.AsText().constData(), text.AsText().constData());
    EXPECT_LE(sizeof(TVariant), sizeof(QString) + 8);
}
