// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/ufrmSelectFolderPopup.h"

#include "ui_ufrmSelectFolderPopup.h"

#include <QDir>
#include <QFileSystemModel>
#include <QKeyEvent>
#include <QStandardPaths>
#include <QStorageInfo>

// Shows a folder tree in a pop-up and reports through OnClose whether a folder was taken. A
// QFileSystemModel feeds the filter model, which drops hidden folders, and the tree shows the
// filter's rows, so indexes must be mapped between the two models. FAccepted carries the outcome:
// it is reset on showing, set by Accept and read in closeEvent.
TFolderFilterModel::TFolderFilterModel(QObject *parent) : QSortFilterProxyModel(parent) {}

bool TFolderFilterModel::IsHiddenFolder(const QString &path) const
{
    // Both stored values were cleaned the same way, so the comparison is exact: "/a/b/" and "/a/b"
    // match.
    const QString clean = QDir::cleanPath(path);
    return (!FTrashPath.isEmpty() && clean == FTrashPath) || FHiddenMounts.contains(clean);
}

bool TFolderFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    const auto *model = qobject_cast<const QFileSystemModel *>(sourceModel());
    if (!model)
        return true;
    return !IsHiddenFolder(model->filePath(model->index(sourceRow, 0, sourceParent)));
}

QSet<QString> GetEmptyMounts()
{
    QSet<QString> mounts;
    // The root is exempt, because filtering it out would take the whole tree with it.
    for (const QStorageInfo &volume : QStorageInfo::mountedVolumes())
        if (volume.isValid() && volume.bytesTotal() <= 0 && volume.rootPath() != QLatin1String("/"))
            mounts.insert(QDir::cleanPath(volume.rootPath()));
    return mounts;
}

TfrmSelectFolderPopup::TfrmSelectFolderPopup(QWidget *parent)
    : QWidget(parent, Qt::Popup), FUi(std::make_unique<Ui::TfrmSelectFolderPopup>())
{
    FUi->setupUi(this);
    FModel = new QFileSystemModel(this);
    FModel->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    FModel->setRootPath(QDir::rootPath());
    FFilter = new TFolderFilterModel(this);
    // The setters do not refresh the filter, so both are called before setSourceModel makes rows
    // pass through it.
    FFilter->SetHiddenMounts(GetEmptyMounts());
    FFilter->SetTrashPath(QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                                          QStringLiteral("/Trash")));
    FFilter->setSourceModel(FModel);
    QTreeView *tree = FUi->tvFolders;
    tree->setModel(FFilter);
    for (int column = 1; column < FModel->columnCount(); ++column)
        tree->hideColumn(column);
    tree->installEventFilter(this);
    connect(tree, &QTreeView::doubleClicked, this, [this](const QModelIndex &) { Accept(); });
}

TfrmSelectFolderPopup::~TfrmSelectFolderPopup() = default;

QTreeView *TfrmSelectFolderPopup::Tree() const
{
    return FUi->tvFolders;
}

void TfrmSelectFolderPopup::BrowseTo(const QString &path)
{
    QTreeView *tree = FUi->tvFolders;
    const QModelIndex source = FModel->index(QDir::cleanPath(path));
    const QModelIndex index = FFilter->mapFromSource(source);
    // A folder that does not exist or is filtered out has no index here; the current selection
    // then stays.
    if (!index.isValid())
        return;
    tree->collapseAll();
    for (QModelIndex parent = index.parent(); parent.isValid(); parent = parent.parent())
        tree->expand(parent);
    tree->setCurrentIndex(index);
    tree->scrollTo(index);
}

QString TfrmSelectFolderPopup::GetSelectedPath() const
{
    // With nothing selected both mappings yield an invalid index and the path is empty.
    return FModel->filePath(FFilter->mapToSource(FUi->tvFolders->currentIndex()));
}

void TfrmSelectFolderPopup::Accept()
{
    // Must be set before close(), which runs closeEvent and so passes the value to OnClose.
    FAccepted = true;
    close();
}

void TfrmSelectFolderPopup::showEvent(QShowEvent *event)
{
    // Clears the result of an earlier showing, so a click outside is not reported as accepted.
    FAccepted = false;
    QWidget::showEvent(event);
    FUi->tvFolders->scrollTo(FUi->tvFolders->currentIndex());
    activateWindow();
    FUi->tvFolders->setFocus();
}

void TfrmSelectFolderPopup::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        Accept();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        FAccepted = false;
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool TfrmSelectFolderPopup::eventFilter(QObject *watched, QEvent *event)
{
    // The tree has the focus and gets the keys first. These three are handled here and swallowed,
    // so the tree does not act on them as well.
    if (watched == FUi->tvFolders && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
            keyPressEvent(static_cast<QKeyEvent *>(event));
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TfrmSelectFolderPopup::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    if (OnClose)
        OnClose(FAccepted);
}
