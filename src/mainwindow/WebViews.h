// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's browser views: the map pane's browser and the metadata
// pane's hex dump. They live in the library lodestamp_webviews.so beside the
// program, loaded when the first of them is made, so that the browser
// engine's libraries and graphics set-up are no part of the start.

#include <QString>

class QWidget;
class TMapHost;

struct TWebViews {
    // A browser for the map page on parent; host is the page the map bridge drives.
    QWidget *(*CreateMapBrowser)(QWidget *parent, TMapHost *&host);
    // The hex dump view: it shows one page file and goes nowhere else.
    QWidget *(*CreateDumpView)(QWidget *parent);
    void (*ShowDumpPage)(QWidget *view, const QString &fileName);
};

inline constexpr char WebViewsLibraryName[] = "lodestamp_webviews.so";
inline constexpr char WebViewsEntryName[] = "LodestampWebViews";
using TWebViewsEntry = const TWebViews *(*)();

// The views: those given to UseWebViews, else the library's; null (and a
// line in the log) when the library cannot be loaded.
[[nodiscard]] const TWebViews *WebViews();
// Views linked into the program itself in place of the library's.
void UseWebViews(const TWebViews *views);
