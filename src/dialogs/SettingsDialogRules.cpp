// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/SettingsDialogRules.h"

#include "foundation/GeoCoordinate.h"
#include "foundation/Strings.h"
#include "foundation/Strings2.h"
#include "foundation/VirtualKeys.h"
#include "imagedata/FileFormat.h"
#include "platform/CodePage.h"
#include "platform/DateTime.h"
#include "platform/DelphiFormat.h"
#include "settings/ActionShortcuts.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace {

// Indexed by page number, so the order must follow the page constants. A new page without an entry
// here would silently get context 0.
constexpr int HelpContexts[SettingsPageCount] = {4010, 4015, 4020, 4030, 4040, 4043, 4045, 4050, 4060, 4070, 4000};
constexpr double ExampleLatitude = 52.552089;

// Replaces every period, so the text may contain none besides the decimal one.
QString WithUserDecimalSeparator(QString text)
{
    return text.replace(QLatin1Char('.'), platform::userFormatSettings().decimalSeparator);
}

QString WithoutAmpersands(QString caption)
{
    return caption.remove(QLatin1Char('&'));
}

bool IsCommand(const QAction *item)
{
    return !item->isSeparator() && !item->menu();
}

// Depth first through the menus; the captions of the path lead to the item.
bool FindMenuPath(const TMenuItems &menu, QAction *parent, const QString &actionName, QStringList &path,
                  QSet<QAction *> &visited)
{
    // A null parent stands for the top level. The visited set keeps an item that is reachable
    // twice from being searched again, which also ends cycles.
    for (QAction *item : menu.GetItems(parent)) {
        if (item->isSeparator() || visited.contains(item))
            continue;
        visited.insert(item);
        path << WithoutAmpersands(item->text());
        // Unnamed items are left out, or an empty actionName would match the first of them.
        if (!item->objectName().isEmpty() && item->objectName().compare(actionName, Qt::CaseInsensitive) == 0)
            return true;
        if (FindMenuPath(menu, item, actionName, path, visited))
            return true;
        // Undoes this item's caption before its next sibling is tried; on success the path stays
        // as it is and is the result.
        path.removeLast();
    }
    return false;
}

} // namespace

int SettingsPageHelpContext(int page)
{
    return page >= 0 && page < SettingsPageCount ? HelpContexts[page] : 4000;
}

// The two community pages exclude each other: edition 2 has spMavelo, the others spWuro.
bool IsSettingsPageVisible(int page, int edition)
{
    if (page == spWuro)
        return edition != 2;
    if (page == spMavelo)
        return edition == 2;
    return page >= 0 && page < SettingsPageCount;
}

int ValidSettingsPage(int page, int edition)
{
    // A remembered page may be hidden in this edition, such as spWuro in edition 2; the file
    // options page then takes its place.
    return IsSettingsPageVisible(page, edition) ? page : spFileOptions;
}

// Counts the selected formats that have the option on. Of three formats, 0 gives Unchecked, 3
// Checked, and 1 or 2 Grayed. An empty selection gives Unchecked without the gray state.
TSaveOptionBox SaveOptionBoxOf(const std::vector<const TFileFormatOptions *> &selected, int option)
{
    int on = 0;
    for (const TFileFormatOptions *options : selected)
        on += options->GetOption(option) ? 1 : 0;
    TSaveOptionBox box;
    box.AllowGrayed = on != 0 && on != int(selected.size());
    box.State = on == 0 ? TTriState::Unchecked : box.AllowGrayed ? TTriState::Grayed : TTriState::Checked;
    return box;
}

void StoreSaveOptionBox(const std::vector<TFileFormatOptions *> &selected, int option, TTriState state)
{
    // Gray means that the formats differ and each keeps its own value.
    if (state == TTriState::Grayed)
        return;
    for (TFileFormatOptions *options : selected)
        options->SetOption(option, state == TTriState::Checked);
}

// Gray counts as both on and off here, so it enables all three; Checked enables the first two and
// Unchecked only the third.
TSaveOptionEnables SaveOptionEnables(TTriState option0)
{
    const bool sidecar = option0 != TTriState::Unchecked;
    return {sidecar, sidecar, option0 != TTriState::Checked};
}

