// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The drop-down folder tree under the main window's folder box: folders only,
// from the file-system root, with the trash and empty mounts (a card reader
// without a card) left out. Enter or a double click accepts the selected
// folder; Escape or a click outside closes it without one.

#include <QSet>
#include <QSortFilterProxyModel>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QFileSystemModel;
class QTreeView;
namespace Ui {
class TfrmSelectFolderPopup;
}

// Which folders the tree leaves out: the trash folder, and mount points whose
// medium reports no size.
class TFolderFilterModel : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit TFolderFilterModel(QObject *parent = nullptr);
    // The mount points to hide; read once from QStorageInfo at creation.
    void SetHiddenMounts(const QSet<QString> &mounts) { FHiddenMounts = mounts; }
    void SetTrashPath(const QString &path) { FTrashPath = path; }
    [[nodiscard]] bool IsHiddenFolder(const QString &path) const;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    QSet<QString> FHiddenMounts;
    QString FTrashPath;
};

// Mount points of mounted volumes whose total size is not above 0.
[[nodiscard]] QSet<QString> GetEmptyMounts();

class TfrmSelectFolderPopup : public QWidget {
    Q_OBJECT
public:
    explicit TfrmSelectFolderPopup(QWidget *parent = nullptr);
    ~TfrmSelectFolderPopup() override;

    // Expands the tree down to the folder and selects it.
    void BrowseTo(const QString &path);
    [[nodiscard]] QString GetSelectedPath() const;
    // True when the last closing accepted a folder.
    [[nodiscard]] bool Accepted() const { return FAccepted; }
    [[nodiscard]] QTreeView *Tree() const;
    [[nodiscard]] TFolderFilterModel *Filter() const { return FFilter; }

    // Called when the pop-up closes; accepted tells whether a folder was taken.
    std::function<void(bool accepted)> OnClose;

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Accept();

    std::unique_ptr<Ui::TfrmSelectFolderPopup> FUi;
    QFileSystemModel *FModel;
    TFolderFilterModel *FFilter;
    bool FAccepted = false;
};
