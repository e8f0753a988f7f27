// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's browser views: the map pane's browser and the metadata
// pane's hex dump. They live in the library lodestamp_webviews.so beside the
// program, loaded when the first of them is made, so that the browser
// engine's libraries and graphics set-up are no part of the start.

#include <QByteArray>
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
// line in the log) when the library cannot be loaded or the engine would
// refuse to start.
[[nodiscard]] const TWebViews *WebViews();
// Why WebViews() gave none, as a sentence for the user; empty otherwise.
[[nodiscard]] QString WebViewsUnavailableReason();
// The browser engine ends the whole process when it starts for the root user
// with its sandbox on (neither QTWEBENGINE_DISABLE_SANDBOX nor --no-sandbox in
// QTWEBENGINE_CHROMIUM_FLAGS).
[[nodiscard]] bool BrowserEngineRefusesUser(unsigned effectiveUserId, const QByteArray &disableSandbox,
                                            const QByteArray &chromiumFlags);
// Views linked into the program itself in place of the library's.
void UseWebViews(const TWebViews *views);
