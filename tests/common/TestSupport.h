// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace testsupport {

// Folder of the source tree's test data ("tests/data/...").
[[nodiscard]] QString sourcePath(const QString &relative);

// Folder of the shared tz source files, when the tree is checked out beside it.
[[nodiscard]] QString sharedTzDataPath();

// Writes bytes to a file, creating folders; fails the test on error.
void writeFile(const QString &path, const QByteArray &bytes);
[[nodiscard]] QByteArray readFile(const QString &path);

} // namespace testsupport
