// SPDX-License-Identifier: GPL-3.0-or-later
// The whole-process side of the track benchmark: loads one file as the
// program loads a track file (LoadTrackFile, as the track pane and the GPS
// sync do, without the track cache) and ends.
//   track_load_once FILE POINTS
// Exit code 0 when the file's tracks hold POINTS points in all.
#include "geodata/GpsTracks.h"
#include "geodata/TrackCache.h"
#include "geodata/TrackLoading.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    if (argc != 3)
        return 2;
    GpsTrackCache = nullptr;
    TGpsTracks tracks;
    TGpsTrackList list;
    LoadTrackFile(tracks, QString::fromLocal8Bit(argv[1]), &list, false, true);
    long long points = 0;
    for (const TGpsTrack *t : list)
        points += t->GetPointCount();
    std::fprintf(stderr, "%lld points\n", points);
    return points == std::atoll(argv[2]) ? 0 : 1;
}
