// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/DelphiFormat.h"

#include "platform/CodePage.h"

#include <QLocale>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

namespace platform {

namespace {

// Widths, precisions and indexes in a format are read up to this value: a
// translated text may carry any digits, and larger figures mean nothing anyway.
constexpr int kFormatNumberLimit = 100000;

// Day names start with Sunday, because appendFormatted looks them up with DayOfWeek - 1, where
// Sunday is 1.
QStringList englishNames(bool months, bool longForm)
{
    static const char *const shortMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    static const char *const longMonths[] = {"January", "February", "March",     "April",
                                             "May",     "June",     "July",      "August",
                                             "September", "October", "November", "December"};
    static const char *const shortDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char *const longDays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                           "Thursday", "Friday", "Saturday"};
    QStringList out;
    const int n = months ? 12 : 7;
    for (int i = 0; i < n; ++i) {
        const char *s = months ? (longForm ? longMonths[i] : shortMonths[i])
                               : (longForm ? longDays[i] : shortDays[i]);
        out << QString::fromLatin1(s);
    }
    return out;
}

// The time patterns write minutes as "nn", so they do not depend on an hour standing before them.
// Fields not set here keep the defaults of FormatSettings.
FormatSettings makeInvariant()
{
    FormatSettings s;
    s.shortDateFormat = QStringLiteral("yyyy-mm-dd");
    s.longDateFormat = QStringLiteral("dddd, mmmm d, yyyy");
    s.shortTimeFormat = QStringLiteral("hh:nn");
    s.longTimeFormat = QStringLiteral("hh:nn:ss");
    s.dateSeparator = u'-';
    s.shortMonthNames = englishNames(true, false);
    s.longMonthNames = englishNames(true, true);
    s.shortDayNames = englishNames(false, false);
    s.longDayNames = englishNames(false, true);
    return s;
}

// Qt's date patterns ("dd.MM.yyyy", "HH:mm:ss") to Delphi's ("dd.mm.yyyy", "hh:nn:ss").
QString delphiPatternFromQt(const QString &qt)
{
    QString out;
    bool hadHour = false;
    for (int i = 0; i < qt.size(); ++i) {
        const QChar c = qt[i];
        // Quoted text is copied between double quotes without translation, so its letters are not
        // taken for date fields. An unclosed quote runs to the end.
        if (c == u'\'') {
            const int end = qt.indexOf(u'\'', i + 1);
            const int stop = end < 0 ? qt.size() : end;
            out += u'"' + qt.mid(i + 1, stop - i - 1) + u'"';
            i = stop;
            continue;
        }
        switch (c.unicode()) {
        // Qt separates month "M" from minute "m" by case, which appendFormatted ignores. Minutes
        // therefore become "n", which is never read as a month.
        case 'M': out += u'm'; break;
        case 'm': out += u'n'; break;
        case 'H': case 'h': out += u'h'; hadHour = true; break;
        case 'A': case 'a':
            // Takes the "P" of "AP" together with the "A", so that one marker comes out and no
            // stray letter follows it.
            if (i + 1 < qt.size() && (qt[i + 1] == u'P' || qt[i + 1] == u'p'))
                ++i;
            out += QStringLiteral("AMPM");
            break;
        case 'z': out += u'z'; break;
        // The time zone has no counterpart here and is dropped; the trim at the end removes a
        // space it leaves there.
        case 't': break;
        default: out += c;
        }
    }
    Q_UNUSED(hadHour);
    return out.trimmed();
}

QChar separatorIn(const QString &pattern, const QString &letters, QChar fallback)
{
    // Takes the first character that is neither a letter, a space nor a double quote: "dd.mm.yyyy"
    // gives ".".
    for (const QChar c : pattern)
        if (!c.isLetter() && !letters.contains(c) && c != u' ' && c != u'"')
            return c;
    return fallback;
}

// Held while g_user is created or changed. Readers that find it already set do not take this lock.
std::mutex g_settingsLock;
// Made once and then only read (setUserFormatSettings changes it in place
// at start): the workers reading a folder format values side by side, and
// took turns at the lock for each.
std::atomic<FormatSettings *> g_user{nullptr};

} // namespace

