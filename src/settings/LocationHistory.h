// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "foundation/GeoCoordinate.h"

#include <memory>
#include <vector>

// The map's back and forward positions for the run, like a browser history:
// a new position drops the forward part and becomes current.
class TLocationHistory {
public:
    void Add(double latitude, double longitude);
    [[nodiscard]] bool CanGoBack() const { return FIndex > 0; }
    [[nodiscard]] bool CanGoForward() const { return FIndex < int(FItems.size()) - 1; }
    void GoBack();
    void GoForward();
    // The current position; 1000 (not set) while the history is empty.
    [[nodiscard]] double GetLatitude() const;
    [[nodiscard]] double GetLongitude() const;
    [[nodiscard]] int GetCount() const { return int(FItems.size()); }
    [[nodiscard]] int GetIndex() const { return FIndex; }

private:
    [[nodiscard]] const TGeoCoordinate *Current() const;

    std::vector<std::unique_ptr<TGeoCoordinate>> FItems;
    int FIndex = 0;
};
