// SPDX-License-Identifier: GPL-3.0-or-later
#include "LocationDialogs.h"

#include "foundation/VuskLogger.h"

TLocationDialogs::~TLocationDialogs() = default;

// Not pure, so an implementation without a cursor need not override it.
void TLocationDialogs::SetBusy(bool) {}

int THeadlessLocationDialogs::SelectStateAndCity(std::vector<std::unique_ptr<TLocationInfo>> &places,
                                                 const TStateAndCityQuestion &, bool &applyToAll,
                                                 bool &nearestForAll)
{
    applyToAll = false;
    nearestForAll = false;
    // An empty list gives -1, the same as Cancel. Of equal distances the first wins: 120, 80, 80
    // gives index 1.
    int nearest = places.empty() ? -1 : 0;
    for (int i = 1; i < int(places.size()); ++i)
        if (places[size_t(i)]->Distance < places[size_t(nearest)]->Distance)
            nearest = i;
    return nearest;
}

int THeadlessLocationDialogs::AskOverwriteLocation(const TOverwriteQuestion &, bool &)
{
    // The preset of the empty-fields option is left as it came in.
    return oaNo;
}

void THeadlessLocationDialogs::ShowError(const QString &message)
{
    LogWriteLine(lcError, message);
}
