// SPDX-License-Identifier: GPL-3.0-or-later
// "layouts.dat" as loaded at start and imported from a settings backup.
#include "settings/DockingLayouts.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    TDockingLayouts layouts;
    layouts.LoadFromBytes(bytes, false);
    layouts.LoadFromBytes(bytes, true); // the import's name search over what the first load kept
    (void)layouts.SaveToBytes();
    return 0;
}
