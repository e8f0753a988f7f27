// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the batch location look-up asks of the user: the choice among several
// places, the overwrite question, error messages and the busy cursor. The
// widgets live with the dialogs; this library stays headless and carries a
// default that asks nothing.
#include "geodata/LocationInfo.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

// Modal results of the overwrite question.
enum TOverwriteAnswer : int {
    oaCancel = 2,
    oaYes = 6,
    oaNo = 7,
    oaNoToAll = 9,
    oaYesToAll = 10,
};

struct TOverwriteQuestion {
    QString OldCountry, NewCountry; // code and name joined by " / "
    QString OldState, NewState;
    QString OldCity, NewCity;
    QString OldSublocation, NewSublocation;
    QString FileName;        // the image shown
    bool MultipleImages = false; // offers Yes to all and No to all
};

struct TStateAndCityQuestion {
    QString FileName;
    bool OfferForAll = false; // "Select For All" and "Select Nearest for All"
    QByteArray CountryNamesLanguage;
    QStringList *StateHistory = nullptr;
    QStringList *CityHistory = nullptr;
    QStringList *SublocationHistory = nullptr;
    QString SettingsFile; // keeps the histories when no lists are given
    bool UseMiles = false;
};

class TLocationDialogs {
public:
    virtual ~TLocationDialogs();
    // The index of the chosen place, -1 on Cancel. The texts the user edited
    // are written into the chosen place's current values. applyToAll is set by
    // both for-all choices, nearestForAll by the nearest one only.
    virtual int SelectStateAndCity(std::vector<std::unique_ptr<TLocationInfo>> &places,
                                   const TStateAndCityQuestion &question, bool &applyToAll, bool &nearestForAll) = 0;
    // A TOverwriteAnswer; setEmptyFieldsOnly comes in preset and goes out as
    // the user left the option.
    virtual int AskOverwriteLocation(const TOverwriteQuestion &question, bool &setEmptyFieldsOnly) = 0;
    virtual void ShowError(const QString &message) = 0;
    // Brackets long work (the wait cursor).
    virtual void SetBusy(bool busy);
};

// For runs without a user: the nearest place, existing values kept (No), and
// errors written to the log only.
class THeadlessLocationDialogs : public TLocationDialogs {
public:
    int SelectStateAndCity(std::vector<std::unique_ptr<TLocationInfo>> &places,
                           const TStateAndCityQuestion &question, bool &applyToAll, bool &nearestForAll) override;
    int AskOverwriteLocation(const TOverwriteQuestion &question, bool &setEmptyFieldsOnly) override;
    void ShowError(const QString &message) override;
};
