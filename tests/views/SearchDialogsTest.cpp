// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/ufrmSearch.h"
#include "views/ufrmSearchAddRenameTemplate.h"
#include "views/ufrmSearchNearby.h"

#include "foundation/ui/MessageDialog.h"
#include "imagedata/ImageData.h"
#include "imagedata/ImageSearch.h"
#include "imagedata/ImageSearchItems.h"
#include "imagedata/LocationFavoritesSource.h"
#include "views/ImageSearchControls.h"
#include "SearchFixtures.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

#include <deque>

namespace {

using searchfixtures::TFavorites;

// Answers the template-name prompt from a script and records its titles.
struct TNameScript {
    // Installs the script as the asker and keeps the previous one, which the destructor puts back.
    // The installed function points to this object, so the object must stay where it is for as
    // long as prompts can come.
    explicit TNameScript(std::deque<QString> answers) : Answers(std::move(answers))
    {
        Previous = SetSearchTemplateNameAsker([this](const QString &title, const QString &, QString &name,
                                                     const QStringList &) {
            Titles << title;
            // The proposed name is recorded before the answer overwrites it.
            Proposed << name;
            // A script that has run out answers like a cancelled prompt.
            if (Answers.empty())
                return false;
            name = Answers.front().trimmed();
            Answers.pop_front();
            return true;
        });
    }
    ~TNameScript() { SetSearchTemplateNameAsker(Previous); }
    std::deque<QString> Answers;
    QStringList Titles, Proposed;
    TSearchTemplateNameAsker Previous;
};

struct TSearchFixture {
    // Deletions put off with deleteLater wait for an event loop, and these tests run none. The
    // fixture is declared before the dialog, so this runs after the dialog has gone.
    ~TSearchFixture() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    TSearchFixture()
    {
        // The first two conditions are stored as templates. The third is only set, so each test
        // starts with City = 'Paris' as current condition and no template that matches it.
        EXPECT_TRUE(search.GetCurrent().SetAsText("City = 'Rome'"));
        search.StoreCurrentAs("Beach");
        EXPECT_TRUE(search.GetCurrent().SetAsText("Country = 'Italy'"));
        search.StoreCurrentAs("Mountains");
        EXPECT_TRUE(search.GetCurrent().SetAsText("City = 'Paris'"));
        // Points the settings into the temporary folder, which is removed with the fixture.
        options.SettingsFileName = dir.filePath("config.ini");
    }
    QTemporaryDir dir;
    TImageSearch search;
    TfrmSearch::TOptions options;
};

} // namespace

TEST(SearchDialog, CancelKeepsTemplatesAndOldCondition)
{
    TSearchFixture f;
    TfrmSearch form(nullptr, f.options, &f.search);
    form.Prepare();
    // Picking a field in the first row changes the condition, which gives the cancel below
    // something to throw away.
    form.Editor()->Root()->GetRow(0)->FieldMenuClick(fiHeadline);
    TNameScript names({" Lakes "});
    // false adds a template, true renames the chosen one.
    form.btnTemplateAddOrRenameClick(false);
    EXPECT_EQ(names.Titles, QStringList("Add Template"));
    EXPECT_EQ(form.coTemplates->currentText(), "Lakes");
    // Cancelling still writes the changed templates back to the search but leaves its current
    // condition alone. The result code is 2 here and 1 after OK, not Qt's usual values.
    form.reject();
    EXPECT_EQ(form.result(), 2);
    EXPECT_NE(f.search.FindByName("Lakes"), nullptr);
    EXPECT_EQ(f.search.GetCurrent().GetAsText(), "(City = 'Paris')");

    TfrmSearch again(nullptr, f.options, &f.search);
    again.Prepare();
    again.Editor()->Root()->GetRow(0)->FieldMenuClick(fiHeadline);
    again.btnOk->click();
    EXPECT_EQ(again.result(), 1);
    // After OK the edited condition has replaced the one about Paris.
    EXPECT_EQ(f.search.GetCurrent().GetItem(0)->GetAsText().left(8), "Headline");
}

