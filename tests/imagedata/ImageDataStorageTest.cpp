// SPDX-License-Identifier: GPL-3.0-or-later
// How a record keeps its values: items side by side, one value in place and
// the rest apart. Whatever the storage, every answer stays the same through
// copies, moves, removals and edits.
#include "imagedata/ImageData.h"
#include "imagedata/ImageDataItem.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Everything an item answers, for comparing two items.
struct TItemAnswers {
    // Compared in order, so a copy must keep its values in the same sequence as well as the same
    // sources for each.
    std::vector<std::pair<QString, int>> Values;
    std::array<QString, ImageDataSourceCount> Sources;
    QString Current, Read;
    bool Changed = false, Empty = false;

    static QString Text(const TVariant &value)
    {
        // The kind's number goes in front of the text, so values of different kinds that print
        // alike, such as two empty ones, still count as different.
        return QString::number(int(value.GetKind())) + u':' + ImageDataVariantText(value);
    }
    static TItemAnswers Of(const TImageDataItem &item)
    {
        TItemAnswers answers;
        for (int i = 0; i < item.GetValueCount(); ++i)
            answers.Values.emplace_back(Text(item.GetValueAt(i).Value), item.GetValueAt(i).Sources);
        // Asks for all sources, also those that gave nothing. A copy that invents a value for a
        // silent source is thereby caught.
        for (int source = 0; source < ImageDataSourceCount; ++source)
            answers.Sources[size_t(source)] = Text(item.GetSourceValue(source));
        answers.Current = Text(item.GetStoredValue());
        answers.Read = Text(item.GetOriginalValue());
        answers.Changed = item.IsChanged();
        answers.Empty = item.IsEmpty();
        return answers;
    }
    friend bool operator==(const TItemAnswers &, const TItemAnswers &) = default;
};

// Items in each state the storage tells apart.
std::vector<std::pair<const char *, TImageDataItem>> ItemsOfEveryShape()
{
    // The list holds copies, since emplace_back is given named items. The copy constructor has
    // thus already run before the tests see a shape.
    std::vector<std::pair<const char *, TImageDataItem>> items;
    TImageDataItem one(fiCity);
    one.AddValue(srcIptc, QStringLiteral("Bern"));
    one.AddValue(srcXmp, QStringLiteral("Bern"));
    items.emplace_back("one value in two sources", one);

    TImageDataItem several(fiCity);
    // Four sources with four different texts, so one value fits in place and the others have to be
    // kept apart.
    several.AddValue(srcExif, QStringLiteral("Basel"));
    several.AddValue(srcIptc, QStringLiteral("Bern"));
    several.AddValue(srcXmp, QStringLiteral("Chur"));
    several.AddValue(srcSidecarXmp, QStringLiteral("Davos"));
    items.emplace_back("four values", several);

    // Starts as a copy of the item above, so the edit lies over four read values. The unedited one
    // is already in the list and must stay unedited.
    TImageDataItem edited = several;
    edited.SetValue(QStringLiteral("Edited"));
    items.emplace_back("edited", edited);

    TImageDataItem cleared(fiAltitude);
    cleared.AddValue(srcExif, 812.0);
    // The source's 812.0 stays under a current value that was emptied, a state that differs from
    // an item to which nothing was ever given.
    cleared.ClearValue();
    items.emplace_back("cleared", cleared);

    TImageDataItem merged(fiKeywords);
    // The keywords come out of order, so the merge equals neither source's text and has to be
    // stored besides both.
    merged.AddValue(srcIptc, QStringLiteral("b\na"));
    merged.AddValue(srcXmp, QStringLiteral("c"));
    items.emplace_back("merged list", merged);

    TImageDataItem taken(fiTakenDate);
    taken.AddValue(srcExif, TVariant::FromDateTime(45000.5));
    taken.SetValue(TVariant::FromDateTime(45001.5));
    // The source still says 45000.5, while the edit, one day later at 45001.5, now counts as what
    // was read. The original value thus can't be worked out from the sources and must be copied
    // along.
    taken.SetOriginalValue(taken.GetStoredValue());
    items.emplace_back("edit taken as read", taken);

    items.emplace_back("nothing", TImageDataItem(fiCountry));
    return items;
}

} // namespace

