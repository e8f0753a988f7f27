// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Explains what the IPTC code page changes and, for the focused image,
// previews its IPTC texts decoded with the page chosen in the list.

#include "settings/ui/ufrmLodestampCustomForm.h"

class QComboBox;
class QLabel;
class QPlainTextEdit;
class TSettings;
class TimageData;

class TfrmIptcCodepageInfo : public TfrmLodestampCustomForm {
    Q_OBJECT
public:
    // image may be null (the focus is on a folder): no preview and no list.
    TfrmIptcCodepageInfo(QWidget *owner, int codePage, TimageData *image, const TSettings *settings);

    // The code page of the list's entry; without a list the one asked for;
    // 0 when no entry is selected.
    [[nodiscard]] int GetSelectedCodePage() const;

    QLabel *Image1 = nullptr;
    QLabel *lblInfo1 = nullptr, *lblInfo2 = nullptr, *lblFiletypes = nullptr, *lblInfo3 = nullptr,
           *lblInfo4 = nullptr, *lblInfo5 = nullptr;
    QPlainTextEdit *memExample = nullptr;
    QComboBox *coCodepagSelect = nullptr;

private:
    void UpdatePreview();

    int FCodePage;
    TimageData *FImage;
};
