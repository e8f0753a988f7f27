// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/LateLibrary.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

namespace {

// Checks that a library opens on first use, even when two threads ask at once, and that a failed
// open or lookup is reported by a false result.
TEST(LateLibrary, OpensOnFirstUseFromAnyThreadAndResolvesFunctions)
{
    platform::TLateLibrary library("libc.so.6");
    bool otherOpened = false;
    // Races with the Resolve below, which runs without an Open of its own on this thread.
    std::thread other([&library, &otherOpened] { otherOpened = library.Open(); });
    size_t (*length)(const char *) = nullptr;
    const bool resolved = library.Resolve(length, "strlen");
    // otherOpened is a plain bool, so it may be read only after the join.
    other.join();
    EXPECT_TRUE(otherOpened);
    ASSERT_TRUE(resolved);
    EXPECT_EQ(length("seven c"), 7u);
    EXPECT_TRUE(library.Error().isEmpty());

    void (*missing)() = nullptr;
    EXPECT_FALSE(library.Resolve(missing, "no_such_function_anywhere"));
    EXPECT_EQ(missing, nullptr);
}

TEST(LateLibrary, AMissingLibrarySaysWhichAndResolvesNothing)
{
    platform::TLateLibrary library("liblodestamp-none.so.9");
    EXPECT_FALSE(library.Open());
    EXPECT_TRUE(library.Error().contains(QStringLiteral("liblodestamp-none.so.9"))) << library.Error().toStdString();
    int (*function)() = nullptr;
    // strlen exists in the C library this process already uses, so false shows that no other
    // library is searched instead.
    EXPECT_FALSE(library.Resolve(function, "strlen"));
}

} // namespace
