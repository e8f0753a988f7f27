// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QChar>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <initializer_list>
#include <set>
#include <utility>

namespace platform {

// The separators that Delphi's format routines take from the user's locale.
// Machine-readable texts (files, URLs, scripts, cache keys, ExifTool
// arguments) use invariantFormatSettings(); texts shown to the user use
// userFormatSettings().
struct FormatSettings {
    QChar decimalSeparator = u'.';
    QChar thousandSeparator = u',';
    QChar dateSeparator = u'/';
    QChar timeSeparator = u':';
    QString shortDateFormat = QStringLiteral("m/d/yyyy");
    QString longDateFormat = QStringLiteral("dddd, mmmm d, yyyy");
    QString shortTimeFormat = QStringLiteral("h:nn AMPM");
    QString longTimeFormat = QStringLiteral("h:nn:ss AMPM");
    QString timeAMString = QStringLiteral("AM");
    QString timePMString = QStringLiteral("PM");
    QStringList shortMonthNames;
    QStringList longMonthNames;
    QStringList shortDayNames; // Sunday first, as Delphi
    QStringList longDayNames;
};

// '.' as decimal separator, English names, ISO-like date order.
[[nodiscard]] const FormatSettings &invariantFormatSettings();
// The user's locale, read from the system at first use; replaceable (tests).
[[nodiscard]] const FormatSettings &userFormatSettings();
void setUserFormatSettings(const FormatSettings &settings);
// Builds settings from a Qt locale name such as "de_DE".
[[nodiscard]] FormatSettings formatSettingsForLocale(const QString &localeName);

// One argument of a Delphi format call.
class FormatArg {
public:
    enum class Kind { Integer, Unsigned, Float, Text };
    FormatArg(int v) : m_kind(Kind::Integer), m_int(v) {}
    FormatArg(long v) : m_kind(Kind::Integer), m_int(v) {}
    FormatArg(long long v) : m_kind(Kind::Integer), m_int(v) {}
    FormatArg(unsigned v) : m_kind(Kind::Unsigned), m_uint(v) {}
    FormatArg(unsigned long v) : m_kind(Kind::Unsigned), m_uint(v) {}
    FormatArg(unsigned long long v) : m_kind(Kind::Unsigned), m_uint(v) {}
    FormatArg(double v) : m_kind(Kind::Float), m_float(v) {}
    FormatArg(const QString &v) : m_kind(Kind::Text), m_text(v) {}
    FormatArg(const char *v) : m_kind(Kind::Text), m_text(QString::fromUtf8(v)) {}
    // An 8-bit text in the system ANSI code page.
    FormatArg(const QByteArray &v);

    [[nodiscard]] Kind kind() const { return m_kind; }
    [[nodiscard]] int64_t toInteger() const;
    [[nodiscard]] uint64_t toUnsigned() const;
    [[nodiscard]] double toFloat() const;
    [[nodiscard]] QString toText() const;

private:
    Kind m_kind;
    int64_t m_int = 0;
    uint64_t m_uint = 0;
    double m_float = 0;
    QString m_text;
};

// Delphi's Format: "%" [index ":"] ["-"] [width] ["." precision] type, with
// the types d u e f g n m s x p and "%%". %f without precision prints two
// decimals, %x is upper-case, %.Nd and %.Nx zero-pad, %.Ns cuts. Floats are
// rounded half away from zero on their 18 significant digits, as Delphi does.
// A format that does not fit its arguments raises std::invalid_argument.
[[nodiscard]] QString DelphiFormat(const QString &format, std::initializer_list<FormatArg> args,
                                   const FormatSettings &settings = invariantFormatSettings());
// What a format asks of its arguments, to hold a translated format against
// its original: each specifier's argument index with the kind of value it
// takes ('i' for d u x, 'f' for e f g n m, 's', 'p'), and whether a "%"
// stands outside any specifier (an unknown type, a cut-off specifier, or a
// "*" width, whose argument use is not checked), which DelphiFormat refuses;
// and the widths and precisions written out in its specifiers.
struct FormatUses {
    std::set<std::pair<int, char>> Arguments;
    std::set<int> Widths;
    std::set<int> Precisions;
    bool Stray = false;
};
[[nodiscard]] FormatUses DelphiFormatUses(const QString &format);

// The same for 8-bit formats and results in the system ANSI code page.
[[nodiscard]] QByteArray DelphiFormatA(const QByteArray &format, std::initializer_list<FormatArg> args,
                                       const FormatSettings &settings = invariantFormatSettings());

// Delphi's FloatToStrF kinds.
enum class FloatFormat { General, Exponent, Fixed, Number };
[[nodiscard]] QString FloatToStrF(double value, FloatFormat format, int precision, int digits,
                                  const FormatSettings &settings = invariantFormatSettings());
// Delphi's FloatToStr: general format with 15 significant digits.
[[nodiscard]] QString FloatToStr(double value, const FormatSettings &settings = invariantFormatSettings());

} // namespace platform
