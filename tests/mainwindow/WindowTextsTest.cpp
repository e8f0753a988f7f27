// SPDX-License-Identifier: GPL-3.0-or-later
// The window in another language: every caption and hint the tables name
// reaches its control, the language menu switches, and the help pages follow
// the language.
#include "ShellServicesFixture.h"

#include "dialogs/SettingsDialogRules.h"
#include "dialogs/ufrmExportGoogleEarth.h"
#include "foundation/HelpFiles.h"
#include "foundation/Strings.h"
#include "foundation/Translation.h"
#include "mainwindow/CoachingHints.h"
#include "mainwindow/LanguageTexts.h"
#include "mainwindow/MapPane.h"
#include "mainwindow/ufrmLodestampMain.h"
#include "settings/Settings.h"
#include "settings/ui/ToolBarItems.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDockWidget>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>

namespace {

QByteArray PoEscaped(const QString &text)
{
    QByteArray bytes = text.toUtf8();
    bytes.replace("\\", "\\\\").replace("\"", "\\\"").replace("\r", "\\r").replace("\n", "\\n");
    return bytes;
}

// Every number the tables use, the English texts of the menu and the
// program's own translations, each translated as "[de] " + the English text.
QByteArray GermanCatalogue()
{
    QSet<int> ids{909, 258, 327};
    for (const TCaptionRow &row : CaptionTable())
        for (const auto *parts : {&row.Caption, &row.Hint})
            for (const TTextPart &part : *parts)
                if (part.Id > 0)
                    ids.insert(part.Id);
    for (const TActionDef &def : MainActionTable())
        ids << def.CaptionText << def.HintText;
    ids.remove(0);
    QStringList english{QStringLiteral("German")};
    for (int id : std::as_const(ids))
        english << NumberedUiText(id);
    english.removeDuplicates();
    QList<std::pair<QByteArray, QByteArray>> entries;
    for (const QString &text : std::as_const(english))
        if (!text.isEmpty())
            entries.push_back({PoEscaped(text), PoEscaped(QStringLiteral("[de] ") + text)});
    return testsupport::compileCatalogue(entries);
}

QString CaptionOf(QObject *target)
{
    if (auto *menu = qobject_cast<QMenu *>(target))
        return menu->title();
    // A toolbar button of a command shows the command; its own caption is
    // the name on the options' toolbar page.
    if (auto *action = qobject_cast<QAction *>(target))
        return action->property(TToolBarItems::BoundActionProperty).value<QAction *>()
                   ? action->property(TToolBarItems::PageCaptionProperty).toString()
                   : action->text();
    if (auto *dock = qobject_cast<QDockWidget *>(target))
        return dock->windowTitle();
    if (auto *button = qobject_cast<QAbstractButton *>(target))
        return button->text();
    if (auto *label = qobject_cast<QLabel *>(target))
        return label->text();
    return {};
}

QString HintOf(QObject *target)
{
    if (auto *menu = qobject_cast<QMenu *>(target))
        return menu->menuAction()->statusTip();
    if (auto *action = qobject_cast<QAction *>(target))
        return action->statusTip();
    return qobject_cast<QWidget *>(target)->toolTip();
}

QImage Flag(QSize size)
{
    QImage flag(size, QImage::Format_RGB32);
    flag.fill(Qt::red);
    return flag;
}

// Records the addresses handed to the desktop.
class OpenedUrls : public QObject {
    Q_OBJECT
public:
    OpenedUrls() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "Open"); }
    ~OpenedUrls() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    QList<QUrl> Urls;
public slots:
    void Open(const QUrl &url) { Urls << url; }
};

} // namespace

TEST(HelpFiles, TheLanguagesPageElseTheEnglishElseAnyPage)
{
    struct Case {
        QStringList Files;
        QByteArray Language;
        QString Found;
    };
    const Case cases[] = {
        {{"Lodestamp-en.html"}, "de", "Lodestamp-en.html"},
        {{"Lodestamp-de.html", "Lodestamp-en.html"}, "de_AT", "Lodestamp-de.html"},
        {{"Lodestamp-de.html", "Lodestamp.html"}, "fr", "Lodestamp.html"},
        {{"intro.html", "guide.html"}, "de", "guide.html"},
        {{"Lodestamp-de.chm"}, "de", ""},
        {{}, "en", ""},
    };
    for (const Case &c : cases) {
        QTemporaryDir program;
        for (const QString &file : c.Files)
            testsupport::writeFile(program.filePath("help/" + file), "<html></html>");
        const QString found = FindHelpFile(program.path(), c.Language);
        EXPECT_EQ(found.isEmpty() ? QString() : found.section('/', -1), c.Found) << c.Files.join(',').toStdString();
    }
    EXPECT_EQ(HelpUrl("/opt/help/Lodestamp-en.html", HelpContents), QUrl("file:///opt/help/Lodestamp-en.html"));
    EXPECT_EQ(HelpUrl("/opt/help/Lodestamp-en.html", HelpContextFaq), QUrl("file:///opt/help/Lodestamp-en.html#3000"));
}

