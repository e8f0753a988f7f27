// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "imagedata/reader/VuskImageDataList.h"
#include "platform/DateTime.h"

#include <QByteArray>
#include <QString>

// An angle of the EXIF GPS IFD as degrees, minutes and seconds; degrees of
// 1000 mean that the angle is not set.
class TDmsGeoCoordinate {
public:
    void SetValues(int sign, double degrees, double minutes, double seconds);
    // Degrees 1000, minutes and seconds 0; the sign stays.
    void Clear();
    [[nodiscard]] double GetDecimal() const;
    [[nodiscard]] bool IsSet() const { return FDegrees != 1000; }

    int FSign = 1;
    double FDegrees = 1000;
    double FMinutes = 0;
    double FSeconds = 0;
};

// The EXIF GPS IFD of a read tag list decoded into plain values. A tag that
// is missing, malformed or holds a rational with a zero denominator leaves
// its value unset.
class TVuskImageDataGpsData {
public:
    TVuskImageDataGpsData() { Clear(); }
    void Clear();
    void LoadFromList(const TVuskImageDataList &list);
    // Negated below sea level.
    [[nodiscard]] double GetAltitude() const;
    // -1 when the speed or its unit is not known.
    [[nodiscard]] double GetSpeedKmh() const;

    QByteArray FVersion;
    TDmsGeoCoordinate FLatitude, FLongitude, FDestLatitude, FDestLongitude;
    char FLatitudeRef = 0, FLongitudeRef = 0, FDestLatitudeRef = 0, FDestLongitudeRef = 0;
    double FSpeed = -1;
    char FSpeedUnit = 0;
    int FAltitudeRef = -1;
    double FAltitude = 0;
    // False when the altitude tag is missing or unusable (0/0 among them):
    // FAltitude is then 0 but means no altitude, not sea level.
    bool FAltitudeSet = false;
    TDateTime FTimeStamp = 0;
    TDateTime FDateStamp = 0;
    QString FSatellites;
    char FStatus = 0;
    char FMeasureMode = 0;
    QString FMapDatum;
    double FImageDirection = 1000;
    char FImageDirectionRef = 0;
};