// Only unchecking can lead to a question, and 0 means there is none. For option 1 the number
// depends on option 2, where Grayed is treated like Unchecked.
int SaveOptionQuestion(int option, TTriState newState, TTriState option2)
{
    if (newState != TTriState::Unchecked)
        return 0;
    if (option == 2)
        return 744;
    if (option == 1)
        return option2 == TTriState::Checked ? 742 : 743;
    return 0;
}

// Where gray is allowed the box returns to it, and StoreSaveOptionBox then leaves the differing
// values alone.
TTriState SaveOptionRevert(bool allowGrayed)
{
    return allowGrayed ? TTriState::Grayed : TTriState::Checked;
}

double ConvertSplitDistance(double value, bool fromFeet, bool toFeet)
{
    // Returning early keeps the value exact when the unit does not change.
    if (fromFeet == toFeet)
        return value;
    return toFeet ? value / MetresPerFoot : value * MetresPerFoot;
}

// The stored distance is in metres, whatever unit is shown.
double SplitMetersToStore(double shown, bool imperial)
{
    return imperial ? shown * MetresPerFoot : shown;
}

// Any value other than 0 and 1, negative ones included, selects choice 2.
int ElevationChoiceOf(int stored)
{
    return stored == 0 || stored == 1 ? stored : 2;
}

int WuroPrivacyIndexOf(int stored)
{
    return stored >= 0 && stored <= 2 ? stored : 3;
}

int WuroPrivacyToStore(int index)
{
    return index >= 0 && index <= 2 ? index : 3;
}

// The list has two entries for a wider stored range: 0 is entry 0, anything else entry 1. Entry 1
// is stored as 3, so a stored 2 comes back as 3.
int MaveloPrivacyIndexOf(int stored)
{
    return stored == 0 ? 0 : 1;
}

int MaveloPrivacyToStore(int index)
{
    return index == 0 ? 0 : 3;
}

// Whole seconds only: 5500 ms is shown as 5 and would be stored as 5000.
int TimeoutSecondsOf(int milliseconds)
{
    return milliseconds / 1000;
}

int TimeoutToStore(int seconds)
{
    return seconds * 1000;
}

int ProxyPortOf(const QString &text)
{
    bool ok = false;
    const int port = text.trimmed().toInt(&ok);
    // Empty, unreadable and out-of-range texts all become 0: "8080" gives 8080, "70000" gives 0.
    return ok && port >= 0 && port <= 65535 ? port : 0;
}

