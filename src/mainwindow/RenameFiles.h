// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Renaming image files by a text template: the two passes over the images
// (temporary names first, so names can be exchanged), the companions that
// go along in one step (ExifTool's backup, XMP sidecar, THM and their
// backups; the folder's Picasa entry), and a move that never replaces a file.

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class TimageData;

// Moves a file only when nothing exists under the target name: a file that
// appeared after the names were built is never overwritten. A target that is
// the source itself (a change of letter case on a file system that ignores
// case) is allowed. error gets the system's reason on failure.
bool MoveFileNoReplace(const QString &from, const QString &to, QString *error = nullptr);

// The companion of an image with the given extension (".xmp", ".thm") in
// lower or upper case, as it is spelt on disk; empty when there is none.
[[nodiscard]] QString FindCompanionFile(const QString &imagePath, const QString &extension);

// One rename run. Outcomes: -1 not tried, 0 failed, 1 moved or already equal.
struct TRenameRun {
    std::vector<TimageData *> Images;
    QStringList NewNames;
    QStringList TemporaryNames;
    std::vector<int> Outcomes;

    // Tells the file list that an image moved, so that its row follows.
    std::function<void(TimageData *image, const QString &from, const QString &to)> RenameInList;

    // Both passes; true when every image reached its new name.
    bool Execute();
    [[nodiscard]] bool HasFailures() const;

private:
    void Move(size_t index, const QString &from, const QString &to);
};
