// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// "Get from Web" of the favourites editor: the place texts, altitude and time
// zone of a favourite's position from the web services, asked with the
// place dialogs over the owner.
#include <QStringList>

class QWidget;
class TLocationFavorite;
class TSettings;

// Overwrites the favourite's five place texts, altitude (none when the
// service found none) and time zone (empty when none) with what the services
// found for its position (what was not found becomes empty); the histories
// receive edited place texts.
bool GetFavoriteDataFromWeb(QWidget *owner, const TSettings &settings, TLocationFavorite &favorite,
                            QStringList *stateHistory, QStringList *cityHistory, QStringList *sublocationHistory);
