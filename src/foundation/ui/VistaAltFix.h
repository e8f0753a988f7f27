// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Windows lost the underlined access keys of themed forms until they were
// repainted after Alt was pressed; the fix hooked every form to repaint it.
// Qt repaints mnemonics itself, so the object is kept only for its owner (the
// main window creates one) and stays inactive.

#include <QObject>

class TVistaAltFix : public QObject
{
public:
    explicit TVistaAltFix(QObject *owner = nullptr) : QObject(owner) {}

    [[nodiscard]] bool GetRepaintAll() const { return FRepaintAll; }
    void SetRepaintAll(bool value) { FRepaintAll = value; }
    // Never active on this platform: no form is hooked.
    [[nodiscard]] bool IsActive() const { return false; }

private:
    bool FRepaintAll = true;
};
