// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringView>

// The parts of a file's name as QFileInfo gives them (its suffix() and
// completeBaseName()), taken from the path's text alone: a read asks for
// them for every file, and a QFileInfo costs an allocation and a parse each.

// The name after the path's last slash.
[[nodiscard]] inline QStringView FileNameOfPath(QStringView path) { return path.sliced(path.lastIndexOf(u'/') + 1); }

// What follows the name's last dot; empty without one.
[[nodiscard]] inline QStringView FileNameSuffix(QStringView path)
{
    const QStringView name = FileNameOfPath(path);
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? QStringView() : name.sliced(dot + 1);
}

// The name up to its last dot; the whole name without one.
[[nodiscard]] inline QStringView FileCompleteBaseName(QStringView path)
{
    const QStringView name = FileNameOfPath(path);
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? name : name.left(dot);
}