TEST(ImageDataStorage, AnItemIsNoLargerThanOneValueAndTwoPointers)
{
    // A record holds an item for each field it has, so a member added here is paid many times
    // over. What is needed for few items belongs in the part kept apart.
    EXPECT_LE(sizeof(TImageDataItem), sizeof(TVariant) + 2 * sizeof(void *));
}

TEST(ImageDataStorage, CopiesAndMovesAnswerAsTheOriginalAndStandApart)
{
    for (auto &[shape, item] : ItemsOfEveryShape()) {
        SCOPED_TRACE(shape);
        // Taken first, so that all later comparisons go against the item as it was before any copy
        // touched it.
        const TItemAnswers original = TItemAnswers::Of(item);

        TImageDataItem copy(item);
        EXPECT_EQ(TItemAnswers::Of(copy), original);
        // The target starts empty and for another field, so whatever it answers after the
        // assignment must have come from the item.
        TImageDataItem assigned(fiDummy);
        assigned = item;
        EXPECT_EQ(TItemAnswers::Of(assigned), original);
        // The item moved from is not asked again. Just the new owner has to answer like the
        // original.
        TImageDataItem moved(std::move(copy));
        EXPECT_EQ(TItemAnswers::Of(moved), original);
        TImageDataItem moveAssigned(fiDummy);
        moveAssigned = std::move(assigned);
        EXPECT_EQ(TItemAnswers::Of(moveAssigned), original);

        // A change of the copy leaves the original as it was.
        moved.AddValue(srcIptc, QStringLiteral("Other"));
        // An empty text takes a source's value away. On the item with four values this drops
        // Davos, after the line above has replaced Bern, so both a change and a removal are tried
        // on the copy.
        moved.AddValue(srcSidecarXmp, QString());
        moveAssigned.SetValue(QStringLiteral("Other edit"));
        // The two changed items go back to this one through a copy and a move each. Storage still
        // shared anywhere along the way would show here.
        EXPECT_EQ(TItemAnswers::Of(item), original);
    }
}

TEST(ImageDataStorage, ValuesLeaveFromAnyPlaceAndTheMergeFollows)
{
    // One value per source, taken away in every order of first, middle, last.
    const std::array<int, 4> sources = {srcExif, srcIptc, srcXmp, srcSidecarXmp};
    // The first order empties the list from the front, the second from the back, and the third
    // starts in the middle, so closing a gap is tried at each kind of place.
    const std::array<std::array<int, 4>, 3> orders = {{{srcExif, srcIptc, srcXmp, srcSidecarXmp},
                                                        {srcSidecarXmp, srcXmp, srcIptc, srcExif},
                                                        {srcIptc, srcSidecarXmp, srcExif, srcXmp}}};
    for (const auto &order : orders) {
        TImageDataItem city(fiCity);
        for (int source : sources)
            city.AddValue(source, QStringLiteral("City %1").arg(source));
        // The countdown below starts from four, so a wrong count here would make all later checks
        // meaningless; hence ASSERT.
        ASSERT_EQ(city.GetValueCount(), 4);
        int left = 4;
        for (int gone : order) {
            // Reading an empty text for a source removes its value instead of storing an empty
            // one, which is why the count falls by one.
            city.AddValue(gone, QString());
            --left;
            EXPECT_EQ(city.GetValueCount(), left);
            EXPECT_EQ(city.GetSourceValue(gone).AsText(), QString());
            QString expected;
            // The list runs from the strongest source to the weakest, and the first one with a
            // text left is expected as the merge. In the third order, IPTC leaves and the sidecar
            // still wins; once that goes, XMP wins until it leaves last and nothing remains.
            for (int source : {srcSidecarXmp, srcXmp, srcIptc, srcExif}) {
                if (expected.isEmpty() && !city.GetSourceValue(source).AsText().isEmpty())
                    expected = QStringLiteral("City %1").arg(source);
                if (!city.GetSourceValue(source).AsText().isEmpty())
                    EXPECT_EQ(city.GetSourceValue(source).AsText(), QStringLiteral("City %1").arg(source));
            }
            EXPECT_EQ(city.GetValue().AsText(), expected);
            // A merge that changes because a source changed is not an edit.
            EXPECT_FALSE(city.IsChanged());
        }
        EXPECT_TRUE(city.IsEmpty());
    }
}

