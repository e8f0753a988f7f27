// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/SelectFieldsModel.h"

#include "foundation/StreamEncoding.h"
#include "imagedata/ImageDataFields.h"
#include "platform/IniFile.h"

#include <QBuffer>

#include <algorithm>
#include <exception>

namespace {

// Holds the state behind a dialog for choosing metadata fields: which fields can be ticked, which
// are, and the extra options of keywords, supplemental categories and dates. UpdateEnabled derives
// the enabled flags from the mode, the include-empty option and each field's state, and unticks
// what it disables. User ticks, single or by group, run through SetChecked, which lets FollowField
// adjust the dependent options. LoadChoice and ChoiceToStore exchange the selection with a stored
// choice, and the two free functions at the end keep that choice in an ini file.
const QString SelectionKey = QStringLiteral("Selection");
const QString KeywordsKey = QStringLiteral("OnlyChangedKeywords");
const QString SuppCategoriesKey = QStringLiteral("OnlyChangedSuppCategories");

bool IsDate(int fieldId)
{
    return fieldId == fiTakenDate || fieldId == fiCreatedDate || fieldId == fiReleaseDate;
}

// Index into the time-zone flags, the reverse of fiTakenDate + date used further down. It holds
// only while the date field ids are consecutive, starting with fiTakenDate.
int DateOfField(int fieldId)
{
    return fieldId - fiTakenDate;
}

} // namespace

const std::vector<int> &SelectFieldIds(TSelectFieldGroup group)
{
    // The ids are listed group by group and not in ascending order; GetSelectedFields sorts its
    // result for that reason.
    static const std::vector<int> location = {14, 19, 18, 15, 21, 22, 23, 24};
    static const std::vector<int> source = {33, 30, 31, 34, 35, 32, 28, 26, 29, 27, 25};
    static const std::vector<int> contact = {48, 49, 50, 51, 52, 53, 54, 55, 56, 57};
    static const std::vector<int> categories = {36, 37, 38};
    static const std::vector<int> dates = {40, 41, 42};
    switch (group) {
    case TSelectFieldGroup::Location:
        return location;
    case TSelectFieldGroup::SourceDescription:
        return source;
    case TSelectFieldGroup::Contact:
        return contact;
    case TSelectFieldGroup::CategoriesKeywords:
        return categories;
    case TSelectFieldGroup::Date:
        // Leaves the switch for the return below it, which gives the function a result on every
        // path.
        break;
    }
    return dates;
}

const std::vector<int> &AllSelectFieldIds()
{
    // Joined once on first use and kept for the life of the program, so callers may hold the
    // reference.
    static const std::vector<int> all = [] {
        std::vector<int> ids;
        for (const auto group : {TSelectFieldGroup::Location, TSelectFieldGroup::SourceDescription,
                                 TSelectFieldGroup::Contact, TSelectFieldGroup::CategoriesKeywords,
                                 TSelectFieldGroup::Date}) {
            const auto &part = SelectFieldIds(group);
            ids.insert(ids.end(), part.begin(), part.end());
        }
        return ids;
    }();
    return all;
}

TSelectFieldsModel::TSelectFieldsModel(std::map<int, TSelectFieldState> fields) : m_fields(std::move(fields))
{
    UpdateEnabled();
}

TSelectFieldState TSelectFieldsModel::State(int fieldId) const
{
    const auto it = m_fields.find(fieldId);
    // An id without an entry gets a fixed state, so callers can ask for any id without checking
    // first.
    return it == m_fields.end() ? TSelectFieldState{true, false, false} : it->second;
}

// Ticks only fields that are enabled now, so the mode and the include-empty option need to be set
// beforehand; enabling a field later does not tick it. The ticks are written directly instead of
// through SetChecked, because FollowField would end the paste start state and override the loaded
// options.
void TSelectFieldsModel::LoadChoice(const QList<int> &fieldIds, bool onlyChangedKeywords,
                                    bool onlyChangedSuppCategories)
{
    // Kept for ChoiceToStore, which needs the loaded ids that could not be ticked this time.
    m_loaded = fieldIds;
    for (const int id : AllSelectFieldIds())
        m_checked[id] = IsEnabled(id) && fieldIds.contains(id);
    // Must follow the loop above, since both options hold only for a field that is ticked and
    // changed.
    m_changedOnlyKeywords = onlyChangedKeywords && IsChecked(fiKeywords) && State(fiKeywords).Changed;
    m_changedOnlySuppCategories =
        onlyChangedSuppCategories && IsChecked(fiSuppCategories) && State(fiSuppCategories).Changed;
}

