// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "foundation/WarmUpThread.h"
#include "foundation/ui/IconThemeWarmUp.h"

#include <QStringList>

// Qt plugins every start loads: the SVG icon engine for the program icon, and
// every image format plugin, with the libraries each brings, which Qt's image
// reader loads to ask them whether one reads PNG when the first standard
// icon is drawn. A thread of its own loads those plugin libraries while Qt
// starts, so that Qt finds them in the process; Qt still chooses and makes
// its plugins itself.
class TPluginsWarmUp : public TWarmUpThread {
public:
    // folders: plugin folders, taken by the caller's thread (Qt's own, before
    // the application object exists: QLibraryInfo is read on one thread only).
    explicit TPluginsWarmUp(const QStringList &folders);

    // Qt's folders of icon engine and image format plugins.
    [[nodiscard]] static QStringList StartFolders();
};

// Asks Qt's image reader for its formats, so that the reader has read its
// plugins' descriptions before the window reads its first icon, and reads
// the system's file types, which the file list's first icon asks for. Only
// while the application object exists (whose plugin folders the reader
// reads), and done before it ends.
void ReadFormatsAndFileTypes();

// Connects to the session's message bus, which Qt's accessibility bridge on
// X11 and Wayland connects to the first time a widget asks whether
// accessibility is on (when a dock gets its name, or a window is shown): the
// connection is made once for the process, and without a bus's address the
// system's library first runs its launcher. Only while the application
// object exists.
void OpenSessionBus();

// Makes fontconfig's configuration (its files parsed, the system's font
// caches read), which Qt's font database asks for when the window first
// measures a text: about as long as the rest of Qt's start on a desktop.
void SetUpFontConfig();

// What the program's start does beside Qt's own, made before the
// application object.
class TStartWarmUps {
public:
    // Loads the plugins' libraries and sets up fontconfig, each on a thread.
    TStartWarmUps();
    ~TStartWarmUps();
    TStartWarmUps(const TStartWarmUps &) = delete;
    TStartWarmUps &operator=(const TStartWarmUps &) = delete;
    // Waits for fontconfig: called before the first text is measured or
    // shown (a window, a message), so that it finds the configuration whole
    // and no thread still writes in it.
    void BeforeFirstText();

private:
    TPluginsWarmUp FPlugins;
    TWarmUpThread FFonts;
};

// Waits for the fontconfig set-up of the start's warm-ups while they are
// there; nothing otherwise. The main window calls it before its panes first
// measure a text, so that the window's first steps are made while fontconfig
// is still being set up. UI thread only.
void WaitForFontConfig();

// What the program's start does beside Qt's once the application object
// exists, each on a thread of its own while the window is built: the session
// bus, the image formats and file types, and the program's and the panes'
// first icons. Made and ended while the application object exists.
class TApplicationWarmUps {
public:
    TApplicationWarmUps();

private:
    TWarmUpThread FBus, FFormats;
    TIconThemeWarmUp FIcons;
};
