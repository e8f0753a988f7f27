// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "geodata/GpsTracks.h"

#include <memory>
#include <vector>

// The tracks a reader of a document with several tracks fills: the track it
// was called on, the one that takes points now, the one of the waypoints
// and the further tracks of the file, handed to the collection at the end.
class TMultiTrackReader {
public:
    explicit TMultiTrackReader(TGpsTrack &first) : FFirst(first), FCurrent(&first) {}

    std::vector<std::unique_ptr<TGpsTrack>> Extras;
    [[nodiscard]] TGpsTrack *Current() const { return FCurrent; }
    // Points refused for their coordinates over all tracks of the file.
    [[nodiscard]] int SkippedPoints() const
    {
        int count = FFirst.SkippedPoints;
        for (const auto &extra : Extras)
            count += extra->SkippedPoints;
        return count;
    }

protected:
    // A track (or folder) begins: a current track taken for waypoints that
    // got none becomes a plain track again, a current track with points is
    // closed and a new one started.
    void StartTrack();
    // Waypoints go to the current track while it has no points, else to
    // a track of their own.
    void EnsureWaypointTrack();

    TGpsTrack &FFirst;
    TGpsTrack *FCurrent;
    TGpsTrack *FWaypoints = nullptr;

private:
    TGpsTrack *NewExtraTrack();
};
