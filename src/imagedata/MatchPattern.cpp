// SPDX-License-Identifier: GPL-3.0-or-later
#include "imagedata/MatchPattern.h"

namespace {

// Matches the set that opens at pattern[p] ("[") against c. Answers whether
// it matched and moves p behind the closing "]"; a malformed set fails.
bool MatchSet(const QChar *pattern, qsizetype patternLength, qsizetype &p, QChar c)
{
    ++p; // past "["
    if (p >= patternLength || pattern[p] == u'[' || pattern[p] == u']')
        return false;
    bool negate = false;
    if (pattern[p] == u'^') {
        negate = true;
        ++p;
    }
    bool found = false;
    bool first = true;
    while (p < patternLength) {
        const QChar low = pattern[p];
        if (low == u']' && !first) {
            ++p;
            return found != negate;
        }
        first = false;
        if (p + 2 < patternLength && pattern[p + 1] == u'-' && pattern[p + 2] != u']') {
            const QChar high = pattern[p + 2];
            if (c >= low && c <= high)
                found = true;
            p += 3;
        } else {
            if (c == low)
                found = true;
            ++p;
        }
    }
    return false; // no closing "]"
}

} // namespace

bool MatchPattern(const QString &text, const QString &pattern)
{
    const QChar *t = text.constData();
    const QChar *pat = pattern.constData();
    const qsizetype tn = text.size();
    const qsizetype pn = pattern.size();
    qsizetype ti = 0, pi = 0;
    // Backtracking point of the last "*": where its pattern continues and how
    // much text it has swallowed so far. Only the last star needs to be
    // retried, which keeps the match linear-times-pattern rather than
    // exponential.
    qsizetype starPattern = -1, starText = 0;
    while (true) {
        if (pi < pn) {
            const QChar pc = pat[pi];
            if (pc == u'*') {
                if (pi + 1 == pn)
                    return true; // a trailing star takes the rest at once
                starPattern = ++pi;
                starText = ti;
                continue;
            }
            if (ti < tn) {
                if (pc == u'?') {
                    ++pi;
                    ++ti;
                    continue;
                }
                if (pc == u'[') {
                    qsizetype p = pi;
                    if (MatchSet(pat, pn, p, t[ti])) {
                        pi = p;
                        ++ti;
                        continue;
                    }
                } else if (pc == t[ti]) {
                    ++pi;
                    ++ti;
                    continue;
                }
            }
        } else if (ti == tn) {
            return true;
        }
        // Mismatch: let the last star swallow one more character.
        if (starPattern < 0 || starText >= tn)
            return false;
        pi = starPattern;
        ti = ++starText;
    }
}
