// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// "Edit as Text": the search condition's text form in a fixed-pitch editor.

#include "settings/ui/ufrmLodestampCustomForm.h"

class QPlainTextEdit;

class TfrmSearchEditText : public TfrmLodestampCustomForm
{
    Q_OBJECT
public:
    TfrmSearchEditText(QWidget *owner, const QString &text);
    [[nodiscard]] QString GetConditionText() const;
    QPlainTextEdit *memCondition = nullptr;
};
