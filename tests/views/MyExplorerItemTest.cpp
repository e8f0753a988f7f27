// SPDX-License-Identifier: GPL-3.0-or-later
#include "imagedata/ImageDataRefreshThread.h"
#include "views/MyExplorerItem.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Records what is queued instead of reading it.
class TRecordingRefresh : public TImageDataRefreshThread {
public:
    // Keeps the bare pointer and ignores the flag; the item still owns the record.
    void Enqueue(TimageData *record, bool) override { Queued.push_back(record); }
    // Removes all entries for the record and does nothing if there is none.
    void Dequeue(TimageData *record) override { std::erase(Queued, record); }
    std::vector<TimageData *> Queued;
};

} // namespace

TEST(MyExplorerItem, SerialsRunOnAcrossFolders)
{
    // Asking for the next serial does not use it up: the first item made afterwards gets this very
    // number.
    const int32_t first = GetNextItemSerial();
    auto a = std::make_unique<TMyExplorerItem>("/one/a.jpg");
    auto b = std::make_unique<TMyExplorerItem>("/one/b.jpg");
    EXPECT_EQ(a->Serial(), first);
    EXPECT_EQ(b->Serial(), first + 1);
    a.reset();
    b.reset();
    // Leaving the folder frees the items; the next folder's items go on counting.
    TMyExplorerItem c("/two/c.jpg");
    EXPECT_EQ(c.Serial(), first + 2);
}

TEST(MyExplorerItem, RecordsAndTheirRefreshThread)
{
    TRecordingRefresh refresh;
    // The items find their refresh thread through this global list, so the recorder has to be in
    // it before the first record is made.
    GImageDataRefreshThreads = {&refresh};
    {
        TMyExplorerItem file("/p/a.jpg"), folder("/p/sub", true), none;
        EXPECT_EQ(file.Data(), nullptr);
        // The record is made on the first request, not with the item. The second request returns
        // the same one and does not queue it again.
        TimageData *record = GetExplorerItemImageData(&file);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(GetExplorerItemImageData(&file), record);
        EXPECT_EQ(refresh.Queued, std::vector<TimageData *>{record});
        // A folder and an item without a path get records too, but these are not queued, so the
        // count stays at 1.
        EXPECT_NE(GetExplorerItemImageData(&folder), nullptr);
        EXPECT_NE(GetExplorerItemImageData(&none), nullptr);
        EXPECT_EQ(refresh.Queued.size(), 1u);
        EXPECT_TRUE(IsExplorerFileItem(&file));
        EXPECT_FALSE(IsExplorerFileItem(&folder));
        EXPECT_FALSE(IsExplorerFileItem(&none));
        EXPECT_FALSE(IsExplorerFileItem(nullptr));
        EXPECT_EQ(GetExplorerItemImageData(nullptr), nullptr);
    }
    // The item frees its record, which leaves the queue.
    EXPECT_TRUE(refresh.Queued.empty());
    // The list holds a pointer to a local object and must be emptied before the test ends, or
    // later items would reach one that is gone.
    GImageDataRefreshThreads.clear();
}

TEST(MyExplorerItem, AListedItemAnswersItsPathAsOneGivenWhole)
{
    const QString folder = QStringLiteral("/photos/2024/");
    struct TCase {
        QString Folder, Name;
        bool IsFolder;
    };
    const std::vector<TCase> cases = {
        {folder, QStringLiteral("a.jpg"), false},
        {folder, QStringLiteral("sub"), true},
        {QStringLiteral("/"), QStringLiteral("root.jpg"), false},
        {folder, QStringLiteral("ä ö.JPG"), false},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name.toStdString());
        const QString path = c.Folder + c.Name;
        // One item is built from folder and name, the other from the full path; both have to give
        // the same answers.
        TMyExplorerItem listed(c.Folder, c.Name, c.IsFolder), whole(path, c.IsFolder);
        for (TMyExplorerItem *item : {&listed, &whole}) {
            EXPECT_EQ(item->GetPath(), path);
            EXPECT_TRUE(item->HasPath(path));
            EXPECT_FALSE(item->HasPath(path + u'x'));
            // Same length and same ending, with just the first letter of the name changed, so
            // comparing lengths or tails would not be enough.
            EXPECT_FALSE(item->HasPath(c.Folder + u'x' + c.Name.mid(1)));
            EXPECT_FALSE(item->HasPath(c.Name));
            EXPECT_TRUE(item->HasShellObject());
            EXPECT_EQ(item->IsFolder(), c.IsFolder);
        }
        if (!c.IsFolder)
            EXPECT_EQ(GetExplorerItemImageData(&listed)->GetFileName(), path);
        // A rename gives the whole new path.
        listed.SetPath(QStringLiteral("/elsewhere/b.jpg"));
        EXPECT_EQ(listed.GetPath(), QStringLiteral("/elsewhere/b.jpg"));
        EXPECT_TRUE(listed.HasPath(QStringLiteral("/elsewhere/b.jpg")));
        EXPECT_FALSE(listed.HasPath(path));
    }
    // An item made without a path has no shell object and matches the empty path.
    EXPECT_FALSE(TMyExplorerItem().HasShellObject());
    EXPECT_TRUE(TMyExplorerItem().HasPath(QString()));
}
