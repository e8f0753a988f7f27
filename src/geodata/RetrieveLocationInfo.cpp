// SPDX-License-Identifier: GPL-3.0-or-later
#include "RetrieveLocationInfo.h"

#include "foundation/GeoCoordinate.h"
#include "foundation/StringRoutines.h"
#include "foundation/Strings.h"
#include "foundation/Strings2.h"
#include "geodata/CoordinateInfoItems.h"
#include "geodata/GeoNames.h"
#include "imagedata/ChangesHistory.h"
#include "imagedata/ImageData.h"
#include "imagedata/ImageDataFields.h"
#include "platform/CodePage.h"

#include <QCoreApplication>

#include <array>
#include <cmath>

namespace {

// The position of a field here is its index in TLocationValues: both ValuesOf overloads, the
// overwrite question and the writing loop rely on 0 being the country code and 4 the sublocation,
// so a change of order has to be made in all of them.
constexpr std::array<int, 5> LocationFields = {fiCountryCode, fiCountry, fiState, fiCity, fiSublocation};
using TLocationValues = std::array<QString, 5>;

TLocationValues ValuesOf(const TLocationInfo &place)
{
    return {platform::fromAnsi(place.CountryCode3), place.Country, place.State, place.City, place.Sublocation};
}

TLocationValues ValuesOf(TimageData &image)
{
    TLocationValues values;
    for (size_t f = 0; f < LocationFields.size(); ++f)
        values[f] = image.GetItemValue(LocationFields[f]).AsText();
    return values;
}

// Ends the run in order whatever way it ends: undo group closed, cursor back.
class TRunGuard {
public:
    // The history may be null, in which case only the busy state is switched. The guard keeps a
    // reference and a plain pointer, so both objects have to outlive the run.
    TRunGuard(TLocationDialogs &dialogs, TChangesHistory *history) : FDialogs(dialogs), FHistory(history)
    {
        FDialogs.SetBusy(true);
        if (FHistory)
            FHistory->BeginChange();
    }
    ~TRunGuard()
    {
        if (FHistory)
            FHistory->EndChange();
        FDialogs.SetBusy(false);
    }

private:
    TLocationDialogs &FDialogs;
    TChangesHistory *FHistory;
};

} // namespace

// The places form the outer loop, so their order decides and not the order of remembering: with A
// and B remembered, the places B, A give index 1.
int FindRememberedPlace(const std::vector<std::unique_ptr<TLocationInfo>> &remembered,
                        const std::vector<std::unique_ptr<TLocationInfo>> &places)
{
    for (const auto &place : places) {
        const QString key = place->GetFoundKey();
        for (size_t i = 0; i < remembered.size(); ++i)
            if (remembered[i]->GetFoundKey() == key)
                return int(i);
    }
    return -1;
}

