// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <cstddef>
#include <thread>

namespace platform {

// Asks the system to back the block at data with huge pages where it offers
// them: filling a large fresh block then takes one fault per 2 MB instead of
// one per 4 KB. Meant for a block of its own (a large allocation is a mapping
// of its own): the advice covers every page the block touches, since advice
// on part of a mapping splits it, and a split mapping can no longer grow in
// place. A no-op where the system has no such advice.
void adviseHugePages(const void *data, std::size_t bytes);

// A fresh block of at least bytes, aligned to a huge page, its whole size
// rounded up to huge pages (set in capacity) and advised as above; freed
// with std::free. Null when the memory is not there.
[[nodiscard]] void *allocateHugePageBlock(std::size_t bytes, std::size_t &capacity);

// Maps the whole pages inside [data, data + bytes) for writing in one call,
// without touching their contents. A no-op where the system cannot.
void populateForWriting(const void *data, std::size_t bytes);

// Maps a large fresh block for writing on a thread of its own, from its start
// on, while the caller fills it from the start: the zeroing of fresh pages
// runs beside the caller's work instead of inside it. The block must outlive
// the object; destroying it stops the thread and waits for it.
class BlockPopulator {
public:
    BlockPopulator(void *data, std::size_t bytes);
    ~BlockPopulator();
    BlockPopulator(const BlockPopulator &) = delete;
    BlockPopulator &operator=(const BlockPopulator &) = delete;

private:
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace platform