const FormatSettings &invariantFormatSettings()
{
    // Built on the first call; the language guarantees that this happens once even with several
    // threads. The reference stays valid while the program runs.
    static const FormatSettings s = makeInvariant();
    return s;
}

FormatSettings formatSettingsForLocale(const QString &localeName)
{
    const QLocale loc(localeName);
    // Starts from the invariant settings, so a field not replaced below still has a usable value.
    FormatSettings s = makeInvariant();
    s.decimalSeparator = loc.decimalPoint().isEmpty() ? QChar(u'.') : loc.decimalPoint().at(0);
    s.thousandSeparator = loc.groupSeparator().isEmpty() ? QChar(u',') : loc.groupSeparator().at(0);
    s.shortDateFormat = delphiPatternFromQt(loc.dateFormat(QLocale::ShortFormat));
    s.longDateFormat = delphiPatternFromQt(loc.dateFormat(QLocale::LongFormat));
    s.shortTimeFormat = delphiPatternFromQt(loc.timeFormat(QLocale::ShortFormat));
    s.longTimeFormat = delphiPatternFromQt(loc.timeFormat(QLocale::LongFormat));
    // The separators are found in the converted patterns, so those must be set first.
    s.dateSeparator = separatorIn(s.shortDateFormat, QString(), u'/');
    s.timeSeparator = separatorIn(s.longTimeFormat, QString(), u':');
    s.timeAMString = loc.amText();
    s.timePMString = loc.pmText();
    // The invariant names must go first. Otherwise the locale's names would be added behind the
    // twelve English ones, and a lookup by month - 1 would still find English.
    s.shortMonthNames.clear();
    s.longMonthNames.clear();
    for (int m = 1; m <= 12; ++m) {
        s.shortMonthNames << loc.monthName(m, QLocale::ShortFormat);
        s.longMonthNames << loc.monthName(m, QLocale::LongFormat);
    }
    s.shortDayNames.clear();
    s.longDayNames.clear();
    // Stores Sunday first, as DayOfWeek counts, although Qt numbers it 7.
    for (int d = 0; d < 7; ++d) {
        const int qtDay = d == 0 ? 7 : d; // Qt: Monday 1 .. Sunday 7
        s.shortDayNames << loc.dayName(qtDay, QLocale::ShortFormat);
        s.longDayNames << loc.dayName(qtDay, QLocale::LongFormat);
    }
    return s;
}

const FormatSettings &userFormatSettings()
{
    // The acquire load pairs with the store below, so a thread that sees the pointer also sees the
    // finished object.
    if (FormatSettings *made = g_user.load(std::memory_order_acquire))
        return *made;
    std::lock_guard lock(g_settingsLock);
    // Another thread may have made the object while this one waited for the lock, so the pointer
    // is tested again. The object is not deleted afterwards, which keeps the returned references
    // valid.
    if (!g_user.load())
        g_user.store(new FormatSettings(formatSettingsForLocale(QLocale::system().name())));
    return *g_user.load();
}

void setUserFormatSettings(const FormatSettings &settings)
{
    std::lock_guard lock(g_settingsLock);
    // An existing object is overwritten rather than replaced, so references handed out earlier
    // stay valid and show the new values. Readers take no lock, so no thread may be formatting
    // during this call.
    if (!g_user.load())
        g_user.store(new FormatSettings(settings));
    else
        *g_user.load() = settings;
}

// The bytes are decoded here, so later code handles one kind of text.
FormatArg::FormatArg(const QByteArray &v) : m_kind(Kind::Text), m_text(fromAnsi(v)) {}

// Floats lose their fraction toward zero (2.9 gives 2, -2.9 gives -2), and unsigned values above
// the signed range turn negative. Text is not parsed but raises invalid_argument.
int64_t FormatArg::toInteger() const
{
    switch (m_kind) {
    case Kind::Integer: return m_int;
    case Kind::Unsigned: return static_cast<int64_t>(m_uint);
    case Kind::Float: return static_cast<int64_t>(std::trunc(m_float));
    case Kind::Text: break;
    }
    throw std::invalid_argument("Format: text argument for an integer type");
}

uint64_t FormatArg::toUnsigned() const
{
    // Returned directly so that large values do not pass through a signed type. A negative integer
    // wraps instead: -1 becomes the largest 64-bit value.
    if (m_kind == Kind::Unsigned)
        return m_uint;
    return static_cast<uint64_t>(toInteger());
}

