// SPDX-License-Identifier: GPL-3.0-or-later
#include "ImageDataTestSupport.h"

#include "imagedata/PicasaContacts.h"
#include "TestSupport.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using imagedatatest::TRecordingQueue;

// A background reader works on the records while the UI thread reads and
// edits them: no edit may be lost inside a read, and no access may race.
TEST(ImageDataThreads, BackgroundReadsAndUiEditsDoNotInterleave)
{
    SetImageDataReadFunction([](TimageData &record) {
        record.AddSourceValue(fiCity, srcIptc, QStringLiteral("Bern"));
        record.AddSourceValue(fiKeywords, srcIptc, QStringLiteral("a\nb"));
        record.SetSourcePosition(srcExif, 0, 46.9, 7.4);
        record.InitGpsAndDateValues();
        return true;
    });
    TRecordingQueue queue;
    std::vector<std::unique_ptr<TimageData>> records;
    for (int i = 0; i < 40; ++i)
        records.push_back(std::make_unique<TimageData>(nullptr, &queue));

    std::atomic<bool> done{false};
    std::atomic<int> readCount{0};
    std::thread worker([&] {
        // Runs until told to stop and the queue is drained.
        for (;;) {
            // Read the stop flag before looking at the queue: every record was
            // queued before the flag was set.
            const bool stop = done.load();
            TimageData *next = nullptr;
            {
                std::lock_guard guard(queue.Lock);
                if (!queue.Records.empty()) {
                    next = queue.Records.front();
                    queue.Records.erase(queue.Records.begin());
                }
            }
            if (!next) {
                if (stop)
                    break;
                std::this_thread::yield();
                continue;
            }
            {
                // Test and read under the record's lock, as the refresh thread
                // does: the UI thread may read the record on demand meanwhile.
                std::lock_guard recordGuard(next->Lock());
                if (!next->IsRead() && next->Refresh(false))
                    readCount.fetch_add(1);
            }
            // A read of an already read record changes nothing for the UI side.
            (void)next->GetItemText(fiCity, srcIptc, false, false, 0, false, {}, 0);
        }
    });

    for (int round = 0; round < 3; ++round) {
        for (auto &record : records) {
            (void)record->GetItemValue(fiCity);
            (void)record->GetLatitude(0);
            (void)record->IsModified();
            record->AddToList(fiKeywords, QStringLiteral("edited"));
            record->SetItemValue(fiState, QStringLiteral("BE"));
        }
    }
    for (auto &record : records)
        queue.Enqueue(record.get(), false);
    done.store(true);
    worker.join();
    SetImageDataReadFunction(nullptr);

    for (auto &record : records) {
        ASSERT_TRUE(record->IsRead());
        EXPECT_EQ(record->GetItemValue(fiKeywords).AsText(), QStringLiteral("a\nb\nedited"));
        EXPECT_EQ(record->GetItemValue(fiState).AsText(), QStringLiteral("BE"));
        EXPECT_EQ(record->GetItemValue(fiCity).AsText(), QStringLiteral("Bern"));
        EXPECT_DOUBLE_EQ(record->GetLatitude(0), 46.9);
        EXPECT_EQ(record->GetReadSerial(), 1u) << "an edited record is read once";
    }
}

TEST(ImageDataThreads, FaceListReloadsWhileReadersAsk)
{
    QTemporaryDir dir;
    const QString folder = dir.path();
    const QString image = QDir(folder).filePath(QStringLiteral("a.jpg"));
    testsupport::writeFile(folder + QStringLiteral("/.picasa.ini"), "[a.jpg]\nfaces=rect64(0000000080008000),c1\n");
    TPicasaContacts contacts;
    std::atomic<bool> done{false};
    std::atomic<int> seen{0};
    std::thread reader([&] {
        while (!done.load()) {
            if (contacts.GetFaceCount(image) == 1 && contacts.GetFace(image, 0).has_value())
                seen.fetch_add(1);
            (void)contacts.GetContactName("c1");
        }
    });
    for (int i = 0; i < 200; ++i) {
        contacts.ClearFiles();
        contacts.LoadFolder(folder);
    }
    // The list is loaded now: the reader must see the face, however the
    // threads were scheduled during the reloads.
    while (seen.load() == 0)
        std::this_thread::yield();
    done.store(true);
    reader.join();
    EXPECT_GT(seen.load(), 0);
    EXPECT_EQ(contacts.GetFaceCount(image), 1);
}

// A walk over the list's records does not wait for a record another thread
// holds; it comes back to it. Unread records answer from their edits too.
TEST(ImageDataThreads, TryIsModifiedAnswersNothingWhileAnotherThreadHoldsTheRecord)
{
    TimageData record;
    ASSERT_FALSE(record.IsRead());
    EXPECT_EQ(record.TryIsModified(), std::optional<bool>(false));
    record.SetTakenDateOffset(2.0 / 24);
    EXPECT_FALSE(record.IsRead());
    EXPECT_TRUE(record.IsModified());
    EXPECT_EQ(record.TryIsModified(), std::optional<bool>(true));

    std::atomic<bool> held{false};
    std::atomic<bool> release{false};
    std::thread holder([&] {
        const std::lock_guard guard(record.Lock());
        held = true;
        while (!release)
            std::this_thread::yield();
    });
    while (!held)
        std::this_thread::yield();
    EXPECT_EQ(record.TryIsModified(), std::nullopt);
    release = true;
    holder.join();
    EXPECT_EQ(record.TryIsModified(), std::optional<bool>(true));
}
