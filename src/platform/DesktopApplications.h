// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace platform {

// Whether an application of the desktop says it opens files of the MIME type
// (or one of its aliases): a desktop entry under $XDG_DATA_HOME or
// $XDG_DATA_DIRS "applications" that lists it, or an association of a
// mimeapps.list of the user or the system. Handing such a file to the desktop
// when nothing opens it would do nothing at all.
[[nodiscard]] bool desktopOpensMimeType(const QString &mimeType);

} // namespace platform
