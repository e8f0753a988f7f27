// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Which field groups of the image-data editor its custom view shows, in what
// order, and where they go on its scroll box; stored in "config.ini" under
// "DataEditCustom" ("01", "02", ... = field id) beside "DataEdit"
// "ActivePage". The editor's widgets follow this list.
#include <array>
#include <vector>

namespace platform {
class IniFile;
}

// The movable groups by their field ids, in the order they are registered:
// position, location, the source and description panels, category,
// supplemental categories, keywords, the contact panels, the three dates.
inline constexpr std::array<int, 28> CustomViewGroupFieldIds = {
    14, 21, 32, 33, 30, 34, 35, 31, 28, 29, 26, 27, 36, 37, 38, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 40, 41, 42};

class TCustomViewOrder {
public:
    struct TGroup {
        int FieldId = 0;
        bool Shown = true;
    };

    // Every registered group shown, in registration order.
    TCustomViewOrder();

    [[nodiscard]] int GetCount() const { return int(m_groups.size()); }
    // The index of the group of a field, -1 for none.
    [[nodiscard]] int FindByFieldId(int fieldId) const;
    void ClearShown();
    // Shows the group of the field and moves it to the index (clamped to the
    // list); a field without group changes nothing.
    void SetShown(int fieldId, int index);
    [[nodiscard]] std::vector<int> ShownFieldIds() const;

    // With a "DataEditCustom" section: only the groups it names are shown, in
    // the order of its keys sorted ignoring case; without one all stay shown.
    void Load(const platform::IniFile &ini);
    // Replaces the section by the shown groups in list order.
    void Save(platform::IniFile &ini) const;

private:
    std::vector<TGroup> m_groups;
};

// "DataEdit" "ActivePage" when it names one of the pages, else -1 (the form's
// default page stays).
[[nodiscard]] int ReadActivePage(const platform::IniFile &ini, int pageCount);
void WriteActivePage(platform::IniFile &ini, int page);

// The height a group takes on the custom view: 100 pixels for the two
// line-list panels (categories, keywords), 0 for every other group, which
// keeps its own.
[[nodiscard]] int CustomViewFixedHeight(int fieldId);

// The custom-view chooser's list of displayed groups (field ids, 0 for a
// group without field) with its selection, apart from its list widgets.
class TCustomViewChooser {
public:
    explicit TCustomViewChooser(const TCustomViewOrder &order) : m_display(order.ShownFieldIds()) {}

    [[nodiscard]] const std::vector<int> &Display() const { return m_display; }
    [[nodiscard]] const std::vector<bool> &Selected() const { return m_selected; }

    // Adds the chosen fields in order at the focused entry (-1: appended):
    // an entry already displayed moves there instead of being doubled, and
    // several fields added at one point end up in reverse order. The added
    // entries become the selection.
    void Add(const std::vector<int> &fieldIds, int focused);
    void Select(const std::vector<int> &indexes);
    void DeleteSelection();
    void MoveSelectionUp();
    void MoveSelectionDown();
    [[nodiscard]] bool CanMoveUp() const;
    [[nodiscard]] bool CanMoveDown() const;
    [[nodiscard]] bool CanDelete() const;
    // OK: the displayed entries become the shown groups, in this order.
    void Apply(TCustomViewOrder &order) const;

private:
    void Resize() { m_selected.resize(m_display.size(), false); }

    std::vector<int> m_display;
    std::vector<bool> m_selected = std::vector<bool>(m_display.size(), false);
};