TEST(SearchDialog, NameClashes)
{
    struct TCase {
        bool Renaming;
        std::deque<QString> Names;
        std::vector<int> Answers;
        int Questions;
        QStringList Expected;
    };
    const TCase cases[] = {
        // Adding under another template's name asks; No asks again; Cancel adds nothing.
        {false, {"beach", "Lakes"}, {mrNo}, 1, {"Beach", "Lakes", "Mountains"}},
        {false, {"beach"}, {mrCancel}, 1, {"Beach", "Mountains"}},
        {false, {"BEACH"}, {mrYes}, 1, {"Beach", "Mountains"}},
        // Renaming "Beach" to its own name in other case asks nothing.
        {true, {"BEACH"}, {}, 0, {"BEACH", "Mountains"}},
        {true, {"mountains"}, {mrYes}, 1, {"mountains"}},
    };
    // Names are compared without their case. Overwriting by adding keeps the stored spelling, so
    // "BEACH" still leaves "Beach", while a rename takes the new spelling. Renaming "Beach" to
    // "mountains" with Yes replaces the other template, and one of two is left.
    for (const TCase &c : cases) {
        TSearchFixture f;
        TfrmSearch form(nullptr, f.options, &f.search);
        form.Prepare();
        // The templates are listed by name, so index 0 is "Beach".
        form.coTemplates->setCurrentIndex(0);
        form.UpdateButtons();
        TNameScript names(c.Names);
        TMessageDialogScript script;
        for (int answer : c.Answers)
            script.Answer(answer);
        form.btnTemplateAddOrRenameClick(c.Renaming);
        // Stops here on a wrong count, because the next check reads the first message.
        ASSERT_EQ(int(script.Requests().size()), c.Questions) << c.Names.front().toStdString();
        if (c.Questions)
            EXPECT_TRUE(script.Texts().first().startsWith("The Template\r\n\"" + c.Names.front().trimmed() + "\""));
        QStringList stored;
        for (int i = 0; i < form.WorkingCopy().GetCount(); ++i)
            stored << form.WorkingCopy().GetName(i);
        EXPECT_EQ(stored, c.Expected) << c.Names.front().toStdString();
    }
}

TEST(SearchDialog, ButtonsTemplateSelectionAndLayout)
{
    TSearchFixture f;
    TimageData image;
    f.options.Image = &image;
    TfrmSearch form(nullptr, f.options, &f.search);
    form.Prepare();
    // The current condition belongs to no template, so there is nothing to rename yet. The button
    // for the image's values is enabled because the options carry an image.
    EXPECT_FALSE(form.btnTemplateRename->isEnabled());
    EXPECT_TRUE(form.btnUseCurrentImageValues->isEnabled());
    form.btnConditionsClearAllClick();
    for (QPushButton *b : {form.btnConditionsClearAll, form.btnTemplateAdd, form.btnClearAllValues,
                           form.btnUseCurrentImageValues})
        EXPECT_FALSE(b->isEnabled()) << b->text().toStdString();
    const int height = form.pnlConditions->height();
    form.Editor()->Root()->GetRow(0)->FieldMenuClick(fiCity);
    const int rowHeight = form.Editor()->Root()->GetRow(0)->FieldButton()->height();
    // The editor keeps a blank row below the last condition. Choosing a field in the blank row
    // adds another one, so the panel grows by one row and a gap of 2, and removing the row takes
    // that back.
    EXPECT_EQ(form.pnlConditions->height(), height + rowHeight + 2);
    form.Editor()->Root()->GetRow(0)->RemoveClick();
    EXPECT_EQ(form.pnlConditions->height(), height);

    // Choosing a template selects it; a changed value deselects it.
    form.coTemplatesSelect(0);
    EXPECT_EQ(form.coTemplates->currentText(), "Beach");
    EXPECT_TRUE(form.btnTemplateDelete->isEnabled());
    // The cast relies on "Beach" holding a single text condition, City = 'Rome'. The value is
    // changed behind the editor's back, so the dialog has to be told by hand on the next line.
    static_cast<TImageSearchItemText *>(form.WorkingCopy().GetCurrent().GetItem(0))->SetValue("Milan");
    form.ConditionChanged(nullptr);
    EXPECT_EQ(form.coTemplates->currentIndex(), -1);
}

TEST(SearchDialog, DeleteAsksAndKeepsTheCondition)
{
    TSearchFixture f;
    f.search.Rename("Beach", QString::fromUtf8("Страна"));
    TfrmSearch form(nullptr, f.options, &f.search);
    form.Prepare();
    // Setting the index only marks the template. Unlike coTemplatesSelect it does not load the
    // template's condition, which is why the one about Paris is still there at the end.
    form.coTemplates->setCurrentIndex(form.coTemplates->findText(QString::fromUtf8("Страна")));
    // No comes first and must leave the template selected, or the second click would have nothing
    // to ask about.
    for (const int answer : {int(mrNo), int(mrYes)}) {
        TMessageDialogScript script({answer});
        form.btnTemplateDeleteClick();
        ASSERT_EQ(script.Texts().size(), 1);
        EXPECT_EQ(script.Texts().first(), QString::fromUtf8("Do you really want to delete\r\n\"Страна\"?"));
    }
    EXPECT_EQ(form.WorkingCopy().FindByName(QString::fromUtf8("Страна")), nullptr);
    EXPECT_EQ(form.WorkingCopy().GetCount(), 1);
    EXPECT_EQ(form.WorkingCopy().GetCurrent().GetAsText(), "(City = 'Paris')");
    EXPECT_EQ(form.coTemplates->currentIndex(), -1);
}

