// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/FolderWatch.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

void MakeWatchedFile(const QString &path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

} // namespace

// Two owners of one folder: each hears of its changes, the folder stays
// watched while either holds it, and an owner that let go (or is gone)
// hears nothing more.
TEST(FolderWatch, EachOwnerHearsOfItsFoldersUntilItLetsGo)
{
    QTemporaryDir dir, other;
    ASSERT_TRUE(dir.isValid() && other.isValid());
    auto first = std::make_unique<TFolderWatch>();
    TFolderWatch second;
    ASSERT_TRUE(first->AddPath(dir.path()));
    ASSERT_TRUE(second.AddPath(dir.path()));
    ASSERT_TRUE(second.AddPath(other.path()));
    EXPECT_EQ(second.Directories(), (QStringList{dir.path(), other.path()}));
    QSignalSpy firstHeard(first.get(), &TFolderWatch::directoryChanged);
    QSignalSpy secondHeard(&second, &TFolderWatch::directoryChanged);

    MakeWatchedFile(dir.filePath(QStringLiteral("a.jpg")));
    ASSERT_TRUE(secondHeard.wait(5000));
    if (firstHeard.isEmpty())
        ASSERT_TRUE(firstHeard.wait(5000));
    EXPECT_EQ(firstHeard.first().first().toString(), dir.path());

    // The first owner goes: the second still hears of the folder.
    first.reset();
    secondHeard.clear();
    MakeWatchedFile(dir.filePath(QStringLiteral("b.jpg")));
    ASSERT_TRUE(secondHeard.wait(5000));
    EXPECT_EQ(secondHeard.first().first().toString(), dir.path());

    // A folder let go of is heard of no more; the other still is.
    second.RemovePath(dir.path());
    secondHeard.clear();
    MakeWatchedFile(dir.filePath(QStringLiteral("c.jpg")));
    MakeWatchedFile(other.filePath(QStringLiteral("d.jpg")));
    ASSERT_TRUE(secondHeard.wait(5000));
    secondHeard.wait(300);
    for (const QList<QVariant> &heard : secondHeard)
        EXPECT_EQ(heard.first().toString(), other.path());
    second.RemoveAll();
    EXPECT_TRUE(second.Directories().isEmpty());
    EXPECT_FALSE(second.AddPath(dir.filePath(QStringLiteral("missing"))));
    EXPECT_TRUE(second.Directories().isEmpty());
}