// Started in German with only the English help pages: every row of the
// caption table and every action reach their controls in German, the help
// opens the English pages, and the language menu switches to the system's
// language and back.
TEST_F(ShellServices, AGermanCatalogueReachesEveryCaptionAndTheMenuSwitches)
{
    UseLanguage("en");
    const QByteArray catalogue = GermanCatalogue();
    const QString locale = dataFolder() + "locale/";
    testsupport::writeFile(locale + "de/LC_MESSAGES/default.mo", catalogue);
    testsupport::writeFile(locale + "de/info.txt", "Deutsch\n1.0\n");
    Flag(LanguageFlagSize).save(locale + "de/flag.bmp");
    testsupport::writeFile(locale + "fr/info.txt", "Francais\n1.0\n");
    Flag({16, 16}).save(locale + "fr/flag.bmp");
    testsupport::writeFile(path("program/help/Lodestamp-en.html"), "<html></html>");
    testsupport::writeFile(configFile(), "[Misc]\r\nLanguage=de\r\n[Files]\r\nShowOptionsInitially=0\r\n");

    auto s = services();
    TfrmLodestampMain window(s);
    ASSERT_EQ(GetCurrentLanguage(), "de");
    const auto byName = window.CaptionTargetsByName();
    for (const TCaptionRow &row : CaptionTable())
        for (QObject *target : window.CaptionTargets(row.Name, byName)) {
            if (!row.Caption.empty()) {
                // A menu's letter may have moved off a command's key.
                const auto letters = [](QString text) { return text.remove(QLatin1Char('&')); };
                EXPECT_EQ(letters(CaptionOf(target)), letters(ComposeText(row.Caption))) << row.Name;
                EXPECT_TRUE(letters(CaptionOf(target)).startsWith("[de] ")) << row.Name;
            }
            if (!row.Hint.empty())
                EXPECT_TRUE(HintOf(target).startsWith("[de] ")) << row.Name;
        }
    for (const TActionDef &def : MainActionTable()) {
        QAction *action = window.Action(def.Name);
        if (def.CaptionText)
            EXPECT_TRUE(action->text().contains("[de] ")) << def.Name;
        if (def.HintText)
            EXPECT_TRUE(action->statusTip().startsWith("[de] ")) << def.Name;
    }

    // The English help pages stand in for the missing German ones.
    EXPECT_TRUE(window.HelpFile.endsWith("help/Lodestamp-en.html")) << window.HelpFile.toStdString();
    {
        OpenedUrls opened;
        window.Action("acHelp")->trigger();
        window.Action("acHelpFAQ")->trigger();
        ASSERT_EQ(opened.Urls.size(), 2);
        EXPECT_EQ(opened.Urls[0], QUrl::fromLocalFile(window.HelpFile));
        EXPECT_EQ(opened.Urls[1].fragment(), "3000");
    }

    // The menu: the languages by their own names, a flag only of the list's
    // size, the current one checked, then the system's language.
    QMenu *menu = window.Menu("subLanguage");
    emit menu->aboutToShow();
    QList<QAction *> items = menu->actions();
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items[0]->text(), "[de] German");
    EXPECT_FALSE(items[0]->icon().isNull());
    EXPECT_TRUE(items[0]->isChecked());
    EXPECT_EQ(items[1]->data().toString(), "fr");
    EXPECT_TRUE(items[1]->icon().isNull());
    EXPECT_TRUE(items[2]->isSeparator());
    EXPECT_EQ(items[3]->text(), "[de] System Language");
    EXPECT_FALSE(items[3]->isChecked());

    items[3]->trigger();
    EXPECT_TRUE(s->Settings()->Language.isEmpty());
    EXPECT_EQ(window.Menu("mnuFile")->title(), GetUiText(94));
    EXPECT_FALSE(window.Menu("mnuFile")->title().startsWith("[de]"));
    EXPECT_EQ(window.Action("acSettings")->text(), GetUiText(15) + "...");
    emit menu->aboutToShow();
    EXPECT_TRUE(menu->actions().last()->isChecked());
    menu->actions().first()->trigger();
    EXPECT_EQ(s->Settings()->Language, "de");
    EXPECT_TRUE(window.Menu("mnuFile")->title().startsWith("[de] "));

    // Without any help page both help commands are off.
    QFile::remove(path("program/help/Lodestamp-en.html"));
    window.ApplyLanguageTexts();
    EXPECT_TRUE(window.HelpFile.isEmpty());
    EXPECT_FALSE(window.Action("acHelp")->isEnabled());
    EXPECT_FALSE(window.Action("acHelpFAQ")->isEnabled());
    UseLanguage("en");
}