TEST(SearchDialog, EditAsTextKeepsWhatWasTyped)
{
    TSearchFixture f;
    TfrmSearch form(nullptr, f.options, &f.search);
    form.SetFilterMode();
    EXPECT_EQ(form.windowTitle(), "Filter Images");
    EXPECT_EQ(form.cbtnApplyToSubfolders->text(), "Include Subfolders");
    form.Prepare();
    QStringList shown, titles;
    // The first text has an operator that cannot be read, the second is valid.
    std::deque<QString> typed = {"(City = 'Rome') AND (Rating >>)", "(City = 'Rome') AND (Rating >= 2)"};
    // Replaces the text prompt; returning true means that the user confirmed.
    form.EditText = [&](const QString &title, QString &text) {
        titles << title;
        shown << text;
        text = typed.front();
        typed.pop_front();
        return true;
    };
    TMessageDialogScript script({mrOk});
    // One click goes through both texts: the first is refused with a message, which the script
    // confirms, and the prompt opens again.
    form.btnEditAsTextClick();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(titles.first(), "Edit Filter Condition");
    EXPECT_EQ(shown.at(1), "(City = 'Rome') AND (Rating >>)"); // reopened with the refused text
    ASSERT_EQ(script.Requests().size(), 1u);
    EXPECT_EQ(form.WorkingCopy().GetCurrent().GetCount(), 2);
    // Two conditions and the blank row below them.
    EXPECT_EQ(form.Editor()->Root()->GetRowCount(), 3);
    EXPECT_TRUE(form.btnTemplateAdd->isEnabled());
}

TEST(SearchDialog, NamePromptNeedsAName)
{
    TfrmSearchAddRenameTemplate prompt(nullptr);
    struct TCase {
        const char *Text;
        bool Ok;
    };
    for (const TCase c : {TCase{"   ", false}, TCase{"", false}, TCase{" Lakes ", true}}) {
        // A name of blanks alone counts as no name, while blanks around a real one do no harm.
        prompt.coName->setEditText(QString::fromLatin1(c.Text));
        EXPECT_EQ(prompt.btnOk->isEnabled(), c.Ok) << c.Text;
    }
}

TEST(NearbyDialog, ReferencesUnitsAndResult)
{
    TFavorites favorites;
    favorites.Items.emplace_back("Home", 3000);
    // The number is the favourite's own radius in metres, and 0 means that it has none.
    favorites.Items.emplace_back("Office", 0);
    TimageData image;
    image.SetPosition(false, 0, 48.1, 11.5, 1000, 1000, 1000, false);

    // The dialog picks its first reference in the order image, map position, favourite. The last
    // two arguments are the map position, and 1000, which no latitude or longitude can reach,
    // means that there is none.
    TfrmSearchNearby first(nullptr, {}, &image, &favorites, {}, 1000, 1000);
    EXPECT_EQ(first.btnCompareTo->text(), "Current Image");
    EXPECT_EQ(first.btnUnit->text(), "Meters");
    EXPECT_TRUE(first.coFavorites->isHidden());
    first.accept();
    EXPECT_EQ(first.GetConditionText(), first.Condition().GetAsText());
    EXPECT_TRUE(first.GetConditionText().contains("CURRENT_IMAGE"));

    TfrmSearchNearby noImage(nullptr, {}, nullptr, &favorites, {}, 48, 11);
    EXPECT_EQ(noImage.btnCompareTo->text(), "Current Map Position");
    TfrmSearchNearby nothing(nullptr, {}, nullptr, &favorites, {}, 1000, 1000);
    EXPECT_EQ(nothing.btnCompareTo->text(), "Favorite");
    EXPECT_FALSE(nothing.coFavorites->isHidden());
    // The favourite the list shows is stored on confirming.
    nothing.accept();
    EXPECT_TRUE(nothing.GetConditionText().endsWith("'Home'"));

    // A vanished favourite falls back and keeps distance and unit.
    TfrmSearchNearby kept(nullptr, "Coordinates NEARBY 1.00 mi 'Gone'", &image, &favorites, {}, 1000, 1000);
    EXPECT_EQ(kept.btnCompareTo->text(), "Current Image");
    EXPECT_EQ(kept.btnUnit->text(), "Miles");
    // Another unit converts the distance instead of keeping the number: 1 mile becomes 5280 feet.
    kept.UnitMenuClick(3);
    EXPECT_DOUBLE_EQ(kept.edRadius->value(), 5280);
    // Choosing "Home" takes over its radius of 3000 metres, shown as 3 kilometres. "Office" has
    // none of its own, so the 3 stays.
    kept.coFavoritesSelect(0);
    EXPECT_DOUBLE_EQ(kept.edRadius->value(), 3);
    EXPECT_EQ(kept.btnUnit->text(), "Kilometers");
    kept.coFavoritesSelect(1);
    EXPECT_DOUBLE_EQ(kept.edRadius->value(), 3);
    // Closes the dialog with the same result as OK; IsAdvanced tells the two apart.
    kept.btnAdvanced->click();
    EXPECT_EQ(kept.result(), 1);
    EXPECT_TRUE(kept.IsAdvanced());

    kept.SetIncludeSubfolders(true);
    EXPECT_TRUE(kept.GetIncludeSubfolders());
    // A ticked box that is disabled counts as not ticked.
    kept.cbtnApplyToSubfolders->setEnabled(false);
    EXPECT_FALSE(kept.GetIncludeSubfolders());
}
