// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/FilePaneDelegates.h"

#include "imagedata/ImageData.h"
#include "imagedata/ImageDataFields.h"
#include "imagedata/ImageInfoFields.h"
#include "mainwindow/FilePane.h"
#include "settings/Settings.h"
#include "views/DrawingRoutines.h"
#include "views/VirtualThumbnails.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFontMetrics>
#include <QPainter>

namespace {

// Null for a row that is not a file item, so callers need one test before they ask for any record
// state.
TimageData *RecordOf(TFilePane &pane, const QModelIndex &index)
{
    TMyExplorerItem *item = pane.Model()->Item(index.row());
    return IsExplorerFileItem(item) ? GetExplorerItemImageData(item) : nullptr;
}

// Height of the box of fields at the foot of a cell: one text line for a folder, otherwise a line
// per visible field, a pixel per group for the separators and 2 for the border. Three fields in
// two groups at text height 15 give 3 * 15 + 2 + 2 = 49. sizeHint and paint must both take it from
// here, or the box and the picture would overlap.
int CaptionHeight(TFilePane &pane, bool isFolder, int textHeight, bool showCaption)
{
    if (isFolder)
        return textHeight;
    const TImageInfoFields &fields = pane.ThumbFields();
    const int n = showCaption ? fields.GetVisibleCount() : 0;
    return n > 0 ? n * textHeight + fields.GetGroupCount() + 2 : 0;
}

} // namespace

// The five stars are composed on a transparent image first, so the row's background stays visible
// between them. A count of 0 or less leaves all five empty, and 5 or more fills them all. The
// override colour replaces only the inside of empty stars.
void DrawRatingStars(QPainter &painter, int x, int rowTop, int rowHeight, int step, int filled, bool changed,
                     const QColor *emptyOverride, const TListPalette &palette)
{
    // Each star starts a step after the one before and is given 10 pixels: at step 13 the last
    // starts at 52 and the image is 62 wide.
    QImage stars(4 * step + 10, 10, QImage::Format_ARGB32_Premultiplied);
    stars.fill(Qt::transparent);
    for (int i = 0; i < 5; ++i) {
        const bool full = i < filled;
        const QColor inner = full ? palette[changed ? 23 : 20]
                                  : (emptyOverride ? *emptyOverride : palette[changed ? 24 : 21]);
        const QColor middle = full ? palette[19] : palette[changed ? 22 : 19];
        DrawRatingStar(stars, i * step, 0, palette[11].rgb(), middle.rgb(), inner.rgb());
    }
    painter.drawImage(x, rowTop + (rowHeight - 10) / 2, stars);
}

TReportDelegate::TReportDelegate(TFilePane &pane, QObject *parent) : QStyledItemDelegate(parent), FPane(pane) {}

// The base paint takes its colours, font and text from here. The base version has to run first,
// because it fills in the option that the rest then adjusts.
void TReportDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    const TListPalette &palette = FPane.Palette();
    option->palette.setColor(QPalette::Highlight, palette[2]);
    option->palette.setColor(QPalette::HighlightedText, palette[1]);
    if (TFileListModel::TagOfColumn(index.column()) == 1000) {
        // The folder keeps its root and its name; the folders between go.
        const QFontMetrics metrics(option->font);
        const int width = option->rect.width() - 8;
        option->text = ShortenPath(option->text, width, [&metrics](const QString &t) {
            return metrics.horizontalAdvance(t);
        });
        // The text already fits, so the style must not cut it a second time.
        option->textElideMode = Qt::ElideNone;
    }
    TimageData *record = RecordOf(FPane, index);
    if (!record)
        return;
    QColor text = palette[1];
    // An unread record gets its own colour and is not asked about changes or computed values.
    if (!record->IsRead()) {
        text = palette[7];
    } else {
        const int tag = TFileListModel::TagOfColumn(index.column());
        // The name and folder columns stand for the whole record, so any modification marks them.
        // Columns with a tag from 2 up show only the change of their own field.
        const bool changed = (tag == 0 || tag == 1000) ? record->IsModified() : (tag >= 2 && record->GetItemChanged(tag));
        if ((tag == fiFocalLength35mm && record->IsFocalLength35mmComputed()) ||
            (tag == fiFocalLength && record->HasAssumedFocalLength()))
            option->font.setItalic(true);
        if (changed)
            text = palette[6];
    }
    option->palette.setColor(QPalette::Text, text);
    // Set again for selected rows, so that the unread and changed colours survive the selection.
    option->palette.setColor(QPalette::HighlightedText, text);
}

