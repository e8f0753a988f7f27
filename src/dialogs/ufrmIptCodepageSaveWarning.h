// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Lists the images whose IPTC texts the code page cannot hold, found by a dry
// save; the user gives single images another code page, cancels the save, or
// saves without the texts that still fail.

#include "settings/ui/ufrmLodestampCustomForm.h"

#include <functional>
#include <vector>

class QComboBox;
class QLabel;
class QListWidget;
class QTextEdit;
class TImageDataLogItem;
class TImageDataLogItems;
class TSettings;
class TimageData;

class TfrmIptCodepageSaveWarning : public TfrmLodestampCustomForm {
    Q_OBJECT
public:
    TfrmIptCodepageSaveWarning(QWidget *owner, const TSettings *settings, TImageDataLogItems *log);

    // The dry save run again after a code page was assigned.
    std::function<void(TimageData &image, TImageDataLogItems &log)> Simulate;

    // Gives each row's image the code page it had when the dialog opened
    // (modalResult 2, Cancel), or only those still failing (otherwise).
    void RestoreCodePages(int modalResult);
    // Assigns a code page to the rows (list indexes) and checks them again.
    void AssignCodePage(int codePage, const QList<int> &rows);
    [[nodiscard]] bool IsSolved(int row) const;
    [[nodiscard]] TimageData *RowImage(int row) const;
    void SetTexts() override;

    QLabel *lblFiles = nullptr, *lblCodepages = nullptr, *lblErrors = nullptr;
    QListWidget *liFiles = nullptr;
    QComboBox *coCodepages = nullptr;
    QTextEdit *memErrors = nullptr;
    QPushButton *btnCodepageAssignToSelection = nullptr, *btnCodepageAssignToAll = nullptr, *btnIgnore = nullptr;

private:
    struct TRow {
        TImageDataLogItem *Entry;
        int OriginalCodePage;
    };
    void UpdateStates();
    void Repaint();
    [[nodiscard]] QList<int> SelectedRows() const;

    TImageDataLogItems *FLog;
    std::vector<TRow> FRows;
};
