// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/OnDemandLibrary.h"

#include <gtest/gtest.h>

using platform::OnDemandLibrary;

// Checks the error text and results of an absent library, then of a present one with a known and
// an unknown function.
TEST(OnDemandLibrary, SaysWhatIsMissingAndResolvesNothingThen) {
  OnDemandLibrary absent("liblodestamp-absent.so.1");
  // Only the start is compared, as the loader's message may go on after it.
  EXPECT_TRUE(absent.Error().startsWith(
      "liblodestamp-absent.so.1: cannot open shared object file"))
      << absent.Error().constData();
  int (*function)(const char *) = nullptr;
  EXPECT_FALSE(absent.Resolve("puts", function));
  EXPECT_EQ(function, nullptr);

  OnDemandLibrary c("libc.so.6");
  EXPECT_TRUE(c.Resolve("puts", function));
  EXPECT_NE(function, nullptr);
  EXPECT_TRUE(c.Error().isEmpty());
  // function was set by the lookup of puts, so the result and the message show this failure, not
  // the pointer.
  EXPECT_FALSE(c.Resolve("lodestamp_no_such_function", function));
  EXPECT_EQ(c.Error(), "libc.so.6 lacks lodestamp_no_such_function");
}
