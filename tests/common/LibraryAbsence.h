// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the program does on a system without one of the libraries it loads
// on first use: the work runs in a process of its own in which that library
// cannot be loaded, and must end normally with a message for the user.

#include "platform/OnDemandLibrary.h"

#include <QString>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>

namespace testsupport {

// Run in the child: Work gives the message the user would read (an
// exception's text counts as one); a child with no message exits 1.
[[noreturn]] inline void
ReportWithoutLibrary(const char *fileName,
                     const std::function<QString()> &work) {
  platform::OnDemandLibrary::PretendAbsent(fileName);
  QString message;
  try {
    message = work();
  } catch (const std::exception &e) {
    message = QString::fromUtf8(e.what());
  }
  std::fprintf(stderr, "message: %s\n", qPrintable(message));
  std::fflush(stderr);
  std::_Exit(message.isEmpty() ? 1 : 0);
}

} // namespace testsupport

// The child is a fresh run of the test program, so the library was never
// loaded in it before.
#define EXPECT_MESSAGE_WITHOUT_LIBRARY(fileName, pattern, work)                \
  do {                                                                         \
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";                    \
    EXPECT_EXIT(::testsupport::ReportWithoutLibrary(fileName, work),           \
                ::testing::ExitedWithCode(0), pattern);                        \
  } while (false)