// The stars go over what the base class has drawn for the cell. Painting also leaves the place and
// size of the star row in the pane, where clicks are measured against it.
void TReportDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyledItemDelegate::paint(painter, option, index);
    const int tag = TFileListModel::TagOfColumn(index.column());
    if (tag != fiRating)
        return;
    TimageData *record = RecordOf(FPane, index);
    if (!record || !record->IsRead())
        return;
    const auto *view = qobject_cast<const QAbstractItemView *>(option.widget);
    // The origin is taken relative to the cell of column 0, which cancels out horizontal
    // scrolling: a cell at 260 in a row starting at -40 gives 300.
    const QRect row = view ? view->visualRect(index.sibling(index.row(), 0)) : option.rect;
    const int textHeight = option.fontMetrics.height();
    FPane.RatingStarOrigin = QPoint(option.rect.left() - row.left(), 0);
    FPane.RatingRowHeight = textHeight;
    FPane.RatingStarStep = 13;
    // A record without a rating shows five empty stars.
    const int rating = record->GetItemValue(fiRating).ToNumber().value_or(0);
    const bool selected = option.state & QStyle::State_Selected;
    const QColor selection = FPane.Palette()[2];
    DrawRatingStars(*painter, option.rect.left(), option.rect.top(), option.rect.height(), 13, rating,
                    record->GetItemChanged(fiRating), selected ? &selection : nullptr, FPane.Palette());
}

TThumbnailDelegate::TThumbnailDelegate(TFilePane &pane, QObject *parent) : QStyledItemDelegate(parent), FPane(pane)
{
}

// The same size for every index: folders are measured like files, which keeps the grid even. With
// CellSize 120, text height 15 and two fields in one group, the height is 120 + 33 + 17 = 170.
QSize TThumbnailDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    (void)index;
    const int h = option.fontMetrics.height();
    // The cell, then the item's name below it.
    return {CellSize, CellSize + CaptionHeight(FPane, false, h, ShowCaption) + h + 2};
}

// The name editor covers the strip under the cell where paint writes the name, and is 4 pixels
// taller than that strip.
void TThumbnailDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                              const QModelIndex &) const
{
    const int h = option.fontMetrics.height() + 6;
    editor->setGeometry(option.rect.left(), option.rect.bottom() - h, option.rect.width(), h);
}