QString GeoNamesUrlForEdit(const QByteArray &url)
{
    QString text = QString::fromUtf8(url);
    // Takes off a single slash, so "host/api/" is shown as "host/api".
    if (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    return text;
}

TCoordinateCaptions CoordinateFormatCaptions(const QString &languageCode, bool withSeconds)
{
    TCoordinateCaptions captions;
    // FormatLatitude returns text in the ANSI code page, hence the conversion before it joins the
    // caption.
    captions.Sexagesimal = GetUiText(975) + QLatin1String(" (") +
                           platform::fromAnsi(FormatLatitude(languageCode, withSeconds, ExampleLatitude)) +
                           QLatin1Char(')');
    captions.Decimal =
        GetUiText(976) + platform::DelphiFormat(QStringLiteral(" (%.6f)"), {ExampleLatitude}, platform::userFormatSettings());
    return captions;
}

// Both examples name the same latitude, since 30 seconds are half a minute. Only the decimal
// separator varies with the user's settings.
QStringList SexagesimalExampleCaptions()
{
    return {WithUserDecimalSeparator(QStringLiteral("N52°33'30.00\"")),
            WithUserDecimalSeparator(QStringLiteral("N52°33.5000'"))};
}

TAccountInfoMessage AccountInfoMessage(bool success, const QString &user, const TGeoNamesSettings::TAccountInfo &info)
{
    if (!success)
        return {GetUiText2(188), true};
    // A successful request can still carry an error reported by the service; it is shown in place
    // of the figures.
    if (!info.Error.isEmpty())
        return {GetUiText2(189) + QLatin1String("\r\n\r\n") + info.Error, true};
    // A negative count means unknown and is shown as "?", while 0 is a real figure.
    const auto number = [](qint32 value) { return value < 0 ? QStringLiteral("?") : QString::number(value); };
    const auto line = [](int id, const QString &value) { return GetUiText2(quint16(id)) + QLatin1String(": ") + value; };
    const QStringList lines{
        line(196, info.ValidTill > 0 ? platform::DateToStr(info.ValidTill) : QStringLiteral("?")),
        line(191, number(info.CreditsTotal)),
        line(192, number(info.CreditsTotalUsed)),
        line(193, number(info.CreditLimitPerHour)),
        line(194, number(info.CreditLimitPerDay)),
        line(195, number(info.CreditLimitPerWeek)),
    };
    return {platform::DelphiFormat(GetUiText2(190) + QLatin1String("\r\n\r\n"), {user.trimmed()}) +
                lines.join(QLatin1String("\r\n")),
            false};
}

// Cameras of the selected images take precedence over the user's own factors.
int InitialCameraViewMode(bool hasCameraKeys, bool hasUserFactors)
{
    if (hasCameraKeys)
        return cvmSelection;
    return hasUserFactors ? cvmCustom : cvmAll;
}

QByteArray CameraKeyOf(const QString &make, const QString &model)
{
    // A make alone identifies no camera, so the key stays empty. Trimming comes last because an
    // empty make leaves a leading space: " X100" becomes "X100".
    if (model.isEmpty())
        return {};
    return platform::toAnsi(make + QLatin1Char(' ') + model).trimmed();
}

std::vector<TVuskCameraCropFactorData> CameraRows(const TVuskCameraCropFactors &table, int mode,
                                                  const QList<QByteArray> &cameraKeys, const QString &filter)
{
    const QString wanted = filter.trimmed().toUpper();
    // Reading both keys as Latin-1 maps each byte to one character, so the comparison does not
    // depend on the system's code page. Duplicate camera keys do no harm.
    const auto selected = [&cameraKeys](const QByteArray &key) {
        for (const QByteArray &camera : cameraKeys)
            if (QString::fromLatin1(camera).compare(QString::fromLatin1(key), Qt::CaseInsensitive) == 0)
                return true;
        return false;
    };
    std::vector<TVuskCameraCropFactorData> rows;
    TVuskCameraCropFactorData entry;
    // GetFactor returns false past the last entry, which ends the loop; the rows keep the table's
    // order.
    for (int i = 0; table.GetFactor(i, entry); ++i) {
        if (mode == cvmSelection && !selected(entry.Name))
            continue;
        // Custom view keeps cameras the user added as well as built-in ones with a changed factor.
        if (mode == cvmCustom && !entry.User && !entry.IsModified())
            continue;
        if (!wanted.isEmpty() && !platform::fromAnsi(entry.Name).toUpper().contains(wanted))
            continue;
        rows.push_back(entry);
    }
    return rows;
}

QString CropFactorText(double factor)
{
    // A factor this close to zero counts as not set and leaves the cell blank; 1.5 is shown as
    // 1.500 with the user's separator.
    if (std::abs(factor) <= 0.001)
        return {};
    return WithUserDecimalSeparator(QString::number(factor, 'f', 3));
}

double ParseCropFactor(const QString &text, double oldFactor)
{
    QString number = text.trimmed();
    // Comma and period both work as decimal separator in any locale. "1,234.5" ends up with two
    // periods, fails to parse and keeps the old factor.
    number.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = number.toDouble(&ok);
    return ok && std::isfinite(value) ? std::clamp(value, CropFactorMin, CropFactorMax) : oldFactor;
}

TCameraRowStyle CameraRowStyle(const TVuskCameraCropFactorData &entry, bool inGlobalTable)
{
    // Tested first, so a changed factor is bold even for a camera the user added; unchanged ones
    // are normal if user-added and grey otherwise.
    if (!inGlobalTable || entry.IsModified())
        return TCameraRowStyle::Bold;
    return entry.User ? TCameraRowStyle::Normal : TCameraRowStyle::Grey;
}

QString CamerasClipboardText(const std::vector<TVuskCameraCropFactorData> &rows)
{
    QStringList lines;
    for (const TVuskCameraCropFactorData &row : rows)
        lines << platform::DelphiFormat(QStringLiteral("%s = %f"), {platform::fromAnsi(row.Name).trimmed(), row.Factor});
    return lines.join(QLatin1String("\r\n"));
}

QString ShortcutCellText(quint16 shortCut, int compareWithDefault)
{
    const QString text = KeySequenceFromShortCut(shortCut).toString(QKeySequence::NativeText);
    // An empty cell reads "removed" only when the comparison gives -1; with another result it
    // stays blank.
    if (text.isEmpty() && compareWithDefault == -1)
        return QStringLiteral("removed");
    return text;
}

// Gives a path such as "File | Save", or the bare action name when no menu holds the action.
QString GetActionMenuPath(const TMenuItems &menu, const QString &actionName)
{
    QStringList path;
    QSet<QAction *> visited;
    if (FindMenuPath(menu, nullptr, actionName, path, visited))
        return path.join(QLatin1String(" | "));
    return actionName;
}

QString FindShortcutOwnerText(const TMenuItems &menu, const TActionShortcuts &shortcuts, quint16 shortCut)
{
    // 0 stands for no shortcut and has no owner, so it is not looked up.
    const TActionShortcut *owner = shortCut ? shortcuts.FindByShortcut(shortCut) : nullptr;
    return owner ? GetActionMenuPath(menu, owner->Name) : QString();
}

TShortcutStates ShortcutStates(bool hasEntry, quint16 typed, quint16 current, bool typedAllowed,
                               int compareWithDefault)
{
    TShortcutStates states;
    states.Edit = hasEntry;
    states.Assign = hasEntry && typed != current && typedAllowed;
    states.SetToDefault = hasEntry && compareWithDefault != 0;
    return states;
}

// With three rows, row 0 can only move down and row 2 only up. No selection (-1) or a single row
// allows neither.
TListMoveStates ListMoveStates(int selected, int count)
{
    return {selected > 0 && selected < count, selected >= 0 && selected < count - 1};
}

TCheckAllStates CheckAllStates(int checked, int count)
{
    return {checked < count, checked > 0};
}

namespace {

// Looks at the direct items only, not into nested submenus.
bool HoldsCommand(const TMenuItems &menu, QAction *submenu)
{
    for (QAction *item : menu.GetItems(submenu))
        if (IsCommand(item))
            return true;
    return false;
}

void AddShortcutChildren(const TMenuItems &menu, const TActionShortcuts &shortcuts, TShortcutNode &node,
                         QSet<QAction *> &visited)
{
    // A menu that directly holds just submenus gets no children, whatever those submenus contain.
    if (!HoldsCommand(menu, node.Item))
        return;
    for (QAction *item : menu.GetItems(node.Item)) {
        if (item->isSeparator() || !item->isVisible() || visited.contains(item))
            continue;
        const bool command = IsCommand(item) && shortcuts.FindByAction(item);
        // The submenu's commands need not be known to the shortcuts, so its node can end up empty.
        const bool submenu = item->menu() && HoldsCommand(menu, item);
        if (!command && !submenu)
            continue;
        visited.insert(item);
        node.Children.push_back({item, {}});
        // The reference to the new child stays valid, as the recursion appends only to that
        // child's own list.
        if (submenu)
            AddShortcutChildren(menu, shortcuts, node.Children.back(), visited);
    }
}

} // namespace

std::vector<TShortcutNode> ShortcutTree(const TMenuItems &menu, const TActionShortcuts &shortcuts)
{
    std::vector<TShortcutNode> roots;
    // Shared by all roots, so an action that sits in several menus appears only where it is met
    // first.
    QSet<QAction *> visited;
    for (QAction *item : menu.GetItems(nullptr)) {
        if (item->isSeparator() || visited.contains(item))
            continue;
        visited.insert(item);
        // Top-level items are kept even when hidden or without children, unlike those further
        // down.
        roots.push_back({item, {}});
        AddShortcutChildren(menu, shortcuts, roots.back(), visited);
    }
    return roots;
}
