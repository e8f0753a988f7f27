// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Names, paths and field sets of data templates (XMP files in the data
// folder's "templates" folder), apart from the dialogs that ask for them.
#include <QString>
#include <QStringList>

#include <bitset>
#include <vector>

// The data folder followed by "templates".
[[nodiscard]] QString TemplateFolder(const QString &dataFolder);
// The folder, the name made safe for a file name ("a/b:c" gives "a_b_c") and ".xmp".
[[nodiscard]] QString TemplatePath(const QString &templateFolder, const QString &name);
// The names of the folder's "*.xmp" files without extension, sorted.
[[nodiscard]] QStringList ListTemplates(const QString &templateFolder);
// "Noname", or "Noname_2", "Noname_3" ... for the first that is not taken
// (compared ignoring case, as template files are named on any system).
[[nodiscard]] QString NewTemplateName(const QString &noname, const QStringList &existing);
// The fields a template is written with: the chosen ones, and the country code
// with the country.
[[nodiscard]] std::bitset<64> TemplateFieldSet(const std::vector<int> &selectedFields);

// The answer of the name query, trimmed and made safe; empty when it stays
// empty (the query then says so and asks again).
[[nodiscard]] QString CleanTemplateName(const QString &answer);