// Later steps cover earlier ones: name strip, background, selection, picture, focus frame, caption
// box, then overlay icons. A row without an item returns before the painter is saved, so save and
// restore stay paired.
void TThumbnailDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const TListPalette &palette = FPane.Palette();
    TMyExplorerItem *item = FPane.Model()->Item(index.row());
    if (!item)
        return;
    painter->save();
    // Nothing of a cell reaches its neighbours.
    painter->setClipRect(option.rect);
    const int h = option.fontMetrics.height();
    // The cell without the name strip that sizeHint added below it.
    const QRect c = option.rect.adjusted(0, 0, 0, -(h + 2));
    const auto width = [&option](const QString &text) { return option.fontMetrics.horizontalAdvance(text); };
    {
        const QString caption = index.data(Qt::DisplayRole).toString();
        QString name = ShortenThumbnailCaption(caption, c.width(), width);
        // Its kept tail may still be too wide for a narrow cell.
        if (width(name) > c.width() - 4)
            name = ShortenWithEllipsis(caption, c.width() - 4, width);
        const QRect nameRect(c.left(), c.bottom() + 1, c.width(), h + 2);
        if (option.state & QStyle::State_Selected)
            painter->fillRect(nameRect, palette[2]);
        painter->setPen(palette[1]);
        // One line: a name holding a line break would otherwise climb into
        // the caption box.
        painter->drawText(nameRect, Qt::AlignCenter | Qt::TextSingleLine, name);
    }
    const bool isFile = IsExplorerFileItem(item);
    TimageData *record = isFile ? GetExplorerItemImageData(item) : nullptr;
    // While the record is unread, the caption box stays empty and no overlay icons are drawn.
    const bool read = record && record->IsRead();
    const bool modified = read && record->IsModified();
    const int k = CaptionHeight(FPane, !isFile, h, ShowCaption);

    painter->fillRect(c, isFile ? (modified ? palette[6] : palette[10]) : palette[0]);
    // Inset by a pixel, so that the rim of the background, and with it the colour of a modified
    // file, still shows around a selected cell.
    if (option.state & QStyle::State_Selected)
        painter->fillRect(c.adjusted(1, 1, -1, -1), palette[2]);

    // Leaving out the caption height keeps the picture above the box. In a file cell of the hinted
    // size with CellSize 120, it runs from 2 to 118 both ways.
    const TRect picture{c.left() + 2, c.top() + 2, c.left() + c.width() - 2, c.top() + c.height() - k - 2};
    if (isFile) {
        // Asking for a thumbnail not made yet also requests it from the workers; until it arrives
        // the icon stands in.
        const QImage thumbnail = FPane.Thumbnail(index.row());
        if (!thumbnail.isNull()) {
            // Placed by its size on the desktop; its pixels may be more.
            const QSize shown = thumbnail.deviceIndependentSize().toSize();
            const TRect placed = CalcThumbnailRect(shown.width(), shown.height(), c.width(), c.height(), talCenter, false);
            const TRect fitted = FitRectCentered(picture, placed);
            painter->setRenderHint(QPainter::SmoothPixmapTransform);
            painter->drawImage(fitted.ToQRect(), thumbnail);
        } else {
            const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
            icon.paint(painter, picture.ToQRect().adjusted(20, 20, -20, -20));
        }
    } else {
        const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
        icon.paint(painter, picture.ToQRect().adjusted(10, 10, -10, -10));
    }

    if (isFile && (option.state & QStyle::State_HasFocus)) {
        painter->setBrush(Qt::NoBrush);
        painter->setPen(QPen(palette[4], 3));
        painter->drawRect(QRect(QPoint(c.left() + 3, c.top() + 3), QPoint(c.right() - 3, c.bottom() - k - 3)));
    }

    if (isFile) {
        // Starting values for this item; the origin is replaced below if a rating row is drawn.
        FPane.RatingStarOrigin = QPoint(0, 0);
        FPane.RatingRowHeight = h;
        const TThumbnailStarRow stars = ThumbnailStarRow(c.width(), h);
        FPane.RatingStarStep = stars.Step;
        const TImageInfoFields &fields = FPane.ThumbFields();
        const int n = ShowCaption ? fields.GetVisibleCount() : 0;
        if (n > 0) {
            painter->setBrush(palette[11]);
            painter->setPen(palette[14]);
            painter->drawRect(QRect(QPoint(c.left() + 2, c.bottom() - k - 1), QPoint(c.right() - 2, c.bottom() - 2)));
        }
        if (n > 0 && read) {
            // One pixel below the top line of the box.
            int y = c.top() + c.height() - k - 1;
            for (int i = 0; i < n; ++i) {
                const TImageInfoField *field = fields.GetVisibleField(i);
                const int id = field->GetFieldId();
                // The first field needs no line above it, even when it starts a group.
                if (i > 0 && field->GroupStart) {
                    painter->setPen(palette[14]);
                    painter->drawLine(c.left() + 5, y, c.right() - 5, y);
                    ++y;
                }
                if (id == fiRating) {
                    // Relative to the cell's corner, as the report view stores it relative to its
                    // row.
                    FPane.RatingStarOrigin = QPoint(stars.Left, y - c.top());
                    const int rating = record->GetItemValue(fiRating).ToNumber().value_or(0);
                    DrawRatingStars(*painter, c.left() + stars.Left, y, h, stars.Step, rating,
                                    record->GetItemChanged(fiRating), nullptr, palette);
                } else {
                    QString text = FPane.GetFieldText(item, id, 0, true);
                    if (width(text) > c.width() - 11) {
                        if (id == fiCoordinates) {
                            // Coordinates are formatted again with an ever smaller length limit,
                            // not simply cut: a text of 24 characters is tried at 23, then 22,
                            // until it fits. If even the shortest form is too wide, the ellipsis
                            // below takes over.
                            for (int max = int(text.size()) - 1; max > 0 && width(text) >= c.width() - 11; --max)
                                text = FPane.GetFieldText(item, id, max, true);
                        } else {
                            text = ShortenWithEllipsis(text, c.width() - 11, width);
                        }
                        if (width(text) > c.width() - 11)
                            text = ShortenWithEllipsis(text, c.width() - 11, width);
                    }
                    // Starts from the option's font for each field, so italics do not carry over
                    // to the next one.
                    QFont font = option.font;
                    font.setItalic((id == fiFocalLength35mm && record->IsFocalLength35mmComputed()) ||
                                   (id == fiFocalLength && record->HasAssumedFocalLength()));
                    painter->setFont(font);
                    painter->setPen(record->GetItemChanged(id) ? palette[6] : palette[12]);
                    // Kept to its own row, so that it never reaches the stars'.
                    painter->drawText(QRect(c.left() + 3, y, c.width() - 6, h),
                                      Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, text);
                }
                y += h;
            }
        }
        // Overlay icons: the kind of geodata, the community ids.
        if (read) {
            TOverlayFacts facts;
            facts.HasPosition = record->HasCoordinates(0);
            facts.HasDirection = record->HasDirection();
            facts.HasDestination = record->HasCoordinates(1);
            facts.HasWuroIds = record->HasWuroImageIds();
            facts.HasMaveloIds = record->HasMaveloImageIds();
            facts.Edition = GEdition;
            for (const TOverlayPlacement &overlay : ThumbnailOverlays(facts)) {
                const int x = c.left() + overlay.X;
                if (overlay.Badge) {
                    // The black rectangle lies one pixel right of and below the grey one, so only
                    // its edge shows, as a shadow.
                    painter->fillRect(QRect(QPoint(x + 1, c.top() + 3), QPoint(x + 17, c.top() + 21)), Qt::black);
                    painter->fillRect(QRect(QPoint(x, c.top() + 2), QPoint(x + 16, c.top() + 20)), Qt::gray);
                }
                painter->drawImage(x, c.top() + 3, OverlayIconImage(overlay.Icon));
            }
        }
    }
    // Drops the clip, pen, font and render hint, which would otherwise affect the next item
    // painted.
    painter->restore();
}
