// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/StringRoutines.h"

#include "platform/Version.h"

#include <limits>

namespace {

// Cuts, trims, compares and builds short texts, and orders dotted version numbers. Templates in
// the unnamed namespace hold logic that does not depend on the text type, and the public functions
// supply the character or comparison. Cutting functions consume their input: the token goes out
// and the rest stays in s, so repeated calls walk through a text, as IsNewerThanVersion does.
// CompareVersionText instead splits both texts completely before it compares them.
template <typename Text, typename Char>
Text appendUnlessEndsWith(const Text &text, Char c)
{
    if (text.isEmpty() || text.endsWith(c))
        return text;
    return text + c;
}

// Delphi's Trim: every character up to the blank goes at both ends, control
// characters included (QByteArray::trimmed keeps most of those).
template <typename Text, typename CodeOf>
Text trimBlanksAndControls(const Text &text, CodeOf codeOf)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && codeOf(text.at(first)) <= 32)
        ++first;
    // Stopping at first keeps the length from going negative: a text of blanks only has first at
    // its end already and gives the empty text.
    while (last > first && codeOf(text.at(last - 1)) <= 32)
        --last;
    return text.mid(first, last - first);
}

char asciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

template <typename List, typename Text, typename Same>
void addToHistory(List &list, const Text &trimmed, int maxCount, Same same)
{
    if (trimmed.isEmpty())
        return;
    // Equal entries go before the insert, so a text entered again moves to the front in its new
    // spelling: "b" added to "a", "B" gives "b", "a".
    list.removeIf([&](const Text &entry) { return same(entry, trimmed); });
    list.insert(0, trimmed);
    // A negative maxCount counts as 0, which empties the list, the new entry included.
    while (list.size() > std::max(maxCount, 0))
        list.removeLast();
}

// An integer part of a version text; Delphi's StrToIntDef(part, -1).
qint64 versionPart(const QByteArray &part)
{
    // An empty part and a number too large for 64 bits also fail the conversion and give -1.
    bool ok = false;
    const qint64 value = part.toLongLong(&ok);
    return ok ? value : -1;
}

// A dot closes a part even when it is empty, a blank or control character only one that has text.
// So "1..2" gives "1", "", "2", and "1.0 b" gives "1", "0", "b". A dot at the very end adds an
// empty part: "1." gives "1", "".
QList<QByteArray> splitVersionText(const QByteArray &text)
{
    QList<QByteArray> parts;
    QByteArray current;
    bool endsWithDot = false;
    for (const char c : text) {
        endsWithDot = false;
        if (c == '.') {
            parts.append(current);
            current.clear();
            endsWithDot = true;
        } else if (static_cast<unsigned char>(c) <= 32) {
            if (!current.isEmpty())
                parts.append(current);
            current.clear();
        } else {
            current.append(c);
        }
    }
    if (!current.isEmpty() || endsWithDot)
        parts.append(current);
    return parts;
}

} // namespace

QByteArray AddTrailingSlash(const QByteArray &text)
{
    return appendUnlessEndsWith(text, '/');
}

QString AddTrailingSlashW(const QString &text)
{
    return appendUnlessEndsWith(text, u'/');
}

QByteArray RemoveTrailingSlash(const QByteArray &text)
{
    return text.endsWith('/') ? text.left(text.size() - 1) : text;
}

// With "a,,b" the token is "a" and s becomes "b" when skipRepeated is set, ",b" when not. A
// separator at the start gives an empty token. After "a," s is empty just as after "a", so a
// caller looping until s is empty sees no last empty token. s and token must be different objects.
void CutNextToken(QByteArray &s, char separator, bool skipRepeated, QByteArray &token)
{
    const qsizetype pos = s.indexOf(separator);
    if (pos < 0) {
        token = s;
        s.clear();
        return;
    }
    token = s.left(pos);
    qsizetype rest = pos + 1;
    if (skipRepeated)
        while (rest < s.size() && s.at(rest) == separator)
            ++rest;
    s = s.mid(rest);
}

void CutNextTokenAny(QByteArray &s, const QByteArray &separators, QByteArray &token)
{
    // Only separators behind the token are skipped; a text that starts with one gives an empty
    // token first.
    qsizetype pos = 0;
    while (pos < s.size() && !separators.contains(s.at(pos)))
        ++pos;
    if (pos == s.size()) {
        token = s;
        s.clear();
        return;
    }
    token = s.left(pos);
    while (pos < s.size() && separators.contains(s.at(pos)))
        ++pos;
    s = s.mid(pos);
}

void CutNextTokenW(QString &s, QChar separator, QString &token)
{
    const qsizetype pos = s.indexOf(separator);
    if (pos < 0) {
        token = s;
        s.clear();
        return;
    }
    token = s.left(pos);
    s = s.mid(pos + 1);
}