void TSelectFieldsModel::SetMode(int mode)
{
    // Stored before SetIncludeEmpty runs, because UpdateEnabled reads the mode to pick the rule
    // for dates.
    m_mode = mode;
    if (mode == smTemplate) {
        m_timeZoneOnly.fill(true);
        SetIncludeEmpty(false);
    } else if (mode == smPaste) {
        // Blocks the time-zone options until FollowField sees the first change of a tick.
        m_pasteStart = true;
        SetIncludeEmpty(false);
    }
}

void TSelectFieldsModel::SetIncludeEmpty(bool include)
{
    m_includeEmpty = include;
    UpdateEnabled();
}

void TSelectFieldsModel::UpdateEnabled()
{
    for (const int id : AllSelectFieldIds()) {
        const TSelectFieldState state = State(id);
        // Outside copy mode a date is offered for its time zone: a date with a value but no zone
        // text is enabled for copying and disabled for pasting. Including empty fields enables
        // everything.
        const bool enabled = (m_mode != smCopy && IsDate(id)) ? m_includeEmpty || state.HasTimeZoneText
                                                             : m_includeEmpty || !state.Empty;
        m_enabled[id] = enabled;
        // Keeps the rule that a ticked field is an enabled one. The tick is not remembered, so
        // enabling the field again leaves it unticked.
        if (!enabled)
            m_checked[id] = false;
    }
}

bool TSelectFieldsModel::IsEnabled(int fieldId) const
{
    const auto it = m_enabled.find(fieldId);
    return it != m_enabled.end() && it->second;
}

bool TSelectFieldsModel::IsChecked(int fieldId) const
{
    const auto it = m_checked.find(fieldId);
    return it != m_checked.end() && it->second;
}

// Sets a field's dependent option to its default after a tick: on when the field is ticked and the
// option applies, off otherwise. It also runs when the tick keeps its value, so SelectAll turns an
// option back on that the user had switched off.
void TSelectFieldsModel::FollowField(int fieldId)
{
    m_pasteStart = false;
    if (fieldId == fiKeywords)
        m_changedOnlyKeywords = IsChecked(fieldId) && State(fieldId).Changed;
    else if (fieldId == fiSuppCategories)
        m_changedOnlySuppCategories = IsChecked(fieldId) && State(fieldId).Changed;
    else if (IsDate(fieldId) && m_mode != smTemplate) // a template keeps zones only, always
        m_timeZoneOnly[size_t(DateOfField(fieldId))] =
            IsChecked(fieldId) && m_timeZoneOnlyVisible[size_t(DateOfField(fieldId))];
}

void TSelectFieldsModel::SetChecked(int fieldId, bool checked)
{
    // Ignoring disabled fields here lets the group and select-all methods pass every id without
    // testing it.
    if (!IsEnabled(fieldId))
        return;
    m_checked[fieldId] = checked;
    FollowField(fieldId);
}

void TSelectFieldsModel::SelectGroup(TSelectFieldGroup group, bool all)
{
    for (const int id : SelectFieldIds(group))
        SetChecked(id, all);
}

bool TSelectFieldsModel::IsGroupEnabled(TSelectFieldGroup group) const
{
    const auto &ids = SelectFieldIds(group);
    return std::any_of(ids.begin(), ids.end(), [this](int id) { return IsEnabled(id); });
}

void TSelectFieldsModel::SelectAll()
{
    for (const int id : AllSelectFieldIds())
        SetChecked(id, true);
}

// Replaces the selection instead of adding to it: enabled fields without a change lose their tick.
void TSelectFieldsModel::SelectChanged()
{
    for (const int id : AllSelectFieldIds())
        if (IsEnabled(id))
            SetChecked(id, State(id).Changed);
}

void TSelectFieldsModel::SelectNone()
{
    for (const int id : AllSelectFieldIds())
        SetChecked(id, false);
}

bool TSelectFieldsModel::HasChangedFields() const
{
    const auto &ids = AllSelectFieldIds();
    // Looks at the field states alone, so a changed field counts even while it is disabled.
    return std::any_of(ids.begin(), ids.end(), [this](int id) { return State(id).Changed; });
}

bool TSelectFieldsModel::IsOkEnabled() const
{
    return !GetSelectedFields().empty();
}

std::vector<int> TSelectFieldsModel::GetSelectedFields() const
{
    std::vector<int> ids;
    for (const int id : AllSelectFieldIds())
        if (IsChecked(id))
            ids.push_back(id);
    // Callers get ascending ids: ticks on 14, 19, 18 and 15, met in that group order, come out as
    // 14, 15, 18, 19.
    std::sort(ids.begin(), ids.end());
    return ids;
}

