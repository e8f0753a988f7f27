// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/FileListModel.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

void WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// The entries a file manager lists, as Qt's own iterator gives them.
QStringList ReferenceNames(const QString &folder)
{
    QStringList names;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
    while (it.hasNext()) {
        it.next();
        names << it.fileName();
    }
    names.sort();
    return names;
}

} // namespace

// The listing reads the folder once with its own calls: what it gives for
// every kind of entry must match what a QFileInfo of the entry says.
TEST(FileListModelTest, ListingMatchesFileInfoForEveryKindOfEntry)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString root = dir.path() + QLatin1Char('/');
    ASSERT_TRUE(QDir(root).mkdir(QStringLiteral("sub")));
    WriteFile(root + QStringLiteral("b.jpg"), QByteArray(5000, 'x'));
    WriteFile(root + QStringLiteral("A.JPG"), QByteArray(10, 'x'));
    WriteFile(root + QStringLiteral("Zürich ß 東京.jpg"), QByteArray(3, 'x'));
    WriteFile(root + QStringLiteral(".hidden.jpg"), "x");
    WriteFile(root + QStringLiteral("locked.jpg"), QByteArray(77, 'x'));
    QFile::setPermissions(root + QStringLiteral("locked.jpg"), {});
    ASSERT_TRUE(QFile::link(root + QStringLiteral("b.jpg"), root + QStringLiteral("link.jpg")));
    ASSERT_TRUE(QFile::link(root + QStringLiteral("sub"), root + QStringLiteral("linkdir")));
    ASSERT_TRUE(QFile::link(root + QStringLiteral("gone.jpg"), root + QStringLiteral("dangling.jpg")));
    // A time with milliseconds, far from now, in a season other than today's.
    {
        QFile file(root + QStringLiteral("b.jpg"));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime::fromMSecsSinceEpoch(1246443123456LL), QFileDevice::FileModificationTime));
    }

    TFileListModel model;
    ASSERT_TRUE(model.SetFolder(dir.path()));
    QStringList names;
    for (int row = 0; row < model.rowCount(); ++row)
        names << model.data(model.index(row, TFileListModel::colName)).toString();
    // Folders (a link to one too) first, then names in any case.
    EXPECT_EQ(names, (QStringList{QStringLiteral("linkdir"), QStringLiteral("sub"), QStringLiteral("A.JPG"),
                                  QStringLiteral("b.jpg"), QStringLiteral("dangling.jpg"), QStringLiteral("link.jpg"),
                                  QStringLiteral("locked.jpg"), QStringLiteral("Zürich ß 東京.jpg")}));
    QStringList sorted = names;
    sorted.sort();
    EXPECT_EQ(sorted, ReferenceNames(dir.path()));

    for (int row = 0; row < model.rowCount(); ++row) {
        const QFileInfo info(model.PathOf(row));
        SCOPED_TRACE(info.fileName().toStdString());
        EXPECT_EQ(model.Item(row)->IsFolder(), info.isDir());
        EXPECT_EQ(model.FileSize(row), info.isDir() ? 0 : info.size());
        const QDateTime modified = model.Modified(row);
        EXPECT_EQ(modified.isValid(), info.lastModified().isValid());
        if (modified.isValid()) {
            EXPECT_EQ(modified, info.lastModified());
            EXPECT_EQ(modified.timeSpec(), Qt::LocalTime);
            EXPECT_EQ(model.ModifiedMSecs(row), info.lastModified().toMSecsSinceEpoch());
        } else {
            EXPECT_EQ(model.ModifiedMSecs(row), TFileListModel::NoTime);
        }
    }
    const int b = model.RowOfPath(root + QStringLiteral("b.jpg"));
    EXPECT_EQ(model.ModifiedMSecs(b), 1246443123456LL);
    EXPECT_EQ(model.FileSize(b), 5000);
    EXPECT_EQ(model.FileSize(model.RowOfPath(root + QStringLiteral("link.jpg"))), 5000);
    EXPECT_EQ(model.FileSize(model.RowOfPath(root + QStringLiteral("locked.jpg"))), 77);

    // A changed time or size reaches the row on a resync; nothing else moves.
    {
        QFile file(root + QStringLiteral("A.JPG"));
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write("more");
        file.flush();
        ASSERT_TRUE(file.setFileTime(QDateTime::fromMSecsSinceEpoch(946684800007LL), QFileDevice::FileModificationTime));
    }
    EXPECT_FALSE(model.Resync());
    const int a = model.RowOfPath(root + QStringLiteral("A.JPG"));
    EXPECT_EQ(model.FileSize(a), 14);
    EXPECT_EQ(model.ModifiedMSecs(a), 946684800007LL);
    QFile::setPermissions(root + QStringLiteral("locked.jpg"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

TEST(FileListModelTest, NotAFolderLeavesTheListingAsItWas)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    WriteFile(dir.filePath(QStringLiteral("a.jpg")), "x");
    TFileListModel model;
    ASSERT_TRUE(model.SetFolder(dir.path()));
    EXPECT_FALSE(model.SetFolder(dir.filePath(QStringLiteral("a.jpg"))));
    EXPECT_FALSE(model.SetFolder(dir.filePath(QStringLiteral("missing"))));
    EXPECT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.Folder(), dir.path() + QLatin1Char('/'));
}
