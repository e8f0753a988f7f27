// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/ImageViewWidget.h"

#include "views/ImageTransition.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

// Shows one picture in a scrollable viewport and reports mouse and key input through signals.
// Positions and zoom refer to the stored size of the picture, not to the pixels held, so a reduced
// decode lands in the same place as a full one. Changes to picture, zoom or viewport size
// recompute the scroll ranges, and painting derives the picture's place from zoom and scroll bars.
// For a transition, PrepareTransition must run before the new picture is set, because it captures
// the current one; RunTransition then blends to whatever is set by that time.
TImageViewWidget::TImageViewWidget(QWidget *parent) : QAbstractScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    // The bars are hidden but still hold the scroll position, which Origin reads.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, moves would arrive only while a button is held.
    viewport()->setMouseTracking(true);
    FAnimation = new QVariantAnimation(this);
    FAnimation->setStartValue(0.0);
    FAnimation->setEndValue(1.0);
    connect(FAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        FTransitionProgress = value.toDouble();
        viewport()->update();
    });
    // Dropping the frames at the end returns painting to the live picture.
    connect(FAnimation, &QVariantAnimation::finished, this, [this] { AbortTransition(); });
}

TImageViewWidget::~TImageViewWidget() = default;

void TImageViewWidget::SetImage(const QImage &image, QSize storedSize)
{
    FBlankReason.clear();
    FImage = image;
    // A 6000x4000 file decoded to 1500x1000 keeps 6000x4000 here, so 25 percent shows it 1500
    // wide. Without a usable size the image's own is taken.
    FStoredSize = storedSize.isValid() && !storedSize.isEmpty() ? storedSize : image.size();
    UpdateScrollRanges();
    viewport()->update();
}

void TImageViewWidget::Blank(const QString &reason)
{
    FBlankReason = reason;
    FImage = QImage();
    FStoredSize = QSize();
    FBoxes.clear();
    UpdateScrollRanges();
    viewport()->update();
}

void TImageViewWidget::SetZoom(double percent)
{
    // Written as a negation so that NaN is refused as well.
    if (!(percent > 0) || !std::isfinite(percent))
        return;
    // Keep the point in the middle of the view where it is.
    const QPointF centre = ScreenToBitmap(viewport()->rect().center());
    // The centre above had to be read first, since ScreenToBitmap uses the old zoom.
    FZoom = percent;
    // Must come before the values are set, because a scroll bar clamps them to its current range.
    UpdateScrollRanges();
    const QSizeF shown = DisplaySize();
    if (FStoredSize.width() > 0 && FStoredSize.height() > 0) {
        // With a stored width of 4000, zoom 50 and a view 800 wide, a centre at 2000 gives 1000 -
        // 400 = 600.
        horizontalScrollBar()->setValue(int(centre.x() * shown.width() / FStoredSize.width() - viewport()->width() / 2.0));
        verticalScrollBar()->setValue(int(centre.y() * shown.height() / FStoredSize.height() - viewport()->height() / 2.0));
    }
    viewport()->update();
}

double TImageViewWidget::BestFitZoom() const
{
    if (FStoredSize.isEmpty() || viewport()->width() <= 0 || viewport()->height() <= 0)
        return 100;
    return 100.0 * std::min(double(viewport()->width()) / FStoredSize.width(),
                            double(viewport()->height()) / FStoredSize.height());
}

void TImageViewWidget::Center()
{
    // When the picture fits, the range is 0 to 0 and Origin does the centring.
    horizontalScrollBar()->setValue((horizontalScrollBar()->maximum() + horizontalScrollBar()->minimum()) / 2);
    verticalScrollBar()->setValue((verticalScrollBar()->maximum() + verticalScrollBar()->minimum()) / 2);
}

void TImageViewWidget::LockUpdate()
{
    // Locks nest: only the first one stops painting, and only the matching last unlock resumes it.
    if (FLockCount++ == 0)
        viewport()->setUpdatesEnabled(false);
}

