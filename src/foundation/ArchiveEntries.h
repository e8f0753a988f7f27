// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The checks every archive the program unpacks shares (settings backups,
// language packs, ExifTool releases): an entry may only name a place inside
// the folder it is unpacked into.

#include <QString>

// Why the entry name may not be unpacked anywhere ("an absolute name", "a
// \"..\" part"), translated; empty for a name that stays inside the folder.
// Backslashes count as separators, as archives made on Windows use them.
[[nodiscard]] QString ArchiveEntryNameProblem(const QString &name);
// The text for an entry that is a symbolic or hard link.
[[nodiscard]] QString ArchiveEntryLinkProblem();
// The name with backslashes as slashes and without "./" parts or a trailing
// slash: "a/./b\\c/" gives "a/b/c".
[[nodiscard]] QString NormalizeArchiveEntryName(const QString &name);
