// SPDX-License-Identifier: GPL-3.0-or-later
// Typed coordinates, ISO 8601 values of XMP and tracks, and the RFC 822 dates
// of the release feed. The first byte picks the reader; the rest is the text.
#include "foundation/GeoCoordinate.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // A fixed zone with daylight saving keeps runs independent of the machine.
    TTimeZoneInformation info;
    info.Bias = -60;
    info.DaylightDate = {0, 3, 0, 5, 2, 0, 0, 0};
    info.StandardDate = {0, 10, 0, 5, 3, 0, 0, 0};
    info.DaylightBias = -60;
    (void)SetLocalTimeZoneSource(std::make_shared<TFixedTimeZoneSource>(info));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray text(reinterpret_cast<const char *>(data) + 1, static_cast<qsizetype>(size - 1));
    switch (data[0] % 3) {
    case 0: {
        double value = 0;
        if (ParseCoordinate(text, QStringLiteral("NL"), value) > 0) {
            (void)FormatLatitude(QStringLiteral("EN"), true, value);
            (void)FormatLongitude(QStringLiteral("EN"), false, value);
        }
        break;
    }
    case 1: {
        double offset = 0;
        const TDateTime dt = ParseIsoDateTime(text, offset);
        (void)FormatIsoDateTime(dt, offset);
        break;
    }
    default:
        (void)ParseRfc822DateTime(text);
        break;
    }
    return 0;
}
