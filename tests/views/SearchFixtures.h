// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Location favourites for the search tests: names and radii, nothing else.

#include "imagedata/LocationFavoritesSource.h"

#include <vector>

namespace searchfixtures {

// Gives location lookups an in-memory list of named places. IndexOfName turns a name into a
// position and GetItem turns that position into a favourite, so the -1 of a failed search ends as
// a null pointer.
class TFavorite : public TCustomLocationFavorite {
public:
    TFavorite(QString name, double radius) : FName(std::move(name)), FRadius(radius) {}
    QString GetName() const override { return FName; }
    double GetLatitude() const override { return 48; }
    double GetLongitude() const override { return 11; }
    double GetRadius() const override { return FRadius; }

private:
    QString FName;
    double FRadius;
};

class TFavorites : public TCustomLocationFavorites {
public:
    std::vector<TFavorite> Items;
    int IndexOfName(const QString &name) const override
    {
        // Case is ignored, and of two equal names the first one wins.
        for (size_t i = 0; i < Items.size(); ++i)
            if (Items[i].GetName().compare(name, Qt::CaseInsensitive) == 0)
                return int(i);
        return -1;
    }
    const TCustomLocationFavorite *GetItem(int index) const override
    {
        // Points into Items: adding favourites later may move them and leave the pointer dangling.
        return index >= 0 && index < int(Items.size()) ? &Items[size_t(index)] : nullptr;
    }
};

} // namespace searchfixtures
