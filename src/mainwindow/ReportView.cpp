// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/ReportView.h"

void TReportView::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    // Hidden, the tree view's own part repaints rows nobody sees and tells
    // the focus of a view that cannot have it; the whole view is painted
    // when it is shown.
    if (isVisible())
        QTreeView::currentChanged(current, previous);
    else
        QAbstractItemView::currentChanged(current, previous);
}
