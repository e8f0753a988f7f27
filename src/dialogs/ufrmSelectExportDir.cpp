// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/ufrmSelectExportDir.h"

#include "dialogs/ExportGoogleEarthRules.h"
#include "foundation/Translation.h"
#include "foundation/ui/MessageDialog.h"
#include "ui_ufrmSelectExportDir.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QPushButton>

// Lets the user pick a folder in a tree of the file system and type the name of a folder to go
// inside it. The tree's current item and the name field hold the answer; a change of either runs
// UpdateStates, which sets whether OK is enabled, and accept goes by that button.
// SelectExportDirectory sets both suggestions, runs the dialog and hands the answers back on OK.
TfrmSelectExportDir::TfrmSelectExportDir(QWidget *owner)
    : TfrmLodestampCustomForm(owner), FUi(std::make_unique<Ui::TfrmSelectExportDir>())
{
    setObjectName(QStringLiteral("frmSelectExportDir"));
    FUi->setupUi(ContentPanel());
    btnHelp->hide();

    FModel = new QFileSystemModel(this);
    FModel->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    FModel->setReadOnly(true);
    FModel->setRootPath(QDir::rootPath());
    QTreeView *tree = FUi->VirtualExplorerTreeview1;
    tree->setModel(FModel);
    // Column 0 is the name; the details beside it, such as size and date, are hidden.
    for (int column = 1; column < FModel->columnCount(); ++column)
        tree->hideColumn(column);
    connect(tree->selectionModel(), &QItemSelectionModel::currentChanged, this, &TfrmSelectExportDir::UpdateStates);
    connect(FUi->edName, &QLineEdit::textChanged, this, &TfrmSelectExportDir::UpdateStates);
    // Folders are listed as they are read; keep the chosen one in the middle
    // of the view while its parents fill.
    connect(FModel, &QFileSystemModel::directoryLoaded, this, [tree] {
        if (tree->currentIndex().isValid())
            tree->scrollTo(tree->currentIndex(), QAbstractItemView::PositionAtCenter);
    });
    SetTexts();
    UpdateStates();
}

TfrmSelectExportDir::~TfrmSelectExportDir() = default;

void TfrmSelectExportDir::SetTexts()
{
    TfrmLodestampCustomForm::SetTexts();
    setWindowTitle(GetText("Select Export Folder"));
    FUi->lblBaseDir->setText(GetText("Export into this folder:"));
    FUi->lblName->setText(GetText("Name of the export (a folder of this name inside it):"));
}

void TfrmSelectExportDir::SetFolder(const QString &folder)
{
    QString path = folder.isEmpty() ? QDir::homePath() : QDir::cleanPath(QDir(folder).absolutePath());
    // Climbs to the nearest folder that exists: with just /data present, /data/trips/may becomes
    // /data/trips and then /data. A root is its own parent, which would loop forever without the
    // test below.
    while (!QFileInfo(path).isDir()) {
        const QString parent = QFileInfo(path).path();
        if (parent == path) {
            path = QDir::homePath();
            break;
        }
        path = parent;
    }
    const QModelIndex index = FModel->index(path);
    if (!index.isValid())
        return;
    QTreeView *tree = FUi->VirtualExplorerTreeview1;
    // Expanding makes the model read these folders in the background, so rows still arrive after
    // this method ends; the directoryLoaded handler then scrolls back to the chosen one.
    for (QModelIndex parent = index.parent(); parent.isValid(); parent = parent.parent())
        tree->expand(parent);
    tree->setCurrentIndex(index);
    // Open, so that the exports already in it are seen.
    tree->expand(index);
    tree->scrollTo(index, QAbstractItemView::PositionAtCenter);
}

QString TfrmSelectExportDir::GetFolder() const
{
    const QModelIndex index = FUi->VirtualExplorerTreeview1->currentIndex();
    return index.isValid() ? FModel->filePath(index) : QString();
}

void TfrmSelectExportDir::SetName(const QString &name)
{
    FUi->edName->setText(name);
}

QString TfrmSelectExportDir::GetName() const
{
    return FUi->edName->text().trimmed();
}

void TfrmSelectExportDir::UpdateStates()
{
    btnOk->setEnabled(!GetFolder().isEmpty() && IsValidExportName(FUi->edName->text()));
}

void TfrmSelectExportDir::accept()
{
    // Covers calls that do not come from the button, which is disabled while folder or name is
    // unfit.
    if (btnOk->isEnabled())
        TfrmLodestampCustomForm::accept();
}

bool SelectExportDirectory(QWidget *owner, QString &folder, QString &name, const std::function<int(QDialog &)> &run)
{
    TfrmSelectExportDir dialog(owner);
    dialog.SetFolder(folder);
    dialog.SetName(name);
    const int result = run ? run(dialog) : dialog.exec();
    // Checked again: a scripted run may close the dialog without its button.
    if (result != mrOk || dialog.GetFolder().isEmpty() || !IsValidExportName(dialog.GetName()))
        return false;
    // Written on success alone, so after a cancel the caller still has its own folder and name.
    folder = dialog.GetFolder();
    name = dialog.GetName();
    return true;
}
