// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/LayoutsModel.h"
#include "mainwindow/ufrmLayouts.h"

#include "foundation/ui/MessageDialog.h"
#include "settings/DockingLayouts.h"

#include <QComboBox>
#include <QListWidget>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

// Checks how saved docking layouts are added, renamed, deleted and reordered, first on
// TLayoutsEditModel alone and then through the two dialogs. layoutsOf fills a store by way of a
// docking manager whose bytes equal the layout's name, so after an edit contents shows which data
// ended up under which name. The store is compared after Apply or the OK button, and after a
// cancel it has to be as it was.
struct NamedDocking : TDockingManager {
    QByteArray Bytes;
    QByteArray SaveLayoutData() override { return Bytes; }
    bool LoadLayoutData(const QByteArray &) override { return true; }
};

// Layouts named by the list, each holding its own name as data.
TDockingLayouts layoutsOf(const QStringList &names)
{
    TDockingLayouts layouts;
    NamedDocking docking;
    for (const QString &name : names) {
        docking.Bytes = name.toUtf8();
        layouts.SaveLayout(docking, name, true);
    }
    return layouts;
}

// "name=data" per stored layout.
QStringList contents(const TDockingLayouts &layouts)
{
    QStringList out;
    for (int i = 0; i < layouts.GetCount(); ++i)
        out << layouts.GetName(i) + "=" + QString::fromUtf8(layouts.GetLayout(i)->LayoutData);
    return out;
}

} // namespace

TEST(LayoutsEdit, OkAppliesDeletesRenamesAndOrder)
{
    struct Case {
        const char *Name;
        std::function<void(TLayoutsEditModel &)> Edit;
        QStringList Expected;
    };
    const Case cases[] = {
        {"delete two neighbours",
         [](auto &m) {
             // B goes first. The selection then has to rest on C, so that the second Delete takes
             // C and leaves A and D.
             m.Selected = 1;
             m.Delete();
             m.Delete();
         },
         {"A=A", "D=D"}},
        {"delete all",
         [](auto &m) {
             while (m.CanDelete())
                 m.Delete();
         },
         {}},
        {"last to top",
         [](auto &m) {
             // D climbs from row 3 to row 0 in three moves. The loop ends because the selection
             // follows the moved row.
             m.Selected = 3;
             while (m.CanMoveUp())
                 m.MoveUp();
         },
         {"D=D", "A=A", "B=B", "C=C"}},
        {"rename onto another keeps own data",
         [](auto &m) {
             m.Selected = 2;
             // The comparison trims blanks and ignores case: " b " meets B in row 1 while C in row
             // 2 is selected.
             ASSERT_EQ(m.Clash(" b "), 1);
             // The entry B is dropped and C takes its name, so the selected row slips from 2 to 1
             // and keeps the data C.
             ASSERT_TRUE(m.Rename(" b "));
             EXPECT_EQ(m.Selected, 1);
         },
         {"A=A", "b=C", "D=D"}},
        {"swap names",
         [](auto &m) {
             // The detour over X frees the name A. Renaming A straight to B would drop the other
             // entry, as in the case above.
             m.Selected = 0;
             m.Rename("X");
             m.Selected = 1;
             m.Rename("A");
             m.Selected = 0;
             m.Rename("B");
         },
         {"B=A", "A=B", "C=C", "D=D"}},
        {"empty rename refused", [](auto &m) { EXPECT_FALSE(m.Rename("  ")); }, {"A=A", "B=B", "C=C", "D=D"}},
    };
    for (const Case &c : cases) {
        TDockingLayouts layouts = layoutsOf({"A", "B", "C", "D"});
        TLayoutsEditModel model(layouts);
        // An ASSERT that fails inside Edit leaves just the lambda; Apply and the comparison still
        // run.
        c.Edit(model);
        model.Apply(layouts);
        EXPECT_EQ(contents(layouts), c.Expected) << c.Name;
    }
}

TEST(LayoutsEdit, ButtonStatesFollowTheSelection)
{
    TDockingLayouts layouts = layoutsOf({"A", "B"});
    TLayoutsEditModel model(layouts);
    model.Selected = 0;
    EXPECT_FALSE(model.CanMoveUp());
    EXPECT_TRUE(model.CanMoveDown());
    model.Selected = 1;
    EXPECT_TRUE(model.CanMoveUp());
    EXPECT_FALSE(model.CanMoveDown());
    model.Selected = -1;
    EXPECT_FALSE(model.CanRename());
    EXPECT_FALSE(model.CanDelete());
}

TEST(LayoutsDialogs, AddAsksBeforeReplacingAndEditCancelChangesNothing)
{
    TDockingLayouts layouts = layoutsOf({"Work"});
    {
        TfrmLayoutsAdd add(nullptr, layouts);
        EXPECT_FALSE(add.btnOk->isEnabled());
        add.coName->setEditText("   ");
        EXPECT_FALSE(add.btnOk->isEnabled());
        add.coName->setEditText(" work ");
        EXPECT_TRUE(add.btnOk->isEnabled());
        // The first OK is answered with No and the second with Yes.
        TMessageDialogScript script{mrNo, mrYes};
        add.btnOk->click();
        EXPECT_EQ(add.result(), 0);
        EXPECT_EQ(add.coName->currentText(), " work ");
        add.btnOk->click();
        EXPECT_EQ(add.result(), 1);
        // The name comes back trimmed but in the case it was typed, not as the stored "Work".
        EXPECT_EQ(add.GetLayoutName(), "work");
        EXPECT_EQ(script.Requests().size(), 2u);
    }
    // The dialog opens with a row selected, which is why Delete works without a choice first.
    TfrmLayoutsEdit edit(nullptr, layouts);
    edit.btnDelete->click();
    EXPECT_EQ(edit.lbLayouts->count(), 0);
    EXPECT_FALSE(edit.btnDelete->isEnabled());
    edit.reject();
    EXPECT_EQ(layouts.GetCount(), 1);

    TfrmLayoutsEdit rename(nullptr, layouts);
    QStringList asked;
    rename.AskName = [&](const QString &current) -> std::optional<QString> {
        asked << current;
        return asked.size() == 1 ? std::optional<QString>("  ") : std::optional<QString>("Travel");
    };
    rename.btnRename->click();
    EXPECT_EQ(asked.size(), 2) << "an empty name asks again";
    rename.btnOk->click();
    EXPECT_EQ(contents(layouts), QStringList{"Travel=Work"});
}
