// SPDX-License-Identifier: GPL-3.0-or-later
// The time-zone source reader over one file of "Rule", "Zone" and "Link"
// lines, then every query on what it read: nothing may crash, hang or read
// out of bounds; failures end as the reader's own errors.
#include "geodata/OlsonTZData.h"
#include "geodata/TimeZoneList.h"
#include "platform/DateTime.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("zones"));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(reinterpret_cast<const char *>(data), static_cast<qint64>(size));
    }
    TOlsonTZData db;
    try {
        db.LoadFromFolder(QFile::encodeName(dir.path()));
    } catch (const EOlsonTZDataError &) {
        // the load ended; what was read stays queryable
    }
    const TDateTime dates[] = {platform::EncodeDate(1975, 1, 15), platform::EncodeDate(2008, 7, 1),
                               platform::EncodeDate(2300, 12, 31)};
    std::vector<std::unique_ptr<TOlsonTZSimpleItem>> zones;
    db.GetZoneList({}, false, zones);
    for (const auto &zone : zones) {
        for (const TDateTime t : dates) {
            try {
                double offset = 0;
                (void)GetTimeZoneOffset(db, zone->Id, true, offset, t);
            } catch (const EOlsonTZDataError &) {
            }
        }
    }
    try {
        TTimeZoneList list;
        FillTimeZoneListForDates(db, list, {dates[0], dates[1]}, true);
    } catch (const EOlsonTZDataError &) {
    }
    return 0;
}
