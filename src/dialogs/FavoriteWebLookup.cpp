// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/FavoriteWebLookup.h"

#include "dialogs/QtLocationDialogs.h"
#include "foundation/GeoCoordinate.h"
#include "geodata/GeoNames.h"
#include "geodata/LocationFavorites.h"
#include "geodata/RetrieveLocationInfo.h"
#include "imagedata/ImageData.h"
#include "imagedata/ImageDataFields.h"
#include "platform/DateTime.h"
#include "settings/Settings.h"

// Fills a favourite from web services by way of a temporary image record that carries its
// position. The place look-up writes its texts into that record, from which they are copied;
// altitude and time zone are then asked for separately and stored directly. A failed step does not
// stop the later ones.
bool GetFavoriteDataFromWeb(QWidget *owner, const TSettings &settings, TLocationFavorite &favorite,
                            QStringList *stateHistory, QStringList *cityHistory, QStringList *sublocationHistory)
{
    TimageData record;
    record.SetPosition(false, 0, favorite.Latitude, favorite.Longitude, 0, 1000, 1000, false);
    TQtLocationDialogs dialogs(owner);
    TRetrieveLocationOptions options;
    options.AskBeforeOverwrite = true;
    options.AllowChoice = true;
    options.CountryNamesLanguage = settings.GetCountryNamesLanguage().toLatin1();
    // The three history pointers are only passed on; the lists stay the caller's and must outlive
    // the call.
    options.StateHistory = stateHistory;
    options.CityHistory = cityHistory;
    options.SublocationHistory = sublocationHistory;
    options.SettingsFile = settings.ConfigFileName;
    options.UseMiles = settings.LengthUnit == luImperial;
    QString error;
    // The look-up shows its own errors; a place not found leaves the texts empty.
    RetrieveLocationInfo(dialogs, {&record}, options, error);
    // Reads the look-up's result from the record, so this must follow RetrieveLocationInfo.
    const auto text = [&record](int field) { return record.GetItemValue(field).AsText(); };
    favorite.CountryCode = text(fiCountryCode);
    favorite.Country = text(fiCountry);
    favorite.State = text(fiState);
    favorite.City = text(fiCity);
    favorite.Sublocation = text(fiSublocation);
    // A service that found no height leaves none, not a height of 0.
    double altitude = FavoriteNoAltitude;
    // The value is tested only after a successful call. Failure and an unset height both end in
    // FavoriteNoAltitude, whatever the call wrote into the variable.
    if (!GetAltitudeFromWeb(altitude, settings.ElevationService, true, favorite.Latitude, favorite.Longitude) ||
        !IsAltitudeSet(altitude))
        altitude = FavoriteNoAltitude;
    favorite.Altitude = altitude;
    QByteArray zone;
    double offset = 1000;
    // The call needs a variable for the offset, but only the zone name is kept.
    if (!GetTimeZoneFromWeb(settings.TimeZoneConsiderDst, zone, offset, platform::Now(), favorite.Latitude,
                            favorite.Longitude, true))
        zone.clear();
    favorite.TimeZone = zone;
    // True whatever the services answered, so callers cannot read success from it.
    return true;
}
