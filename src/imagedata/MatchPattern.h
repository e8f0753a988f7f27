// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// Whole-text wildcard match over UTF-16 code units, exact case (callers
// upper-case both sides first): "*" any run, "?" one character, "[..]" and
// "[^..]" one character in / not in a set of characters and x-y ranges.
// A malformed set ("[]", "[[", a set without its "]") never matches.
[[nodiscard]] bool MatchPattern(const QString &text, const QString &pattern);
