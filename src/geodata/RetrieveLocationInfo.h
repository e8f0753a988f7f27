// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Fills the location fields (country code, country, state, city,
// sublocation) of many images from the web service, inside one undo group.
#include "geodata/LocationDialogs.h"
#include "geodata/LocationInfo.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <bitset>
#include <functional>
#include <memory>
#include <vector>

class TimageData;
class TChangesHistory;

struct TRetrieveLocationOptions {
    std::bitset<64> KeywordFields; // location fields mirrored into the keywords
    bool AskBeforeOverwrite = true;
    bool AllowChoice = true;
    TChangesHistory *History = nullptr;
    std::function<void()> AdvanceProgress; // once per handled image, or none
    const bool *Cancel = nullptr;          // set by the caller (Escape) to stop after the current image
    QByteArray CountryNamesLanguage;
    QStringList *StateHistory = nullptr;
    QStringList *CityHistory = nullptr;
    QStringList *SublocationHistory = nullptr;
    QString SettingsFile;
    bool UseMiles = false;
    bool OnlyWhenReachable = false;
};

// The number of images handled: each written or deliberately left, plus all
// images from the one where a look-up failed or the user cancelled. Images
// without a place found are not counted. error receives the service's error
// text of a failed look-up. Runs on the UI thread and pumps events between
// images.
int RetrieveLocationInfo(TLocationDialogs &dialogs, const std::vector<TimageData *> &images,
                         const TRetrieveLocationOptions &options, QString &error);

// The index of the first remembered entry whose found key equals that of a
// place, the places taken in order; -1 when none.
[[nodiscard]] int FindRememberedPlace(const std::vector<std::unique_ptr<TLocationInfo>> &remembered,
                                      const std::vector<std::unique_ptr<TLocationInfo>> &places);
