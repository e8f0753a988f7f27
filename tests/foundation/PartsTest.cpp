// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/Parts.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

TEST(PartsCrew, EveryPartOfEveryRoundIsDoneOnceBeforeWaitReturns)
{
    // Crews of none (the caller does it all), one and several threads, with
    // fewer and more parts than threads, round after round.
    for (size_t threads : {0, 1, 3}) {
        TPartsCrew crew(threads);
        EXPECT_EQ(crew.Size(), threads);
        for (size_t parts : {0, 1, 2, 7, 40}) {
            SCOPED_TRACE(testing::Message() << threads << " threads, " << parts << " parts");
            std::vector<std::atomic<int>> done(parts);
            crew.Start(parts, [&done](size_t k) { done[k].fetch_add(1); });
            crew.Wait();
            for (size_t k = 0; k < parts; ++k)
                EXPECT_EQ(done[k].load(), 1) << k;
        }
    }
}

TEST(PartsCrew, AFailedPartIsReportedAfterTheOthersEnded)
{
    TPartsCrew crew(2);
    std::atomic<int> ended{0};
    crew.Start(9, [&ended](size_t k) {
        if (k == 4)
            throw std::runtime_error("part 4");
        ended.fetch_add(1);
    });
    EXPECT_THROW(crew.Wait(), std::runtime_error);
    EXPECT_EQ(ended.load(), 8);
    // The crew goes on with the next round.
    crew.Start(3, [&ended](size_t) { ended.fetch_add(1); });
    EXPECT_NO_THROW(crew.Wait());
    EXPECT_EQ(ended.load(), 11);
}
