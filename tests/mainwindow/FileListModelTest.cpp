// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/FileListModel.h"

#include "common/ProgramStartSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include <unistd.h>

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

QStringList AllNames(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

// A save that was killed leaves its working copies beside the image: reading
// the folder again in a later run removes exactly those, and they are never
// listed. Look-alikes, links, folders and the copies of a save that runs now
// stay.
TEST(FileListModelTest, CopiesLeftByAKilledSaveGoWhenTheFolderIsRead)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString root = dir.path() + QLatin1Char('/');
    WriteFile(root + QStringLiteral("photo.jpg"), "photo");
    WriteFile(root + QStringLiteral("raw"), "no extension");
    const QStringList stale{QStringLiteral(".photo.jpg.lodestamp-save-0000BEEF.jpg"),
                            QStringLiteral(".photo.jpg.lodestamp-save-0000BEEF.jpg_exiftool_tmp"),
                            QStringLiteral(".photo.jpg.lodestamp-save-1234ABCD.jpg_original"),
                            QStringLiteral(".raw.lodestamp-save-00000001")};
    for (const QString &name : stale)
        WriteFile(root + name, "partial");
    // A copy that is a second name of the image itself.
    ASSERT_EQ(::link(QFile::encodeName(root + QStringLiteral("photo.jpg")).constData(),
                     QFile::encodeName(root + QStringLiteral(".photo.jpg.lodestamp-save-0000CAFE.jpg")).constData()),
              0);
    const QStringList lookAlikes{QStringLiteral(".photo.jpg.lodestamp-save-0000beef.jpg"),
                                 QStringLiteral(".photo.jpg.lodestamp-save-0000BEEF.png"),
                                 QStringLiteral(".photo.jpg.lodestamp-save-0000BEE.jpg"),
                                 QStringLiteral(".photo.jpg.lodestamp-save-0000BEEF.jpg.bak"),
                                 QStringLiteral(".photo.jpg.lodestamp-save-0000BEEF"),
                                 QStringLiteral("photo.jpg.lodestamp-save-0000BEEF.jpg"),
                                 QStringLiteral(".lodestamp-save-0000BEEF.jpg")};
    for (const QString &name : lookAlikes)
        WriteFile(root + name, "mine");
    ASSERT_TRUE(QDir(root).mkdir(QStringLiteral(".dir.jpg.lodestamp-save-0000BEEF.jpg")));
    ASSERT_TRUE(QFile::link(root + QStringLiteral("photo.jpg"), root + QStringLiteral(".ln.jpg.lodestamp-save-0000BEEF.jpg")));
    const testsupport::TLaterProgramStart start(root);
    // The copy of a save that runs in this program.
    WriteFile(root + QStringLiteral(".photo.jpg.lodestamp-save-77777777.jpg"), "being saved");
    const QStringList before = AllNames(root);

    TFileListModel model;
    ASSERT_TRUE(model.SetFolder(root));
    QStringList listed;
    for (int row = 0; row < model.rowCount(); ++row)
        listed << model.data(model.index(row, TFileListModel::colName)).toString();
    EXPECT_EQ(listed, (QStringList{QStringLiteral("photo.jpg"), QStringLiteral("photo.jpg.lodestamp-save-0000BEEF.jpg"),
                                   QStringLiteral("raw")}));
    QStringList expected = before;
    for (const QString &name : stale + QStringList{QStringLiteral(".photo.jpg.lodestamp-save-0000CAFE.jpg")})
        expected.removeAll(name);
    EXPECT_EQ(AllNames(root).join(u' ').toStdString(), expected.join(u' ').toStdString());
    EXPECT_EQ(QFile(root + QStringLiteral("photo.jpg")).size(), 5);
}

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

