// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/LocationHistory.h"

#include <gtest/gtest.h>

#include <QList>
#include <QPair>

namespace {

QList<QPair<double, double>> Entries(TLocationHistory &h)
{
    // Walks back to the start and forward to the end, then to where it was.
    const int index = h.GetIndex();
    while (h.CanGoBack())
        h.GoBack();
    QList<QPair<double, double>> result{{h.GetLatitude(), h.GetLongitude()}};
    while (h.CanGoForward()) {
        h.GoForward();
        result.append({h.GetLatitude(), h.GetLongitude()});
    }
    while (h.GetIndex() > index)
        h.GoBack();
    return result;
}

TEST(LocationHistory, BackForwardAndAdding)
{
    TLocationHistory h;
    EXPECT_EQ(h.GetLatitude(), 1000);
    EXPECT_EQ(h.GetLongitude(), 1000);
    EXPECT_FALSE(h.CanGoBack() || h.CanGoForward());
    h.GoBack();
    h.GoForward();
    EXPECT_EQ(h.GetIndex(), 0);

    h.Add(1, 10); // A
    EXPECT_FALSE(h.CanGoBack() || h.CanGoForward());
    h.Add(2, 20); // B
    h.Add(3, 30); // C
    h.GoBack();
    h.GoBack();
    EXPECT_EQ(h.GetLatitude(), 1);
    h.GoBack();
    EXPECT_EQ(h.GetIndex(), 0) << "back at the first entry does nothing";
    h.Add(4, 40); // D drops B and C
    EXPECT_EQ(Entries(h), (QList<QPair<double, double>>{{1, 10}, {4, 40}}));
    EXPECT_EQ(h.GetLatitude(), 4);
    EXPECT_FALSE(h.CanGoForward());
    h.GoForward();
    EXPECT_EQ(h.GetIndex(), 1) << "forward at the last entry does nothing";

    h.Add(4 + 5e-9, 40); // the current position again
    EXPECT_EQ(h.GetCount(), 2);
    h.Add(1, 10); // an older, not current, position is appended again
    EXPECT_EQ(Entries(h), (QList<QPair<double, double>>{{1, 10}, {4, 40}, {1, 10}}));
    h.Add(1000, 1000); // not set differs from set
    EXPECT_EQ(h.GetCount(), 4);
}

} // namespace
