// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Date-times in "config.ini". They are written in one fixed form, so the file
// reads the same under every locale; the user's short date form (with the
// time or without it at midnight) is still read, as files from earlier
// versions hold it.

#include "platform/DateTime.h"
#include "platform/DelphiFormat.h"

#include <QString>

namespace platform {
class IniFile;
}

// "yyyy-mm-dd hh:nn:ss".
[[nodiscard]] QString IniDateTimeToText(TDateTime value);
// Reads "yyyy-mm-dd" with an optional " hh:nn[:ss]", or the short date of the
// settings with an optional time ("h:nn[:ss]", with AM/PM when the text has
// it). False, leaving value alone, for any other text or a date or time out
// of range.
[[nodiscard]] bool IniTextToDateTime(const QString &text, TDateTime &value,
                                     const platform::FormatSettings &settings = platform::userFormatSettings());

[[nodiscard]] TDateTime ReadIniDateTime(const platform::IniFile &ini, const QString &section, const QString &key,
                                        TDateTime defaultValue);
void WriteIniDateTime(platform::IniFile &ini, const QString &section, const QString &key, TDateTime value);