void TImageViewWidget::UnlockUpdate()
{
    // The count is tested first, so a surplus unlock does nothing.
    if (FLockCount > 0 && --FLockCount == 0) {
        viewport()->setUpdatesEnabled(true);
        viewport()->update();
    }
}

void TImageViewWidget::ReleaseAllLocks()
{
    if (FLockCount > 0) {
        // Collapses nested locks into one, so a single unlock resumes painting.
        FLockCount = 1;
        UnlockUpdate();
    }
}

void TImageViewWidget::AddBox(const QRect &box)
{
    // Boxes are in stored pixels and are scaled when painted, so they follow zoom and scrolling.
    FBoxes.append(box);
    viewport()->update();
}

void TImageViewWidget::RemoveBoxes()
{
    FBoxes.clear();
    viewport()->update();
}

QSizeF TImageViewWidget::DisplaySize() const
{
    return QSizeF(FStoredSize) * (FZoom / 100.0);
}

QPointF TImageViewWidget::Origin() const
{
    const QSizeF shown = DisplaySize();
    // Each axis is placed on its own: a picture 400 wide in a view of 800 starts at 200, while a
    // wider one scrolled to 600 starts at -600.
    const double x = shown.width() < viewport()->width() ? (viewport()->width() - shown.width()) / 2
                                                         : -horizontalScrollBar()->value();
    const double y = shown.height() < viewport()->height() ? (viewport()->height() - shown.height()) / 2
                                                           : -verticalScrollBar()->value();
    return {x, y};
}

QPointF TImageViewWidget::ScreenToBitmap(const QPoint &point) const
{
    if (FZoom <= 0)
        return {};
    const QPointF origin = Origin();
    // Reverses the placing done for painting: with origin 200 and zoom 50, screen x 300 is picture
    // x 200. The result is not clamped, so points beside the picture fall outside its size.
    return {(point.x() - origin.x()) * 100.0 / FZoom, (point.y() - origin.y()) * 100.0 / FZoom};
}

void TImageViewWidget::UpdateScrollRanges()
{
    const QSizeF shown = DisplaySize();
    // Rounding up keeps a last partial pixel reachable: 2000.4 in a view of 800 gives a maximum of
    // 1201.
    horizontalScrollBar()->setRange(0, std::max(0, int(std::ceil(shown.width())) - viewport()->width()));
    verticalScrollBar()->setRange(0, std::max(0, int(std::ceil(shown.height())) - viewport()->height()));
    horizontalScrollBar()->setPageStep(viewport()->width());
    verticalScrollBar()->setPageStep(viewport()->height());
}

void TImageViewWidget::SetBackground(const QColor &color)
{
    FBackground = color;
    viewport()->update();
}

void TImageViewWidget::RenderPicture(QPainter &painter) const
{
    painter.fillRect(viewport()->rect(), FBackground);
    if (FImage.isNull()) {
        if (!FBlankReason.isEmpty()) {
            painter.setPen(FBackground.lightness() < 128 ? Qt::white : Qt::black);
            painter.drawText(viewport()->rect().adjusted(8, 8, -8, -8), Qt::AlignCenter | Qt::TextWordWrap,
                             FBlankReason);
        }
        return;
    }
    const QRectF target(Origin(), DisplaySize());
    // Smoothing stops at four times the best fit, so with a best fit of 20 single pixels show hard
    // edges from 80 percent on.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, FZoom < BestFitZoom() * 4);
    painter.drawImage(target, FImage);
    if (FBoxes.isEmpty() || FStoredSize.isEmpty())
        return;
    painter.setPen(QPen(QColor(255, 0, 0), 2));
    painter.setBrush(Qt::NoBrush);
    const double scale = FZoom / 100.0;
    for (const QRect &box : FBoxes)
        painter.drawRect(QRectF(target.left() + box.left() * scale, target.top() + box.top() * scale,
                                box.width() * scale, box.height() * scale));
}

void TImageViewWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(viewport());
    // A captured frame switches to transition painting, even before the animation starts.
    if (!FTransitionFrom.isNull()) {
        // The target is rendered once and reused by later frames; clearing it forces a new
        // rendering.
        if (FTransitionTarget.size() != FTransitionFrom.size()) {
            FTransitionTarget = QImage(FTransitionFrom.size(), QImage::Format_RGB32);
            QPainter target(&FTransitionTarget);
            RenderPicture(target);
        }
        DrawTransitionFrame(painter, viewport()->rect(), FTransitionFrom, FTransitionTarget, FTransitionCode,
                            FTransitionProgress);
        return;
    }
    RenderPicture(painter);
}

void TImageViewWidget::PrepareTransition()
{
    QImage frame(viewport()->size(), QImage::Format_RGB32);
    QPainter painter(&frame);
    RenderPicture(painter);
    painter.end();
    // Stopped before the fields are reset, so a running animation cannot overwrite the progress.
    FAnimation->stop();
    FTransitionFrom = frame;
    FTransitionTarget = QImage();
    FTransitionProgress = 0;
    FTransitionCode = 0;
}

void TImageViewWidget::RunTransition(int code, int durationMs)
{
    // If the view was resized since the capture, the frames no longer match and the new picture is
    // shown at once.
    if (FTransitionFrom.isNull() || FTransitionFrom.size() != viewport()->size() || durationMs < 1) {
        AbortTransition();
        return;
    }
    FTransitionCode = code;
    // A paint since PrepareTransition may have stored an outdated target.
    FTransitionTarget = QImage();
    FAnimation->setDuration(durationMs);
    FAnimation->start();
}

void TImageViewWidget::AbortTransition()
{
    FAnimation->stop();
    FTransitionFrom = QImage();
    FTransitionTarget = QImage();
    FTransitionProgress = 1;
    viewport()->update();
}

bool TImageViewWidget::IsTransitionRunning() const
{
    return FAnimation->state() == QAbstractAnimation::Running;
}

void TImageViewWidget::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // The ranges depend on the viewport size; the zoom is left alone.
    UpdateScrollRanges();
}

void TImageViewWidget::scrollContentsBy(int, int)
{
    viewport()->update();
}

void TImageViewWidget::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        FDragging = true;
        FDragStart = event->position().toPoint();
        // Moves are measured from this starting position, so rounding does not add up during a
        // drag.
        FDragScroll = QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
    }
    QAbstractScrollArea::mousePressEvent(event);
}

void TImageViewWidget::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    if (FDragging) {
        const QPoint delta = pos - FDragStart;
        // Subtracted so that the picture follows the pointer: dragging 50 to the right lowers the
        // scroll value by 50, within the range.
        horizontalScrollBar()->setValue(FDragScroll.x() - delta.x());
        verticalScrollBar()->setValue(FDragScroll.y() - delta.y());
    }
    emit MouseMoved(pos);
}

void TImageViewWidget::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        FDragging = false;
    QAbstractScrollArea::mouseReleaseEvent(event);
}

void TImageViewWidget::mouseDoubleClickEvent(QMouseEvent *)
{
    emit DoubleClicked();
}

void TImageViewWidget::keyPressEvent(QKeyEvent *event)
{
    // The base class is not called, so arrow and page keys do not scroll unless a listener does
    // it.
    emit KeyDown(event->key(), event->modifiers());
}

void TImageViewWidget::leaveEvent(QEvent *event)
{
    emit MouseLeft();
    QAbstractScrollArea::leaveEvent(event);
}

void TImageViewWidget::wheelEvent(QWheelEvent *event)
{
    if (!(event->modifiers() & Qt::ControlModifier)) {
        QAbstractScrollArea::wheelEvent(event);
        return;
    }
    // Ctrl + wheel zooms by a tenth per notch.
    const double notches = event->angleDelta().y() / 120.0;
    if (notches != 0) {
        // Multiplying makes notches reversible: 100 goes to 110 and one notch back returns to 100.
        SetZoom(FZoom * std::pow(1.1, notches));
        // SetZoom does not emit this itself, so a zoom set by the program stays silent.
        emit ZoomChanged();
    }
}
