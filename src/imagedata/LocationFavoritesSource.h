// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// What the image subsystem reads of the user's location favourites. The
// favourites store itself lives with the geodata, which depends on this
// subsystem and not the other way round, so it implements these two small
// interfaces; position conditions of a search only see them.

class TCustomLocationFavorite {
public:
    virtual ~TCustomLocationFavorite() = default;
    [[nodiscard]] virtual QString GetName() const = 0;
    // Degrees; 1000 when not set.
    [[nodiscard]] virtual double GetLatitude() const = 0;
    [[nodiscard]] virtual double GetLongitude() const = 0;
    // Metres around the position that count as "at" the favourite.
    [[nodiscard]] virtual double GetRadius() const = 0;
};

class TCustomLocationFavorites {
public:
    virtual ~TCustomLocationFavorites() = default;
    // The first favourite whose name equals the name ignoring case; -1 when none.
    [[nodiscard]] virtual int IndexOfName(const QString &name) const = 0;
    // Null outside 0 .. count - 1.
    [[nodiscard]] virtual const TCustomLocationFavorite *GetItem(int index) const = 0;
};
