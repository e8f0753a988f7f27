// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/LocationFavoritesNaming.h"

#include "foundation/StringRoutines.h"
#include "foundation/Translation.h"
#include "geodata/LocationFavorites.h"

#include <cmath>

// Finds names for location favourites and converts radii between metres and the editor's box. Both
// name functions probe IndexOfName, where a negative result means the name is free. A non-blank
// proposal is returned trimmed without that probe, so only UniqueFavoriteName settles clashes with
// existing names.
QString ProposeFavoriteName(const TLocationFavorites &favorites, const QString &name)
{
    const QString trimmed = name.trimmed();
    if (!trimmed.isEmpty())
        return trimmed;
    const QString base = GetText("Noname");
    QString proposal = base;
    for (int number = 1; favorites.IndexOfName(proposal) >= 0; ++number)
        proposal = QStringLiteral("%1 %2").arg(base).arg(number);
    return proposal;
}

QString UniqueFavoriteName(const TLocationFavorites &favorites, const QString &name)
{
    QString base = name.trimmed();
    if (favorites.IndexOfName(base) < 0)
        return base;
    // The number is counted up from where the name left off; a taken "Home" without one continues
    // as "Home 2".
    int number = SplitOffTrailingNumber(base);
    if (number < 0)
        number = 2;
    QString candidate;
    do
        candidate = QStringLiteral("%1 %2").arg(base).arg(number++);
    while (favorites.IndexOfName(candidate) >= 0);
    return candidate;
}

int RadiusToBox(int metres, bool imperial)
{
    return imperial ? int(std::lround(metres / 0.3048)) : metres;
}

// Rounding to whole feet errs by at most 0.1524 m, under half a metre, so stored metres survive
// the round trip: 100 m shows 328 ft, which gives 99.97 and so 100 again. Feet need not survive: 2
// ft becomes 1 m, shown as 3 ft.
int RadiusFromBox(int value, bool imperial)
{
    return imperial ? int(std::lround(value * 0.3048)) : value;
}
