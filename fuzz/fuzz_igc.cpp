// SPDX-License-Identifier: GPL-3.0-or-later
// The IGC reader over one flight log: nothing may crash, hang or read out of
// bounds, and every point it keeps has a usable position.
#include "geodata/GpsTracks.h"
#include "geodata/TrackReaders.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QList<QByteArray> lines =
        SplitTrackFileLines(QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size)));
    TGpsTracks tracks;
    TGpsTrack *track = tracks.AppendTrack(std::make_unique<TGpsTrack>(&tracks, QStringLiteral("fuzz.igc")));
    ReadIgcLines(*track, lines);
    for (const auto &p : track->Points)
        if (!(p.Latitude < 999.999999) || !(p.Longitude < 999.999999))
            std::abort();
    return 0;
}
