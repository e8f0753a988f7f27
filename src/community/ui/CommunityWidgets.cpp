// SPDX-License-Identifier: GPL-3.0-or-later
#include "community/ui/CommunityWidgets.h"

#include "imagedata/ImageLayer.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

// Draws the upload dialogs' pictures, progress captions, service logos and clickable labels.
// Loading from a file or from bytes ends in SetImage, which stores the picture and schedules a
// repaint, and paintEvent fits it to the box's size at that moment. The progress bar asks its
// Caption function for the text, while the label turns mouse and key input into Clicked.
TCommunityImageView::TCommunityImageView(QWidget *parent) : QWidget(parent)
{
    setMinimumSize(64, 64);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

QSize TCommunityImageView::sizeHint() const { return {160, 120}; }

void TCommunityImageView::SetImage(const QImage &image)
{
    FImage = image;
    update();
}

void TCommunityImageView::LoadFile(const QString &fileName)
{
    // The longer side of the box sets the decoding size, with a floor of 400: a 160 by 120 box
    // asks for 400, a 900 by 300 box for 900.
    TImageLayer layer;
    // Decoding at the size of the box keeps a large file quick.
    layer.Params.DecodeMaxSize = std::max({width(), height(), 400});
    try {
        layer.LoadFromFileAuto(fileName);
    } catch (const std::exception &) {
        // Without this, a load that failed halfway could pass a partial picture to SetImage.
        layer.Clear();
    }
    SetImage(layer.Image());
}

void TCommunityImageView::LoadBytes(const QByteArray &bytes)
{
    TImageLayer layer;
    try {
        layer.LoadFromBuffer(bytes);
    } catch (const std::exception &) {
        layer.Clear();
    }
    SetImage(layer.Image());
}

void TCommunityImageView::Clear() { SetImage({}); }

void TCommunityImageView::paintEvent(QPaintEvent *)
{
    if (FImage.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QSize size = FImage.size();
    // An 800 by 400 picture in a 160 by 120 box becomes 160 by 80 and is drawn from (0, 20).
    if (size.width() > width() || size.height() > height())
        size.scale(this->size(), Qt::KeepAspectRatio);
    const QRect target((width() - size.width()) / 2, (height() - size.height()) / 2, size.width(), size.height());
    painter.drawImage(target, FImage);
}

TCaptionProgressBar::TCaptionProgressBar(QWidget *parent) : QProgressBar(parent)
{
    setTextVisible(true);
    setAlignment(Qt::AlignCenter);
}

QString TCaptionProgressBar::text() const { return Caption ? Caption() : QProgressBar::text(); }

void TCaptionProgressBar::SetPosition(qint64 position)
{
    // Clamped while still 64 bits wide, so a large position cannot wrap in the cast: 5000000000 on
    // a bar ending at 100 gives 100.
    setValue(int(std::clamp<qint64>(position, minimum(), maximum())));
    // The caption may change while the position does not.
    update();
}

void ShowServiceLogo(QLabel &logo, const QString &name, const QColor &color)
{
    QFont font = logo.font();
    font.setPointSize(26);
    font.setBold(true);
    logo.setFont(font);
    QPalette palette = logo.palette();
    palette.setColor(QPalette::WindowText, color);
    logo.setPalette(palette);
    logo.setText(name);
}

TClickLabel::TClickLabel(QWidget *parent) : QLabel(parent)
{
    setCursor(Qt::PointingHandCursor);
    // A plain label takes no keyboard focus; this lets the user tab to it and so reach
    // keyPressEvent.
    setFocusPolicy(Qt::TabFocus);
}

void TClickLabel::mouseReleaseEvent(QMouseEvent *event)
{
    // Releasing the button outside the label does not count, so a press can be abandoned by
    // dragging away.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && isEnabled())
        emit Clicked();
    QLabel::mouseReleaseEvent(event);
}

void TClickLabel::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Space || event->key() == Qt::Key_Return) && isEnabled()) {
        emit Clicked();
        // The event stays accepted, so Return does not travel on to the dialog and press its
        // default button.
        return;
    }
    QLabel::keyPressEvent(event);
}
