// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/ToolbarGroups.h"

#include "platform/IniFile.h"
#include "settings/ActionShortcuts.h"

#include <QAction>
#include <QPainter>

#include <algorithm>

namespace {

// Group names and component names match without regard to case, so a settings file that spells
// them differently still finds them.
bool SameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Moves one element so that it ends at index "to" of the finished list. With A B C D, from 0 to 2,
// the erase leaves B C D and the insert at 2 gives B C A D.
template <typename T>
void MoveTo(std::vector<std::unique_ptr<T>> &list, int from, int to)
{
    // The upper limit is the last index of the full list; after the erase that same number is the
    // end position, so a large index puts the element last.
    to = std::clamp(to, 0, int(list.size()) - 1);
    // A failed lookup arrives here as -1 and moves nothing.
    if (from < 0 || from == to)
        return;
    // The pointer moves, the object does not, so pointers to groups and controls handed out
    // earlier stay valid.
    std::unique_ptr<T> moved = std::move(list[size_t(from)]);
    list.erase(list.begin() + from);
    list.insert(list.begin() + to, std::move(moved));
}

// Orders a list by the positions another set gives its elements; elements
// the other set lacks go first, as a move to position 0 puts them.
template <typename T, typename Position>
void OrderBy(std::vector<std::unique_ptr<T>> &list, Position position)
{
    // A lacking element has position -1, so positions 2, -1, 0 come out as -1, 0, 2. The sort is
    // stable, so several lacking elements keep their order among themselves.
    std::stable_sort(list.begin(), list.end(), [&](const auto &a, const auto &b) { return position(*a) < position(*b); });
}

} // namespace

// Visible is a copy taken now. Later changes to it stay in the model until ApplyToToolbar writes
// them to the toolbar.
TToolbarGroupControl::TToolbarGroupControl(TToolbar &toolbar, QObject *item)
    : Item(item), Visible(toolbar.IsItemVisible(item)), FToolbar(toolbar)
{
}

QString TToolbarGroupControl::GetCaption() const
{
    if (QString page = FToolbar.ItemPageCaption(Item); !page.isEmpty())
        return page;
    if (!FToolbar.IsSubmenu(Item))
        if (const QAction *action = FToolbar.BoundAction(Item))
            return action->text();
    return FToolbar.ItemCaption(Item);
}

void TToolbarGroup::AddControl(QObject *item)
{
    FControls.push_back(std::make_unique<TToolbarGroupControl>(FToolbar, item));
}

// The -1 for an item of another group is understood by GetControl, which answers null, and by
// MoveTo, which does nothing.
int TToolbarGroup::IndexOfItem(const QObject *item) const
{
    for (int i = 0; i < GetControlCount(); ++i)
        if (FControls[size_t(i)]->Item == item)
            return i;
    return -1;
}

TToolbarGroupControl *TToolbarGroup::GetControl(int index) const
{
    return index >= 0 && index < GetControlCount() ? FControls[size_t(index)].get() : nullptr;
}

TToolbarGroupControl *TToolbarGroup::FindControl(const QObject *item) const
{
    return GetControl(IndexOfItem(item));
}

void TToolbarGroup::MoveControl(const QObject *item, int index)
{
    MoveTo(FControls, IndexOfItem(item), index);
}

TToolbarGroups::TToolbarGroups(TToolbar &toolbar)
    : FToolbar(toolbar)
{
    Build();
}

// Only names and captions come from the other set; order and visibility are read afresh from the
// toolbar, and Assign is what carries those over. Groups are matched through their first item,
// because the numbers Build gives follow the present order and may differ from the names in the
// other set.
TToolbarGroups::TToolbarGroups(const TToolbarGroups &other)
    : FToolbar(other.FToolbar)
{
    Build();
    for (const auto &group : FGroups) {
        const TToolbarGroupControl *first = group->GetControl(0);
        // A group without controls has nothing to be matched by and keeps its number as its name.
        if (const TToolbarGroup *named = first ? other.FindGroupOfItem(first->Item) : nullptr) {
            group->Name = named->Name;
            group->Caption = named->Caption;
        }
    }
}

TToolbarGroups::~TToolbarGroups() = default;

