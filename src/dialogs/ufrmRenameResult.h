// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The preview of a rename (present and new name of every image, grouped by
// folder) and, after the moves, the list of images that could not be renamed.

#include "settings/ui/ufrmLodestampCustomForm.h"

#include <vector>

class QLabel;
class QTreeWidget;
class TimageData;

class TfrmRenameResult : public TfrmLodestampCustomForm {
    Q_OBJECT
public:
    // Modal result of Back: return to the template editor.
    static constexpr int mrBack = 4;

    // outcomes: per image 1 moved or equal, 0 failed, -1 not tried; may be
    // empty in the preview. None of the lists is owned.
    TfrmRenameResult(QWidget *owner, const std::vector<TimageData *> &images, const QStringList &newNames,
                     const std::vector<int> *outcomes = nullptr);

    void SetErrorMode(bool value);
    [[nodiscard]] bool IsErrorMode() const { return FErrorMode; }
    void SetTexts() override;

    QLabel *Image1 = nullptr;
    QLabel *lblFiles = nullptr;
    QTreeWidget *EasyListview1 = nullptr;
    QPushButton *btnBack = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Fill();
    // Each column half the list's width, or as wide as its longest name so
    // that no name is cut (the list then scrolls sideways).
    void FitColumns();
    void FitListToNames();

    const std::vector<TimageData *> &FImages;
    const QStringList &FNewNames;
    const std::vector<int> *FOutcomes;
    bool FErrorMode = false;
};
