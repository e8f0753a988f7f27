// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Field-tagged controls of the data-editing dialogs: a combo box, line edit,
// plain-text edit or list widget edits an image-data field when its
// "fieldId" property holds the field's id. These routines find a form's
// control of a field (the first in the form's child order), read its text and
// keep the histories of its field combo boxes in "config.ini".
#include <QString>

class QComboBox;
class QListWidget;
class QWidget;

// The first combo box, line edit or plain-text edit of the field; nullptr.
[[nodiscard]] QWidget *FindFieldControl(const QWidget *form, int fieldId);
[[nodiscard]] QListWidget *FindFieldListBox(const QWidget *form, int fieldId);

// The field's text (the two line-list fields: their list's items joined by
// "; "), trimmed; empty without a control. List items flagged removed (the
// item data role ListItemRemovedRole) belong to no value and are left out.
[[nodiscard]] QString GetFieldControlText(const QWidget *form, int fieldId);
// The same for the selected text, or the selected list items.
[[nodiscard]] QString GetFieldControlSelText(const QWidget *form, int fieldId);

// The data role of a list item that holds the removed marker (bool).
inline constexpr int ListItemRemovedRole = 0x0100 + 7;

// The change mark of a control: its font's bold style.
void SetFontBold(QWidget *control, bool bold);

// Moves the combo box's trimmed text to the top of its history.
void AddComboTextToHistory(QComboBox *comboBox);

// Fills / writes every field combo box of the form (country code, country and
// the dates keep no history) from / into its history section.
void LoadFieldHistories(QWidget *form, const QString &settingsFileName);
void SaveFieldHistories(const QWidget *form, const QString &settingsFileName);
