// SPDX-License-Identifier: GPL-3.0-or-later
// The window in the user's language: captions and hints of every action,
// menu, pane and control, the help pages of the language, the language menu
// and the texts the window lends its services (crash report, toolbar groups,
// the metadata tree's header).

#include "foundation/Strings.h"
#include "foundation/Strings2.h"
#include "foundation/Translation.h"
#include "mainwindow/CrashReport.h"
#include "mainwindow/FilePane.h"
#include "mainwindow/Filters.h"
#include "mainwindow/LanguageTexts.h"
#include "mainwindow/MapPane.h"
#include "mainwindow/MetadataPane.h"
#include "mainwindow/ufrmLodestampMain.h"

#include <QMenuBar>
#include "settings/Settings.h"
#include "platform/InstallLayout.h"
#include "settings/ui/ToolBarItems.h"

#include <QAbstractButton>
#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDockWidget>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QTreeView>

#include <algorithm>
#include <stdexcept>

namespace {

void SetCaption(QObject *target, const QString &text)
{
    if (auto *menu = qobject_cast<QMenu *>(target))
        menu->setTitle(text);
    else if (auto *action = qobject_cast<QAction *>(target)) {
        // A toolbar button of a command shows the command; its own caption
        // names it on the options' toolbar page.
        if (action->property(TToolBarItems::BoundActionProperty).value<QAction *>())
            action->setProperty(TToolBarItems::PageCaptionProperty, text);
        else
            action->setText(text);
    } else if (auto *dock = qobject_cast<QDockWidget *>(target))
        dock->setWindowTitle(text);
    else if (auto *button = qobject_cast<QAbstractButton *>(target))
        button->setText(text);
    else if (auto *label = qobject_cast<QLabel *>(target))
        label->setText(text);
}

void SetHint(QObject *target, const QString &text)
{
    if (auto *menu = qobject_cast<QMenu *>(target))
        target = menu->menuAction();
    if (auto *action = qobject_cast<QAction *>(target)) {
        action->setStatusTip(text);
        action->setToolTip(text);
    } else if (auto *widget = qobject_cast<QWidget *>(target)) {
        widget->setToolTip(text);
        widget->setStatusTip(text);
    }
}

// The groups of the files toolbar, named at start, and their captions.
const std::pair<const char *, int> ToolbarGroupCaptions[] = {{"View", 342},  {"Refresh", 343}, {"Search", 344},
                                                             {"Tools", 345}, {"Edit", 346},    {"Save", 347},
                                                             {"Export", 348}};

} // namespace

QString TfrmLodestampMain::ProgramFolder()
{
    return GSettings ? GSettings->ProgramFolder : platform::programDataFolder(QCoreApplication::applicationDirPath());
}

QHash<QString, QList<QObject *>> TfrmLodestampMain::CaptionTargetsByName() const
{
    QHash<QString, QList<QObject *>> targets;
    for (QObject *object : findChildren<QObject *>())
        if (!object->objectName().isEmpty() &&
            (qobject_cast<QMenu *>(object) || qobject_cast<QAction *>(object) || qobject_cast<QWidget *>(object)))
            targets[object->objectName()] << object;
    return targets;
}

QList<QObject *> TfrmLodestampMain::CaptionTargets(const char *name,
                                                   const QHash<QString, QList<QObject *>> &byName) const
{
    QList<QObject *> targets = byName.value(QLatin1String(name));
    if (targets.isEmpty())
        throw std::logic_error(std::string("The window has nothing named ") + name + " to caption");
    return targets;
}

void TfrmLodestampMain::ApplyShortActionTexts()
{
    // The filter's command reads "Activated" under its menu; on its own (the
    // toolbar) it is the filter.
    Action(QStringLiteral("acFilesFilterEnabled"))->setIconText(GetUiText(319));
}

