// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/ufrmLodestampMain.h"

#include "foundation/ui/IconThemeWarmUp.h"

#include <QApplication>
#include <QIconEngine>
#include <QPixmap>
#include <QPointer>

#include <utility>

namespace {

// The SVG's icon, whose images in the sizes the window system is handed are
// the ones drawn at start, when there were any: they are the same pictures,
// drawn while the window was built.
class TProgramIconEngine : public QIconEngine {
public:
    explicit TProgramIconEngine(QIcon scalable) : FScalable(std::move(scalable)) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        FScalable.paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return FScalable.actualSize(size, mode, state);
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        if (mode == QIcon::Normal && state == QIcon::Off)
            for (const QPixmap &drawn : Drawn())
                if (drawn.size() == size)
                    return drawn;
        return FScalable.pixmap(size, 1.0, mode, state);
    }
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        return scale > 1.0 ? FScalable.pixmap(size / scale, scale, mode, state) : pixmap(size, mode, state);
    }
    QString key() const override { return QStringLiteral("TProgramIconEngine"); }
    QIconEngine *clone() const override { return new TProgramIconEngine(*this); }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return FScalable.availableSizes(mode, state);
    }
    QString iconName() override { return FScalable.name(); }
    bool isNull() override { return FScalable.isNull(); }

private:
    TProgramIconEngine(const TProgramIconEngine &other) = default;

    // Taken when first asked for, by then long drawn.
    const std::vector<QPixmap> &Drawn()
    {
        if (!FTaken) {
            FTaken = true;
            for (const QImage &image : StartDrawnImages())
                FDrawn.push_back(QPixmap::fromImage(image));
        }
        return FDrawn;
    }

    QIcon FScalable;
    bool FTaken = false;
    std::vector<QPixmap> FDrawn;
};

// The program icon for as long as the application object lives.
class TProgramIconHolder : public QObject {
public:
    using QObject::QObject;
    const QIcon Icon{new TProgramIconEngine(QIcon(ProgramIconFile()))};
};

} // namespace

QString ProgramIconFile()
{
    return QStringLiteral(":/icons/lodestamp.svg");
}

std::vector<QSize> ProgramIconSizes()
{
    // Those in which Qt hands X11 a scalable window icon.
    return {QSize(16, 16), QSize(32, 32), QSize(64, 64), QSize(128, 128)};
}

QIcon ProgramIcon()
{
    // One icon for the application and all its windows: the window system is
    // handed its images drawn once from the SVG, not once for each copy read
    // anew (a shown window hands them over twice).
    if (!qApp)
        return QIcon(ProgramIconFile());
    static QPointer<TProgramIconHolder> holder;
    if (!holder)
        holder = new TProgramIconHolder(qApp);
    return holder->Icon;
}