TEST(ImageDataStorage, AnEditStaysWhileTheValuesUnderItComeAndGo)
{
    TImageDataItem city(fiCity);
    city.AddValue(srcIptc, QStringLiteral("Bern"));
    city.SetValue(QStringLiteral("Thun"));
    // XMP outranks IPTC, so without the edit this would become the value. The edit has to hold
    // against it.
    city.AddValue(srcXmp, QStringLiteral("Chur"));
    city.AddValue(srcIptc, QString());
    city.AddValue(srcXmp, QString());
    EXPECT_EQ(city.GetValueCount(), 0);
    EXPECT_EQ(city.GetValue().AsText(), QStringLiteral("Thun"));
    // Bern is what was current when the edit was made. Neither Chur, read later, nor the removal
    // of both values moves it, so the original is kept on its own while an edit lies over it.
    EXPECT_EQ(city.GetOriginalValue().AsText(), QStringLiteral("Bern"));
    EXPECT_TRUE(city.IsChanged());
    // Taken as read, it is unchanged; a value read again then merges anew.
    city.SetOriginalValue(city.GetStoredValue());
    EXPECT_FALSE(city.IsChanged());
    // The same call as before the removals now has the opposite effect: with no edit to protect,
    // Chur becomes both the value and the original.
    city.AddValue(srcXmp, QStringLiteral("Chur"));
    EXPECT_EQ(city.GetValue().AsText(), QStringLiteral("Chur"));
    EXPECT_FALSE(city.IsChanged());
}

TEST(ImageDataStorage, OneSourcesKeywordsAreKeptOnceAsTheMerge)
{
    TImageDataItem keywords(fiKeywords);
    // Joining the two at run time gives the text a counted buffer. A plain literal lies in static
    // data, where sharing could not be told by the buffer.
    keywords.AddValue(srcIptc, QStringLiteral("Alps\n") + QStringLiteral("Lake")); // a text on the heap
    EXPECT_EQ(keywords.GetValue().AsText(), QStringLiteral("Alps\nLake"));
    // Comparing the texts would not show a second copy. This asks whether both answers use the
    // same buffer.
    EXPECT_TRUE(keywords.GetValue().AsText().isSharedWith(keywords.GetSourceValue(srcIptc).AsText()));
    // Not yet in merged form: the merge is a text of its own.
    TImageDataItem unsorted(fiKeywords);
    unsorted.AddValue(srcIptc, QStringLiteral("Lake\nAlps"));
    // The merge puts the keywords in order, while the source keeps its text as read, so here two
    // texts are needed.
    EXPECT_EQ(unsorted.GetValue().AsText(), QStringLiteral("Alps\nLake"));
    EXPECT_EQ(unsorted.GetSourceValue(srcIptc).AsText(), QStringLiteral("Lake\nAlps"));
}

