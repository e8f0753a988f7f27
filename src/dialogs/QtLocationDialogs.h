// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The batch location look-up's questions asked with widgets, over the owner
// window the caller passes.
#include "geodata/LocationDialogs.h"

#include <QPointer>
#include <QWidget>

class TQtLocationDialogs : public TLocationDialogs {
public:
    explicit TQtLocationDialogs(QWidget *owner) : FOwner(owner) {}

    int SelectStateAndCity(std::vector<std::unique_ptr<TLocationInfo>> &places,
                           const TStateAndCityQuestion &question, bool &applyToAll, bool &nearestForAll) override;
    int AskOverwriteLocation(const TOverwriteQuestion &question, bool &setEmptyFieldsOnly) override;
    void ShowError(const QString &message) override;
    void SetBusy(bool busy) override;

private:
    // The owner may close while a long look-up runs; the dialogs then have none.
    QPointer<QWidget> FOwner;
};
