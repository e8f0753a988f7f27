// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/RegularFile.h"

#include "common/TestSupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

using platform::RegularFile;

// Only regular files are opened, at once and without waiting on a FIFO that
// has no writer; what is refused is named.
TEST(RegularFileTest, OnlyRegularFilesAreOpened)
{
    QTemporaryDir dir;
    testsupport::writeFile(dir.filePath("photo.jpg"), "\xFF\xD8\xFF bytes");
    // Used by two cases below, so that only the Empty argument decides whether it opens.
    testsupport::writeFile(dir.filePath("empty.jpg"), "");
    ASSERT_TRUE(QDir().mkpath(dir.filePath("folder.jpg")));
    // Nothing ever writes to this FIFO, so a plain blocking open for reading would hang the test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath("fifo.jpg")).constData(), 0600), 0);
    // 5000 characters exceed the Linux limits for both a single name (255 bytes) and a whole path
    // (4096).
    const QString tooLong = dir.filePath(QString(5000, QLatin1Char('a')) + QStringLiteral(".jpg"));
    const struct {
        QString Path;
        RegularFile::Empty Empty;
        const char *Error; // empty: opened
    } cases[] = {
        {dir.filePath("photo.jpg"), RegularFile::Empty::Refused, ""},
        {dir.filePath("empty.jpg"), RegularFile::Empty::Allowed, ""},
        {dir.filePath("empty.jpg"), RegularFile::Empty::Refused, "is empty"},
        {dir.filePath("folder.jpg"), RegularFile::Empty::Allowed, "is a folder"},
        {dir.filePath("fifo.jpg"), RegularFile::Empty::Allowed, "is a named pipe (FIFO)"},
        {dir.filePath("missing.jpg"), RegularFile::Empty::Allowed, "Cannot open"},
        {tooLong, RegularFile::Empty::Allowed, "too long"},
    };
    for (const auto &c : cases) {
        // Cut to 120 characters so that the overlong path doesn't flood a failure message.
        SCOPED_TRACE(c.Path.left(120).toStdString());
        const platform::Result<RegularFile> file = RegularFile::open(c.Path, c.Empty);
        // An empty Error has the terminating zero as its first character, so !*c.Error is true and
        // the open must succeed; "is empty" starts with 'i' and must fail.
        EXPECT_EQ(file.ok(), !*c.Error);
        if (*c.Error)
            EXPECT_TRUE(file.error().contains(QLatin1String(c.Error))) << file.error().toStdString();
        // The check without reading must come to the same verdict as open for each case.
        EXPECT_EQ(platform::checkRegularFile(c.Path, c.Empty).ok(), !*c.Error);
    }
    const platform::Result<RegularFile> photo = RegularFile::open(dir.filePath("photo.jpg"));
    ASSERT_TRUE(photo);
    // Three bytes from the escapes and six from " bytes" make 9; the space also ends the last hex
    // escape, which would otherwise take in the 'b'.
    EXPECT_EQ(photo.value().size(), 9);
    const platform::Result<QByteArray> bytes = photo.value().readAll();
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes.value(), QByteArray("\xFF\xD8\xFF bytes"));
    EXPECT_EQ(platform::readRegularFile(dir.filePath("photo.jpg")).value(), bytes.value());
    // Reading in one call must refuse the FIFO as well, and name it, instead of waiting for data.
    EXPECT_TRUE(platform::readRegularFile(dir.filePath("fifo.jpg")).error().contains(QLatin1String("FIFO")));
}
