// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/CoachingHints.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

TEST(CoachingHints, TextsByIdWithTheirArguments)
{
    for (int id : {0, 2, 3, 4, 5})
        EXPECT_FALSE(CoachingHintText(id, {}).isEmpty()) << id;
    for (int id : {-1, 1, 6})
        EXPECT_TRUE(CoachingHintText(id, "x").isEmpty()) << id;
    EXPECT_TRUE(CoachingHintText(5, "EOS 5D").startsWith("The focused image taken by camera model \"EOS 5D\" does"));
}

TEST(CoachingHints, UncheckedStaysSilentUntilResetAndTheCloseIconStoresNothing)
{
    QTemporaryDir dir;
    TCoachingHints hints;
    hints.Init(dir.filePath("config.ini"), "Hints");
    enum class Close { Button, Escape, Icon };
    Close how = Close::Button;
    QStringList shown;
    hints.RunDialog = [&](TfrmVuskTipOfTheDay &dialog) {
        shown << dialog.lblText->text();
        EXPECT_TRUE(dialog.cbtnShowOnStartup->isChecked());
        EXPECT_EQ(dialog.btnClose->text(), "Close");
        dialog.cbtnShowOnStartup->setChecked(false);
        if (how == Close::Button)
            dialog.btnClose->click();
        else if (how == Close::Escape)
            QTest::keyClick(&dialog, Qt::Key_Escape);
        else
            dialog.reject();
        return dialog.result();
    };
    EXPECT_FALSE(hints.Show(nullptr, 1));
    EXPECT_TRUE(shown.isEmpty());

    how = Close::Icon;
    EXPECT_TRUE(hints.Show(nullptr, 3));
    EXPECT_TRUE(hints.ShowAgain(3));
    how = Close::Escape;
    EXPECT_TRUE(hints.Show(nullptr, 3));
    EXPECT_FALSE(hints.ShowAgain(3));
    EXPECT_FALSE(hints.Show(nullptr, 3));
    how = Close::Button;
    EXPECT_TRUE(hints.Show(nullptr, 0));
    EXPECT_FALSE(hints.Show(nullptr, 0));
    EXPECT_EQ(shown.size(), 3);
    hints.Reset();
    EXPECT_TRUE(hints.ShowAgain(3));
    EXPECT_TRUE(hints.Show(nullptr, 0));

    // Without a file every hint shows and nothing is stored.
    TCoachingHints unstored;
    unstored.RunDialog = hints.RunDialog;
    EXPECT_TRUE(unstored.Show(nullptr, 4));
    EXPECT_TRUE(unstored.Show(nullptr, 4));
}
