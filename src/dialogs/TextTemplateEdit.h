// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the text-template editor does to the template text, without widgets:
// the placeholder under the caret, the option texts of each option panel in
// both directions, inserting and removing placeholders from the menus, the
// checks of the date menu, and the named templates of the settings file.

#include <QString>
#include <QStringList>

#include <vector>

namespace platform {
class IniFile;
}

// The placeholder around a caret position: the braces' positions and what
// stands between them, split at the first ":".
struct TTemplatePlaceholder {
    int Open = -1;
    int Close = -1;
    QString Name;
    QString Option;
    bool HasOption = false;
    int Code = 0;
    [[nodiscard]] bool IsValid() const { return Open >= 0; }
};

// The placeholder code of a name: the field id of a field key, 500 file name,
// 501 counter, 502 folder, all ignoring case; 0 for anything else.
[[nodiscard]] int GetTemplatePlaceholderCode(const QString &name);
// "{Filename}", "{Counter}", "{Folder}" or "{" + field key + "}".
[[nodiscard]] QString GetTemplatePlaceholderText(int code);
// The placeholder the caret (an index between characters) stands in; none in
// literal text or after an opening brace that is never closed.
[[nodiscard]] TTemplatePlaceholder FindTemplatePlaceholder(const QString &text, int caret);

enum class TTemplateOptionPanel { None, Date, Counter, Text, Coordinates, Speed, Altitude };
[[nodiscard]] TTemplateOptionPanel GetTemplateOptionPanel(int code);

// Replaces the placeholder's content by name + ":" + option (the name alone
// for an empty option). The caret stays inside the placeholder.
[[nodiscard]] QString SetTemplatePlaceholderOption(const QString &text, const TTemplatePlaceholder &placeholder,
                                                   const QString &option);

struct TCounterOptions {
    int Start = 1;
    bool AutomaticDigits = true;
    int Digits = 1;
    bool Random = false;
};
[[nodiscard]] TCounterOptions ParseCounterOptions(const QString &option);
[[nodiscard]] QString FormatCounterOptions(const TCounterOptions &options);

// Characters From..From + Length - 1 (1-based); the whole text is 1 and 99.
struct TTextOptions {
    int From = 1;
    int Length = 99;
};
inline constexpr int TemplateTextMaxLength = 99;
[[nodiscard]] TTextOptions ParseTextOptions(const QString &option);
[[nodiscard]] QString FormatTextOptions(const TTextOptions &options);

struct TCoordinateOptions {
    enum class TAxis { Both, Latitude, Longitude } Axis = TAxis::Both;
    bool Sexagesimal = false;
    int Decimals = 6;
};
[[nodiscard]] TCoordinateOptions ParseCoordinateOptions(const QString &option);
[[nodiscard]] QString FormatCoordinateOptions(const TCoordinateOptions &options);

// The unit of a speed or length placeholder.
enum class TUnitChoice { Default, Metric, Imperial };
// Which radio button the option checks. "Metric" with metric settings reads
// as the default unless Metric is already checked, and the same for imperial.
[[nodiscard]] TUnitChoice ParseUnitOption(const QString &option, bool speed, bool imperialUnit, TUnitChoice current);
[[nodiscard]] QString FormatUnitOption(TUnitChoice choice, bool speed);

// The run-time date specifiers of the date menu, in menu order.
[[nodiscard]] const QStringList &TemplateDateSpecifiers();
// The specifiers the option uses, each counted once (d inside dd is not).
[[nodiscard]] QStringList FindDateSpecifiers(const QString &option);

// A menu entry chosen: a placeholder the template uses already is removed
// (its first occurrence, selected first); otherwise it is inserted at the
// caret, behind a placeholder the caret stands in, and the caret goes after
// its "{".
struct TTemplateEdit {
    QString Text;
    int Caret = 0;
};
[[nodiscard]] TTemplateEdit ToggleTemplatePlaceholder(const QString &text, int caret, int code);

// The named templates of the settings file, sorted by name ignoring case.
struct TNamedTemplate {
    QString Name;
    QString Template;
};

class TNamedTemplates {
public:
    // Reads the numbered keys of the section (UTF-8 name, byte 255, UTF-8
    // template). Returns the text the editor starts with: the context key's
    // value, or, when the section held no template, the first sample after
    // the four samples were added.
    QString Load(const platform::IniFile &ini, const QString &section, const QString &context);
    // Deletes every numbered key and writes the list as "1", "2", ...;
    // other keys (the contexts) stay.
    void Save(platform::IniFile &ini, const QString &section) const;

    [[nodiscard]] const std::vector<TNamedTemplate> &Items() const { return FItems; }
    [[nodiscard]] int IndexOfName(const QString &name) const;
    // The entry whose template equals the trimmed text (with case), -1 when none.
    [[nodiscard]] int IndexOfTemplate(const QString &text) const;
    // Adds or replaces by name; returns the entry's index.
    int Put(const QString &name, const QString &textTemplate);
    void Remove(int index);

private:
    std::vector<TNamedTemplate> FItems;
};
