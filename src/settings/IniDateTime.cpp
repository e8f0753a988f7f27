// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/IniDateTime.h"

#include "platform/IniFile.h"

#include <QRegularExpression>

namespace {

// Turns date-times into INI text and back. Reading tries the fixed form first; a text without that
// shape is taken as a short date, its fields ordered by the user's format, with the time parsed
// apart. Both ways end in the same encoding call, which decides whether the numbers make a real
// date and time. The INI functions add the key lookup and the default value.
bool toNumber(const QString &text, int &number)
{
    bool ok = false;
    number = text.toInt(&ok);
    // A text such as "-5" converts but is refused, so callers see only numbers from 0 up.
    return ok && number >= 0;
}

// "h:nn[:ss]" with an optional AM/PM after it.
bool parseTime(QString text, QChar separator, const platform::FormatSettings &settings, int &hour, int &minute,
               int &second)
{
    text = text.trimmed();
    int shift = -1; // no AM/PM
    // The markers of the settings are tried before the English ones, and the first that fits is
    // cut off: "3:05 PM" leaves "3:05" and a shift of 12.
    for (const auto &[marker, offset] : {std::pair{settings.timeAMString, 0}, std::pair{settings.timePMString, 12},
                                         std::pair{QStringLiteral("AM"), 0}, std::pair{QStringLiteral("PM"), 12}}) {
        // Each text ends with an empty marker, so a locale without markers would otherwise turn
        // plain 24-hour times into AM ones.
        if (!marker.isEmpty() && text.endsWith(marker, Qt::CaseInsensitive)) {
            text = text.chopped(marker.size()).trimmed();
            shift = offset;
            break;
        }
    }
    const QStringList parts = text.split(separator);
    if (parts.size() < 2 || parts.size() > 3 || !toNumber(parts[0], hour) || !toNumber(parts[1], minute))
        return false;
    second = 0;
    if (parts.size() == 3 && !toNumber(parts[2], second))
        return false;
    if (shift >= 0) {
        if (hour < 1 || hour > 12)
            return false;
        // The remainder makes 12 count as 0: 12 AM gives 0, 12 PM gives 12 and 3 PM gives 15.
        hour = hour % 12 + shift;
    }
    return true;
}

} // namespace

QString IniDateTimeToText(TDateTime value)
{
    return platform::FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn:ss"), value,
                                    platform::invariantFormatSettings());
}

bool IniTextToDateTime(const QString &text, TDateTime &value, const platform::FormatSettings &settings)
{
    static const QRegularExpression fixed(
        QStringLiteral("^(\\d{4})-(\\d{1,2})-(\\d{1,2})(?:[ T](\\d{1,2}):(\\d{1,2})(?::(\\d{1,2}))?)?$"));
    const QString trimmed = text.trimmed();
    // Groups that took no part in the match are empty and convert to 0, so a date alone means
    // midnight. A text of this shape with numbers out of range fails here and is not tried as a
    // short date.
    if (const QRegularExpressionMatch m = fixed.match(trimmed); m.hasMatch())
        return platform::TryEncodeDateTime(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(),
                                           m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), 0,
                                           value);

    // The short date: its fields in the order of the format's first y, m
    // and d, then the time after the first blank.
    const qsizetype blank = trimmed.indexOf(QLatin1Char(' '));
    const QString datePart = blank < 0 ? trimmed : trimmed.left(blank);
    const QStringList fields = datePart.split(settings.dateSeparator);
    const QString format = settings.shortDateFormat.toLower();
    const qsizetype y = format.indexOf(QLatin1Char('y'));
    const qsizetype m = format.indexOf(QLatin1Char('m'));
    const qsizetype d = format.indexOf(QLatin1Char('d'));
    if (fields.size() != 3 || y < 0 || m < 0 || d < 0)
        return false;
    // The rank is how many of the other two letters stand before this one. For "dd/mm/yyyy" the
    // first letters are at 0, 3 and 6, so the day is field 0, the month field 1 and the year field
    // 2.
    const auto rank = [](qsizetype of, qsizetype a, qsizetype b) { return int(of > a) + int(of > b); };
    int year = 0;
    int month = 0;
    int day = 0;
    if (!toNumber(fields[rank(y, m, d)], year) || !toNumber(fields[rank(m, y, d)], month) ||
        !toNumber(fields[rank(d, y, m)], day))
        return false;
    // Two-digit years fall into the 100 years around now, the default
    // window of the older versions: 50 years back from the current year.
    if (fields[rank(y, m, d)].size() <= 2) {
        const int current = QDate::currentDate().year();
        const int pivot = current - 50;
        // In 2025 the pivot is 1975 and the century 1900: 80 gives 1980, while 30 gives 1930,
        // which lies before the pivot and becomes 2030.
        year += pivot / 100 * 100;
        if (year < pivot)
            year += 100;
    }
    int hour = 0;
    int minute = 0;
    int second = 0;
    // Without a blank the three zeros stand, which is midnight.
    if (blank >= 0 && !parseTime(trimmed.mid(blank + 1), settings.timeSeparator, settings, hour, minute, second))
        return false;
    return platform::TryEncodeDateTime(year, month, day, hour, minute, second, 0, value);
}

TDateTime ReadIniDateTime(const platform::IniFile &ini, const QString &section, const QString &key,
                          TDateTime defaultValue)
{
    TDateTime value = defaultValue;
    // A missing key reads as an empty text, which fits neither form, so it gives the default just
    // as unreadable text does.
    if (!IniTextToDateTime(ini.ReadString(section, key, QString()), value))
        return defaultValue;
    return value;
}

void WriteIniDateTime(platform::IniFile &ini, const QString &section, const QString &key, TDateTime value)
{
    ini.WriteString(section, key, IniDateTimeToText(value));
}
