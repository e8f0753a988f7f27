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
#include <new>
#include <optional>
#include <utility>

class TVariant {
public:
    enum class Kind : uint8_t { Null, Integer, Double, DateTime, Text };

    TVariant() : FNumber(0) {}
    TVariant(int32_t value) : FKind(Kind::Integer), FNumber(value) {}
    TVariant(double value) : FKind(Kind::Double), FNumber(value) {}
    TVariant(const QString &value) : FKind(Kind::Text), FText(value) {}
    TVariant(QString &&value) : FKind(Kind::Text), FText(std::move(value)) {}
    TVariant(const char *value) : FKind(Kind::Text), FText(QString::fromUtf8(value)) {}
    TVariant(const TVariant &other) : FKind(other.FKind)
    {
        if (FKind == Kind::Text)
            new (&FText) QString(other.FText);
        else
            FNumber = other.FNumber;
    }
    TVariant(TVariant &&other) noexcept : FKind(other.FKind)
    {
        if (FKind == Kind::Text)
            new (&FText) QString(std::move(other.FText));
        else
            FNumber = other.FNumber;
    }
    TVariant &operator=(const TVariant &other)
    {
        if (this != &other) {
            if (FKind == Kind::Text && other.FKind == Kind::Text) {
                FText = other.FText;
            } else {
                this->~TVariant();
                new (this) TVariant(other);
            }
        }
        return *this;
    }
    TVariant &operator=(TVariant &&other) noexcept
    {
        if (this != &other) {
            if (FKind == Kind::Text && other.FKind == Kind::Text) {
                FText = std::move(other.FText);
            } else {
                this->~TVariant();
                new (this) TVariant(std::move(other));
            }
        }
        return *this;
    }
    ~TVariant()
    {
        if (FKind == Kind::Text)
            FText.~QString();
    }
    [[nodiscard]] static TVariant FromDateTime(TDateTime value);
    [[nodiscard]] static TVariant Null() { return {}; }

    [[nodiscard]] Kind GetKind() const { return FKind; }
    [[nodiscard]] bool IsNull() const { return FKind == Kind::Null; }
    [[nodiscard]] bool IsNumeric() const { return FKind == Kind::Integer || FKind == Kind::Double || FKind == Kind::DateTime; }

    // The value of a numeric kind (a date-time as its day count); 0 for
    // Null and texts.
    [[nodiscard]] double AsDouble() const { return FKind == Kind::Text ? 0.0 : FNumber; }
    [[nodiscard]] int32_t AsInteger() const { return static_cast<int32_t>(AsDouble()); }
    // The text of a text; empty for the other kinds.
    [[nodiscard]] const QString &AsText() const { return FKind == Kind::Text ? FText : EmptyText(); }
    // The number a value converts to: numeric kinds as they are, a text read
    // with the user's decimal separator; none for Null and non-numeric texts.
    [[nodiscard]] std::optional<double> ToNumber() const;

    friend bool operator==(const TVariant &a, const TVariant &b);

private:
    [[nodiscard]] static const QString &EmptyText();

    // A record holds tens of values per file: the number and the text share
    // their place.
    Kind FKind = Kind::Null;
    union {
        double FNumber;
        QString FText;
    };
};
