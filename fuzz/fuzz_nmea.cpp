// SPDX-License-Identifier: GPL-3.0-or-later
// The NMEA reader over one log, then the other line readers of the same
// family over the same lines: nothing may crash, hang or read out of bounds.
#include "geodata/GpsTracks.h"
#include "geodata/TrackReaders.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QList<QByteArray> lines =
        SplitTrackFileLines(QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size)));
    TGpsTracks tracks;
    TGpsTrack *track = tracks.AppendTrack(std::make_unique<TGpsTrack>(&tracks, QStringLiteral("fuzz.nmea")));
    ReadNmeaLines(*track, lines);
    track->Points.clear();
    ReadMagellanLines(*track, lines);
    track->Points.clear();
    ReadPltLines(*track, lines);
    return 0;
}
