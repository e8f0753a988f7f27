// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/ui/ElidedLabel.h"

#include "foundation/ui/WindowRoutines.h"

#include <QPainter>
#include <QStyle>

// Draws a single line of plain text, elided afresh from the full text at each paint. The Ignored
// width policy and the zero minimum width let a layout shrink it freely.
TElidedLabel::TElidedLabel(QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void TElidedLabel::SetFullText(const QString &text)
{
    setText(text);
    // A blank text clears the tool tip, so no empty one pops up.
    setToolTip(text.trimmed().isEmpty() ? QString() : PlainToolTip(text));
}

QSize TElidedLabel::minimumSizeHint() const
{
    return {0, QLabel::minimumSizeHint().height()};
}

QSize TElidedLabel::sizeHint() const
{
    // Asks for about ten average characters whatever the text, so a long text does not change the
    // hint.
    return {fontMetrics().averageCharWidth() * 10, QLabel::sizeHint().height()};
}

void TElidedLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect room = contentsRect();
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, room.width());
    style()->drawItemText(&painter, room, int(alignment()) | Qt::TextSingleLine, palette(), isEnabled(), shown,
                          foregroundRole());
}
