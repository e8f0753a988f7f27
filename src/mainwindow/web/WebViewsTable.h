// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The browser views as the library lodestamp_webviews.so serves them; a
// program that links them gives them to UseWebViews itself.

#include "mainwindow/WebViews.h"

[[nodiscard]] const TWebViews &LinkedWebViews();

extern "C" Q_DECL_EXPORT const TWebViews *LodestampWebViews();
