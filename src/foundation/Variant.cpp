// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/Variant.h"

#include "platform/DelphiFormat.h"

#include <QLocale>

// Being a function-local static, the string outlives each call, so AsText can return a reference
// even for kinds that hold no text.
const QString &TVariant::EmptyText()
{
    static const QString empty;
    return empty;
}

TVariant TVariant::FromDateTime(TDateTime value)
{
    TVariant v(value);
    v.FKind = Kind::DateTime;
    return v;
}

std::optional<double> TVariant::ToNumber() const
{
    if (IsNumeric())
        return FNumber;
    if (FKind != Kind::Text)
        return std::nullopt;
    // Surrounding blanks are allowed, as in a text typed by the user; the
    // decimal separator is the user's one.
    QString text = FText.trimmed();
    const QChar separator = platform::userFormatSettings().decimalSeparator;
    // With a comma as separator "1,5" becomes "1.5" for the C locale below, while "1.5" is refused
    // rather than taken for a decimal.
    if (separator != u'.') {
        if (text.contains(u'.'))
            return std::nullopt;
        text.replace(separator, u'.');
    }
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double value = c.toDouble(text, &ok);
    if (!ok)
        return std::nullopt;
    return value;
}

bool operator==(const TVariant &a, const TVariant &b)
{
    using Kind = TVariant::Kind;
    // Null has to be settled first: ToNumber gives none for it, so the last line would call two
    // Nulls unequal.
    if (a.FKind == Kind::Null || b.FKind == Kind::Null)
        return a.FKind == b.FKind;
    if (a.FKind == Kind::Text && b.FKind == Kind::Text)
        return a.FText == b.FText;
    // Two texts never get here, so "1" and "1.0" differ as texts although each equals the integer
    // 1.
    const std::optional<double> x = a.ToNumber();
    const std::optional<double> y = b.ToNumber();
    return x && y && *x == *y;
}
