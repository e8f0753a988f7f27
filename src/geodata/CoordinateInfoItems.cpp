// SPDX-License-Identifier: GPL-3.0-or-later
#include "CoordinateInfoItems.h"

#include "foundation/GeoCoordinate.h"
#include "foundation/StreamEncoding.h"
#include "foundation/StringRoutines.h"
#include "foundation/VuskLogger.h"
#include "geodata/GeoNames.h"
#include "platform/CodePage.h"
#include "platform/SafeFile.h"

#include <QBuffer>
#include <QFile>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// A cache file of the program holds at most 2000 small items; a file far
// larger than that is not one of ours and is not read into memory.
// The writer keeps to the same limit.
constexpr qint64 MaxCacheFileSize = 16 * 1024 * 1024;
constexpr qint32 CacheFileVersion = 1;

} // namespace

TCoordinateInfoItem::TCoordinateInfoItem(double latitude, double longitude)
    : Time(platform::Now()), Latitude(latitude), Longitude(longitude)
{
}

void TCoordinateInfoItem::SetPlaces(const std::vector<std::unique_ptr<TLocationInfo>> &places)
{
    std::vector<std::unique_ptr<TLocationInfo>> copies;
    copies.reserve(places.size());
    for (const auto &place : places)
        copies.push_back(std::make_unique<TLocationInfo>(*place));
    Places = std::move(copies);
    Time = platform::Now();
}

TCoordinateInfoItems::TCoordinateInfoItems() : FTimeZones(std::make_unique<TOlsonTZData>()) {}

TCoordinateInfoItems::~TCoordinateInfoItems()
{
    if (!FCacheFolder.isEmpty())
        SaveToFile(FCacheFolder + QLatin1String(LocationCacheFileName));
}

QByteArray TCoordinateInfoItems::GetKey(double latitude, double longitude)
{
    return QByteArray::number(latitude, 'f', 4) + ';' + QByteArray::number(longitude, 'f', 4);
}

TCoordinateInfoItem *TCoordinateInfoItems::Find(double latitude, double longitude) const
{
    const auto found = FItems.find(GetKey(latitude, longitude));
    return found != FItems.end() ? found->second.get() : nullptr;
}

TCoordinateInfoItem *TCoordinateInfoItems::FindOrAdd(double latitude, double longitude)
{
    auto &slot = FItems[GetKey(latitude, longitude)];
    if (!slot)
        slot = std::make_unique<TCoordinateInfoItem>(latitude, longitude);
    return slot.get();
}

void TCoordinateInfoItems::StorePlaces(const std::vector<std::unique_ptr<TLocationInfo>> &places, double latitude,
                                       double longitude)
{
    FindOrAdd(latitude, longitude)->SetPlaces(places);
}

void TCoordinateInfoItems::Clear()
{
    FItems.clear();
}

void TCoordinateInfoItems::LoadFromFolder(const QString &folder)
{
    FCacheFolder = AddTrailingSlashW(folder);
    if (!FCacheFolder.isEmpty())
        LoadFromFile(FCacheFolder + QLatin1String(LocationCacheFileName));
}

void TCoordinateInfoItems::LoadFromFile(const QString &path)
{
    QFile file(path);
    if (!file.exists())
        return;
    // The shutdown save writes what was read: a file that is not read whole
    // is kept beside it first, so what could not be read is not lost.
    platform::Result<QString> copy = QString();
    if (!file.open(QIODevice::ReadOnly)) {
        copy = platform::moveAside(path); // another user's, say
    } else if (file.size() > MaxCacheFileSize) {
        file.close();
        copy = platform::moveAside(path); // too large to be ours
    } else {
        const QByteArray bytes = file.readAll();
        if (LoadFromBytes(bytes) || bytes.isEmpty())
            return;
        copy = platform::keepCopyBeside(path, bytes);
    }
    LogWriteLine(lcError, copy ? QStringLiteral("Location cache %1 could not be read whole; it is kept as %2").arg(path, copy.value())
                               : QStringLiteral("Location cache %1 could not be read whole and no copy could be kept: %2")
                                     .arg(path, copy.error()));
}

