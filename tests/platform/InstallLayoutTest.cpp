// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/InstallLayout.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Lays out empty files under a temporary root and checks which folder each lookup answers for
// them. Three layouts are tried: everything beside the program, a prefix with bin, lib and share,
// and a program alone. The lookups depend on what exists on disk, so the files must be in place
// before the first expectation.
void touch(const QString &path)
{
    // The folders come first because QFile creates a file but not its parent folders.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

// A build keeps everything beside the program; an installation has bin,
// lib/lodestamp and share/lodestamp under one prefix.
TEST(InstallLayout, EachPartIsFoundBesideTheProgramOrInTheGnuFolders)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString build = root.filePath("build/bin/"), prefix = root.filePath("usr/");
    touch(build + "lodestamp");
    touch(build + "map/lodestamp_map.html");
    touch(build + "lodestamp_webviews.so");
    touch(build + "LodestampShellExt.so");
    touch(prefix + "bin/lodestamp");
    touch(prefix + "share/lodestamp/map/lodestamp_map.html");
    touch(prefix + "lib/lodestamp/lodestamp_webviews.so");
    touch(prefix + "lib/lodestamp/LodestampShellExt.so");
    // Neither map nor module exists here, so both lookups must fall back to the folder they were
    // given.
    const QString lonely = root.filePath("lonely/bin/");
    touch(lonely + "lodestamp");

    EXPECT_EQ(platform::programDataFolder(build), build);
    // Without its trailing slash the same folder is still answered with one.
    EXPECT_EQ(platform::programDataFolder(build.chopped(1)), build);
    EXPECT_EQ(platform::programDataFolder(prefix + "bin"), prefix + "share/lodestamp/");
    EXPECT_EQ(platform::programDataFolder(lonely), lonely);

    EXPECT_EQ(platform::programModuleFolder(build, "lodestamp_webviews.so"), build);
    EXPECT_EQ(platform::programModuleFolder(prefix + "bin/", "lodestamp_webviews.so"), prefix + "lib/lodestamp/");
    EXPECT_EQ(platform::programModuleFolder(lonely, "lodestamp_webviews.so"), lonely);

    EXPECT_EQ(platform::programFolderOfModule(build, "lodestamp"), build);
    EXPECT_EQ(platform::programFolderOfModule(prefix + "lib/lodestamp/", "lodestamp"), prefix + "bin/");
    // This folder is never created, and the answer is still the folder passed in.
    EXPECT_EQ(platform::programFolderOfModule(root.filePath("elsewhere/"), "lodestamp"), root.filePath("elsewhere/"));
}

} // namespace
