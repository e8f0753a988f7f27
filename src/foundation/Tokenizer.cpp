// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/Tokenizer.h"

namespace {

constexpr char YearMonthShape[] = "dddd-dd";
constexpr char DateShape[] = "dddd-dd-dd";
constexpr char DateTimeZoneShape[] = "dddd-dd-ddTdd:dd:dd+dd:dd";
constexpr char DateTimeUtcShape[] = "dddd-dd-ddTdd:dd:ddZ";
constexpr char TimeShape[] = "dd:dd:dd";

bool isBlank(unsigned char c)
{
    return c <= 32;
}

bool isAsciiDigit(unsigned char c)
{
    return c >= '0' && c <= '9';
}

// Every byte from 128 up counts as a letter, so a UTF-8 sequence never
// splits an identifier.
bool isLetter(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 128;
}

bool isBreaker(unsigned char c)
{
    switch (c) {
    case '(': case ')': case ',': case '.': case '[': case ']': case '{': case '}':
        return true;
    default:
        return false;
    }
}

bool isOperatorChar(unsigned char c)
{
    return c >= 33 && c <= 127 && !isAsciiDigit(c) && !isLetter(c) && !isBreaker(c) && c != '\'';
}

bool isTerminator(unsigned char c)
{
    return isBlank(c) || c == '(' || c == ')' || c == ',' || c == '=';
}

// "d" is any digit, "+" either sign; every other character stands for itself.
template <qsizetype N>
bool startsWithShape(const QByteArray &text, const char (&shape)[N])
{
    constexpr qsizetype length = N - 1;
    if (text.size() < length)
        return false;
    for (qsizetype i = 0; i < length; ++i) {
        const auto c = static_cast<unsigned char>(text.at(i));
        const char s = shape[i];
        const bool ok = s == 'd' ? isAsciiDigit(c) : s == '+' ? (c == '+' || c == '-') : c == static_cast<unsigned char>(s);
        if (!ok)
            return false;
    }
    return true;
}

// True when the text ends at the position or a terminator stands there.
bool endsOrTerminates(const QByteArray &text, qsizetype pos)
{
    return pos == text.size() || (pos < text.size() && isTerminator(static_cast<unsigned char>(text.at(pos))));
}

// A date form at the start of the text: its length, and how much it
// consumes (a blank terminator goes with it). Length 0 when none fits.
struct DateForm {
    qsizetype length = 0;
    qsizetype consumed = 0;
};

DateForm dateFormAtStart(const QByteArray &text)
{
    const auto accept = [&](qsizetype length) {
        const bool blankFollows = length < text.size() && isBlank(static_cast<unsigned char>(text.at(length)));
        return DateForm{length, blankFollows ? length + 1 : length};
    };
    if (!IsYearMonthText(text))
        return {};
    if (endsOrTerminates(text, 7))
        return accept(7);
    if (!IsIsoDateText(text))
        return {};
    if (endsOrTerminates(text, 10))
        return accept(10);
    // A date-time with zone that runs on into more text is no token at all;
    // the UTC form is not tried then.
    if (IsIsoDateTimeZoneText(text))
        return endsOrTerminates(text, 25) ? accept(25) : DateForm{};
    if (IsIsoDateTimeUtcText(text) && endsOrTerminates(text, 20))
        return accept(20);
    return {};
}

enum class Kind { None, Quoted, Identifier, Number, Operator };

} // namespace

bool IsYearMonthText(const QByteArray &text)
{
    return startsWithShape(text, YearMonthShape);
}

bool IsIsoDateText(const QByteArray &text)
{
    return startsWithShape(text, DateShape);
}

bool IsIsoDateTimeZoneText(const QByteArray &text)
{
    return startsWithShape(text, DateTimeZoneShape);
}

bool IsIsoDateTimeUtcText(const QByteArray &text)
{
    return startsWithShape(text, DateTimeUtcShape);
}

bool IsTimeText(const QByteArray &text)
{
    return startsWithShape(text, TimeShape);
}

