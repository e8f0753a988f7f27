// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/TextTemplateEdit.h"
#include "dialogs/ufrmEditImageDataTextTemplate.h"
#include "foundation/ui/MessageDialog.h"
#include "imagedata/ImageDataFields.h"
#include "platform/IniFile.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

// Tests the template editor on two levels: the text functions that find, parse, format and toggle
// placeholders such as {City:3}, then the dialog built on them. In the dialog the caret decides
// which placeholder is active, its option group is filled from the text, and a change in the group
// rewrites the text. Named templates and the last used text go through an ini file, which lets one
// test open a second editor on what the first one stored.
TEST(TextTemplateEdit, PlaceholderUnderTheCaret)
{
    // In "a{City:3}b" the brace opens at index 1 and closes at 8. A caret from 2 to 8 is therefore
    // inside, while 1 and 9 are outside.
    const struct {
        const char *Text;
        int Caret;
        const char *Name; // nullptr: none
        const char *Option;
    } cases[] = {
        {"a{City:3}b", 2, "City", "3"},      // right after "{"
        {"a{City:3}b", 8, "City", "3"},      // right before "}"
        {"a{City:3}b", 9, "", nullptr},      // after "}"
        {"a{City:3}b", 1, "", nullptr},      // before "{"
        {"ab{City", 4, "", nullptr},         // never closed
        {"x}{TakenDate}", 5, "TakenDate", ""},
        {"{Counter:R}", 11, "", nullptr},    // at the end, behind the brace
        {"", 0, "", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 @%2").arg(QLatin1String(c.Text)).arg(c.Caret).toStdString());
        const TTemplatePlaceholder p = FindTemplatePlaceholder(QLatin1String(c.Text), c.Caret);
        // A null Option marks the rows where no placeholder is expected; Name is compared only in
        // the others.
        EXPECT_EQ(p.IsValid(), c.Option != nullptr);
        if (c.Option) {
            EXPECT_EQ(p.Name, QLatin1String(c.Name));
            EXPECT_EQ(p.Option, QLatin1String(c.Option));
        }
    }
    // Names are matched without regard to case, and an unknown name gives code 0.
    EXPECT_EQ(FindTemplatePlaceholder(QStringLiteral("{city}"), 1).Code, int(fiCity));
    EXPECT_EQ(FindTemplatePlaceholder(QStringLiteral("{FILENAME}"), 1).Code, TemplateFieldFileName);
    EXPECT_EQ(FindTemplatePlaceholder(QStringLiteral("{Nonsense}"), 1).Code, 0);
}

TEST(TextTemplateEdit, OptionTextsBothWays)
{
    // Counter: parsed, then written back in the canonical form.
    const struct {
        const char *Option;
        int Start;
        bool Auto;
        int Digits;
        bool Random;
        const char *Written;
    } counters[] = {
        {"", 1, true, 1, false, ""},       {"R", 1, true, 1, true, "R"},
        {"5", 5, true, 1, false, "5"},     {"3:4", 3, false, 4, false, "3:4"},
        {"0:x:R", 1, true, 1, true, "R"},  {"2:12", 2, false, 9, false, "2:9"},
    };
    for (const auto &c : counters) {
        SCOPED_TRACE(c.Option);
        const TCounterOptions o = ParseCounterOptions(QLatin1String(c.Option));
        EXPECT_EQ(o.Start, c.Start);
        EXPECT_EQ(o.AutomaticDigits, c.Auto);
        EXPECT_EQ(o.Digits, c.Digits);
        EXPECT_EQ(o.Random, c.Random);
        EXPECT_EQ(FormatCounterOptions(o), QLatin1String(c.Written));
    }
    // Both ends of a range count, so "4-6" has length 6 - 4 + 1 = 3. Length 99 stands for an open
    // end: "2-500" is cut to 99 and written as "2-". A range from 1 is written as its length
    // alone.
    const struct {
        const char *Option;
        int From, Length;
        const char *Written;
    } texts[] = {
        {"", 1, 99, ""}, {"3", 1, 3, "3"}, {"4-6", 4, 3, "4-6"}, {"4-", 4, 99, "4-"},
        {"-5", 1, 5, "5"}, {"2-500", 2, 99, "2-"}, {"x", 1, 99, ""},
    };
    for (const auto &c : texts) {
        SCOPED_TRACE(c.Option);
        const TTextOptions o = ParseTextOptions(QLatin1String(c.Option));
        EXPECT_EQ(o.From, c.From);
        EXPECT_EQ(o.Length, c.Length);
        EXPECT_EQ(FormatTextOptions(o), QLatin1String(c.Written));
    }
    // The old short forms x and y become lat and lng, the digits are capped at 8, and an option
    // equal to the defaults is written as nothing.
    const struct {
        const char *Option;
        const char *Written;
    } coordinates[] = {{"", ""}, {"x", "lat"}, {"y:s", "lng:s"}, {"lat:12", "lat:8"}, {"6", ""}, {"s:0", "s:0"}};
    for (const auto &c : coordinates)
        EXPECT_EQ(FormatCoordinateOptions(ParseCoordinateOptions(QLatin1String(c.Option))), QLatin1String(c.Written))
            << c.Option;

    using U = TUnitChoice;
    // "m" means miles for a speed but metres otherwise, so Speed must be passed correctly. If the
    // option names the unit system already set by Imperial, Default and the explicit choice mean
    // the same, and Current decides which one stays selected. Otherwise the explicit unit is
    // returned, and an unknown option gives Default.
    const struct {
        const char *Option;
        bool Speed, Imperial;
        U Current, Expected;
    } units[] = {
        {"k", true, false, U::Default, U::Default},  {"k", true, false, U::Metric, U::Metric},
        {"K", true, true, U::Default, U::Metric},    {"m", true, false, U::Default, U::Imperial},
        {"m", true, true, U::Default, U::Default},   {"m", true, true, U::Imperial, U::Imperial},
        {"ft", false, false, U::Default, U::Imperial}, {"m", false, true, U::Default, U::Metric},
        {"x", false, true, U::Metric, U::Default},
    };
    for (const auto &c : units)
        EXPECT_EQ(ParseUnitOption(QLatin1String(c.Option), c.Speed, c.Imperial, c.Current), c.Expected) << c.Option;
    EXPECT_EQ(FormatUnitOption(U::Metric, false), QStringLiteral("m"));
    EXPECT_EQ(FormatUnitOption(U::Imperial, false), QStringLiteral("ft"));
    EXPECT_EQ(FormatUnitOption(U::Imperial, true), QStringLiteral("m"));

    // The result is not in text order: the time parts come first, from the seconds up. The
    // comparison pins that order as well as the contents.
    EXPECT_EQ(FindDateSpecifiers(QStringLiteral("yyyy-mm-dd-hhnnss")),
              (QStringList{"ss", "nn", "hh", "yyyy", "mm", "dd"}));
}

TEST(TextTemplateEdit, MenuEntryInsertsThenRemoves)
{
    // Inside a placeholder the new one goes behind it; the caret lands after "{".
    TTemplateEdit e = ToggleTemplatePlaceholder(QStringLiteral("{Counter}_"), 3, fiCity);
    EXPECT_EQ(e.Text, QStringLiteral("{Counter}{City}_"));
    EXPECT_EQ(e.Caret, 10);
    // The caret now stands in {City}, so the same field removes it instead of adding another.
    e = ToggleTemplatePlaceholder(e.Text, e.Caret, fiCity);
    EXPECT_EQ(e.Text, QStringLiteral("{Counter}_"));
    // In plain text the placeholder goes in exactly at the caret, here between a and b.
    e = ToggleTemplatePlaceholder(QStringLiteral("ab"), 1, TemplateFieldFolder);
    EXPECT_EQ(e.Text, QStringLiteral("a{Folder}b"));
}

namespace {

// Gives each test its own temporary folder, as the framework builds a new fixture per test.
// Editors made within one test share the ini path and so see each other's stored templates.
class TemplateEditorTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString ini() const { return dir.filePath(QStringLiteral("config.ini")); }
    std::unique_ptr<TfrmEditImageDataTextTemplate> make(int lengthUnit = 0)
    {
        return std::make_unique<TfrmEditImageDataTextTemplate>(
            nullptr, nullptr, 3, ini(), QStringLiteral("CaptionPatterns"), QStringLiteral("RenameFiles"),
            TfrmEditImageDataTextTemplate::tmFileName, lengthUnit);
    }
    // Sets text and caret, then calls UpdateFromCaret() directly so that the option panels are
    // current without waiting for a timer. Tests that place the caret in another way have to make
    // that call themselves.
    static void caret(TfrmEditImageDataTextTemplate &f, const QString &text, int at)
    {
        f.SetTemplateText(text);
        f.edTemplate->setCursorPosition(at);
        f.UpdateFromCaret();
    }
};

} // namespace