// Items A B, two separators, C and a last separator give group "1" with A and B and group "2" with
// C. Controls made before the call are destroyed, so pointers to them must not be kept across it.
void TToolbarGroups::Build()
{
    FGroups.clear();
    const QList<QObject *> items = FToolbar.GetItems();
    TToolbarGroup *current = nullptr;
    int counter = 0;
    for (qsizetype i = 0; i < items.size(); ++i) {
        QObject *item = items[i];
        if (FToolbar.IsSeparator(item)) {
            // A run of separators starts one group, and none at the end.
            while (i + 1 < items.size() && FToolbar.IsSeparator(items[i + 1]))
                ++i;
            if (i + 1 >= items.size())
                break;
            FGroups.push_back(std::make_unique<TToolbarGroup>(FToolbar, QString::number(++counter)));
            current = FGroups.back().get();
            continue;
        }
        // A toolbar that does not begin with a separator gets its first group here; with a leading
        // separator the group already exists, and it is "1" either way.
        if (!current) {
            FGroups.push_back(std::make_unique<TToolbarGroup>(FToolbar, QString::number(++counter)));
            current = FGroups.back().get();
        }
        const QAction *action = FToolbar.BoundAction(item);
        // A button whose action is invisible or a hidden command is left out of the model, so
        // ApplyToToolbar neither moves nor shows it. A button that is merely hidden on the toolbar
        // is kept, with Visible off.
        if (FToolbar.IsButton(item) && !(action && (!action->isVisible() || IsHiddenCommand(action))))
            current->AddControl(item);
    }
}

void TToolbarGroups::Assign(const TToolbarGroups &other)
{
    // The sorts below ask the other set for positions while they rearrange this one, so the two
    // must not be the same object.
    if (&other == this)
        return;
    // Groups are matched by name, which is why a copy takes over the names first.
    OrderBy(FGroups, [&](const TToolbarGroup &g) { return other.IndexOfGroup(g.Name); });
    for (const auto &group : FGroups) {
        OrderBy(group->FControls, [&](const TToolbarGroupControl &c) { return other.IndexOfItem(c.Item); });
        // An item the other set lacks becomes hidden, as GetItemVisible answers false for it.
        for (const auto &control : group->FControls)
            control->Visible = other.GetItemVisible(control->Item);
    }
}

TToolbarGroup *TToolbarGroups::GetGroup(int index) const
{
    return index >= 0 && index < GetCount() ? FGroups[size_t(index)].get() : nullptr;
}

int TToolbarGroups::IndexOfGroup(const QString &name) const
{
    for (int i = 0; i < GetCount(); ++i)
        if (SameName(FGroups[size_t(i)]->Name, name))
            return i;
    return -1;
}

TToolbarGroup *TToolbarGroups::FindGroup(const QString &name) const
{
    return GetGroup(IndexOfGroup(name));
}

TToolbarGroup *TToolbarGroups::FindGroupOfItem(const QObject *item) const
{
    for (const auto &group : FGroups)
        if (group->IndexOfItem(item) >= 0)
            return group.get();
    return nullptr;
}

TToolbarGroupControl *TToolbarGroups::FindControlByName(const QString &name) const
{
    for (const auto &group : FGroups)
        for (const auto &control : group->FControls)
            if (SameName(control->Item->objectName(), name))
                return control.get();
    return nullptr;
}

// The index counts within the item's own group: with A B in one group and C in the next, C has
// index 0.
int TToolbarGroups::IndexOfItem(const QObject *item) const
{
    const TToolbarGroup *group = FindGroupOfItem(item);
    return group ? group->IndexOfItem(item) : -1;
}

bool TToolbarGroups::GetItemVisible(const QObject *item) const
{
    const TToolbarGroup *group = FindGroupOfItem(item);
    // FindControl cannot be null here, since the group was found by this very item.
    return group && group->FindControl(item)->Visible;
}

void TToolbarGroups::MoveGroup(const QString &name, int index)
{
    MoveTo(FGroups, IndexOfGroup(name), index);
}

void TToolbarGroups::MoveItem(const QObject *item, int index)
{
    if (TToolbarGroup *group = FindGroupOfItem(item))
        group->MoveControl(item, index);
}

void TToolbarGroups::SetItemVisible(const QObject *item, bool visible)
{
    if (TToolbarGroup *group = FindGroupOfItem(item))
        group->FindControl(item)->Visible = visible;
}

void TToolbarGroups::DrawItemImage(QObject *item, QPainter &painter, const QPoint &position) const
{
    const QIcon icon = FToolbar.ItemIcon(item);
    if (!icon.isNull())
        painter.drawPixmap(position, icon.pixmap(16, 16));
}