// Rows read in one hand-off are drawn again as few changes: one per run of
// neighbouring rows, whatever the order they came in, each row once and
// rows that are gone (or never were) left out; every change spans all
// columns.
TEST(FileListModelTest, ChangedRowsAreReportedAsRunsOfNeighbours)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (int i = 0; i < 8; ++i)
        WriteFile(dir.filePath(QStringLiteral("f%1.jpg").arg(i)), "x");
    TFileListModel model;
    ASSERT_TRUE(model.SetFolder(dir.path()));
    ASSERT_EQ(model.rowCount(), 8);
    using TRuns = std::vector<std::pair<int, int>>;
    const struct {
        std::vector<int> Rows;
        TRuns Runs;
    } cases[] = {
        {{}, {}},
        {{3}, {{3, 3}}},
        {{2, 3, 4}, {{2, 4}}},
        {{4, 2, 3, 3, 2}, {{2, 4}}},
        {{7, 0, 5, 6, 1}, {{0, 1}, {5, 7}}},
        {{-1, 8, 100}, {}},
        {{-1, 0, 2, 8, 4, 3}, {{0, 0}, {2, 4}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.Rows));
        QSignalSpy spy(&model, &QAbstractItemModel::dataChanged);
        model.RowsChanged(c.Rows);
        TRuns runs;
        for (const QList<QVariant> &change : spy) {
            const QModelIndex top = change.at(0).toModelIndex(), bottom = change.at(1).toModelIndex();
            EXPECT_EQ(top.column(), 0);
            EXPECT_EQ(bottom.column(), model.columnCount() - 1);
            runs.emplace_back(top.row(), bottom.row());
        }
        EXPECT_EQ(runs, c.Runs);
    }
}

// A size and time are looked up when first asked for, so they are the file's
// at that moment; a resync reports a change only of the rows whose values
// were known (and may have been shown), and the look-up of all rows at once
// gives what each row would give asked alone, for every kind of row.
TEST(FileListModelTest, SizesAndTimesAreTheFilesWhenFirstAskedAndFollowedByAResync)
{
    QTemporaryDir dir, other;
    ASSERT_TRUE(dir.isValid() && other.isValid());
    const QString root = dir.path() + QLatin1Char('/');
    ASSERT_TRUE(QDir(root).mkdir(QStringLiteral("sub")));
    for (const char *name : {"a.jpg", "b.jpg", "c.jpg"})
        WriteFile(root + QLatin1String(name), QByteArray(10, 'x'));
    ASSERT_TRUE(QFile::link(root + QStringLiteral("a.jpg"), root + QStringLiteral("link.jpg")));
    ASSERT_TRUE(QFile::link(root + QStringLiteral("gone.jpg"), root + QStringLiteral("dangling.jpg")));
    WriteFile(other.filePath(QStringLiteral("far.jpg")), QByteArray(3, 'x'));
    const auto grow = [&](const QString &name, int bytes, qint64 msecs) {
        QFile file(root + name);
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write(QByteArray(bytes, 'y'));
        file.flush();
        ASSERT_TRUE(file.setFileTime(QDateTime::fromMSecsSinceEpoch(msecs), QFileDevice::FileModificationTime));
    };
    const auto expectAsFileInfo = [](const TFileListModel &model) {
        for (int row = 0; row < model.rowCount(); ++row) {
            const QFileInfo info(model.PathOf(row));
            SCOPED_TRACE(info.fileName().toStdString());
            EXPECT_EQ(model.FileSize(row), info.isDir() || !info.exists() ? 0 : info.size());
            EXPECT_EQ(model.ModifiedMSecs(row),
                      info.exists() ? info.lastModified().toMSecsSinceEpoch() : TFileListModel::NoTime);
        }
    };

    TFileListModel model;
    ASSERT_TRUE(model.SetFolder(dir.path()));
    const int a = model.RowOfPath(root + QStringLiteral("a.jpg"));
    const int b = model.RowOfPath(root + QStringLiteral("b.jpg"));
    const int c = model.RowOfPath(root + QStringLiteral("c.jpg"));
    // Changed after the listing, before anything asked: the row has it.
    grow(QStringLiteral("b.jpg"), 5, 1246443123456LL);
    EXPECT_EQ(model.FileSize(b), 15);
    EXPECT_EQ(model.ModifiedMSecs(b), 1246443123456LL);
    // The size text of a row is looked up the same way.
    EXPECT_EQ(model.data(model.index(a, TFileListModel::colSize)).toString(), FileSizeText(10));

    grow(QStringLiteral("a.jpg"), 4, 946684800007LL);
    grow(QStringLiteral("c.jpg"), 7, 946684800009LL);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    EXPECT_FALSE(model.Resync());
    std::set<int> rows;
    for (const QList<QVariant> &change : changed)
        for (int row = change.at(0).toModelIndex().row(); row <= change.at(1).toModelIndex().row(); ++row)
            rows.insert(row);
    // The link was looked at by the listing itself (to learn its kind).
    const int link = model.RowOfPath(root + QStringLiteral("link.jpg"));
    EXPECT_EQ(rows, (std::set<int>{a, link}));
    EXPECT_EQ(model.FileSize(a), 14);
    EXPECT_EQ(model.FileSize(c), 17);
    EXPECT_EQ(model.ModifiedMSecs(c), 946684800009LL);
    expectAsFileInfo(model);

    // All at once, with a row of another folder and rows never asked.
    TFileListModel all;
    ASSERT_TRUE(all.SetFolder(dir.path()));
    all.AppendItem(other.filePath(QStringLiteral("far.jpg")), false);
    grow(QStringLiteral("c.jpg"), 1, 946684800011LL);
    all.LookUpSizesAndTimes();
    expectAsFileInfo(all);
}

