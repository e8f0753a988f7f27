// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/LocationHistory.h"

// Keeps the visited map positions in one list with an index to the current one; Add, the two steps
// and the getters work from that index, and Current gives null while the list is empty.
const TGeoCoordinate *TLocationHistory::Current() const
{
    return FIndex >= 0 && FIndex < int(FItems.size()) ? FItems[size_t(FIndex)].get() : nullptr;
}

void TLocationHistory::Add(double latitude, double longitude)
{
    if (const TGeoCoordinate *current = Current())
        if (IsSamePosition(current->Latitude, latitude, current->Longitude, longitude))
            return;
    // With five positions and FIndex 2, three stay and the new one gets index 3. On an empty list
    // this would create a null entry.
    if (!FItems.empty())
        FItems.resize(size_t(FIndex) + 1);
    FItems.push_back(std::make_unique<TGeoCoordinate>(latitude, longitude));
    FIndex = int(FItems.size()) - 1;
}

void TLocationHistory::GoBack()
{
    if (CanGoBack())
        --FIndex;
}

void TLocationHistory::GoForward()
{
    if (CanGoForward())
        ++FIndex;
}

double TLocationHistory::GetLatitude() const
{
    const TGeoCoordinate *current = Current();
    return current ? current->Latitude : 1000;
}

double TLocationHistory::GetLongitude() const
{
    const TGeoCoordinate *current = Current();
    return current ? current->Longitude : 1000;
}