bool TCoordinateInfoItems::LoadFromBytes(const QByteArray &bytes)
{
    QByteArray data = bytes;
    QBuffer stream(&data);
    stream.open(QIODevice::ReadOnly);
    // The counts are never used to allocate: each item and place is read
    // whole before it is kept, so a damaged count just ends at the file's end.
    try {
        // The file's and the items' versions are written 1 and not looked at
        // on reading: every version reads like the first.
        (void)ReadInt32FromStream(stream);
        const qint32 count = ReadInt32FromStream(stream);
        for (qint32 i = 0; i < count; ++i) {
            (void)ReadInt32FromStream(stream);
            const TDateTime time = ReadDoubleFromStream(stream);
            const double latitude = ReadDoubleFromStream(stream);
            const double longitude = ReadDoubleFromStream(stream);
            auto item = std::make_unique<TCoordinateInfoItem>(latitude, longitude);
            item->Time = time;
            item->Srtm3 = ReadDoubleFromStream(stream);
            item->Gtopo30 = ReadDoubleFromStream(stream);
            ReadAnsiStringFromStream(stream, item->TimeZoneId);
            const qint32 places = ReadInt32FromStream(stream);
            for (qint32 p = 0; p < places; ++p)
                item->Places.push_back(std::make_unique<TLocationInfo>(TLocationInfo::CreateFromStream(stream)));
            auto &slot = FItems[GetKey(latitude, longitude)];
            if (!slot)
                slot = std::move(item);
        }
    } catch (const EReadError &) {
        LogWriteLine(lcDataRead, QStringLiteral("Location cache ends early; the items before are kept"));
        return false;
    }
    return stream.atEnd();
}

bool TCoordinateInfoItems::SaveToFile(const QString &path) const
{
    const QByteArray bytes = SaveToBytes();
    if (const platform::Status written = platform::writeFileSafely(path, bytes); !written) {
        LogWriteLine(lcDataSave, QStringLiteral("Location cache %1 could not be written: %2").arg(path, written.error()));
        return false;
    }
    return true;
}

QByteArray TCoordinateInfoItems::SaveToBytes() const
{
    std::vector<const TCoordinateInfoItem *> items;
    items.reserve(FItems.size());
    for (const auto &entry : FItems)
        items.push_back(entry.second.get());
    // Newest first. The order among times within a millisecond is free, so a
    // plain comparison serves; a time that is no number (a damaged file)
    // counts as oldest, keeping the order strict.
    const auto age = [](const TCoordinateInfoItem *item) {
        return std::isnan(item->Time) ? -std::numeric_limits<double>::infinity() : item->Time;
    };
    std::stable_sort(items.begin(), items.end(), [&](const TCoordinateInfoItem *a, const TCoordinateInfoItem *b) {
        return age(a) > age(b);
    });
    if (items.size() > size_t(LocationCacheFileLimit))
        items.resize(size_t(LocationCacheFileLimit));

    // The file never grows past what the reader accepts: the oldest items
    // that do not fit any more are left out.
    QByteArray body;
    qint32 written = 0;
    for (const TCoordinateInfoItem *item : items) {
        QByteArray one;
        QBuffer stream(&one);
        stream.open(QIODevice::WriteOnly);
        WriteInt32ToStream(stream, CacheFileVersion);
        WriteDoubleToStream(stream, item->Time);
        WriteDoubleToStream(stream, item->Latitude);
        WriteDoubleToStream(stream, item->Longitude);
        WriteDoubleToStream(stream, item->Srtm3);
        WriteDoubleToStream(stream, item->Gtopo30);
        WriteAnsiStringToStream(stream, item->TimeZoneId);
        WriteInt32ToStream(stream, qint32(item->Places.size()));
        for (const auto &place : item->Places)
            place->SaveToStream(stream);
        stream.close();
        if (8 + body.size() + one.size() > MaxCacheFileSize)
            break;
        body += one;
        ++written;
    }
    QByteArray bytes;
    QBuffer stream(&bytes);
    stream.open(QIODevice::WriteOnly);
    WriteInt32ToStream(stream, CacheFileVersion);
    WriteInt32ToStream(stream, written);
    stream.close();
    return bytes + body;
}

void TCoordinateInfoItems::LoadTimeZoneDatabase(const QString &folder)
{
    // The database takes its folder as 8-bit text in the ANSI code page.
    FTimeZones->LoadFromFolderOnFirstUse(platform::toAnsi(folder));
}

void TCoordinateInfoItems::SetReadTimeout(int milliseconds)
{
    FReadTimeout = milliseconds;
    if (FClient)
        FClient->SetReadTimeout(milliseconds);
}

