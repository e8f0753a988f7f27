// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Histories of recently used texts of the editable image-data fields, kept in
// "config.ini" in one section per field ("Edit\History\<number>", the number
// being the field's persistent number). These routines know nothing about
// widgets: a form hands in the item lists of its field combo boxes.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <map>
#include <utility>
#include <vector>

namespace platform {
class IniFile;
}

// Longest history that adding a text leaves; lists read from the file or
// filled elsewhere are not cut.
inline constexpr int MaxFieldHistory = 100;

// False for country code, country and the three dates, which keep no history,
// and for ids that are no field.
[[nodiscard]] bool FieldHasHistory(int fieldId);
// "Edit\History\" followed by the field's persistent number.
[[nodiscard]] QString FieldHistorySection(int fieldId);
// The key of a 1-based history position: "001u", "002u", ... "1000u".
[[nodiscard]] QString FieldHistoryKey(int position);

// Puts text, trimmed, at the top of the history, dropping an entry equal to it
// ignoring case. A full history then loses the entry at the hundredth place,
// which was the 99th before (the last one stays: that is how the stored lists
// have always been cut). Returns the trimmed text, which the combo box then
// shows; an empty or blank text changes nothing.
QString AddTextToFieldHistory(QStringList &history, const QString &text);

// The history of one field read from an INI file; fileBytes are the same
// file's bytes, needed for entries of the old form (a key without the final
// "u") whose value is 8-bit text in the system ANSI code page. Keys are read
// in ascending order ignoring case; blank values are skipped.
[[nodiscard]] QStringList ReadFieldHistory(const platform::IniFile &ini, const QByteArray &fileBytes,
                                           int fieldId);
// Replaces the field's section by the items in order; an empty list leaves no
// section. Nothing for a field without history.
void WriteFieldHistory(platform::IniFile &ini, int fieldId, const QStringList &items);
// The sections once written for the three dates: every save drops them.
void EraseObsoleteDateHistories(platform::IniFile &ini);

// The histories of the fields a dialog edits, by field id.
using TFieldHistories = std::map<int, QStringList>;

// Fills the histories of the given fields (those without history are left
// out) from the settings file; a missing file or section gives no entries,
// and the items already in a list stay first.
void LoadFieldHistories(const QString &settingsFileName, TFieldHistories &histories);
// Writes every history of the map in one step (each its whole list), after
// erasing the obsolete date sections. Raises platform::IniFileError when the
// file cannot be written.
void SaveFieldHistories(const QString &settingsFileName, const TFieldHistories &histories);

// The lines of the history editor turned back into a history: each trimmed,
// empty lines and lines equal to an earlier one (ignoring case) skipped.
[[nodiscard]] QStringList CleanHistoryLines(const QStringList &lines);

// The history editor's working copies: one text per field, edited one field
// at a time as lines of plain text; the combo boxes change only on OK.
class TFieldHistoryEditor {
public:
    // The histories in the order of the field chooser.
    explicit TFieldHistoryEditor(const std::vector<std::pair<int, QStringList>> &histories);

    // Keeps the text shown so far as the copy of its field, then returns the
    // text of the field asked for (its lines) and shows that field; an
    // unknown field shows nothing.
    QString SelectField(int fieldId, const QString &shownText);
    [[nodiscard]] int ShownField() const { return m_shown; }
    // Whether a field's list holds text, the shown one judged by the text
    // being edited (the chooser greys out empty lists).
    [[nodiscard]] bool HasText(int fieldId, const QString &shownText) const;
    // OK: the cleaned histories by field, the shown text taken first.
    [[nodiscard]] std::vector<std::pair<int, QStringList>> Result(const QString &shownText) const;

private:
    std::vector<std::pair<int, QString>> m_copies;
    int m_shown = 0;
};