int ParseDigitsAt(const QByteArray &text, int position, int defaultValue)
{
    if (position < 1)
        return defaultValue;
    qint64 value = 0;
    qsizetype i = position - 1;
    const qsizetype start = i;
    for (; i < text.size() && isDigit(text.at(i)); ++i) {
        value = value * 10 + (text.at(i) - '0');
        // Checked after each digit, so value is at most 2147483647 before the next multiplication
        // and the 64-bit sum cannot overflow, however many digits follow.
        if (value > std::numeric_limits<int32_t>::max())
            return defaultValue;
    }
    return i == start ? defaultValue : static_cast<int>(value);
}

int SplitOffTrailingNumber(QString &s)
{
    const qsizetype blank = s.lastIndexOf(u' ');
    if (blank < 0)
        return -1;
    bool ok = false;
    // A text that ends in a blank leaves nothing to convert, so "Name 12 " gives -1 and stays
    // whole.
    int number = s.mid(blank + 1).toInt(&ok);
    if (!ok)
        number = -1;
    if (number != -1)
        s.truncate(blank);
    return number;
}

// Bytes compare unsigned, so those from 128 up sort behind ASCII, and a text sorts before its
// longer continuations. TStringObjectList bisects by this order; a change here must keep it
// consistent for all names.
int CompareText(const QByteArray &a, const QByteArray &b)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const auto ca = static_cast<unsigned char>(asciiLower(a.at(i)));
        const auto cb = static_cast<unsigned char>(asciiLower(b.at(i)));
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

int IndexOfTextW(const QStringList &list, const QString &text)
{
    for (qsizetype i = 0; i < list.size(); ++i)
        if (list.at(i).compare(text, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    return -1;
}

bool ContainsTextW(const QString &text, const QString &part)
{
    // Upper-casing can lengthen a text: "ß" becomes "SS", so "ss" is found in it.
    return !part.isEmpty() && text.toUpper().contains(part.toUpper());
}

QString CollapseControlChars(const QString &text, QChar replacement)
{
    QString result;
    result.reserve(text.size());
    bool inRun = false;
    for (const QChar c : text) {
        // Only the first character of a run writes the replacement: "a", CR, LF, "b" with "_"
        // gives "a_b". The blank, code 32, is kept.
        if (c.unicode() < 32) {
            if (!inRun)
                result.append(replacement);
            inRun = true;
        } else {
            result.append(c);
            inRun = false;
        }
    }
    return result;
}

QByteArray WideCharCodesText(const QString &text)
{
    QByteArrayList codes;
    // A character outside the basic plane is two code units and gives two numbers.
    for (const QChar c : text)
        codes.append(QByteArray::number(c.unicode()));
    return codes.join(',');
}

void AddToHistoryListW(QStringList &list, const QString &text, int maxCount)
{
    addToHistory(list, trimBlanksAndControls(text, [](QChar c) { return c.unicode(); }), maxCount,
                 [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) == 0; });
}

TFileVersionNumbers ProgramVersionNumbers()
{
    return {LODESTAMP_VERSION_MAJOR, LODESTAMP_VERSION_MINOR, LODESTAMP_VERSION_PATCH, LODESTAMP_VERSION_BUILD};
}

QByteArray GetProgramVersionText(const QByteArray &suffix, bool withBuild)
{
    const TFileVersionNumbers v = ProgramVersionNumbers();
    QByteArray text = QByteArray::number(v.Major) + '.' + QByteArray::number(v.Minor) + '.'
                      + QByteArray::number(v.Release);
    if (withBuild)
        text += " (Build " + QByteArray::number(v.Build) + suffix + ')';
    return text;
}

// The first differing number decides and later parts are not looked at: against 1.5.0, "2.x" is
// newer, while "1.x" fails at its second part and gives false. Repeated dots count as one, and
// anything after the third part is ignored.
bool IsNewerThanVersion(const QByteArray &text, const TFileVersionNumbers &version)
{
    QByteArray rest = text;
    for (const uint16_t own : {version.Major, version.Minor, version.Release}) {
        QByteArray part;
        CutNextToken(rest, '.', true, part);
        bool ok = false;
        const int value = part.toInt(&ok);
        if (!ok)
            return false;
        if (value != own)
            return value > own;
    }
    return false;
}

bool IsNewerThanProgramVersion(const QByteArray &text)
{
    return IsNewerThanVersion(text, ProgramVersionNumbers());
}

int CompareVersionText(const QByteArray &a, const QByteArray &b)
{
    if (a == b)
        return 0;
    const QList<QByteArray> partsA = splitVersionText(a);
    const QList<QByteArray> partsB = splitVersionText(b);
    for (qsizetype i = 0; i < std::max(partsA.size(), partsB.size()); ++i) {
        // All earlier parts were equal here, so the longer text wins, even when its extra part is
        // 0 or not a number.
        if (i >= partsB.size())
            return 1;
        if (i >= partsA.size())
            return -1;
        const qint64 va = versionPart(partsA.at(i));
        const qint64 vb = versionPart(partsB.at(i));
        // Parts compare by value, so "1.02" equals "1.2", and two different non-numeric parts are
        // equal too, both being -1.
        if (va != vb)
            return va < vb ? -1 : 1;
    }
    return 0;
}
