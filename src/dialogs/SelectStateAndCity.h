// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The choice among several places found for one position. The user may edit
// the texts of the chosen place before taking it.
#include "geodata/LocationDialogs.h"

class QWidget;

// The index of the chosen place, or -1 on Cancel. With fewer than two places
// nothing is asked and the result is the number of places minus one. The box
// texts go into the chosen place's current values (its found values stay);
// applyToAll is set by "Select For All" and "Select Nearest for All",
// nearestForAll by the latter only.
[[nodiscard]] int SelectStateAndCity(QWidget *owner, std::vector<std::unique_ptr<TLocationInfo>> &places,
                                     const TStateAndCityQuestion &question, bool &applyToAll,
                                     bool &nearestForAll);

// Puts the value first into the history, dropping an earlier copy and
// anything beyond the 100 most recent entries; an empty value changes nothing.
void AddToHistory(QStringList &history, const QString &value);
