// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/ToolbarGroups.h"

#include "TestSupport.h"
#include "platform/IniFile.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QTemporaryDir>

#include <memory>

namespace {

// A toolbar of plain objects: "-" names a separator, "sub" starts a submenu
// button, "lbl" an item that is no button.
class FakeToolbar : public TToolbar {
public:
    // Items are children of FOwner and live as long as the toolbar; the list holds bare pointers.
    explicit FakeToolbar(const QStringList &names)
    {
        for (const QString &name : names) {
            auto *item = new QObject(&FOwner);
            item->setObjectName(name);
            item->setProperty("visible", true);
            Items.append(item);
        }
    }
    // Returns the first match, so it cannot tell separators apart, as they share one name. An
    // unknown name gives null.
    QObject *Item(const QString &name) const
    {
        for (QObject *item : Items)
            if (item->objectName() == name)
                return item;
        return nullptr;
    }
    // What the toolbar shows: names in order, hidden ones in brackets.
    QString Shown() const
    {
        QStringList names;
        for (QObject *item : Items)
            names << (IsItemVisible(item) ? item->objectName() : QLatin1Char('[') + item->objectName() + QLatin1Char(']'));
        return names.join(QLatin1Char(' '));
    }

    // Gives a copy of the list, so a caller can go through it while items are moved.
    QList<QObject *> GetItems() const override { return Items; }
    bool IsSeparator(QObject *item) const override { return item->objectName() == QLatin1String("-"); }
    // Submenu buttons count as buttons too; only separators and labels do not.
    bool IsButton(QObject *item) const override
    {
        return !IsSeparator(item) && !item->objectName().startsWith(QLatin1String("lbl"));
    }
    bool IsSubmenu(QObject *item) const override { return item->objectName().startsWith(QLatin1String("sub")); }
    // An item without the property yields null, which means that no action is bound.
    QAction *BoundAction(QObject *item) const override { return item->property("action").value<QAction *>(); }
    bool IsItemVisible(QObject *item) const override { return item->property("visible").toBool(); }
    void SetItemVisible(QObject *item, bool visible) override { item->setProperty("visible", visible); }
    // The prefix shows in a test whether a caption came from the item or from its action.
    QString ItemCaption(QObject *item) const override { return QStringLiteral("own ") + item->objectName(); }
    QIcon ItemIcon(QObject *) const override { return {}; }
    void RemoveSeparators() override
    {
        // Takes separators out of the list only; the objects stay with FOwner until the toolbar is
        // destroyed.
        Items.removeIf([this](QObject *item) { return IsSeparator(item); });
    }
    void InsertSeparator(int position) override
    {
        auto *separator = new QObject(&FOwner);
        separator->setObjectName(QStringLiteral("-"));
        separator->setProperty("visible", true);
        Items.insert(position, separator);
    }
    // The position is the index after the move. The item must be in the list, since a failed
    // search gives -1, which is no valid index to move from.
    void MoveItem(QObject *item, int position) override { Items.move(Items.indexOf(item), position); }

