// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/ui/IconThemeWarmUp.h"

#include <QGuiApplication>
#include <QImageReader>
#include <QPixmap>
#include <QStyleFactory>

#include <memory>

namespace {

// Prepares icons and pictures on a background thread and hands them over after joining it. The
// constructor registers the object in GWarmUp, through which the free functions reach it, and the
// destructor removes it. FDrawn and FIcons are filled by the thread without a lock, so they may be
// read only after Wait.
TIconThemeWarmUp *GWarmUp = nullptr;

} // namespace

QImage DrawIconPicture(const QString &file, QSize size)
{
    QImageReader reader(file);
    const QSize whole = reader.size();
    // Scaling is set before reading, so a scalable picture is rendered at its final size: one of
    // 24x12 asked for in 16x16 comes out as 16x8.
    if (whole.isValid())
        reader.setScaledSize(whole.scaled(size, Qt::KeepAspectRatio));
    return reader.read();
}

TIconThemeWarmUp::TIconThemeWarmUp(std::vector<QStyle::StandardPixmap> pixmaps, const QString &file,
                                   std::vector<QSize> sizes)
{
    // What the loader reads once, from the platform's theme, it reads here;
    // the thread then only searches.
    FThemeName = QIcon::themeName();
    (void)QIcon::themeSearchPaths();
    (void)QIcon::fallbackThemeName();
    (void)QIcon::fallbackSearchPaths();
    FDirection = QGuiApplication::layoutDirection();
    FThread.emplace([this, pixmaps = std::move(pixmaps), file, sizes = std::move(sizes)] {
        for (const QSize size : sizes)
            if (QImage drawn = DrawIconPicture(file, size); !drawn.isNull())
                FDrawn.push_back(std::move(drawn));
        // A platform whose pixmaps belong to the application's thread alone
        // leaves the icons to it.
        if (QPixmap(1, 1).isNull())
            return;
        // A style of the thread's own, so the application's style object is not used from two
        // threads.
        const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
        if (!fusion)
            return;
        for (const QStyle::StandardPixmap pixmap : pixmaps) {
            // Checked before each icon, so an early end waits for the icon in progress but not for
            // the remaining ones.
            if (FStop)
                return;
            FIcons.insert(int(pixmap), fusion->standardIcon(pixmap));
        }
    });
    GWarmUp = this;
}

TIconThemeWarmUp::~TIconThemeWarmUp()
{
    // Set before the wait, or the join would last until all icons are made.
    FStop = true;
    Wait();
    if (GWarmUp == this)
        GWarmUp = nullptr;
}

void TIconThemeWarmUp::Wait()
{
    FThread->Wait();
}

std::optional<QIcon> TIconThemeWarmUp::Made(QStyle::StandardPixmap pixmap)
{
    Wait();
    const auto found = FIcons.constFind(int(pixmap));
    // Icons depend on the theme and the layout direction, so a change in either makes the stored
    // ones unusable and the caller gets nothing.
    if (found == FIcons.cend() || QIcon::themeName() != FThemeName ||
        QGuiApplication::layoutDirection() != FDirection)
        return std::nullopt;
    return *found;
}

std::vector<QImage> TIconThemeWarmUp::Drawn()
{
    Wait();
    return FDrawn;
}

void WaitForIconTheme()
{
    if (GWarmUp)
        GWarmUp->Wait();
}

std::optional<QIcon> StartIcon(QStyle::StandardPixmap pixmap)
{
    return GWarmUp ? GWarmUp->Made(pixmap) : std::nullopt;
}

std::vector<QImage> StartDrawnImages()
{
    return GWarmUp ? GWarmUp->Drawn() : std::vector<QImage>();
}