TEST_F(TemplateEditorTest, OptionPanelsRewriteThePlaceholder)
{
    auto f = make();
    caret(*f, QStringLiteral("x_{City:3}"), 4);
    ASSERT_EQ(f->ShownOptionGroup(), f->grpTextOptions);
    EXPECT_EQ(f->edTextFrom->value(), 1);
    EXPECT_EQ(f->edTextLength->value(), 3);
    // The length of 3 is kept when the start moves: 4 to 4 + 3 - 1 gives "4-6". The signal
    // rewrites the text before setValue() returns.
    f->edTextFrom->setValue(4);
    EXPECT_EQ(f->GetTemplateText(), QStringLiteral("x_{City:4-6}"));

    caret(*f, QStringLiteral("{Counter:R}"), 3);
    ASSERT_EQ(f->ShownOptionGroup(), f->grpCounterOptions);
    EXPECT_EQ(f->edCounterOptionsStart->value(), 1);
    EXPECT_TRUE(f->rbtnCounterOptionsDigitsAuto->isChecked());
    EXPECT_TRUE(f->cbtnCounterRandom->isChecked());
    // Start 1, automatic digits and no random order are all defaults, so the colon goes away with
    // the option.
    f->cbtnCounterRandom->setChecked(false);
    EXPECT_EQ(f->GetTemplateText(), QStringLiteral("{Counter}"));

    // The key is taken from the field table, so the expected texts follow the name used there.
    const QString key = QString::fromUtf8(GetFieldKey(fiAltitude));
    caret(*f, QLatin1Char('{') + key + QLatin1Char('}'), 2);
    ASSERT_EQ(f->ShownOptionGroup(), f->grpAltitudeOptions);
    f->rbtnAltitudeMetric->setChecked(true);
    EXPECT_EQ(f->GetTemplateText(), QLatin1Char('{') + key + QStringLiteral(":m}"));
    // Must replace the unit already written, not add a second one: ":m" turns into ":ft".
    f->rbtnAltitudeImperial->setChecked(true);
    EXPECT_EQ(f->GetTemplateText(), QLatin1Char('{') + key + QStringLiteral(":ft}"));
    f->rbtnAltitudeDefault->setChecked(true);
    EXPECT_EQ(f->GetTemplateText(), QLatin1Char('{') + key + QLatin1Char('}'));

    // Literal text and an unclosed brace show no group.
    caret(*f, QStringLiteral("abc {City"), 6);
    EXPECT_EQ(f->ShownOptionGroup(), nullptr);
    // The placeholder is complete this time, but caret 2 is still in the literal text before it.
    caret(*f, QStringLiteral("abc {City}"), 2);
    EXPECT_EQ(f->ShownOptionGroup(), nullptr);
}

