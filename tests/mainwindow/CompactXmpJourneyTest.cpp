// SPDX-License-Identifier: GPL-3.0-or-later
// A file whose XMP was written in the compact form (every simple property an
// attribute): the editor shows its values, and saving another field keeps them.
#include "WindowJourneySupport.h"

#include "dialogs/FieldControls.h"
#include "dialogs/ufrmEditLocation.h"
#include "foundation/ui/MessageDialog.h"

#include <QAction>
#include <QComboBox>

using windowjourney::WindowJourney;

// Takes one JPEG through a whole edit: open the folder, select the file, change the city in the
// location editor, save, then compare the tags. The dialog runner stands in for the user and has
// to be set before the action is triggered, because the editor runs inside that call.
TEST_F(WindowJourney, CompactXmpShowsInTheEditorAndSurvivesASaveOfTheCity)
{
    MakeJpeg(QStringLiteral("compact.jpg"),
             {"-api", "Compact=Shorthand", "-XMP-photoshop:Source=s", "-XMP-photoshop:Headline=Harbour"});
    OpenFolder();
    SelectFiles({QStringLiteral("compact.jpg")});
    // The runner holds the checks of the editor, so they would be skipped silently if it never
    // opened; this flag turns that into a failure.
    bool edited = false;
    TfrmLodestampMain::DialogRunner = [&](QDialog &dialog) {
        auto *editor = dynamic_cast<TfrmEditLocation *>(&dialog);
        if (!editor)
            return int(mrOk);
        edited = true;
        const auto text = [&](int fieldId) {
            auto *box = qobject_cast<QComboBox *>(FindFieldControl(editor, fieldId));
            // A control that is missing or no combo box gives an empty text, which fails the
            // comparison instead of crashing.
            return box ? box->currentText() : QString();
        };
        EXPECT_EQ(text(fiSource), QStringLiteral("s"));
        EXPECT_EQ(text(fiHeadline), QStringLiteral("Harbour"));
        if (auto *city = qobject_cast<QComboBox *>(FindFieldControl(editor, fiCity)))
            city->setCurrentText(QStringLiteral("Thun"));
        editor->accept();
        return editor->result();
    };
    Window->Action(QStringLiteral("acFilesEditLocation"))->trigger();
    ASSERT_TRUE(edited);
    ASSERT_TRUE(Edits->SaveChanges(false));
    EXPECT_EQ(Tag(QStringLiteral("compact.jpg"), QStringLiteral("XMP:City")), "Thun");
    EXPECT_EQ(Tag(QStringLiteral("compact.jpg"), QStringLiteral("XMP:Source")), "s");
    EXPECT_EQ(Tag(QStringLiteral("compact.jpg"), QStringLiteral("XMP:Headline")), "Harbour");
}
