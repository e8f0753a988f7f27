// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The preview's view on screen: one picture with a zoom relative to the
// file's own pixels (the picture itself may have been decoded at a reduced
// scale), dragging to scroll, red boxes over the picture, a counted repaint
// lock and the transition between two pictures.

#include <QAbstractScrollArea>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QSize>

class QVariantAnimation;

class TImageViewWidget : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit TImageViewWidget(QWidget *parent = nullptr);
    ~TImageViewWidget() override;

    // storedSize: the picture's size in the file (after turning); the
    // picture's own size when empty.
    void SetImage(const QImage &image, QSize storedSize = {});
    // Shows no picture; a reason (why the file could not be shown) is
    // written in the middle of the view.
    void Blank(const QString &reason = {});
    [[nodiscard]] const QString &BlankReason() const { return FBlankReason; }
    [[nodiscard]] const QImage &Image() const { return FImage; }
    [[nodiscard]] QSize StoredSize() const { return FStoredSize; }
    [[nodiscard]] bool IsEmpty() const { return FImage.width() < 2 && FImage.height() < 2; }

    // Zoom in percent of the file's pixels.
    [[nodiscard]] double Zoom() const { return FZoom; }
    void SetZoom(double percent);
    [[nodiscard]] double BestFitZoom() const;
    void Center();

    void LockUpdate();
    void UnlockUpdate();
    void ReleaseAllLocks();
    [[nodiscard]] int LockCount() const { return FLockCount; }

    // Boxes in file pixels, drawn in red.
    void AddBox(const QRect &box);
    void RemoveBoxes();
    [[nodiscard]] const QList<QRect> &Boxes() const { return FBoxes; }

    // A point of the viewport in file pixels (may lie outside the picture).
    [[nodiscard]] QPointF ScreenToBitmap(const QPoint &point) const;

    void SetBackground(const QColor &color);
    // Captures what is on screen as the start of the next transition.
    void PrepareTransition();
    void RunTransition(int code, int durationMs);
    void AbortTransition();
    [[nodiscard]] bool IsTransitionRunning() const;

signals:
    void KeyDown(int key, Qt::KeyboardModifiers modifiers);
    void ZoomChanged();
    void DoubleClicked();
    void MouseMoved(QPoint position);
    void MouseLeft();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    [[nodiscard]] QSizeF DisplaySize() const;
    [[nodiscard]] QPointF Origin() const;
    void UpdateScrollRanges();
    void RenderPicture(QPainter &painter) const;

    QImage FImage;
    QSize FStoredSize;
    QString FBlankReason;
    double FZoom = 100;
    int FLockCount = 0;
    QList<QRect> FBoxes;
    QColor FBackground = Qt::black;
    QPoint FDragStart;
    QPoint FDragScroll;
    bool FDragging = false;
    QImage FTransitionFrom;
    QImage FTransitionTarget;
    int FTransitionCode = 0;
    double FTransitionProgress = 1;
    QVariantAnimation *FAnimation = nullptr;
};