TEST(ImageDataStorage, ARecordKeepsEveryFieldWhateverTheOrderTheyArriveIn)
{
    // Items are made in reverse field order, so each new one goes in front
    // of all the others; the texts outnumber what a thread keeps shared.
    TimageData record;
    // The first round creates the items, the second adds a second value to items that exist by
    // then.
    for (int round = 0; round < 2; ++round) {
        for (int id = ImageDataFieldLast; id >= ImageDataFieldFirst; --id) {
            if (id == fiCoordinates || id == fiGpsDestCoordinates || GetFieldValueKind(id) != TImageDataValueKind::Text)
                continue;
            // The text names its field and round, for instance "7 0" and "7 1" for a field
            // numbered 7, so a value that landed in a neighbouring item is recognised.
            record.AddSourceValue(id, round == 0 ? srcIptc : srcXmp, QStringLiteral("%1 %2").arg(id).arg(round));
        }
    }
    TimageData copy;
    copy.Assign(record);
    for (const TimageData *held : {&record, &copy}) {
        for (int id = ImageDataFieldFirst; id <= ImageDataFieldLast; ++id) {
            // Must skip the same fields as the filling loop. A field left out there has no value
            // to find here.
            if (id == fiCoordinates || id == fiGpsDestCoordinates || GetFieldValueKind(id) != TImageDataValueKind::Text)
                continue;
            SCOPED_TRACE(id);
            EXPECT_EQ(held->GetItemSourceValue(id, srcIptc).AsText(), QStringLiteral("%1 0").arg(id));
            EXPECT_EQ(held->GetItemSourceValue(id, srcXmp).AsText(), QStringLiteral("%1 1").arg(id));
        }
    }
    record.Clear();
    EXPECT_EQ(record.GetItemSourceValue(fiCity, srcIptc).AsText(), QString());
    // The copy is asked after the original was cleared, so its texts must not depend on the
    // original's storage.
    EXPECT_EQ(copy.GetItemSourceValue(fiCity, srcXmp).AsText(), QStringLiteral("%1 1").arg(int(fiCity)));
}

TEST(ImageDataStorage, TextsSharedOnReadingThreadsOutliveThemAndTheirRecords)
{
    // Records filled on several threads (each with its own shared texts,
    // past their bound) are read, changed and freed on this one.
    constexpr int Threads = 4, PerThread = 300;
    // All 1200 records exist before the threads start and the vector keeps its size while they
    // run, so no thread can see its elements move.
    std::vector<std::unique_ptr<TimageData>> records(size_t(Threads * PerThread));
    for (auto &record : records)
        record = std::make_unique<TimageData>();
    {
        // A jthread joins when destroyed, so the end of this block waits for all four. By the
        // checks below the threads are gone, along with what they kept for themselves.
        std::vector<std::jthread> threads;
        for (int t = 0; t < Threads; ++t) {
            // t is captured by value, because the loop changes it while the threads are starting.
            threads.emplace_back([&records, t] {
                for (int i = 0; i < PerThread; ++i) {
                    // Each thread has its own run of 300 records, thread 2 for example 600 to 899.
                    // No two write to the same record, so no lock is needed.
                    TimageData &record = *records[size_t(t * PerThread + i)];
                    record.AddSourceValue(fiCameraMake, srcExif, QStringLiteral("Maker"));
                    // Thread 2 writes City 2000 to City 2299. The ranges don't overlap, so a text
                    // taken from another thread would be noticed.
                    record.AddSourceValue(fiCity, srcIptc, QStringLiteral("City %1").arg(i % 700 + 1000 * t));
                    record.SetRawText(fiCity, srcIptc, QStringLiteral("City %1").arg(i).toLatin1());
                }
            });
        }
    }
    for (int t = 0; t < Threads; ++t) {
        for (int i = 0; i < PerThread; ++i) {
            TimageData &record = *records[size_t(t * PerThread + i)];
            EXPECT_EQ(record.GetItemSourceValue(fiCameraMake, srcExif).AsText(), QStringLiteral("Maker"));
            EXPECT_EQ(record.GetItemSourceValue(fiCity, srcIptc).AsText(),
                      QStringLiteral("City %1").arg(i % 700 + 1000 * t));
        }
    }
    // The same maker was given to all records. Changing it in the first must not reach the last,
    // whatever the two share.
    records.front()->AddSourceValue(fiCameraMake, srcExif, QStringLiteral("Other"));
    EXPECT_EQ(records.back()->GetItemSourceValue(fiCameraMake, srcExif).AsText(), QStringLiteral("Maker"));
    // Frees the records on this thread, after the ones that made their texts have ended. Shared
    // texts must therefore be releasable without their thread.
    records.clear();
}