double FormatArg::toFloat() const
{
    switch (m_kind) {
    case Kind::Integer: return static_cast<double>(m_int);
    case Kind::Unsigned: return static_cast<double>(m_uint);
    case Kind::Float: return m_float;
    case Kind::Text: break;
    }
    throw std::invalid_argument("Format: text argument for a floating-point type");
}

QString FormatArg::toText() const
{
    switch (m_kind) {
    case Kind::Integer: return QString::number(m_int);
    case Kind::Unsigned: return QString::number(m_uint);
    // Uses FloatToStr's default settings; the ones passed to DelphiFormat do not reach this call.
    case Kind::Float: return FloatToStr(m_float);
    case Kind::Text: return m_text;
    }
    return {};
}

namespace {

// A decimal value 0.d1d2d3... x 10^exp, as Delphi's FloatToDecimal gives it.
struct Decimal {
    bool negative = false;
    std::string digits; // no trailing zeros; empty means zero
    // Place of the decimal point relative to the digits: 123.45 is "12345" with exp 3, and 0.05 is
    // "5" with exp -1.
    int exp = 0;
};

// Rounds to at most `precision` significant digits and, when decimals >= 0,
// to that many digits after the point; halves go away from zero.
Decimal toDecimal(double value, int precision, int decimals)
{
    Decimal d;
    d.negative = std::signbit(value);
    char buf[64];
    // Gives 18 significant digits, the most that toDecimal can keep. The sign was saved above, so
    // the text starts with a digit.
    std::snprintf(buf, sizeof buf, "%.17e", std::fabs(value));
    std::string all;
    const char *p = buf;
    for (; *p && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9')
            all += *p;
    const int e = *p == 'e' ? std::atoi(p + 1) : 0;
    // The printed form has one digit before the point and Decimal has none, so the exponent is one
    // higher.
    d.exp = e + 1;

    // The number of digits to keep. For 1234.567 with two decimals, exp is 4, so keep is 6 and the
    // digits become "123457".
    int keep = precision;
    if (decimals >= 0)
        keep = std::min(keep, d.exp + decimals);
    // A negative keep means the value lies below a tenth of the last place, too small to round up.
    // A keep of 0 goes on, since 0.006 with two decimals must still become 0.01.
    if (keep < 0 || all.find_first_not_of('0') == std::string::npos) {
        return Decimal{};
    }
    if (keep < static_cast<int>(all.size())) {
        // The decision rests on the printed digits of the stored double. 2.675 is stored as
        // 2.67499999999999982, so two decimals give 2.67.
        const bool up = all[keep] >= '5';
        all.resize(keep);
        if (up) {
            int i = keep - 1;
            while (i >= 0 && all[i] == '9') {
                all[i] = '0';
                --i;
            }
            if (i >= 0) {
                ++all[i];
            } else {
                // The carry ran through all the nines: 9.99 to two digits turns "99" into "00",
                // then "10", and exp rises from 1 to 2. With keep 0 there was no digit to carry
                // into, so a lone "1" is set.
                all.insert(all.begin(), '1');
                all.pop_back();
                if (all.empty())
                    all = "1";
                ++d.exp;
            }
        }
    }
    while (!all.empty() && all.back() == '0')
        all.pop_back();
    // Returns a fresh zero, which drops the sign as well, so -0.004 with two decimals prints
    // without a minus.
    if (all.empty())
        return Decimal{};
    d.digits = all;
    return d;
}

// Pads with zeros to minDigits before the sign is added: 5 with three digits and plusSign gives
// "+005".
QString exponentText(int exponent, int minDigits, bool plusSign)
{
    QString s = QString::number(std::abs(exponent));
    while (s.size() < minDigits)
        s.prepend(u'0');
    if (exponent < 0)
        s.prepend(u'-');
    else if (plusSign)
        s.prepend(u'+');
    return s;
}

QString groupThousands(const QString &integer, QChar separator)
{
    // A null separator means that the locale does not group digits.
    if (separator.isNull())
        return integer;
    QString out;
    const int n = integer.size();
    for (int i = 0; i < n; ++i) {
        // Counts from the right, so "1234567" becomes "1,234,567"; the test on i keeps a separator
        // from leading.
        if (i > 0 && (n - i) % 3 == 0)
            out += separator;
        out += integer[i];
    }
    return out;
}

// Does not round: digits beyond decimals are simply left off, so d must already be rounded to that
// many places. Missing digits print as zeros, so "12" with exp 4 gives 1200.
QString fixedText(const Decimal &d, int decimals, const FormatSettings &fs, bool thousands)
{
    QString integer;
    if (d.exp <= 0 || d.digits.empty()) {
        integer = QStringLiteral("0");
    } else {
        for (int i = 0; i < d.exp; ++i)
            integer += i < static_cast<int>(d.digits.size()) ? QChar(d.digits[i]) : QChar(u'0');
    }
    if (thousands)
        integer = groupThousands(integer, fs.thousandSeparator);
    QString out = (d.negative && !d.digits.empty() ? QStringLiteral("-") : QString()) + integer;
    if (decimals > 0) {
        out += fs.decimalSeparator;
        for (int i = 0; i < decimals; ++i) {
            // A negative position is a zero between the point and the first digit. For 0.05, exp
            // is -1, so the two decimals read positions -1 and 0 and print "05".
            const int pos = d.exp + i;
            out += (pos >= 0 && pos < static_cast<int>(d.digits.size())) ? QChar(d.digits[pos]) : QChar(u'0');
        }
    }
    return out;
}

// Puts the first digit before the point and the rest after it, so the exponent shown is exp - 1.
// With padDigits and precision 4, 1.5 prints as 1.500E+000.
QString exponentFormText(const Decimal &d, int precision, int expDigits, const FormatSettings &fs,
                         bool padDigits, bool plusSign)
{
    QString out;
    if (d.negative && !d.digits.empty())
        out += u'-';
    std::string digits = d.digits.empty() ? std::string("0") : d.digits;
    if (padDigits)
        while (static_cast<int>(digits.size()) < precision)
            digits += '0';
    out += QChar(digits[0]);
    if (digits.size() > 1) {
        out += fs.decimalSeparator;
        out += QString::fromLatin1(digits.c_str() + 1);
    }
    out += u'E';
    out += exponentText(d.digits.empty() ? 0 : d.exp - 1, expDigits, plusSign);
    return out;
}

QString specialText(double v)
{
    if (std::isnan(v))
        return QStringLiteral("NAN");
    return v < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
}

} // namespace

QString FloatToStrF(double value, FloatFormat format, int precision, int digits, const FormatSettings &fs)
{
    // Must come first, since toDecimal expects digits in the printed text and infinities and NaN
    // have none.
    if (!std::isfinite(value))
        return specialText(value);
    precision = std::clamp(precision, 1, 18);
    switch (format) {
    case FloatFormat::Fixed:
    case FloatFormat::Number: {
        // Rounds to a whole number first, so that exp counts the integer digits as they would
        // print. With precision 3, 999.6 becomes 1000, has four digits and switches to 1.00E+003.
        const Decimal whole = toDecimal(value, 18, 0);
        if (whole.exp > precision && !whole.digits.empty())
            return exponentFormText(toDecimal(value, precision, -1), precision, 3, fs, true, true);
        return fixedText(toDecimal(value, precision, digits), digits, fs, format == FloatFormat::Number);
    }
    case FloatFormat::Exponent:
        return exponentFormText(toDecimal(value, precision, -1), precision, digits, fs, true, true);
    case FloatFormat::General: {
        const Decimal d = toDecimal(value, precision, -1);
        if (d.digits.empty())
            return QStringLiteral("0");
        // Small values stay in plain form down to 0.0001, where exp is -3. With digits 0, 0.00001
        // prints as 1E-5.
        if (d.exp > precision || d.exp < -3)
            return exponentFormText(d, precision, digits, fs, false, false);
        // Shows just the decimals the digits need: "125" with exp 2 is 12.5 and needs one.
        const int decimals = std::max(0, static_cast<int>(d.digits.size()) - d.exp);
        return fixedText(d, decimals, fs, false);
    }
    }
    return {};
}

QString FloatToStr(double value, const FormatSettings &settings)
{
    // Fifteen digits hide the binary remainder of most decimal fractions, so 0.1 + 0.2 prints as
    // 0.3.
    return FloatToStrF(value, FloatFormat::General, 15, 0, settings);
}

QString DelphiFormat(const QString &format, std::initializer_list<FormatArg> argList, const FormatSettings &fs)
{
    const FormatArg *args = argList.begin();
    const int argCount = static_cast<int>(argList.size());
    int next = 0;
    // Values and "*" figures draw on the same counter, so a "*" uses up an argument ahead of the
    // value it formats.
    auto takeArg = [&]() -> const FormatArg & {
        if (next >= argCount)
            throw std::invalid_argument("Format: too few arguments for \"" + format.toStdString() + "\"");
        return args[next++];
    };

    QString out;
    out.reserve(format.size() + 16);
    const int n = format.size();
    for (int i = 0; i < n; ++i) {
        const QChar c = format[i];
        if (c != u'%') {
            out += c;
            continue;
        }
        if (++i >= n)
            throw std::invalid_argument("Format: lone % at the end");
        if (format[i] == u'%') {
            out += u'%';
            continue;
        }
        // "%" [index ":"] ["-"] [width] ["." prec] type
        auto readNumber = [&](int &value) -> bool {
            if (i < n && format[i] == u'*') {
                value = static_cast<int>(std::clamp<int64_t>(takeArg().toInteger(), -kFormatNumberLimit, kFormatNumberLimit));
                ++i;
                return true;
            }
            bool any = false;
            value = 0;
            while (i < n && format[i].isDigit()) {
                // Capping at each digit keeps the product within int, however many digits the
                // format holds.
                value = std::min(value * 10 + format[i].digitValue(), kFormatNumberLimit);
                any = true;
                ++i;
            }
            return any;
        };
        int number = 0;
        const int start = i;
        // A leading number may be an index or a width, and the character after it decides. Both
        // the text position and the argument counter are saved so the reading can be undone.
        const int unindexed = next;
        if (readNumber(number) && i < n && format[i] == u':') {
            // An index moves the counter for later specifiers too: in "%1:s %s" the second one
            // takes argument 2.
            next = number;
            ++i;
        } else {
            // no index: a "*" read here was the width, so it is read again below
            i = start;
            next = unindexed;
        }
        bool leftAlign = false;
        if (i < n && format[i] == u'-') {
            leftAlign = true;
            ++i;
        }
        // Stays -1 without a width. A negative figure from "*" has the same effect, as it is never
        // larger than the text.
        int width = -1;
        int w = 0;
        if (readNumber(w))
            width = w;
        int precision = -1;
        if (i < n && format[i] == u'.') {
            ++i;
            int p = 0;
            // A "." without digits leaves p at 0, so "%.f" prints no decimals and "%.s" prints no
            // text.
            readNumber(p);
            precision = p;
        }
        if (i >= n)
            throw std::invalid_argument("Format: missing type in \"" + format.toStdString() + "\"");
        const QChar type = format[i].toLower();
        QString piece;
        switch (type.unicode()) {
        case 'd': {
            const int64_t v = takeArg().toInteger();
            // Negates as unsigned, because the lowest 64-bit value has no positive signed
            // counterpart.
            QString digits = QString::number(v < 0 ? -static_cast<uint64_t>(v) : static_cast<uint64_t>(v));
            // Precision is the least number of digits, not counting the sign: -5 with "%.3d" gives
            // "-005".
            while (precision > 0 && digits.size() < precision)
                digits.prepend(u'0');
            piece = (v < 0 ? QStringLiteral("-") : QString()) + digits;
            break;
        }
        case 'u': {
            QString digits = QString::number(takeArg().toUnsigned());
            while (precision > 0 && digits.size() < precision)
                digits.prepend(u'0');
            piece = digits;
            break;
        }
        case 'x': {
            const FormatArg &a = takeArg();
            // A negative signed argument is shown by its low 32 bits, so -1 prints as FFFFFFFF and
            // not as sixteen digits.
            const uint64_t v = a.kind() == FormatArg::Kind::Integer && a.toInteger() < 0
                                   ? static_cast<uint32_t>(a.toInteger())
                                   : a.toUnsigned();
            QString digits = QString::number(v, 16).toUpper();
            while (precision > 0 && digits.size() < precision)
                digits.prepend(u'0');
            piece = digits;
            break;
        }
        case 'e':
            piece = FloatToStrF(takeArg().toFloat(), FloatFormat::Exponent, precision < 0 ? 15 : precision, 3, fs);
            break;
        case 'f':
            // Here the precision is the number of decimals. The fixed 18 allows that many integer
            // digits before exponent form takes over.
            piece = FloatToStrF(takeArg().toFloat(), FloatFormat::Fixed, 18, precision < 0 ? 2 : precision, fs);
            break;
        case 'g':
            piece = FloatToStrF(takeArg().toFloat(), FloatFormat::General, precision < 0 ? 15 : precision, 3, fs);
            break;
        case 'n':
        case 'm':
            piece = FloatToStrF(takeArg().toFloat(), FloatFormat::Number, 18, precision < 0 ? 2 : precision, fs);
            break;
        case 's': {
            piece = takeArg().toText();
            // For text the precision is a maximum length, so "%.3s" keeps three characters.
            if (precision >= 0 && piece.size() > precision)
                piece.truncate(precision);
            break;
        }
        case 'p':
            piece = QString::number(takeArg().toUnsigned(), 16).toUpper().rightJustified(16, u'0');
            break;
        default:
            throw std::invalid_argument("Format: unknown type in \"" + format.toStdString() + "\"");
        }
        // Width is a minimum; longer text is not cut.
        if (width > piece.size())
            piece = leftAlign ? piece.leftJustified(width, u' ') : piece.rightJustified(width, u' ');
        out += piece;
    }
    return out;
}

// Reads the specifiers of a format without any arguments and records which argument, kind, width
// and precision they ask for. Malformed ones set Stray instead of throwing.
FormatUses DelphiFormatUses(const QString &format)
{
    FormatUses uses;
    int next = 0;
    const int n = int(format.size());
    const auto digits = [&](int &i) {
        int value = 0;
        while (i < n && format[i].isDigit())
            value = std::min(value * 10 + format[i++].digitValue(), kFormatNumberLimit);
        return value;
    };
    for (int i = 0; i < n; ++i) {
        if (format[i] != u'%')
            continue;
        if (i + 1 < n && format[i + 1] == u'%') {
            ++i;
            continue;
        }
        // "%" [index ":"] ["-"] [width] ["." prec] type, as DelphiFormat reads it
        int j = i + 1;
        int index = next;
        const int start = j;
        const int number = digits(j);
        if (j > start && j < n && format[j] == u':') {
            index = number;
            ++j;
        } else {
            // The digits were not an index, so they are read again as the width.
            j = start;
        }
        if (j < n && format[j] == u'-')
            ++j;
        std::optional<int> width;
        std::optional<int> precision;
        if (const int from = j, value = digits(j); j > from)
            width = value;
        if (j < n && format[j] == u'.') {
            ++j;
            if (const int from = j, value = digits(j); j > from)
                precision = value;
        }
        char kind = 0;
        // Types that accept the same sort of argument share one letter, so "%d" and "%x" record
        // the same kind. The end of the text yields 0 and counts as stray.
        switch (j < n ? format[j].toLower().unicode() : 0) {
        case 'd': case 'u': case 'x': kind = 'i'; break;
        case 'e': case 'f': case 'g': case 'n': case 'm': kind = 'f'; break;
        case 's': kind = 's'; break;
        case 'p': kind = 'p'; break;
        default: break;
        }
        if (kind == 0) {
            // Neither i nor next moves on here, so scanning resumes right after the "%" and the
            // specifier uses up no argument.
            uses.Stray = true; // "*" lands here too
            continue;
        }
        uses.Arguments.insert({index, kind});
        if (width)
            uses.Widths.insert(*width);
        if (precision)
            uses.Precisions.insert(*precision);
        // Follows DelphiFormat's counter: after argument 1, a specifier without an index means
        // argument 2.
        next = index + 1;
        i = j;
    }
    return uses;
}

QByteArray DelphiFormatA(const QByteArray &format, std::initializer_list<FormatArg> args, const FormatSettings &settings)
{
    // Formatting happens on decoded text, so widths and precisions count UTF-16 units rather than
    // bytes of the ANSI string.
    return toAnsi(DelphiFormat(fromAnsi(format), args, settings));
}

} // namespace platform