TEST_F(TemplateEditorTest, CityEntryTwiceAndMenuChecks)
{
    auto f = make();
    caret(*f, QString(), 0);
    QAction *city = f->PlaceholderAction(fiCity);
    ASSERT_NE(city, nullptr);
    city->trigger();
    EXPECT_EQ(f->GetTemplateText(), QStringLiteral("{City}"));
    // Emitting the signal refreshes the check marks as opening the menu would, without a popup on
    // the screen.
    emit f->mnuLocation->aboutToShow();
    EXPECT_EQ(f->CheckedMenuCodes(f->mnuLocation), QList<int>{fiCity});
    // After the insertion the caret is inside {City}, so a second trigger takes it out again.
    city->trigger();
    EXPECT_EQ(f->GetTemplateText(), QString());
}

TEST_F(TemplateEditorTest, SamplesThenSavedKeysByteForByte)
{
    QStringList keys;
    {
        auto f = make();
        // With no ini file yet, the editor offers its four sample templates.
        ASSERT_EQ(f->NamedTemplates().Items().size(), 4u);
        EXPECT_EQ(f->GetTemplateText(), QStringLiteral("{TakenDate:yyyy-mm-dd-hhnnss}"));
        EXPECT_EQ(f->coTemplates->currentText(), QStringLiteral("Taken Date"));
        f->SetTemplateText(QStringLiteral("{City}_{Counter}"));
        // Takes the place of the name prompt. The outer blanks in the name must be trimmed before
        // it is stored.
        f->AskName = [](QString &name) {
            name = QStringLiteral("  My trip Zürich ");
            return true;
        };
        f->btnSaveClick();
        EXPECT_EQ(f->coTemplates->count(), 5);
        // The list is sorted by name, so "My trip" lands before "Numbers" and is selected.
        EXPECT_EQ(f->coTemplates->currentIndex(), 0);
        EXPECT_EQ(f->coTemplates->itemText(0), QStringLiteral("My trip Zürich"));
        EXPECT_EQ(f->coTemplates->currentText(), QStringLiteral("My trip Zürich"));
        // Accepting stores the current text under the context key, which is checked further down.
        f->accept();
    }
    platform::IniFile file(ini());
    const QString section = QStringLiteral("CaptionPatterns");
    const char *const expected[][2] = {
        {"My trip Zürich", "{City}_{Counter}"},
        {"Numbers in Random Order", "{Counter:R}"},
        {"Numbers with Camera Params", "{Counter}_{CameraModel}_{FocalLength}mm_F{Aperture}_ISO{ISO}_{ExposureTime}s"},
        {"Taken Date", "{TakenDate:yyyy-mm-dd-hhnnss}"},
        {"Taken Date with Location", "{CountryCode}_{City}_{Sublocation}_{TakenDate}"},
    };
    // Entries are numbered from 1 and hold the name, one 0xFF byte and the template. That byte
    // never occurs in valid UTF-8, so it cannot be mistaken for part of a name such as "Zürich".
    // Reading raw bytes keeps any text decoding out of the comparison.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(file.ReadBytes(section, QString::number(i + 1)),
                  QByteArray(expected[i][0]) + char(0xFF) + expected[i][1])
            << i;
    EXPECT_EQ(file.ReadBytes(section, QStringLiteral("RenameFiles")), "{City}_{Counter}");

    // The next editor starts from the context key; removing rewrites the keys.
    auto f = make();
    EXPECT_EQ(f->GetTemplateText(), QStringLiteral("{City}_{Counter}"));
    EXPECT_EQ(f->coTemplates->currentIndex(), 0);
    {
        // Answers the message box with OK; the inner scope ends the script right after the
        // removal.
        TMessageDialogScript script{mrOk};
        f->btnRemoveClick();
    }
    // Rejecting does not undo the removal, but it leaves the context key with the text accepted
    // earlier.
    f->reject();
    platform::IniFile after(ini());
    // Four entries are left, so the old last key has to be deleted, or the removed list would come
    // back with a stale fifth entry.
    EXPECT_FALSE(after.ValueExists(section, QStringLiteral("5")));
    EXPECT_EQ(after.ReadBytes(section, QStringLiteral("1")).left(7), "Numbers");
    EXPECT_EQ(after.ReadBytes(section, QStringLiteral("RenameFiles")), "{City}_{Counter}");
}

