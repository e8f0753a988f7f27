// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The rules of the field-selection dialog apart from its check boxes: which
// field boxes are enabled and ticked in each mode, what the group and global
// buttons do, when OK is possible, which options follow a field, and the
// choice remembered per purpose in "config.ini".
#include <QList>
#include <QString>

#include <array>
#include <map>
#include <vector>

namespace platform {
class IniFile;
}

// What the dialog needs to know of one field of the record it offers.
struct TSelectFieldState {
    bool Empty = false;           // no value
    bool Changed = false;         // differs from the value read from the file
    bool HasTimeZoneText = false; // dates: an offset is kept for the date
};

// The field boxes by group, in the dialog's order.
enum class TSelectFieldGroup { Location, SourceDescription, Contact, CategoriesKeywords, Date };
[[nodiscard]] const std::vector<int> &SelectFieldIds(TSelectFieldGroup group);
[[nodiscard]] const std::vector<int> &AllSelectFieldIds();

class TSelectFieldsModel {
public:
    enum TMode : int { smCopy = 0, smTemplate = 1, smPaste = 2 };
    enum TDate : int { dtTaken = 0, dtCreated = 1, dtReleased = 2 };

    // States of fields missing from the map count as empty and unchanged.
    explicit TSelectFieldsModel(std::map<int, TSelectFieldState> fields);

    // The remembered choice (field ids) and the two "changed items only"
    // wishes: ticks every enabled box of the choice.
    void LoadChoice(const QList<int> &fieldIds, bool onlyChangedKeywords, bool onlyChangedSuppCategories);
    void SetMode(int mode);
    [[nodiscard]] int Mode() const { return m_mode; }

    // "Include Empty Values": off disables (and unticks) the boxes of empty fields.
    void SetIncludeEmpty(bool include);
    [[nodiscard]] bool IncludeEmpty() const { return m_includeEmpty; }

    [[nodiscard]] bool IsEnabled(int fieldId) const;
    [[nodiscard]] bool IsChecked(int fieldId) const;
    // A click on a box (ignored for a disabled one).
    void SetChecked(int fieldId, bool checked);
    // A group's "All" or "None" (the group buttons are enabled when it has an
    // enabled box).
    void SelectGroup(TSelectFieldGroup group, bool all);
    [[nodiscard]] bool IsGroupEnabled(TSelectFieldGroup group) const;
    void SelectAll();
    void SelectChanged();
    void SelectNone();
    // "Changed" is offered only when a field differs.
    [[nodiscard]] bool HasChangedFields() const;

    [[nodiscard]] bool IsOkEnabled() const;
    // Ascending ids of the ticked boxes.
    [[nodiscard]] std::vector<int> GetSelectedFields() const;
    // What OK stores: the ticked fields and those of the loaded choice whose
    // boxes are disabled now (empty this time).
    [[nodiscard]] QList<int> ChoiceToStore() const;

    // The "Changed Items Only" options of supplemental categories and keywords.
    [[nodiscard]] bool ChangedItemsOnly(int fieldId) const;
    [[nodiscard]] bool IsChangedItemsOnlyEnabled(int fieldId) const;
    void SetChangedItemsOnly(int fieldId, bool checked);

    // The "Timezone only" option of a date.
    void SetTimeZoneOnlyVisible(int date, bool visible);
    [[nodiscard]] bool IsTimeZoneOnlyVisible(int date) const { return m_timeZoneOnlyVisible[size_t(date)]; }
    [[nodiscard]] bool TimeZoneOnly(int date) const { return m_timeZoneOnly[size_t(date)]; }
    [[nodiscard]] bool IsTimeZoneOnlyEnabled(int date) const;
    void SetTimeZoneOnly(int date, bool checked);

private:
    [[nodiscard]] TSelectFieldState State(int fieldId) const;
    void UpdateEnabled();
    void FollowField(int fieldId);

    std::map<int, TSelectFieldState> m_fields;
    std::map<int, bool> m_checked;
    std::map<int, bool> m_enabled;
    QList<int> m_loaded;
    int m_mode = smCopy;
    bool m_includeEmpty = true;
    bool m_changedOnlyKeywords = false;
    bool m_changedOnlySuppCategories = false;
    std::array<bool, 3> m_timeZoneOnly{};
    std::array<bool, 3> m_timeZoneOnlyVisible{true, true, true};
    bool m_pasteStart = false; // in paste mode the options start disabled
};

// The stored choice of a section ("Data\Edit\Copy", "Data\Edit\Paste",
// "Data\Edit\Save"): key "Selection" holds a stream of an integer array of
// persistent field numbers; "OnlyChangedKeywords" and
// "OnlyChangedSuppCategories" default to true. A missing or broken value
// gives an empty choice.
struct TSelectFieldsChoice {
    QList<int> FieldIds;
    bool OnlyChangedKeywords = true;
    bool OnlyChangedSuppCategories = true;
};
[[nodiscard]] TSelectFieldsChoice ReadSelectFieldsChoice(platform::IniFile &ini, const QString &section);
void WriteSelectFieldsChoice(platform::IniFile &ini, const QString &section, const TSelectFieldsChoice &choice);