    QList<QObject *> Items;

private:
    QObject FOwner;
};

// Writes groups as text for comparison, such as "1:A 2:B,C" for group 1 with A and group 2 with B
// and C. Hidden items are written like visible ones.
QString Groups(const TToolbarGroups &groups)
{
    QStringList text;
    for (int i = 0; i < groups.GetCount(); ++i) {
        QStringList controls;
        for (int j = 0; j < groups.GetGroup(i)->GetControlCount(); ++j)
            controls << groups.GetGroup(i)->GetControl(j)->Item->objectName();
        text << groups.GetGroup(i)->Name + QLatin1Char(':') + controls.join(QLatin1Char(','));
    }
    return text.join(QLatin1Char(' '));
}

// New groups are numbered from 1. In "A - B C - - D" the doubled separator makes no empty group,
// so D lands in group 3 and not 4. The same holds for separators at either end, and a label
// belongs to no group.
TEST(ToolbarGroups, GroupsFromSeparators)
{
    struct Case {
        QStringList items;
        QString groups;
    } cases[] = {
        {{"A", "-", "B", "C", "-", "-", "D"}, "1:A 2:B,C 3:D"},
        {{"-", "A", "-", "B", "-"}, "1:A 2:B"},
        {{"A", "lblX", "subB"}, "1:A,subB"},
        {{}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.items.join(QLatin1Char(' ')).toStdString());
        FakeToolbar toolbar(c.items);
        EXPECT_EQ(Groups(TToolbarGroups(toolbar)), c.groups);
    }
}

// An item whose action is invisible is left out of the groups, and captions come from the action,
// except for submenus.
TEST(ToolbarGroups, InvisibleActionsAndCaptions)
{
    FakeToolbar toolbar({"A", "B", "subC", "-", "D"});
    QAction visible(QStringLiteral("Action caption"));
    QAction hidden;
    hidden.setVisible(false);
    toolbar.Item(QStringLiteral("A"))->setProperty("action", QVariant::fromValue(&visible));
    toolbar.Item(QStringLiteral("B"))->setProperty("action", QVariant::fromValue(&hidden));
    // Bound to the same action as A, so the different captions below can only come from its being
    // a submenu button.
    toolbar.Item(QStringLiteral("subC"))->setProperty("action", QVariant::fromValue(&visible));
    TToolbarGroups groups(toolbar);
    EXPECT_EQ(Groups(groups), QStringLiteral("1:A,subC 2:D"));
    EXPECT_EQ(groups.FindGroupOfItem(toolbar.Item(QStringLiteral("B"))), nullptr);
    EXPECT_EQ(groups.GetGroup(0)->GetControl(0)->GetCaption(), QStringLiteral("Action caption"));
    EXPECT_EQ(groups.GetGroup(0)->GetControl(1)->GetCaption(), QStringLiteral("own subC"));
    EXPECT_EQ(groups.GetGroup(1)->GetControl(0)->GetCaption(), QStringLiteral("own D"));

    // A button of no group keeps its place after the groups.
    groups.MoveGroup(QStringLiteral("2"), 0);
    groups.ApplyToToolbar();
    // Each group gets a separator before it, the first one included. B has no group and therefore
    // no separator of its own.
    EXPECT_EQ(toolbar.Shown(), QStringLiteral("- D - A subC B"));
}

// One toolbar serves several sets of groups: design is the starting layout, and the others are
// copies that are changed, stored and loaded without touching it.
TEST(ToolbarGroups, StoredLayoutRoundTrip)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("config.ini"));
    FakeToolbar toolbar({"btnTBFilesView", "-", "btnTBFilesRefresh", "btnTBFilesUp", "-", "btnTBFilesSave"});
    TToolbarGroups design(toolbar);
    // The names replace the numbers 1 to 3 and are what the file and the lookups use, so they must
    // be set before copies are made.
    design.GetGroup(0)->Name = QStringLiteral("View");
    design.GetGroup(1)->Name = QStringLiteral("Refresh");
    design.GetGroup(2)->Name = QStringLiteral("Save");
    design.GetGroup(2)->Caption = QStringLiteral("Saving");

    TToolbarGroups edited(design);
    EXPECT_EQ(Groups(edited), QStringLiteral("View:btnTBFilesView Refresh:btnTBFilesRefresh,btnTBFilesUp Save:btnTBFilesSave"));
    // Names are found without regard to case. A caption set on the group is copied along with it.
    EXPECT_EQ(edited.FindGroup(QStringLiteral("save"))->GetCaption(), QStringLiteral("Saving"));
    EXPECT_FALSE(edited.DiffersFrom(design));
    edited.MoveGroup(QStringLiteral("Save"), 0);
    // A position before the start is taken as the first place, and the item stays within its
    // group: Refresh now holds Up, then Refresh.
    edited.MoveItem(toolbar.Item(QStringLiteral("btnTBFilesUp")), -5);
    edited.SetItemVisible(toolbar.Item(QStringLiteral("btnTBFilesRefresh")), false);
    EXPECT_TRUE(edited.DiffersFrom(design));
    {
        // The block ends the writing object before the file is opened again for reading.
        platform::IniFile out(ini);
        edited.SaveToIni(out, QStringLiteral("Toolbar.Files"));
        out.UpdateFile();
    }

    const platform::IniFile file(ini);
    // Keys are places counted from 1, so the group moved to index 0 is stored under "1".
    EXPECT_EQ(file.ReadString(QStringLiteral("Toolbar.Files.Groups"), QStringLiteral("1"), {}), QStringLiteral("Save"));
    // The number after the comma is the visibility. The item is second because btnTBFilesUp was
    // moved before it.
    EXPECT_EQ(file.ReadString(QStringLiteral("Toolbar.Files.Controls.Refresh"), QStringLiteral("2"), {}),
              QStringLiteral("btnTBFilesRefresh,0"));

    // Loading starts from the design, as the file holds only names, order and visibility and needs
    // groups to apply them to.
    TToolbarGroups loaded(design);
    loaded.LoadFromIni(ini, QStringLiteral("Toolbar.Files"));
    EXPECT_FALSE(loaded.DiffersFrom(edited));
    EXPECT_EQ(Groups(loaded), QStringLiteral("Save:btnTBFilesSave View:btnTBFilesView Refresh:btnTBFilesUp,btnTBFilesRefresh"));

    TToolbarGroups assigned(design);
    assigned.Assign(edited);
    EXPECT_FALSE(assigned.DiffersFrom(edited));
    assigned.ApplyToToolbar();
    // The toolbar changes only with ApplyToToolbar. The hidden button keeps its place in the row.
    EXPECT_EQ(toolbar.Shown(),
              QStringLiteral("- btnTBFilesSave - btnTBFilesView - btnTBFilesUp [btnTBFilesRefresh]"));

    // Names that match nothing are ignored; any value but "0" shows.
    testsupport::writeFile(ini, "[Groups]\r\n1=Refresh\r\n2=Gone\r\n[Controls.View]\r\n1=btnNoSuchButton,0\r\n"
                                "[Controls.Refresh]\r\n1=btnTBFilesRefresh,yes\r\n2=btnTBFilesUp,0\r\n");
    TToolbarGroups odd(design);
    // With an empty prefix the sections are called "Groups" and "Controls.View", without a leading
    // dot.
    odd.LoadFromIni(ini, QString());
    // Refresh leads because the file lists it; the groups it does not list follow, here Save
    // before View. The button named under View does not exist, so that group keeps its own.
    EXPECT_EQ(Groups(odd), QStringLiteral("Refresh:btnTBFilesRefresh,btnTBFilesUp Save:btnTBFilesSave View:btnTBFilesView"));
    EXPECT_TRUE(odd.GetItemVisible(toolbar.Item(QStringLiteral("btnTBFilesRefresh"))));
    EXPECT_FALSE(odd.GetItemVisible(toolbar.Item(QStringLiteral("btnTBFilesUp"))));
}

} // namespace