void TCoordinateInfoItems::SetProxy(const QByteArray &server, int port, const QByteArray &user,
                                    const QByteArray &password)
{
    FProxyServer = server;
    FProxyPort = port;
    FProxyUser = user;
    FProxyPassword = password;
    if (FClient)
        FClient->SetProxy(server, port, user, password);
}

THttpClient &TCoordinateInfoItems::Client()
{
    if (!FClient) {
        FClient = CreateHttpClient();
        FClient->SetReadTimeout(FReadTimeout);
        FClient->SetProxy(FProxyServer, FProxyPort, FProxyUser, FProxyPassword);
    }
    return *FClient;
}

bool TCoordinateInfoItems::FetchHeight(double &value, bool gtopo30, double latitude, double longitude)
{
    TGeoNamesSettings &settings = *GGeoNamesSettings;
    const QByteArray base = settings.GetServerUrl();
    const QByteArray account = settings.GetAccountParams();
    const QByteArray url = gtopo30 ? GeoNamesRequest::Gtopo30(base, latitude, longitude, account)
                                   : GeoNamesRequest::Srtm3(base, latitude, longitude, account);
    try {
        value = GeoNamesReply::ReadHeight(HttpGetText(Client(), url, settings.CarriesCredentials()));
    } catch (const EHttpError &) {
        return false; // logged by the client; the item still says "not asked"
    }
    // The service marks missing data with large negative numbers.
    if (value < (gtopo30 ? -5000.0 : HeightNone))
        value = HeightNone;
    return true;
}

bool TCoordinateInfoItems::GetHeight(double &height, int kind, double latitude, double longitude)
{
    height = HeightNone;
    TCoordinateInfoItem *item = FindOrAdd(latitude, longitude);
    // One model's height: the stored one, or fetched and stored when never
    // asked for yet.
    const auto modelHeight = [&](double &stored, bool gtopo30) {
        if (std::abs(stored - HeightNotAsked) < 1e-6) {
            double value = HeightNone;
            if (!FetchHeight(value, gtopo30, latitude, longitude))
                return false;
            stored = value;
        }
        height = stored;
        return true;
    };
    if ((kind == 0 || kind == 2) && !modelHeight(item->Srtm3, false))
        return false;
    if ((kind == 1 || (kind == 2 && std::abs(height - HeightNone) < 1e-5)) && !modelHeight(item->Gtopo30, true))
        return false;
    return true;
}

bool TCoordinateInfoItems::GetTimeZone(bool withDaylightSaving, QByteArray &zoneId, double &offset,
                                       TDateTime dateTime, double latitude, double longitude)
{
    ClearTimeZoneOffset(offset);
    TCoordinateInfoItem *item = FindOrAdd(latitude, longitude);
    if (item->TimeZoneId.isEmpty()) {
        TGeoNamesSettings &settings = *GGeoNamesSettings;
        const QByteArray url = GeoNamesRequest::TimeZone(settings.GetServerUrl(), latitude, longitude,
                                                         settings.GetAccountParams());
        try {
            item->TimeZoneId = GeoNamesReply::ReadTimeZoneId(HttpGetText(Client(), url, settings.CarriesCredentials()));
        } catch (const EHttpError &) {
            zoneId.clear();
            return false;
        }
    }
    const TOlsonTZZone *zone = FTimeZones->FindZone(QString::fromLatin1(item->TimeZoneId));
    if (!zone) {
        // Only zones the database knows are kept: an unknown id (a damaged
        // reply, a zone newer than our data) is asked again next time.
        item->TimeZoneId.clear();
        return false;
    }
    // An alias becomes its canonical id, in the cache too.
    item->TimeZoneId = zone->Id.toLatin1();
    const bool found = zone->GetStandardOffset(offset, dateTime);
    double amount = 0;
    if (found && withDaylightSaving && zone->GetDaylightSaving(amount, dateTime))
        offset += amount;
    zoneId = item->TimeZoneId;
    return found;
}

void LoadLocationCache(const QString &folder)
{
    GCoordinateInfoItems->LoadFromFolder(folder);
}

void LoadTimeZoneDatabase(const QString &folder)
{
    GCoordinateInfoItems->LoadTimeZoneDatabase(folder);
}

void SetWebServiceTimeout(int milliseconds)
{
    GCoordinateInfoItems->SetReadTimeout(milliseconds);
}

void SetWebServiceProxy(const QByteArray &server, int port, const QByteArray &user, const QByteArray &password)
{
    GCoordinateInfoItems->SetProxy(server, port, user, password);
}
