// SPDX-License-Identifier: GPL-3.0-or-later
// A page call that comes while the program quits (the map's poll after the
// window closed) ends at once instead of waiting for an answer that the
// quitting program never processes.
#include "geodata/ui/MapWebView.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

TEST(MapWebViewDeathTest, APageCallWhileTheProgramQuitsEndsTheWait)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // A hang is a failure, not a test that never ends.
            ::alarm(20);
            TMapWebView view;
            QCoreApplication::exit(0);
            (void)view.ReadElements({QStringLiteral("status")});
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}