// A sort that leaves every row where it is (a folder just listed, by name)
// changes no layout; one that moves rows carries the persistent indexes.
TEST(FileListModelTest, SortingRowsInOrderAlreadyChangesNoLayout)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const char *name : {"a.jpg", "B.jpg", "c.jpg"})
        WriteFile(dir.filePath(QLatin1String(name)), "x");
    TFileListModel model;
    ASSERT_TRUE(model.SetFolder(dir.path()));
    const auto byName = [&model](bool descending) {
        return [&model, descending](int x, int y) {
            const int order = model.NameOf(x).compare(model.NameOf(y), Qt::CaseInsensitive);
            return descending ? -order : order;
        };
    };
    QSignalSpy layouts(&model, &QAbstractItemModel::layoutChanged);
    const QPersistentModelIndex first = model.index(0, 0);
    model.SortRows(byName(false));
    EXPECT_EQ(layouts.count(), 0);
    model.SortRows([](int, int) { return 0; });
    EXPECT_EQ(layouts.count(), 0);
    model.SortRows(byName(true));
    EXPECT_EQ(layouts.count(), 1);
    EXPECT_EQ(first.row(), 2);
    EXPECT_EQ(model.NameOf(0), QStringLiteral("c.jpg"));
    EXPECT_EQ(model.NameOf(2), QStringLiteral("a.jpg"));
}

// Folders first, then the names in the order QString's caseless comparison
// gives: ASCII and other names mixed, names that differ only in case or
// length, and a character outside the first plane.
TEST(FileListModelTest, NamesAreListedInTheirCaselessOrder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString root = dir.path() + QLatin1Char('/');
    const QStringList names{"b.jpg", "B2.jpg", "a_.jpg", "A.jpg", "Ä.jpg", "ä1.jpg", "é.jpg", "Z.jpg", "10.jpg",
                            "1.jpg", "abc.jpg", "ABD.jpg", "ab.jpg", "[x].jpg", "^.jpg", "_.jpg", "straße.jpg",
                            "STRASSE.jpg", "Ab\U0001D49C.jpg", "ab\u00e9.jpg", "Σ.jpg", "σa.jpg"};
    for (const QString &name : names)
        WriteFile(root + name, "x");
    ASSERT_TRUE(QDir(root).mkdir(QStringLiteral("Zfolder")));
    ASSERT_TRUE(QDir(root).mkdir(QStringLiteral("afolder")));
    QStringList expected = names;
    std::sort(expected.begin(), expected.end(),
              [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    expected.prepend(QStringLiteral("Zfolder"));
    expected.prepend(QStringLiteral("afolder"));

    TFileListModel model;
    ASSERT_TRUE(model.SetFolder(root));
    QStringList listed;
    for (int row = 0; row < model.rowCount(); ++row)
        listed << model.data(model.index(row, TFileListModel::colName)).toString();
    EXPECT_EQ(listed.join(u'|').toStdString(), expected.join(u'|').toStdString());
}
