// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/EditCommandsIptc.h"

#include "dialogs/ufrmIptCodepageSaveWarning.h"
#include "foundation/Translation.h"
#include "foundation/ui/MessageDialog.h"
#include "imagedata/FileFormat.h"
#include "imagedata/ImageData.h"
#include "mainwindow/EditCommands.h"
#include "mainwindow/ufrmLodestampMain.h"
#include "platform/CodePage.h"
#include "settings/CodePages.h"
#include "settings/Settings.h"

#include <QMenu>

namespace {

// Builds the menu that picks the code page for IPTC texts, and runs the code-page check that
// precedes a save. The menu is first made as a plain list of entries, with no widgets involved,
// and BuildIptcCodingMenu then turns that list into actions and nested submenus. A click only
// calls the window's hook with the page number. The check saves the changed images dry into one
// shared log and opens the warning dialog only if that log received entries.
TIptcMenuEntry pageEntry(const QString &caption, int codePage, int current)
{
    // Kind is left at its default, so that default has to be the code-page kind for the menu to
    // make a clickable action of it.
    TIptcMenuEntry entry;
    entry.Caption = caption;
    entry.CodePage = codePage;
    entry.Checked = codePage == current;
    return entry;
}

TIptcMenuEntry separator()
{
    TIptcMenuEntry entry;
    entry.Kind = TIptcMenuEntry::TKind::Separator;
    return entry;
}

} // namespace

// A page can appear in several sections, and each copy is ticked by comparing its number with
// current: with current and systemAnsi both 1252, the system entry and the 1252 entry of the fixed
// list are both checked.
std::vector<TIptcMenuEntry> BuildIptcCodingMenuModel(const TCodePages &codePages, const QList<int> &recent,
                                                     int current, int systemAnsi)
{
    std::vector<TIptcMenuEntry> menu;
    const auto name = [&](int number) { return QString::fromUtf8(codePages.GetName(number)); };
    // A single recent page gets no section of its own; the list then starts with a separator,
    // which QMenu hides by default.
    if (recent.size() > 1)
        for (int page : recent)
            menu.push_back(pageEntry(name(page), page, current));
    menu.push_back(separator());
    menu.push_back(pageEntry(QStringLiteral("%1 (%2)").arg(GetText("Sytem Default"), name(systemAnsi)), systemAnsi,
                             current));
    menu.push_back(separator());
    for (int page : {1252, 850, 1250, 852, 65001})
        if (!name(page).isEmpty())
            menu.push_back(pageEntry(name(page), page, current));
    menu.push_back(separator());
    for (int g = 0; g < codePages.GetGroupCount(); ++g) {
        const QByteArray group = codePages.GetGroupName(g);
        TIptcMenuEntry sub;
        sub.Kind = TIptcMenuEntry::TKind::Submenu;
        sub.Caption = group.isEmpty() ? GetText("Others") : QString::fromUtf8(group);
        for (int i = 0; i < codePages.GetGroupItemCount(group); ++i) {
            const TCodePage *page = codePages.GetGroupItem(group, i);
            sub.Children.push_back(pageEntry(QString::fromUtf8(page->Name), page->Number, current));
        }
        menu.push_back(std::move(sub));
    }
    return menu;
}

int TEditCommands::SystemAnsiCodePage()
{
    return platform::systemAnsiCodePage();
}

void TEditCommands::BuildIptcCodingMenu(QMenu *menu)
{
    // The group submenus of the last opening go with their entries.
    qDeleteAll(menu->findChildren<QMenu *>(Qt::FindDirectChildrenOnly));
    menu->clear();
    QList<int> recent;
    if (GSettings)
        for (int i = 0; i < GSettings->GetRecentIptcCodepageCount(); ++i)
            recent << GSettings->GetRecentIptcCodepage(i);
    const bool enabled = !FWindow.Busy.Working;
    // A named std::function rather than auto, because the lambda calls itself for submenus.
    const std::function<void(QMenu *, const std::vector<TIptcMenuEntry> &)> fill =
        [&](QMenu *target, const std::vector<TIptcMenuEntry> &entries) {
            for (const TIptcMenuEntry &entry : entries) {
                switch (entry.Kind) {
                case TIptcMenuEntry::TKind::Separator: target->addSeparator(); break;
                case TIptcMenuEntry::TKind::Submenu: fill(target->addMenu(entry.Caption), entry.Children); break;
                case TIptcMenuEntry::TKind::CodePage: {
                    QAction *action = target->addAction(entry.Caption);
                    action->setCheckable(true);
                    action->setChecked(entry.Checked);
                    action->setEnabled(enabled);
                    action->setData(entry.CodePage);
                    // Copied by value since the click comes long after the temporary model, and
                    // entry with it, is gone.
                    const int page = entry.CodePage;
                    connect(action, &QAction::triggered, this, [this, page] {
                        if (IptcCodePageClicked)
                            IptcCodePageClicked(page);
                    });
                    break;
                }
                }
            }
        };
    fill(menu, BuildIptcCodingMenuModel(GCodePages(), recent, IptcCodePage, SystemAnsiCodePage()));
}

void TEditCommands::SimulateSave(TimageData &image, TImageDataLogItems &log) const
{
    TImageDataSaveRequest request = MakeSaveRequest(CurrentSaveOptions(), FormatOptionsList(), image.GetFileName());
    request.Simulate = true;
    (void)image.Save(request, log);
}

// Covers every changed image, not just the selected ones. Simulate must be set, as calling an
// empty std::function throws.
int TEditCommands::CheckIptcCodePagesBeforeSave()
{
    TImageDataLogItems log;
    SetWaitCursor(true);
    try {
        for (TimageData *image : ChangedImages(false))
            Simulate(*image, log);
    } catch (...) {
        SetWaitCursor(false);
        throw;
    }
    SetWaitCursor(false);
    // Also the way out when no image has changed: no dialog appears.
    if (log.GetCount() == 0)
        return mrOk;
    TfrmIptCodepageSaveWarning warning(&FWindow, GSettings, &log);
    // Lets the dialog repeat the dry save through the same hook, so a replaced Simulate applies
    // there too.
    warning.Simulate = [this](TimageData &image, TImageDataLogItems &into) { Simulate(image, into); };
    const int result = FWindow.ShowModal(warning);
    warning.RestoreCodePages(result);
    return result;
}
