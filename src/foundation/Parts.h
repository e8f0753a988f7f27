// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Work split into parts done side by side: the calling thread does the first
// part itself, a thread of its own each of the others.

#include <cstddef>
#include <system_error>
#include <thread>
#include <vector>

// Calls run(k) for every part k in [0, parts), part 0 on this thread and
// the others on threads started for them; returns once all have ended. A
// part whose thread cannot be started (the system has none left) is done on
// this thread as well.
template <typename TRun>
void RunInParts(size_t parts, const TRun &run)
{
    std::vector<std::thread> others;
    others.reserve(parts > 0 ? parts - 1 : 0);
    size_t started = parts; // the parts from here on are done here
    for (size_t k = 1; k < parts; ++k) {
        try {
            others.emplace_back([&run, k] { run(k); });
        } catch (const std::system_error &) {
            started = k;
            break;
        }
    }
    if (parts > 0)
        run(size_t(0));
    for (size_t k = started; k < parts; ++k)
        run(k);
    for (std::thread &other : others)
        other.join();
}
