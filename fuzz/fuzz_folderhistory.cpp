// SPDX-License-Identifier: GPL-3.0-or-later
// The folder history's blob from "config.ini" on arbitrary bytes.
#include "settings/FolderHistory.h"

#include <QBuffer>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// Feeds the input to the history loader through an in-memory buffer, aborts if the resulting state
// breaks its limits, then steps back and forward once.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QBuffer buffer;
    buffer.setData(reinterpret_cast<const char *>(data), qsizetype(size));
    buffer.open(QIODevice::ReadOnly);
    TFolderHistory history;
    history.LoadFromStream(buffer);
    // Loading must leave the index on the last entry, so an empty history has index -1; exactly
    // MaxCount entries still pass.
    if (history.Count() > TFolderHistory::MaxCount || history.Index() != history.Count() - 1)
        std::abort();
    (void)history.Back();
    (void)history.Next();
    return 0;
}
