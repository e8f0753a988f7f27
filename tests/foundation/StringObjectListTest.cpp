// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/StringObjectList.h"

#include <gtest/gtest.h>

namespace {

// Counts live entries so the tests see which ones were freed.
class TCountedObject : public TStringObject {
public:
    explicit TCountedObject(const QByteArray &name) : TStringObject(name) { ++Alive; }
    ~TCountedObject() override { --Alive; }
    static inline int Alive = 0;
};

QList<QByteArray> names(const TStringObjectList &list)
{
    QList<QByteArray> result;
    for (int i = 0; i < list.GetCount(); ++i)
        result.append(list.GetItem(i)->Name());
    return result;
}

} // namespace

TEST(StringObjectList, KeepsSortedUniqueNames)
{
    TStringObjectList list(true);
    EXPECT_EQ(list.IndexOf("a"), -1);
    for (const char *name : {"B", "D", "C", "A"})
        EXPECT_GE(list.Add(std::make_unique<TCountedObject>(name)), 0);
    EXPECT_EQ(names(list), (QList<QByteArray>{"A", "B", "C", "D"}));

    auto duplicate = std::make_unique<TCountedObject>("b");
    EXPECT_EQ(list.Add(duplicate.get()), -1);
    EXPECT_EQ(list.GetCount(), 4);
    EXPECT_EQ(list.Add(std::move(duplicate)), -1); // refused and freed
    EXPECT_EQ(TCountedObject::Alive, 4);

    EXPECT_EQ(list.IndexOf("c"), 2);
    EXPECT_EQ(list.IndexOf("E"), -1);
    EXPECT_EQ(list.GetItem(4), nullptr);
    EXPECT_EQ(list.GetItem(-1), nullptr);

    // Bisection over a longer list, inserted in scrambled order.
    TStringObjectList many(true);
    for (int i = 0; i < 100; ++i)
        ASSERT_GE(many.Add(std::make_unique<TStringObject>(QByteArray::number((i * 37) % 100 + 100))), 0);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(many.IndexOf(QByteArray::number(i + 100)), i);
}

TEST(StringObjectList, RemovingRenamingAndOwnership)
{
    {
        TStringObjectList list(true);
        for (const char *name : {"A", "B", "C"})
            list.Add(std::make_unique<TCountedObject>(name));

        std::unique_ptr<TStringObject> extracted(list.Extract("b"));
        ASSERT_TRUE(extracted);
        EXPECT_EQ(extracted->Name(), "B");
        extracted.reset();
        EXPECT_EQ(TCountedObject::Alive, 2);
        EXPECT_EQ(list.Extract("B"), nullptr);

        list.Add(std::make_unique<TCountedObject>("B"));
        list.Rename("a", "Z");
        EXPECT_EQ(names(list), (QList<QByteArray>{"B", "C", "Z"}));
        list.Rename("C", "b"); // taken: the entry keeps its name and place
        EXPECT_EQ(names(list), (QList<QByteArray>{"B", "C", "Z"}));
        list.Rename("missing", "X");

        list.Delete("c");
        EXPECT_EQ(TCountedObject::Alive, 2);
        EXPECT_EQ(names(list), (QList<QByteArray>{"B", "Z"}));
    }
    EXPECT_EQ(TCountedObject::Alive, 0);

    // A list that does not own its entries frees them only through Delete.
    TCountedObject a("A"), b("B");
    auto *c = new TCountedObject("C");
    TStringObjectList borrowed(false);
    borrowed.Add(&a);
    borrowed.Add(&b);
    borrowed.Add(c);
    borrowed.Delete("C");
    EXPECT_EQ(TCountedObject::Alive, 2);
    borrowed.Clear();
    EXPECT_EQ(borrowed.GetCount(), 0);
    EXPECT_EQ(TCountedObject::Alive, 2);
}
