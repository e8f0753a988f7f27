// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The painters of the file list: report rows (text colours from the record's
// read and changed state, rating stars) and thumbnail cells (picture, focus
// frame, caption box with the chosen fields, overlay badges). Painting never
// reads a record: an unread image is drawn in the unread colours.

#include "mainwindow/FilePaneRules.h"

#include <QStyledItemDelegate>

class TFilePane;

class TReportDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    TReportDelegate(TFilePane &pane, QObject *parent);
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;

private:
    TFilePane &FPane;
};

class TThumbnailDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    TThumbnailDelegate(TFilePane &pane, QObject *parent);
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;

    int CellSize = 120;
    bool ShowCaption = true;

private:
    TFilePane &FPane;
};

// Five stars from x, vertically centred in a row of the height, the first
// `filled` of them filled; the colours are palette entries.
void DrawRatingStars(QPainter &painter, int x, int rowTop, int rowHeight, int step, int filled, bool changed,
                     const QColor *emptyOverride, const TListPalette &palette);
