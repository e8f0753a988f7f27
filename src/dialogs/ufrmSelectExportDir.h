// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Where the folder export goes: a folder chosen in a tree of the file system
// and the name of the export, which becomes a folder inside it. OK stays
// disabled until a folder is chosen and the name is one path part (see
// IsValidExportName), so the export cannot leave the chosen folder.

#include "settings/ui/ufrmLodestampCustomForm.h"

#include <functional>
#include <memory>

class QFileSystemModel;

namespace Ui {
class TfrmSelectExportDir;
}

class TfrmSelectExportDir : public TfrmLodestampCustomForm {
    Q_OBJECT
public:
    explicit TfrmSelectExportDir(QWidget *owner);
    ~TfrmSelectExportDir() override;

    void SetTexts() override;

    // Selects the folder in the tree, opening its parents; a folder that does
    // not exist gives way to its nearest existing parent, and an empty one
    // to the home folder.
    void SetFolder(const QString &folder);
    // The folder selected in the tree; empty when none is.
    [[nodiscard]] QString GetFolder() const;
    void SetName(const QString &name);
    // The typed name, trimmed.
    [[nodiscard]] QString GetName() const;

    std::unique_ptr<Ui::TfrmSelectExportDir> FUi;

public slots:
    void accept() override;

private:
    void UpdateStates();

    QFileSystemModel *FModel = nullptr;
    QString FPendingFolder;
};

// Asks for the target of a folder export, shown modally through run (the
// main window's modal runner; empty: exec). Folder and Name go in as the
// suggestion and, on OK, come back as the chosen folder and the trimmed name.
bool SelectExportDirectory(QWidget *owner, QString &folder, QString &name, const std::function<int(QDialog &)> &run);
