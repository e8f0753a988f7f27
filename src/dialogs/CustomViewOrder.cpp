// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/CustomViewOrder.h"

#include "imagedata/ImageDataFields.h"
#include "platform/IniFile.h"

#include <QStringList>

#include <algorithm>

namespace {

const QString CustomSection = QStringLiteral("DataEditCustom");
const QString EditSection = QStringLiteral("DataEdit");
const QString ActivePageKey = QStringLiteral("ActivePage");
constexpr int ListPanelHeight = 100;

bool IsListPanel(int fieldId)
{
    return fieldId == fiSuppCategories || fieldId == fiKeywords;
}

} // namespace

TCustomViewOrder::TCustomViewOrder()
{
    for (const int fieldId : CustomViewGroupFieldIds)
        m_groups.push_back({fieldId, true});
}

const TCustomViewOrder::TGroup *TCustomViewOrder::GetItem(int index) const
{
    return index >= 0 && index < GetCount() ? &m_groups[size_t(index)] : nullptr;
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
    keys.sort(Qt::CaseInsensitive);
    for (int i = 0; i < keys.size(); ++i)
        SetShown(ini.ReadInteger(CustomSection, keys[i], 0), i);
}

void TCustomViewOrder::Save(platform::IniFile &ini) const
{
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

std::vector<TCustomViewPlace> ArrangeCustomView(const std::vector<TCustomViewGroupSize> &shown, int boxWidth,
                                                int boxHeight)
{
    int total = 0;
    for (const TCustomViewGroupSize &group : shown)
        total += IsListPanel(group.FieldId) ? ListPanelHeight + 2 : group.Height + 2;
    const int scrollBar = boxHeight - 15 < total ? 20 : 0;

    std::vector<TCustomViewPlace> places;
    int top = 0;
    for (const TCustomViewGroupSize &group : shown) {
        TCustomViewPlace place;
        place.FieldId = group.FieldId;
        place.Top = top;
        place.Left = group.GroupBox ? 1 : 5;
        place.Width = boxWidth - scrollBar - (group.GroupBox ? 5 : 10);
        place.Height = IsListPanel(group.FieldId) ? ListPanelHeight : group.Height;
        places.push_back(place);
        top += place.Height + 2;
    }
    return places;
}