void TfrmLodestampMain::ApplyLanguageTexts()
{
    // The help pages of the language; without any, both help commands are off.
    HelpFile = FindHelpFile(ProgramFolder(), GetCurrentLanguage());
    for (const char *help : {"acHelp", "acHelpFAQ"})
        Action(QLatin1String(help))->setEnabled(!HelpFile.isEmpty());

    for (const TActionDef &def : MainActionTable()) {
        QAction *action = Action(QLatin1String(def.Name));
        if (def.CaptionText)
            action->setText(ActionCaption(def));
        if (def.HintText)
            action->setStatusTip(ActionHint(def));
    }
    ApplyShortActionTexts();
    // One walk through the window's objects, not one for each row.
    const QHash<QString, QList<QObject *>> byName = CaptionTargetsByName();
    for (const TCaptionRow &row : CaptionTable())
        for (QObject *target : CaptionTargets(row.Name, byName)) {
            if (!row.Caption.empty())
                SetCaption(target, ComposeText(row.Caption));
            if (!row.Hint.empty())
                SetHint(target, ComposeText(row.Hint));
        }

    // A menu's letter yields to a command's key (Alt+V switches the view mode).
    QSet<QString> taken;
    for (const QAction *action : findChildren<QAction *>())
        if (!action->menu())
            for (const QKeySequence &key : action->shortcuts())
                taken.insert(key.toString());
    for (QAction *menu : menuBar()->actions())
        menu->setText(FreeMenuMnemonic(menu->text(), taken));

    // The map pane's two buttons are as wide as the wider caption.
    if (MapPane && MapPane->btnMapFavoritesEdit && MapPane->btnMapSearch) {
        QToolButton *buttons[] = {MapPane->btnMapFavoritesEdit, MapPane->btnMapSearch};
        int width = 0;
        for (QToolButton *button : buttons)
            width = std::max(width, button->fontMetrics().horizontalAdvance(button->text()) + 10);
        for (QToolButton *button : buttons)
            button->setFixedWidth(width);
    }
    if (GSettings && GSettings->Languages)
        GSettings->Languages->UpdateNames();

    SetCrashReportTexts(GSettings ? GSettings->ConfigFileName : QString());
    if (GSettings && GSettings->ToolbarGroups)
        for (const auto &[name, text] : ToolbarGroupCaptions)
            if (TToolbarGroup *group = GSettings->ToolbarGroups->FindGroup(QLatin1String(name)))
                group->Caption = GetUiText2(quint16(text));

    // The restriction of the shown metadata is named after the data area in force.
    QString restriction;
    for (const char *name : {"acImageDataShowExif", "acImageDataShowIPTC", "acImageDataShowXMP", "acImageDataShowSidecar"})
        if (const QAction *area = Action(QLatin1String(name)); area && area->isChecked())
            restriction = area->text();
    Action(QStringLiteral("acImageDataShowFiltered"))->setText(restriction);

    if (MetadataPane) {
        // The tree's header asks for its captions again.
        if (QAbstractItemModel *tree = MetadataPane->tvImageData ? MetadataPane->tvImageData->model() : nullptr)
            emit tree->headerDataChanged(Qt::Horizontal, 0, tree->columnCount() - 1);
        const QDockWidget *metadata = Pane(QStringLiteral("aqdockMetadata"));
        if (metadata->isVisible() && !metadata->isFloating())
            MetadataPane->RefreshImageInfo(nullptr, true);
        MetadataPane->Filters().UpdateFilterInfo();
    }
    if (MapPane)
        MapPane->OnMapDragMarkerMoved(false);
}

void TfrmLodestampMain::LanguageMenuAboutToShow()
{
    QMenu *menu = Menu(QStringLiteral("subLanguage"));
    menu->clear();
    const QString current = GSettings ? GSettings->Language : QString();
    auto *group = new QActionGroup(menu);
    if (GSettings && GSettings->Languages) {
        TLanguages &languages = *GSettings->Languages;
        languages.LoadFromDir(GSettings->LocaleFolder);
        for (int i = 0; i < languages.GetCount(); ++i) {
            const TLanguage *language = languages.GetItem(i);
            QAction *item = menu->addAction(language->GetNativeName());
            // Only a flag of the list's size; another size leaves the item without.
            if (language->Flag.size() == LanguageFlagSize)
                item->setIcon(QPixmap::fromImage(language->Flag));
            const QString code = QString::fromLatin1(language->Code);
            item->setCheckable(true);
            item->setChecked(code.compare(current, Qt::CaseInsensitive) == 0);
            item->setData(code);
            group->addAction(item);
            connect(item, &QAction::triggered, this, [this, code] { SelectLanguage(code); });
        }
    }
    menu->addSeparator();
    QAction *system = menu->addAction(GetUiText(258));
    system->setCheckable(true);
    system->setChecked(current.isEmpty());
    group->addAction(system);
    connect(system, &QAction::triggered, this, [this] { SelectLanguage(QString()); });
}

void TfrmLodestampMain::SelectLanguage(const QString &code)
{
    if (GSettings)
        GSettings->Language = code;
    FServices->Step("Language");
    if (FilePane)
        FilePane->ApplyLanguageTexts();
    FServices->Step("LanguageTexts");
}

void TfrmLodestampMain::OpenHelp(int context)
{
    if (!HelpFile.isEmpty())
        QDesktopServices::openUrl(HelpUrl(HelpFile, context));
}
