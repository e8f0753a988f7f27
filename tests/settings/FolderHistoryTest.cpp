// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/FolderHistory.h"

#include "TestSupport.h"
#include "foundation/StreamEncoding.h"
#include "platform/IniFile.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The history as a settings file keeps it.
TFolderHistory ThroughIni(const TFolderHistory &history, const QString &file)
{
    {
        // The inner block ends the writing object before a second one opens the same path, so the
        // history returned has been through the file.
        platform::IniFile ini(file);
        history.SaveToIni(ini);
        ini.UpdateFile();
    }
    platform::IniFile ini(file);
    TFolderHistory read;
    read.LoadFromIni(ini);
    return read;
}

} // namespace

TEST(FolderHistory, BackNextAndANewFolderDropsTheWayForward)
{
    TFolderHistory history;
    // An index of -1 stands for an empty history, where Back returns an empty string instead of
    // failing.
    EXPECT_EQ(history.Index(), -1);
    EXPECT_FALSE(history.CanBack());
    EXPECT_FALSE(history.CanNext());
    EXPECT_EQ(history.Back(), QString());

    // The trailing slash is removed before storing, so the next call names the folder that is
    // already current and adds no second entry.
    history.Add("/photos/a/");
    history.Add("/photos/a"); // the current one already
    history.Add("/photos/b");
    history.Add("/photos/c");
    EXPECT_EQ(history.Folders(), (QStringList{"/photos/a", "/photos/b", "/photos/c"}));
    EXPECT_EQ(history.Index(), 2);
    EXPECT_FALSE(history.CanNext());

    // Back moves the index first and then returns the folder it lands on: from 2 to 1, then to 0,
    // where CanBack turns false.
    EXPECT_EQ(history.Back(), "/photos/b");
    EXPECT_EQ(history.Back(), "/photos/a");
    EXPECT_FALSE(history.CanBack());
    EXPECT_EQ(history.Next(), "/photos/b");
    EXPECT_TRUE(history.CanNext());

    // The index is 1 here, on "/photos/b", so the entry behind it, "/photos/c", is dropped before
    // the new folder is appended.
    history.Add("/photos/d");
    EXPECT_EQ(history.Folders(), (QStringList{"/photos/a", "/photos/b", "/photos/d"}));
    EXPECT_EQ(history.Current(), "/photos/d");
    // The root is nothing but a slash, so removing trailing slashes must not reduce it to an empty
    // string.
    history.Add("/");
    EXPECT_EQ(history.Current(), "/");

    // Adding five more than the limit pushes out the four older folders and then "/f0" to "/f4".
    // The oldest entry left is "/f5", and the index stays on the newest.
    for (int i = 0; i < TFolderHistory::MaxCount + 5; ++i)
        history.Add(QStringLiteral("/f%1").arg(i));
    EXPECT_EQ(history.Count(), TFolderHistory::MaxCount);
    EXPECT_EQ(history.Index(), TFolderHistory::MaxCount - 1);
    EXPECT_EQ(history.Folders().first(), "/f5");
}

TEST(FolderHistory, IniRoundTripAndIndexRules)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("config.ini");
    TFolderHistory history;
    for (const char *folder : {"/photos/Ürlaub 2026", "/mnt/nas/photos", "/home/ann"})
        history.Add(QString::fromUtf8(folder));
    // Stepping back puts the index at 1, which differs from the last entry, 2, that a missing
    // index would give. The round trip therefore shows that the index itself is stored.
    history.Back();
    TFolderHistory read = ThroughIni(history, file);
    EXPECT_EQ(read.Folders(), history.Folders());
    EXPECT_EQ(read.Index(), 1);
    platform::IniFile ini(file);

    struct Case
    {
        const char *name;
        const char *index; // null: the key is missing
        int expected;
    };
    const Case cases[] = {
        {"missing: the last entry", nullptr, 2},
        {"beyond the end", "7", 2},
        {"negative", "-4", 0},
        {"not a number", "x", 2},
    };
    // Only the Index key changes between the cases while the three stored folders stay, so the
    // valid range is 0 to 2: 7 is lowered to 2 and -4 raised to 0. Text that is no number counts
    // as a missing key.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.index)
            ini.WriteString("Files\\History", "Index", c.index);
        else
            ini.DeleteKey("Files\\History", "Index");
        read.LoadFromIni(ini);
        EXPECT_EQ(read.Index(), c.expected);
    }
    // No history stored at all.
    platform::IniFile empty(dir.filePath("empty.ini"));
    // The object still holds three folders from the loop, so loading from a file without a history
    // must clear it.
    read.LoadFromIni(empty);
    EXPECT_EQ(read.Count(), 0);
    EXPECT_EQ(read.Index(), -1);
}

TEST(FolderHistory, DamagedBlobsLeaveItEmpty)
{
    QBuffer good;
    good.open(QIODevice::ReadWrite);
    TFolderHistory history;
    history.Add("/a");
    history.Add("/b");
    history.SaveToStream(good);
    const QByteArray bytes = good.data();
    testsupport::writeFile(QStringLiteral(LODESTAMP_BINARY_DIR "/fuzz-corpus/folderhistory/two"), bytes);

    // The counts are little-endian, so ff ff ff 7f is 2147483647. The sizes are passed explicitly
    // because a zero byte, as in the last blob, would otherwise end the array early. In the first
    // blob "/a" is still readable, yet it must not be kept.
    const QByteArray cases[] = {
        bytes.left(bytes.size() - 1),                          // cut inside the last text
        QByteArray("\xff\xff\xff\x7f", 4),                     // a count the stream cannot hold
        QByteArray("\xff\xff\xff\xff", 4),                     // a negative count
        QByteArray("\x01\x00", 2),                             // cut inside the count
    };
    for (const QByteArray &blob : cases) {
        SCOPED_TRACE(blob.toHex().toStdString());
        QBuffer buffer;
        buffer.setData(blob);
        buffer.open(QIODevice::ReadOnly);
        TFolderHistory read;
        // An entry from before shows that a failed load empties the history and does not merely
        // leave it alone.
        read.Add("/old");
        read.LoadFromStream(buffer);
        EXPECT_EQ(read.Count(), 0);
        EXPECT_EQ(read.Index(), -1);
    }
}

// A folder name longer than the stream's texts take is stored cut, and the
// folders after it read back whole.
TEST(FolderHistory, ALongFolderNameLeavesTheOthersWhole)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("config.ini");
    // With the slash this makes 70001 characters. What comes back is the first 65535, the largest
    // length a 16-bit count can hold: the slash and 65534 letters.
    const QString longName = QLatin1Char('/') + QString(70000, QLatin1Char('n'));
    TFolderHistory history;
    for (const QString &folder : {QStringLiteral("/first"), longName, QStringLiteral("/last")})
        history.Add(folder);
    const TFolderHistory read = ThroughIni(history, file);
    ASSERT_EQ(read.Count(), 3);
    EXPECT_EQ(read.Folders()[0], QStringLiteral("/first"));
    EXPECT_EQ(read.Folders()[1], longName.left(65535));
    EXPECT_EQ(read.Folders()[2], QStringLiteral("/last"));
    EXPECT_EQ(read.Index(), 2);
}
