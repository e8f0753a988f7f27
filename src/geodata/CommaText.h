// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

// Splits one line of a line-based track file into fields: blanks and control
// characters separate fields as a comma does, a field in double quotes may
// hold them (a doubled quote stands for one), two commas give an empty field
// and a comma at the end of the line a final empty one.
[[nodiscard]] QList<QByteArray> SplitCommaText(QByteArrayView line);

// The lines of 8-bit text, as views into it: CR LF, a lone CR and a lone LF
// each end a line; text after the last line end is a last line.
[[nodiscard]] QList<QByteArrayView> SplitByteLines(QByteArrayView bytes);
