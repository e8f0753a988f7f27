// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/CoachingHints.h"

#include "TestSupport.h"
#include "foundation/Translation.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

// Checks the coaching hints from the lookup of a text by number, through the memory of which hints
// are switched off, to the language they appear in. Nobody has to close a dialog here: each hints
// object gets a RunDialog function that reads the controls, may act as the user would, and hands
// back a result to Show. The second test is one long sequence in which later calls depend on what
// earlier ones stored, so its steps cannot be reordered.
TEST(CoachingHints, TextsByIdWithTheirArguments)
{
    for (int id : {0, 2, 3, 4, 5})
        EXPECT_FALSE(CoachingHintText(id, {}).isEmpty()) << id;
    // Number 1 is a gap between valid ones and stays empty even with an argument; the next test
    // uses it to show that such a hint opens no dialog.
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
        // The box is cleared before every way of closing, so whether a hint comes back depends
        // only on how the dialog was closed.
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
    // Three dialogs opened: hint 3 by icon, hint 3 by Escape, hint 0 by button. The refused calls
    // added nothing.
    EXPECT_EQ(shown.size(), 3);
    hints.Reset();
    EXPECT_TRUE(hints.ShowAgain(3));
    EXPECT_TRUE(hints.Show(nullptr, 0));

    // Without a file every hint shows and nothing is stored.
    TCoachingHints unstored;
    // The shared runner still clears the box and clicks the button, which silenced hint 0 above.
    unstored.RunDialog = hints.RunDialog;
    EXPECT_TRUE(unstored.Show(nullptr, 4));
    EXPECT_TRUE(unstored.Show(nullptr, 4));
}

TEST(CoachingHints, ASwitchOfLanguageReachesTheNextHint)
{
    QTemporaryDir locale;
    // The literals are split after \xA4 and \x9F because the c and e that follow are hex digits
    // and would become part of the escape.
    testsupport::writeCatalogue(locale.path(), QStringLiteral("de"), QStringLiteral("default"),
                                "msgid \"Hint\"\nmsgstr \"Hinweis\"\n\n"
                                "msgid \"Please Note...\"\nmsgstr \"Bitte beachten...\"\n\n"
                                "msgid \"Show again next time\"\nmsgstr \"N\xC3\xA4" "chstes Mal wieder zeigen\"\n\n"
                                "msgid \"Close\"\nmsgstr \"Schlie\xC3\x9F" "en\"\n\n"
                                "msgid \"The direction markers will only be visible for images visible on the map as "
                                "blue markers.\"\nmsgstr \"Richtungsmarker nur bei blauen Markern.\"\n\n");
    BindTextDomain(QStringLiteral("default"), locale.path());
    // A destructor does the clean-up so that a failed ASSERT, which returns early, cannot leave
    // later tests in German.
    struct Restore {
        ~Restore()
        {
            UseLanguage("en");
            BindTextDomain(QStringLiteral("default"), {});
        }
    } restore;

    TCoachingHints hints;
    hints.Init({}, {});
    QStringList seen;
    hints.RunDialog = [&seen](TfrmVuskTipOfTheDay &dialog) {
        seen = {dialog.windowTitle(), dialog.lblHeader->text(), dialog.cbtnShowOnStartup->text(),
                dialog.btnClose->text(), dialog.lblText->text()};
        return 2;
    };
    ASSERT_TRUE(hints.Show(nullptr, 3));
    EXPECT_EQ(seen.value(1), "Please Note...");

    UseLanguage("de");
    hints.Translate(); // as the window does after switching the language
    ASSERT_TRUE(hints.Show(nullptr, 3));
    EXPECT_TRUE(seen.value(0).endsWith(QStringLiteral("Hinweis"))) << seen.value(0).toStdString();
    EXPECT_EQ(seen.mid(1), (QStringList{QStringLiteral("Bitte beachten..."), QStringLiteral("Nächstes Mal wieder zeigen"),
                                        QStringLiteral("Schließen"), QStringLiteral("Richtungsmarker nur bei blauen Markern.")}));
}