TEST_F(TemplateEditorTest, SaveAsksAgainForEmptyOrExistingNames)
{
    auto f = make();
    f->SetTemplateText(QStringLiteral("{Counter:5}"));
    // Three tries: a blank name is refused, the second meets "Taken Date" and is answered with No,
    // the third meets it again and is answered with Yes.
    QStringList names{QStringLiteral(" "), QStringLiteral("taken date"), QStringLiteral("TAKEN DATE")};
    f->AskName = [&](QString &name) {
        // Ends the asking once the prepared names are used up, so takeFirst() is not called on an
        // empty list.
        if (names.isEmpty())
            return false;
        name = names.takeFirst();
        return true;
    };
    TMessageDialogScript script{mrOk, mrNo, mrYes};
    f->btnSaveClick();
    // One message for the blank name and one for each of the two clashes.
    EXPECT_EQ(script.Requests().size(), 3u);
    ASSERT_EQ(f->NamedTemplates().Items().size(), 4u);
    // Overwriting changes the template in place: still four entries, at the same sorted position,
    // and the name keeps its stored spelling rather than "TAKEN DATE".
    EXPECT_EQ(f->NamedTemplates().Items()[2].Template, QStringLiteral("{Counter:5}"));
    EXPECT_EQ(f->NamedTemplates().Items()[2].Name, QStringLiteral("Taken Date"));
}

// The user types a pattern, opens the File menu with a click and picks
// "Filename": the placeholder goes in where the caret is, the rest stays.
TEST_F(TemplateEditorTest, FilenameFromTheMenuGoesInAtTheCaret)
{
    auto f = make();
    f->show();
    f->edTemplate->setFocus();
    // Selects the start template so that the typed text replaces it.
    f->edTemplate->selectAll();
    QTest::keyClicks(f->edTemplate, QStringLiteral("{City}_x"));
    // Moves the caret from 8 to 7, between "_" and "x", where the placeholder has to go.
    QTest::keyClick(f->edTemplate, Qt::Key_Left);
    f->UpdateFromCaret(); // the caret timer's tick, as while the user looks for the menu
    bool picked = false;
    // Queued before the click because an open menu can run its own event loop and hold up the
    // click call until it closes. The callback then runs inside that loop and waits for the popup.
    QTimer::singleShot(0, [&] {
        (void)QTest::qWaitFor([] { return qobject_cast<QMenu *>(QApplication::activePopupWidget()) != nullptr; }, 5000);
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        for (QAction *action : menu->actions())
            if (action->text() == QStringLiteral("Filename")) {
                // A real click at the entry's place, unlike trigger(), also takes the menu through
                // its mouse handling and closing.
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
                picked = true;
                return;
            }
        // Without the entry the menu is closed, so the test ends with a failed wait below instead
        // of hanging in the popup.
        menu->close();
    });
    QTest::mouseClick(f->btnFile, Qt::LeftButton);
    // The click may return before the callback has run, so events are processed until the entry is
    // picked.
    ASSERT_TRUE(QTest::qWaitFor([&] { return picked; }, 5000));
    EXPECT_EQ(f->GetTemplateText(), QStringLiteral("{City}_{Filename}x"));
}
