// SPDX-License-Identifier: GPL-3.0-or-later
#include "geodata/CommaText.h"

namespace {

// Bytes from 128 up count as field text, so a multi-byte character is never split.
bool IsSpaceOrControl(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return u >= 1 && u <= 32;
}

} // namespace

QList<QByteArray> SplitCommaText(QByteArrayView line)
{
    // A NUL ends the line, as it ends the text the format was made for.
    if (const qsizetype nul = line.indexOf('\0'); nul >= 0)
        line = line.first(nul);
    QList<QByteArray> fields;
    const qsizetype n = line.size();
    qsizetype p = 0;
    auto skipBlanks = [&]() {
        while (p < n && IsSpaceOrControl(line[p]))
            ++p;
    };
    skipBlanks();
    // Each pass starts on a non-blank and appends one field. On a comma that field is empty and
    // the step after it consumes the comma, so "a,,b" gives a, an empty field and b.
    while (p < n) {
        QByteArray field;
        if (line[p] == '"') {
            ++p;
            // An unclosed quote takes the rest of the line; text right after a closing quote
            // starts a new field.
            while (p < n) {
                if (line[p] == '"') {
                    if (p + 1 < n && line[p + 1] == '"') {
                        field += '"';
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                field += line[p++];
            }
        } else {
            const qsizetype start = p;
            while (p < n && line[p] != ',' && !IsSpaceOrControl(line[p]))
                ++p;
            field = line.sliced(start, p - start).toByteArray();
        }
        fields.append(field);
        skipBlanks();
        if (p < n && line[p] == ',') {
            ++p;
            skipBlanks();
            // The loop ends here, so without this "a," would lose its last, empty field.
            if (p == n)
                fields.append(QByteArray());
        }
    }
    return fields;
}

// The views stay valid only as long as the caller's bytes do.
QList<QByteArrayView> SplitByteLines(QByteArrayView bytes)
{
    QList<QByteArrayView> lines;
    qsizetype start = 0;
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char c = bytes[i];
        if (c != '\r' && c != '\n')
            continue;
        // Blank lines are kept as empty views: "a\r\n\nb" gives a, an empty line and b.
        lines.append(bytes.sliced(start, i - start));
        if (c == '\r' && i + 1 < n && bytes[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < n)
        lines.append(bytes.sliced(start));
    return lines;
}