// Groups A B and C give separators at 0 and 3, A and B at 1 and 2, and C at 4. The old separators
// must go first, or they would take up positions counted here.
void TToolbarGroups::ApplyToToolbar()
{
    // Each step on its own: a step the toolbar refuses is skipped.
    const auto step = [](auto &&f) {
        try {
            f();
        } catch (...) {
        }
    };
    step([&] { FToolbar.RemoveSeparators(); });
    int position = 0;
    for (const auto &group : FGroups) {
        step([&] { FToolbar.InsertSeparator(position); });
        ++position;
        for (const auto &control : group->FControls) {
            // Move and visibility form one step, so an item whose move is refused keeps its
            // visibility too. The position still advances afterwards, which leaves the places of
            // the later items unchanged.
            step([&] {
                FToolbar.MoveItem(control->Item, position);
                FToolbar.SetItemVisible(control->Item, control->Visible);
            });
            ++position;
        }
    }
}

// Position and visibility decide; captions are not compared. A group or item the other set lacks
// has index -1 there and so counts as a difference.
bool TToolbarGroups::DiffersFrom(const TToolbarGroups &other) const
{
    for (int i = 0; i < GetCount(); ++i) {
        const TToolbarGroup &group = *FGroups[size_t(i)];
        if (other.IndexOfGroup(group.Name) != i)
            return true;
        for (int j = 0; j < group.GetControlCount(); ++j) {
            const TToolbarGroupControl &control = *group.FControls[size_t(j)];
            if (other.IndexOfItem(control.Item) != j || other.GetItemVisible(control.Item) != control.Visible)
                return true;
        }
    }
    return false;
}

// The prefix "Toolbar.Files" gives "Toolbar.Files.Groups".
QString TToolbarGroups::GroupsSection(const QString &prefix)
{
    return prefix.isEmpty() ? QStringLiteral("Groups") : prefix + QStringLiteral(".Groups");
}

// The prefix "Toolbar.Files" and group "2" give "Toolbar.Files.Controls.2".
QString TToolbarGroups::ControlsSection(const QString &prefix, const QString &groupName)
{
    return (prefix.isEmpty() ? QStringLiteral("Controls.") : prefix + QStringLiteral(".Controls.")) + groupName;
}

void TToolbarGroups::SaveToIni(platform::IniFile &ini, const QString &prefix) const
{
    const QString groups = GroupsSection(prefix);
    // Without the erase, higher numbers from a longer earlier list would remain. The same holds
    // for each controls section below.
    ini.EraseSection(groups);
    for (int i = 0; i < GetCount(); ++i) {
        const TToolbarGroup &group = *FGroups[size_t(i)];
        ini.WriteString(groups, QString::number(i + 1), group.Name);
        const QString controls = ControlsSection(prefix, group.Name);
        ini.EraseSection(controls);
        for (int j = 0; j < group.GetControlCount(); ++j) {
            const TToolbarGroupControl &control = *group.FControls[size_t(j)];
            ini.WriteString(controls, QString::number(j + 1),
                            control.Item->objectName() + (control.Visible ? QStringLiteral(",1") : QStringLiteral(",0")));
        }
    }
}

// Places are filled from the front, so a move to k leaves the earlier ones alone. For groups 1 2 3
// and stored order 3 1 2, the first move already gives 3 1 2 and the others change nothing. An
// unknown name is ignored, and place k keeps the group it holds.
void TToolbarGroups::LoadFromIni(const QString &fileName, const QString &prefix)
{
    const platform::IniFile ini(fileName);
    const QString groups = GroupsSection(prefix);
    for (int k = 0; k < GetCount(); ++k) {
        const QString name = ini.ReadString(groups, QString::number(k + 1), QString());
        if (!name.isEmpty())
            MoveGroup(name, k);
        // Taken after the move, so the controls read are those of the group now at k.
        const TToolbarGroup &group = *FGroups[size_t(k)];
        const QString controls = ControlsSection(prefix, group.Name);
        for (int i = 0; i < group.GetControlCount(); ++i) {
            const QString value = ini.ReadString(controls, QString::number(i + 1), QString());
            const qsizetype comma = value.indexOf(QLatin1Char(','));
            const QString component = comma < 0 ? value : value.left(comma);
            // The name is sought in all groups. A control found in another group is moved within
            // that group, as MoveItem never crosses groups.
            TToolbarGroupControl *control = component.isEmpty() ? nullptr : FindControlByName(component);
            if (!control)
                continue;
            // Only an exact "0" after the comma hides the control; an entry without a comma shows
            // it.
            control->Visible = comma < 0 || value.mid(comma + 1) != QLatin1String("0");
            MoveItem(control->Item, i);
        }
    }
}
