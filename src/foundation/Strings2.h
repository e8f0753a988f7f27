// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The second table of user-interface texts: ids 0 to 482 (photo-community
// upload, ExifTool update, renaming, date formats and later features). Same
// rules as the first table (Strings.h).

#include "foundation/Strings.h"

[[nodiscard]] QString GetUiText2(quint16 id);
[[nodiscard]] QString GetUiText2(quint16 id, const QByteArray &language);
