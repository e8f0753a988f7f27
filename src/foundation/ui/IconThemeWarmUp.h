// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "foundation/WarmUpThread.h"

#include <QHash>
#include <QIcon>
#include <QImage>
#include <QString>
#include <QStyle>

#include <atomic>
#include <optional>
#include <vector>

// Qt reads the icon theme (its index and the folders it searches) and a
// standard icon's images the first time they are asked for, on whichever
// thread asks, into an icon loader the whole process shares and that nothing
// guards against two threads. At start a thread of its own makes the standard
// icons the window draws first, with a Fusion style of its own, while the
// window is built. Everything that asks the icon theme waits for that thread
// first (WaitForIconTheme), so the loader is only ever used by one thread at
// a time.
class TIconThemeWarmUp {
public:
    // Made on the application's thread once the application object exists:
    // the loader takes its theme's name and search folders there, then the
    // thread starts. One at a time. The thread first draws the picture of
    // file (an icon's SVG) in each of sizes, as Qt's icon engines draw a
    // scalable icon: the whole picture in the largest size of its shape that
    // fits.
    explicit TIconThemeWarmUp(std::vector<QStyle::StandardPixmap> pixmaps, const QString &file = {},
                              std::vector<QSize> sizes = {});
    ~TIconThemeWarmUp();
    TIconThemeWarmUp(const TIconThemeWarmUp &) = delete;
    TIconThemeWarmUp &operator=(const TIconThemeWarmUp &) = delete;

    // Waits until the thread has ended (at once after the first time).
    void Wait();
    // Fusion's icon for pixmap, in the application's direction, as the
    // thread made it; nothing when it was not made or the theme or the
    // direction has changed since.
    [[nodiscard]] std::optional<QIcon> Made(QStyle::StandardPixmap pixmap);
    // The pictures drawn of file, in the order of the sizes; a picture that
    // could not be read is left out.
    [[nodiscard]] std::vector<QImage> Drawn();

private:
    std::vector<QImage> FDrawn;
    // Set when the warm-up is ended before its thread: a start that hands
    // its files to the running instance leaves at once.
    std::atomic<bool> FStop{false};
    QString FThemeName;
    Qt::LayoutDirection FDirection;
    QHash<int, QIcon> FIcons;
    // Last: started once the rest is made.
    std::optional<TWarmUpThread> FThread;
};

// On the application's thread, before anything that asks the icon theme:
// waits for the start's icons when they are still being made.
void WaitForIconTheme();

// The start's icon for pixmap (see TIconThemeWarmUp::Made); waits first.
[[nodiscard]] std::optional<QIcon> StartIcon(QStyle::StandardPixmap pixmap);
// The start's pictures (see TIconThemeWarmUp::Drawn), empty without one; waits first.
[[nodiscard]] std::vector<QImage> StartDrawnImages();

// file's picture drawn in size as Qt's icon engines draw a scalable icon; a
// null image when it cannot be read. Any thread.
[[nodiscard]] QImage DrawIconPicture(const QString &file, QSize size);
