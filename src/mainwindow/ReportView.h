// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QTreeView>

// The file list's details view. It shares the list's current row with the
// thumbnails, and hidden behind them it leaves a new current row to be
// painted when it is shown: Qt's tree view lays all its rows out on every
// change of the current row to repaint the row's whole width, shown or not.
class TReportView : public QTreeView {
public:
    using QTreeView::QTreeView;

protected:
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
};
