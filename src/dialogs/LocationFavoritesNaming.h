// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The names and radius texts of the location-favourites editor: the name
// proposed for a new favourite, the free name of a copy, and the radius box
// in feet that gives back the stored metres unchanged.

#include <QString>

class TLocationFavorites;

// The trimmed name, or "Noname", "Noname 1", "Noname 2" ... (the first free
// one) when it is empty.
[[nodiscard]] QString ProposeFavoriteName(const TLocationFavorites &favorites, const QString &name);
// A name no favourite has: the name's trailing number (2 when none) counted
// up, "Home 3" with "Home 4" taken giving "Home 5".
[[nodiscard]] QString UniqueFavoriteName(const TLocationFavorites &favorites, const QString &name);
// The radius box's value for stored metres, and back.
[[nodiscard]] int RadiusToBox(int metres, bool imperial);
[[nodiscard]] int RadiusFromBox(int value, bool imperial);
