// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Result.h"

#include <QString>

namespace platform {

// The user's private folder for temporary files. /tmp is shared by every user
// of the machine, so files with fixed names there could be planted or read by
// someone else. The folder is $XDG_RUNTIME_DIR/lodestamp when that variable
// names an existing folder and that subfolder is acceptable, else
// $TMPDIR/lodestamp-<uid> (TMPDIR defaulting to /tmp). It is created with mode 0700 when missing and is only accepted when it
// is a real folder (not a symbolic link), owned by us and closed to others.
// The path has no trailing separator.
[[nodiscard]] Result<QString> privateTempFolder();

} // namespace platform