QByteArray ReadExpressionToken(QByteArray &s, bool keepLeadingBlanks, bool cut, bool negativeNumbersOff,
                               bool singleCharacter)
{
    qsizetype start = 0;
    if (!keepLeadingBlanks)
        while (start < s.size() && isBlank(static_cast<unsigned char>(s.at(start))))
            ++start;
    // The token always begins at `start` and runs without gaps, so it is the
    // slice [start, pos) and only its end and the consumed end need tracking.
    const QByteArray d = s.mid(start);
    Kind kind = Kind::None;
    qsizetype pos = 0;      // end of the token in d
    qsizetype consumed = -1; // end of what the token consumed when it differs from pos

    while (pos < d.size()) {
        const auto c = static_cast<unsigned char>(d.at(pos));
        if (c == '\'') {
            if (kind == Kind::Quoted) {
                if (pos + 1 < d.size() && d.at(pos + 1) == '\'') {
                    pos += 2;
                    continue;
                }
                ++pos;
                break;
            }
            if (kind != Kind::None)
                break;
            kind = Kind::Quoted;
            ++pos;
        } else if (kind == Kind::None) {
            kind = isAsciiDigit(c) ? Kind::Number : isLetter(c) ? Kind::Identifier : Kind::Operator;
            ++pos;
        } else if (kind == Kind::Quoted) {
            ++pos;
        } else if (kind == Kind::Number && !isAsciiDigit(c) && c != ',' && c != '.') {
            // The date and time forms start with the token, which begins d.
            if (pos == 2 && c == ':' && IsTimeText(d) && endsOrTerminates(d, 8)) {
                pos = 8;
            } else if (pos == 4 && c == '-') {
                const DateForm form = dateFormAtStart(d);
                if (form.length > 0) {
                    pos = form.length;
                    consumed = form.consumed;
                }
            }
            break;
        } else if (kind == Kind::Identifier) {
            if (!isLetter(c) && !isAsciiDigit(c))
                break;
            ++pos;
        } else if (kind == Kind::Operator && pos == 1 && d.at(0) == '-' && isAsciiDigit(c) && !negativeNumbersOff) {
            kind = Kind::Number;
            ++pos;
        } else if (kind == Kind::Number) {
            ++pos;
        } else {
            if (!isOperatorChar(c))
                break;
            ++pos;
        }
        if (singleCharacter && kind != Kind::Number && kind != Kind::Identifier)
            break;
    }

    const QByteArray token = d.left(pos);
    if (cut)
        s = d.mid(consumed >= 0 ? consumed : pos);
    return token;
}

namespace {

// Calls add with each code point of the text that XML allows: a surrogate
// pair as one character, a half of one on its own left out.
template <typename Add> void ForEachXmlCharacter(const QString &text, Add add)
{
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        char32_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < size && text[i + 1].isLowSurrogate())
            c = QChar::surrogateToUcs4(char16_t(c), text[++i].unicode());
        if (IsXmlCharacter(c))
            add(c);
    }
}

} // namespace

QByteArray EscapeUrlOrHtml(const QString &text, bool url, bool doublePercent)
{
    const auto kept = [](ushort c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '!' || c == ','
               || c == '-' || c == '.' || c == ':' || c == ';' || c == '?';
    };
    QByteArray result;
    if (url) {
        static constexpr char hex[] = "0123456789ABCDEF";
        for (const char byte : text.toUtf8()) {
            const auto c = static_cast<unsigned char>(byte);
            if (kept(c)) {
                result.append(byte);
                continue;
            }
            result.append(doublePercent ? "%%" : "%");
            result.append(hex[c >> 4]);
            result.append(hex[c & 0xF]);
        }
    } else {
        ForEachXmlCharacter(text, [&](char32_t c) {
            if (c < 0x80 && (kept(ushort(c)) || c == ' '))
                result.append(static_cast<char>(c));
            else
                result.append("&#" + QByteArray::number(uint(c)) + ';');
        });
    }
    return result;
}

bool IsXmlCharacter(char32_t c)
{
    return c == 0x09 || c == 0x0A || c == 0x0D || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
           || (c >= 0x10000 && c <= 0x10FFFF);
}

QString RemoveNonXmlCharacters(const QString &text)
{
    QString result;
    result.reserve(text.size());
    ForEachXmlCharacter(text, [&](char32_t c) {
        if (QChar::requiresSurrogates(c)) {
            result.append(QChar(QChar::highSurrogate(c)));
            result.append(QChar(QChar::lowSurrogate(c)));
        } else {
            result.append(QChar(char16_t(c)));
        }
    });
    return result;
}

QString MakeSafeFileName(const QString &text)
{
    QString result = text;
    for (QChar &c : result)
        if (QStringView(u"\"*/:<>?\\|").contains(c))
            c = u'_';
    return result;
}
