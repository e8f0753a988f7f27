// SPDX-License-Identifier: GPL-3.0-or-later
#include "geodata/MultiTrackReader.h"

// Chooses the tracks that take points and waypoints, reusing a track while it is empty; FCurrent
// and FWaypoints may coincide.
void TMultiTrackReader::StartTrack()
{
    if (FCurrent == FWaypoints && FCurrent->Points.empty()) {
        FWaypoints = nullptr;
        FCurrent->IsWaypointTrack = false;
    } else if (!FCurrent->Points.empty()) {
        if (FCurrent != &FFirst)
            FCurrent->MergeDuplicatePoints();
        FCurrent = NewExtraTrack();
    }
}

TGpsTrack *TMultiTrackReader::NewExtraTrack()
{
    // Track pointers stay valid when Extras grows, because the vector moves the owning pointers,
    // not the tracks.
    Extras.push_back(FFirst.MakeCompanionTrack());
    return Extras.back().get();
}

void TMultiTrackReader::EnsureWaypointTrack()
{
    if (FWaypoints)
        return;
    FWaypoints = FCurrent->Points.empty() ? FCurrent : NewExtraTrack();
    FWaypoints->IsWaypointTrack = true;
}