// Adds the loaded ids that are disabled now, so a field that merely cannot be chosen this time is
// not lost from the stored choice. With 14 and 36 loaded, 36 disabled and 14 unticked by the user,
// only 36 is stored.
QList<int> TSelectFieldsModel::ChoiceToStore() const
{
    QList<int> ids;
    for (const int id : GetSelectedFields())
        ids.append(id);
    for (const int id : AllSelectFieldIds())
        if (!IsEnabled(id) && m_loaded.contains(id) && !ids.contains(id))
            ids.append(id);
    return ids;
}

bool TSelectFieldsModel::ChangedItemsOnly(int fieldId) const
{
    // False for any field other than these two, which are the ones made up of separate items.
    return fieldId == fiKeywords ? m_changedOnlyKeywords : fieldId == fiSuppCategories && m_changedOnlySuppCategories;
}

bool TSelectFieldsModel::IsChangedItemsOnlyEnabled(int fieldId) const
{
    return IsChecked(fieldId) && State(fieldId).Changed;
}

// Expects fiKeywords or fiSuppCategories; every other id is treated as the latter once it passes
// the check. A field that is unticked or unchanged keeps its option as it is.
void TSelectFieldsModel::SetChangedItemsOnly(int fieldId, bool checked)
{
    if (!IsChangedItemsOnlyEnabled(fieldId))
        return;
    (fieldId == fiKeywords ? m_changedOnlyKeywords : m_changedOnlySuppCategories) = checked;
}

// Takes the index of a date, counted from 0, and not a field id. Hiding the option also clears it,
// while showing it leaves it off until the user or a new tick sets it.
void TSelectFieldsModel::SetTimeZoneOnlyVisible(int date, bool visible)
{
    m_timeZoneOnlyVisible[size_t(date)] = visible;
    if (!visible)
        m_timeZoneOnly[size_t(date)] = false;
}

bool TSelectFieldsModel::IsTimeZoneOnlyEnabled(int date) const
{
    // In a template the option is fixed, and right after paste mode is set it waits for the first
    // tick; SetTimeZoneOnly does nothing in either case.
    if (m_mode == smTemplate || m_pasteStart)
        return false;
    return IsChecked(fiTakenDate + date);
}

void TSelectFieldsModel::SetTimeZoneOnly(int date, bool checked)
{
    if (IsTimeZoneOnlyEnabled(date) && m_timeZoneOnlyVisible[size_t(date)])
        m_timeZoneOnly[size_t(date)] = checked;
}

TSelectFieldsChoice ReadSelectFieldsChoice(platform::IniFile &ini, const QString &section)
{
    TSelectFieldsChoice choice;
    // Both options default to on when the section has no entry for them.
    choice.OnlyChangedKeywords = ini.ReadBool(section, KeywordsKey, true);
    choice.OnlyChangedSuppCategories = ini.ReadBool(section, SuppCategoriesKey, true);
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    ReadStreamFromIni(ini, section, SelectionKey, buffer);
    // Reading the entry left the position behind the data, so the buffer is rewound before it is
    // decoded.
    buffer.seek(0);
    QList<int> numbers;
    try {
        ReadIntegerArray(numbers, buffer);
    } catch (const std::exception &) {
        // The numbers are dropped, but the two options read above are still returned.
        return choice; // a broken value is an empty choice
    }
    for (const int number : numbers) {
        // The file holds persistent numbers instead of field ids, so each is translated back; a
        // number that yields no positive id is left out.
        const int id = GetFieldIdByPersistentNumber(number);
        if (id > 0)
            choice.FieldIds.append(id);
    }
    return choice;
}

void WriteSelectFieldsChoice(platform::IniFile &ini, const QString &section, const TSelectFieldsChoice &choice)
{
    QList<int> numbers;
    for (const int id : choice.FieldIds)
        numbers.append(GetFieldPersistentNumber(id));
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    WriteIntegerArray(buffer, numbers);
    // Rewound so that the data is read from its start when it is written to the ini file.
    buffer.seek(0);
    // All three writes go through the object the batch hands in, which keeps the selection and its
    // two options in one batch.
    ini.Batch([&](platform::IniFile &changes) {
        WriteStreamToIni(changes, section, SelectionKey, buffer);
        changes.WriteBool(section, KeywordsKey, choice.OnlyChangedKeywords);
        changes.WriteBool(section, SuppCategoriesKey, choice.OnlyChangedSuppCategories);
    });
}
