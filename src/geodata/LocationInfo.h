// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One place found for a position: every text as current value (the user may
// edit it when choosing among places) and as found by the web service.
#include <QByteArray>
#include <QIODevice>
#include <QString>

class TLocationInfo {
public:
    QByteArray CountryCode;
    QByteArray FoundCountryCode;
    QByteArray CountryCode3;
    QByteArray FoundCountryCode3;
    QString Country;
    QString FoundCountry;
    QString State;
    QString FoundState;
    QString City;
    QString FoundCity;
    QString Sublocation;
    QString FoundSublocation;
    double Distance = 0; // kilometres; 0 when unknown

    TLocationInfo() = default;
    TLocationInfo(const QByteArray &countryCode, const QByteArray &countryCode3, const QString &country,
                  const QString &state, const QString &city, const QString &sublocation, double distance);

    [[nodiscard]] bool IsStateChanged() const { return State != FoundState; }
    [[nodiscard]] bool IsCityChanged() const { return City != FoundCity; }
    [[nodiscard]] bool IsSublocationChanged() const { return Sublocation != FoundSublocation; }
    // The identity of a place for remembered choices: the found texts joined.
    [[nodiscard]] QString GetFoundKey() const;

    // The cache file's place record: the current values; reading sets each
    // current value and its found copy to the value read. Raises EReadError
    // (StreamEncoding.h) when the stream ends inside the record.
    void SaveToStream(QIODevice &stream) const;
    [[nodiscard]] static TLocationInfo CreateFromStream(QIODevice &stream);
};

// Fixed-size little-endian fields of our binary files; reading past the end
// raises EReadError.
void WriteDoubleToStream(QIODevice &stream, double value);
[[nodiscard]] double ReadDoubleFromStream(QIODevice &stream);
void WriteInt32ToStream(QIODevice &stream, qint32 value);
[[nodiscard]] qint32 ReadInt32FromStream(QIODevice &stream);