// A language chosen in the menu reaches the next coaching hint: its window
// caption, header, check box, button and text.
TEST_F(ShellServices, TheLanguageMenuReachesTheNextCoachingHint)
{
    UseLanguage("en");
    const QString locale = dataFolder() + "locale/";
    QList<std::pair<QByteArray, QByteArray>> entries{{"German", "Deutsch"}};
    for (const QString &text : {QStringLiteral("Hint"), QStringLiteral("Please Note..."),
                                QStringLiteral("Show again next time"), QStringLiteral("Close"), CoachingHintText(3, {})})
        entries.push_back({PoEscaped(text), PoEscaped(QStringLiteral("[de] ") + text)});
    testsupport::writeFile(locale + "de/LC_MESSAGES/default.mo", testsupport::compileCatalogue(entries));
    testsupport::writeFile(locale + "de/info.txt", "Deutsch\n1.0\n");

    auto s = services();
    TfrmLodestampMain window(s);
    ASSERT_TRUE(window.MapPane && window.MapPane->ShowCoachingHint);
    QStringList seen;
    TfrmLodestampMain::DialogRunner = [&](QDialog &dialog) {
        auto &hint = dynamic_cast<TfrmVuskTipOfTheDay &>(dialog);
        seen = {hint.windowTitle(), hint.lblHeader->text(), hint.cbtnShowOnStartup->text(), hint.btnClose->text(),
                hint.lblText->text()};
        return 2;
    };
    const auto restore = qScopeGuard([] {
        TfrmLodestampMain::DialogRunner = nullptr;
        UseLanguage("en");
    });
    ASSERT_TRUE(window.MapPane->ShowCoachingHint(3, {}));
    ASSERT_EQ(seen.size(), 5);
    EXPECT_EQ(seen[1], "Please Note...");

    QMenu *menu = window.Menu("subLanguage");
    emit menu->aboutToShow();
    const QList<QAction *> items = menu->actions();
    const auto german = std::find_if(items.begin(), items.end(), [](QAction *a) { return a->data().toString() == "de"; });
    ASSERT_NE(german, items.end());
    (*german)->trigger();
    ASSERT_TRUE(window.MapPane->ShowCoachingHint(3, {}));
    ASSERT_EQ(seen.size(), 5);
    EXPECT_TRUE(seen[0].endsWith("[de] Hint")) << seen[0].toStdString();
    for (int i = 1; i < 5; ++i)
        EXPECT_TRUE(seen[i].startsWith("[de] ")) << seen[i].toStdString();
}

// The help pages staged beside the program are the ones found for every
// language without its own, and hold a topic for each help context the
// window and the dialogs open.
TEST(HelpPages, TheShippedPagesHoldEveryTopicTheProgramOpens)
{
    const QString program = QStringLiteral(LODESTAMP_BINARY_DIR "/bin");
    const QString page = FindHelpFile(program, "de");
    ASSERT_EQ(page, program + "/help/Lodestamp-en.html");
    const QByteArray html = testsupport::readFile(page);
    QList<int> contexts{100,  TfrmExportGoogleEarth::HelpContextId, 1220, 1300, 1325, 1400, 1510, 1520, 1560, 1710,
                        2100, HelpContextFaq, 4110, 4120, 4130, 4135, 4140};
    for (int settingsPage = 0; settingsPage < SettingsPageCount; ++settingsPage)
        contexts << SettingsPageHelpContext(settingsPage);
    for (const int context : std::as_const(contexts))
        EXPECT_TRUE(html.contains("id=\"" + QByteArray::number(context) + "\"")) << context;
    EXPECT_TRUE(html.contains("</html>"));
}

#include "WindowTextsTest.moc"
