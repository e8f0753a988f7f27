// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The tagged value that metadata values travel in: a Unicode text, a double,
// a date-time, a 32-bit integer, or Null. Equality follows the variant rules
// the comparisons of the system were written for: same kinds compare
// exactly, numbers of different kinds by value, a text against a number by
// converting the text (a text that is no number is not equal), and Null only
// equals Null.

#include "platform/DateTime.h"

#include <QString>
#include <cstdint>
#include <optional>

class TVariant {
public:
    enum class Kind { Null, Integer, Double, DateTime, Text };

    TVariant() = default;
    TVariant(int32_t value) : FKind(Kind::Integer), FNumber(value) {}
    TVariant(double value) : FKind(Kind::Double), FNumber(value) {}
    TVariant(const QString &value) : FKind(Kind::Text), FText(value) {}
    TVariant(const char *value) : FKind(Kind::Text), FText(QString::fromUtf8(value)) {}
    [[nodiscard]] static TVariant FromDateTime(TDateTime value);
    [[nodiscard]] static TVariant Null() { return {}; }

    [[nodiscard]] Kind GetKind() const { return FKind; }
    [[nodiscard]] bool IsNull() const { return FKind == Kind::Null; }
    [[nodiscard]] bool IsNumeric() const { return FKind == Kind::Integer || FKind == Kind::Double || FKind == Kind::DateTime; }

    // The value of a numeric kind (a date-time as its day count).
    [[nodiscard]] double AsDouble() const { return FNumber; }
    [[nodiscard]] int32_t AsInteger() const { return static_cast<int32_t>(FNumber); }
    [[nodiscard]] const QString &AsText() const { return FText; }
    // The number a value converts to: numeric kinds as they are, a text read
    // with the user's decimal separator; none for Null and non-numeric texts.
    [[nodiscard]] std::optional<double> ToNumber() const;

    friend bool operator==(const TVariant &a, const TVariant &b);

private:
    Kind FKind = Kind::Null;
    double FNumber = 0;
    QString FText;
};
