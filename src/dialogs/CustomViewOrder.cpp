// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/CustomViewOrder.h"

#include "imagedata/ImageDataFields.h"
#include "platform/IniFile.h"

#include <QStringList>

#include <algorithm>

namespace {

// Keeps the order and visibility of the editor's field groups, stores them in the ini file and
// lets a chooser edit a copy of the shown ids. Load and Apply rebuild the list the same way:
// ClearShown hides every group, then SetShown runs with rising indexes, so the shown groups keep
// that order and the rest stay hidden. In the chooser, m_display and m_selected are parallel
// vectors, so each insert, erase or swap has to touch both.
const QString CustomSection = QStringLiteral("DataEditCustom");
const QString EditSection = QStringLiteral("DataEdit");
const QString ActivePageKey = QStringLiteral("ActivePage");
} // namespace

TCustomViewOrder::TCustomViewOrder()
{
    for (const int fieldId : CustomViewGroupFieldIds)
        m_groups.push_back({fieldId, true});
}

int TCustomViewOrder::FindByFieldId(int fieldId) const
{
    for (int i = 0; i < GetCount(); ++i)
        if (m_groups[size_t(i)].FieldId == fieldId)
            return i;
    return -1;
}

void TCustomViewOrder::ClearShown()
{
    for (TGroup &group : m_groups)
        group.Shown = false;
}

void TCustomViewOrder::SetShown(int fieldId, int index)
{
    const int from = FindByFieldId(fieldId);
    if (from < 0)
        return;
    TGroup group = m_groups[size_t(from)];
    group.Shown = true;
    // The group is taken out before the index is clamped, so the index counts places in the list
    // without it. With 28 groups, index 99 becomes 27, which is the end.
    m_groups.erase(m_groups.begin() + from);
    const int to = std::clamp(index, 0, GetCount());
    m_groups.insert(m_groups.begin() + to, group);
}

std::vector<int> TCustomViewOrder::ShownFieldIds() const
{
    std::vector<int> ids;
    for (const TGroup &group : m_groups)
        if (group.Shown)
            ids.push_back(group.FieldId);
    return ids;
}

void TCustomViewOrder::Load(const platform::IniFile &ini)
{
    if (!ini.SectionExists(CustomSection))
        return;
    ClearShown();
    QStringList keys = ini.keys(CustomSection);
    // This is a text sort, in which "10" comes before "2"; Save therefore pads its numbers to two
    // digits.
    keys.sort(Qt::CaseInsensitive);
    for (int i = 0; i < keys.size(); ++i)
        SetShown(ini.ReadInteger(CustomSection, keys[i], 0), i);
}

void TCustomViewOrder::Save(platform::IniFile &ini) const
{
    // Without erasing first, a shorter list would leave old entries behind: going from five groups
    // to three would keep "04" and "05".
    ini.EraseSection(CustomSection);
    int counter = 0;
    for (const int fieldId : ShownFieldIds()) {
        ++counter;
        ini.WriteInteger(CustomSection, QStringLiteral("%1").arg(counter, 2, 10, QLatin1Char('0')), fieldId & 0x7F);
    }
}

int ReadActivePage(const platform::IniFile &ini, int pageCount)
{
    const int page = ini.ReadInteger(EditSection, ActivePageKey, 0);
    return page >= 0 && page < pageCount ? page : -1;
}

void WriteActivePage(platform::IniFile &ini, int page)
{
    ini.WriteInteger(EditSection, ActivePageKey, page);
}

int CustomViewFixedHeight(int fieldId)
{
    return fieldId == fiSuppCategories || fieldId == fiKeywords ? 100 : 0;
}

void TCustomViewChooser::Add(const std::vector<int> &fieldIds, int focused)
{
    Resize();
    // Decided once, before the loop changes the size. With 14, 21, 32 displayed, adding 40 and 41
    // at index 1 gives 14, 41, 40, 21, 32.
    const bool append = focused < 0 || focused >= int(m_display.size());
    std::fill(m_selected.begin(), m_selected.end(), false);
    for (const int fieldId : fieldIds) {
        const auto old = std::find(m_display.begin(), m_display.end(), fieldId);
        if (old != m_display.end()) {
            // The flag goes first because its position is computed from old, which the erase of
            // m_display invalidates.
            m_selected.erase(m_selected.begin() + (old - m_display.begin()));
            m_display.erase(old);
        }
        const ptrdiff_t index = append ? ptrdiff_t(m_display.size()) : std::min<ptrdiff_t>(focused, ptrdiff_t(m_display.size()));
        m_display.insert(m_display.begin() + index, fieldId);
        m_selected.insert(m_selected.begin() + index, true);
    }
}

void TCustomViewChooser::Select(const std::vector<int> &indexes)
{
    Resize();
    std::fill(m_selected.begin(), m_selected.end(), false);
    for (const int index : indexes)
        if (index >= 0 && index < int(m_selected.size()))
            m_selected[size_t(index)] = true;
}

void TCustomViewChooser::DeleteSelection()
{
    Resize();
    // Runs backwards so that an erase shifts only entries already visited.
    for (size_t i = m_display.size(); i-- > 0;) {
        if (m_selected[i]) {
            m_display.erase(m_display.begin() + ptrdiff_t(i));
            m_selected.erase(m_selected.begin() + ptrdiff_t(i));
        }
    }
}

bool TCustomViewChooser::CanDelete() const
{
    return std::find(m_selected.begin(), m_selected.end(), true) != m_selected.end();
}

bool TCustomViewChooser::CanMoveUp() const
{
    // CanDelete also proves the list is not empty, which front() needs. A selected first entry
    // blocks the whole move.
    return CanDelete() && !m_selected.front();
}

bool TCustomViewChooser::CanMoveDown() const
{
    return CanDelete() && !m_selected.back();
}

void TCustomViewChooser::MoveSelectionUp()
{
    if (!CanMoveUp())
        return;
    // Going upwards moves a selected block as one: A, B, C with B and C selected becomes B, C, A.
    for (size_t i = 1; i < m_display.size(); ++i) {
        if (m_selected[i]) {
            std::swap(m_display[i], m_display[i - 1]);
            std::vector<bool>::swap(m_selected[i], m_selected[i - 1]);
        }
    }
}

void TCustomViewChooser::MoveSelectionDown()
{
    if (!CanMoveDown())
        return;
    // Goes downwards for the same reason; CanMoveDown has ruled out an empty list, so size() - 1
    // cannot wrap.
    for (size_t i = m_display.size() - 1; i-- > 0;) {
        if (m_selected[i]) {
            std::swap(m_display[i], m_display[i + 1]);
            std::vector<bool>::swap(m_selected[i], m_selected[i + 1]);
        }
    }
}

void TCustomViewChooser::Apply(TCustomViewOrder &order) const
{
    order.ClearShown();
    for (size_t i = 0; i < m_display.size(); ++i)
        order.SetShown(m_display[i], int(i));
}