// Each image gets its values from an earlier image at the same position or else from a look-up,
// then they are compared with its old fields and written if the answers permit. The answers given
// in the dialogs live in locals declared before the loop, so they carry over to later images but
// not to the next run.
int RetrieveLocationInfo(TLocationDialogs &dialogs, const std::vector<TimageData *> &images,
                         const TRetrieveLocationOptions &options, QString &error)
{
    TGeoNamesSettings &settings = *GGeoNamesSettings;
    // Leaves before the guard exists, so neither the busy state nor an undo group is started.
    if (options.OnlyWhenReachable && !settings.IsServerAvailable())
        return 0;

    TRunGuard guard(dialogs, options.History);
    TGeoNames finder(&settings, GCoordinateInfoItems->GetProxyServer(), GCoordinateInfoItems->GetProxyPort(),
                     GCoordinateInfoItems->GetProxyPassword(), GCoordinateInfoItems->GetReadTimeout(),
                     options.CountryNamesLanguage);
    std::vector<std::unique_ptr<TLocationInfo>> remembered;
    // Marks images in which at least one field was set; the others do not serve as a source for
    // later images.
    std::vector<bool> written(images.size(), false);
    // oaYes and oaNo hold for one image, so starting with oaNo makes the first difference ask.
    int lastAnswer = oaNo;
    bool fillEmptyOnly = false;
    bool nearestForAll = false;
    const int count = int(images.size());
    int handled = 0;

    for (int i = 0; i < count; ++i) {
        TimageData &image = *images[size_t(i)];
        const double latitude = image.GetLatitude(0);
        const double longitude = image.GetLongitude(0);

        std::optional<TLocationValues> newValues;
        if (count >= 2) {
            // Saves a look-up when both coordinates differ by less than 0.0001 degrees from an
            // image already written: latitudes 48.10000 and 48.10005 match, 48.10000 and 48.10020
            // do not.
            for (int j = 0; j < i && !newValues; ++j) {
                TimageData &earlier = *images[size_t(j)];
                if (written[size_t(j)] && std::fabs(earlier.GetLatitude(0) - latitude) < 0.0001 &&
                    std::fabs(earlier.GetLongitude(0) - longitude) < 0.0001)
                    newValues = ValuesOf(earlier);
            }
        }

        if (!newValues) {
            error.clear();
            // A failed look-up ends the run, and so does a successful one that still leaves an
            // error text; the two get different messages.
            if (!finder.FindPlaces(error, latitude, longitude)) {
                const QString base = QString::fromLatin1(RemoveTrailingSlash(settings.GetServerUrl()));
                QString message = base + QStringLiteral("\r\n\r\n") + GetUiText(193);
                if (!error.isEmpty())
                    message = error + QStringLiteral("\r\n\r\n") + message;
                dialogs.ShowError(message);
                // The current image and all after it count as handled: with 10 images, a failure
                // at i = 4 and one earlier image without a place, the result is 3 + 6 = 9.
                return handled + (count - i);
            }
            if (!error.isEmpty()) {
                dialogs.ShowError(GetUiText2(189) + QStringLiteral("\r\n\r\n") + error);
                return handled + (count - i);
            }
            // Goes straight to the next image, so this one is neither counted nor reported as
            // progress.
            if (!finder.HasPlaces())
                continue;

            auto &places = finder.Places();
            // The first place stands unless the user may choose, there are at least two and
            // "nearest" was not picked for the rest of the run.
            const TLocationInfo *chosen = places.front().get();
            if (!nearestForAll && options.AllowChoice && places.size() >= 2) {
                const int rememberedIndex = FindRememberedPlace(remembered, places);
                if (rememberedIndex >= 0) {
                    chosen = remembered[size_t(rememberedIndex)].get();
                } else {
                    TStateAndCityQuestion question;
                    question.FileName = image.GetFileName();
                    question.CountryNamesLanguage = options.CountryNamesLanguage;
                    question.StateHistory = options.StateHistory;
                    question.CityHistory = options.CityHistory;
                    question.SublocationHistory = options.SublocationHistory;
                    question.SettingsFile = options.SettingsFile;
                    question.UseMiles = options.UseMiles;
                    // Applying the choice to all is offered only if a later image lies at another
                    // position; the search stops at the first such image.
                    for (int k = i + 1; k < count && count >= 2 && !question.OfferForAll; ++k)
                        question.OfferForAll = !IsSamePosition(latitude, images[size_t(k)]->GetLatitude(0),
                                                                longitude, images[size_t(k)]->GetLongitude(0));
                    bool applyToAll = false, nearest = false;
                    const int index = dialogs.SelectStateAndCity(places, question, applyToAll, nearest);
                    // An index outside the list means cancelled and ends the whole run.
                    if (index < 0 || index >= int(places.size()))
                        return handled + (count - i);
                    chosen = places[size_t(index)].get();
                    // Remembers a copy, because the places themselves belong to the finder.
                    if (applyToAll)
                        remembered.push_back(std::make_unique<TLocationInfo>(*chosen));
                    if (nearest)
                        nearestForAll = true;
                }
            }
            newValues = ValuesOf(*chosen);
        }

        const TLocationValues oldValues = ValuesOf(image);
        bool someEmpty = false, differ = false;
        // Filling an empty field is no difference: an empty state and the city "Munich" against
        // "Bavaria" and "Munich" set someEmpty but not differ, so nothing is asked.
        for (size_t f = 0; f < oldValues.size(); ++f) {
            someEmpty = someEmpty || oldValues[f].isEmpty();
            differ = differ || (!oldValues[f].isEmpty() && oldValues[f] != (*newValues)[f]);
        }

        // Once an answer other than oaYes or oaNo is given, it stays in force and the question is
        // not shown again.
        if (options.AskBeforeOverwrite && differ && (lastAnswer == oaYes || lastAnswer == oaNo)) {
            TOverwriteQuestion question;
            question.OldCountry = oldValues[0] + QStringLiteral(" / ") + oldValues[1];
            question.NewCountry = (*newValues)[0] + QStringLiteral(" / ") + (*newValues)[1];
            question.OldState = oldValues[2];
            question.NewState = (*newValues)[2];
            question.OldCity = oldValues[3];
            question.NewCity = (*newValues)[3];
            question.OldSublocation = oldValues[4];
            question.NewSublocation = (*newValues)[4];
            question.FileName = image.GetFileName();
            question.MultipleImages = i < count - 1;
            bool emptyOnly = fillEmptyOnly;
            const int answer = dialogs.AskOverwriteLocation(question, emptyOnly);
            if (answer == oaCancel)
                return handled + (count - i);
            lastAnswer = answer;
            fillEmptyOnly = emptyOnly;
        }

        const bool allowed = !options.AskBeforeOverwrite || !differ || lastAnswer == oaYes || lastAnswer == oaYesToAll;
        // With fillEmptyOnly, an image that differs and has no empty field has nothing to fill, so
        // it is left out of the undo group as well.
        if (allowed && (someEmpty || !fillEmptyOnly || !differ)) {
            // Has to come before the first SetItemValue, while the image still holds its old
            // values.
            if (options.History)
                options.History->AddChange(&image);
            for (size_t f = 0; f < LocationFields.size(); ++f) {
                // Without fillEmptyOnly an empty new value also replaces an old text.
                if (oldValues[f].isEmpty() || !fillEmptyOnly) {
                    image.SetItemValue(LocationFields[f], TVariant((*newValues)[f]));
                    written[size_t(i)] = true;
                }
            }
            image.UpdateLocationKeywords(options.KeywordFields);
        }
        // Images left unchanged after a refusal count too.
        ++handled;

        if (count >= 2) {
            if (options.AdvanceProgress)
                options.AdvanceProgress();
            // Lets pending input through, so that the caller's Cancel flag can change during the
            // run; it is read right afterwards, when the current image is complete.
            QCoreApplication::processEvents();
            if (options.Cancel && *options.Cancel)
                break;
        }
    }
    return handled;
}
