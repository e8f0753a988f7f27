// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/ui/MenuRoutines.h"

#include <QAction>
#include <QFontMetrics>
#include <QMenu>
#include <gtest/gtest.h>

namespace {

// Main menu: sub A { "One" 1, "Two" 2, "Uno" 1 }, sub B { "Three" 3, sub C { "Four" 4 } },
// heading (-1), "Five, a long caption" 5, "Again one" 1.
struct TMenuFixture
{
    QMenu Main;
    QMenu *A = Main.addMenu(QStringLiteral("A"));
    QMenu *B = Main.addMenu(QStringLiteral("B"));
    QMenu *C = nullptr;
    int Clicked = -100;

    TMenuFixture()
    {
        AddTaggedMenuItem(&Main, QStringLiteral("A much wider heading than all other captions"), -1);
        const auto record = [this](QAction *item) { Clicked = GetMenuItemTag(item); };
        AddTaggedMenuItem(A, QStringLiteral("One"), 1, record);
        AddTaggedMenuItem(A, QStringLiteral("Two"), 2, record);
        AddTaggedMenuItem(A, QStringLiteral("Uno"), 1);
        AddTaggedMenuItem(B, QStringLiteral("Three"), 3);
        C = B->addMenu(QStringLiteral("C"));
        AddTaggedMenuItem(C, QStringLiteral("Four"), 4);
        AddTaggedMenuItem(&Main, QStringLiteral("Five, a long caption"), 5);
        AddTaggedMenuItem(&Main, QStringLiteral("Again one"), 1);
    }
    QAction *item(QMenu *menu, int index) const { return menu->actions().at(index); }
};

} // namespace

TEST(MenuRoutines, AddAndFindByTag)
{
    TMenuFixture m;
    QAction *separator = AddTaggedMenuItem(&m.Main, QStringLiteral("-"), -1);
    EXPECT_TRUE(separator->isSeparator());
    EXPECT_EQ(separator->parent(), &m.Main);

    m.item(m.A, 1)->trigger();
    EXPECT_EQ(m.Clicked, 2);
    m.item(m.B, 0)->trigger(); // no handler: nothing happens
    EXPECT_EQ(m.Clicked, 2);

    EXPECT_EQ(GetMenuCaptionByTag(&m.Main, 4), "Four"); // found in a later submenu, depth first
    EXPECT_EQ(GetMenuCaptionByTag(&m.Main, 1), "One");  // the first one in menu order
    EXPECT_EQ(GetMenuCaptionByTag(&m.Main, 99), "");

    const QFontMetrics metrics(m.Main.font());
    EXPECT_EQ(GetMaxMenuCaptionWidth(&m.Main, metrics),
              metrics.horizontalAdvance(QStringLiteral("Five, a long caption")));
    QMenu empty;
    EXPECT_EQ(GetMaxMenuCaptionWidth(&empty, metrics), 0);
}

TEST(MenuRoutines, CheckAndEnableByTag)
{
    TMenuFixture m;
    CheckMenuItemByTag(&m.Main, 1);
    EXPECT_TRUE(m.item(m.A, 0)->isChecked());
    EXPECT_TRUE(m.item(m.A, 2)->isChecked());
    EXPECT_TRUE(m.item(&m.Main, 4)->isChecked()); // every leaf with the tag
    EXPECT_FALSE(m.item(m.A, 1)->isChecked());

    CheckMenuItemByTag(&m.Main, 4);
    EXPECT_TRUE(m.item(m.C, 0)->isChecked());
    CheckMenuItemByTag(&m.Main, 77); // no item carries it: all unchecked
    for (QAction *leaf : {m.item(m.A, 0), m.item(m.A, 1), m.item(m.B, 0), m.item(m.C, 0), m.item(&m.Main, 4)})
        EXPECT_FALSE(leaf->isChecked()) << leaf->text().toStdString();

    // On each level the first match only: "One" in submenu A and the main
    // menu's "Again one", but not "Uno" after "One".
    EnableMenuItemByTag(&m.Main, 1, false);
    EXPECT_FALSE(m.item(m.A, 0)->isEnabled());
    EXPECT_TRUE(m.item(m.A, 2)->isEnabled());
    EXPECT_FALSE(m.item(&m.Main, 4)->isEnabled());
    EnableMenuItemByTag(&m.Main, 4, false);
    EXPECT_FALSE(m.item(m.C, 0)->isEnabled());
}
