// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Memory.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <sys/mman.h>
#include <unistd.h>

namespace platform {

namespace {

// Turns byte ranges into the page-aligned ranges madvise needs, to ask for huge pages or to fault
// pages in early, in the caller or step by step on a thread; madvise results are dropped, since a
// refusal only costs speed.
constexpr std::size_t PopulateStep = 2 * 1024 * 1024; // one huge page

std::uintptr_t pageSize()
{
    static const auto size = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    return size;
}

} // namespace

void adviseHugePages(const void *data, std::size_t bytes)
{
#ifdef MADV_HUGEPAGE
    const std::uintptr_t page = pageSize();
    // Rounds outward: with 4096-byte pages, 5000 to 9000 becomes 4096 to 12288.
    const auto begin = reinterpret_cast<std::uintptr_t>(data) & ~(page - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + bytes + page - 1) & ~(page - 1);
    if (bytes > 0)
        (void)::madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}

void *allocateHugePageBlock(std::size_t bytes, std::size_t &capacity)
{
    // Whole steps, at least one: 0 bytes give 2 MB, 3 MB give 4 MB.
    capacity = (std::max<std::size_t>(bytes, 1) + PopulateStep - 1) / PopulateStep * PopulateStep;
    void *block = std::aligned_alloc(PopulateStep, capacity);
    if (block)
        adviseHugePages(block, capacity);
    return block;
}

void populateForWriting(const void *data, std::size_t bytes)
{
#ifdef MADV_POPULATE_WRITE
    const std::uintptr_t page = pageSize();
    // Rounds inward: 5000 to 9000 holds no whole page, so both ends become 8192 and nothing is
    // mapped.
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + page - 1) & ~(page - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(page - 1);
    if (end > begin)
        (void)::madvise(reinterpret_cast<void *>(begin), end - begin, MADV_POPULATE_WRITE);
#else
    (void)data;
    (void)bytes;
#endif
}

BlockPopulator::BlockPopulator(void *data, std::size_t bytes)
{
    auto *const begin = static_cast<char *>(data);
    m_thread = std::thread([this, begin, bytes] {
        // The flag is checked between steps, so the destructor waits for one step at most.
        for (std::size_t done = 0; done < bytes && !m_stop.load(std::memory_order_relaxed); done += PopulateStep)
            populateForWriting(begin + done, std::min(PopulateStep, bytes - done));
    });
}

BlockPopulator::~BlockPopulator()
{
    // Relaxed is enough: the flag guards no other data, and join() does the ordering.
    m_stop.store(true, std::memory_order_relaxed);
    m_thread.join();
}

} // namespace platform
