// SPDX-License-Identifier: GPL-3.0-or-later
// The window's tests show their pages through the browser views linked into
// them, not through the library beside the program.
#include "mainwindow/web/WebViewsTable.h"

namespace {

const bool LinkedViewsUsed = (UseWebViews(&LinkedWebViews()), true);

} // namespace
