// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The small list rules and value rules of the settings object, on plain
// values so the object only holds the lists: folder favourites, recent track
// files, recent IPTC code pages, the favourites' circle radius and colour, and
// the track opacity.

#include "imagedata/FileFormat.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

enum TLengthUnit : int { luMetric = 0, luImperial = 1 };

// A folder path as the lists keep it: without a trailing "/" (the root stays
// "/"). Paths compare with letter case, as the file system does.
[[nodiscard]] QString NormalizeFolderPath(const QString &path);

// Folder favourites: a sorted list without repeats.
void AddFolderFavorite(QStringList &favorites, const QString &path);
void RemoveFolderFavorite(QStringList &favorites, const QString &path);
[[nodiscard]] bool IsFolderFavorite(const QStringList &favorites, const QString &path);

// The entry, or empty for an index outside the list.
[[nodiscard]] QString GetListEntry(const QStringList &list, int index);

// Recent track files, newest first, at most this many.
inline constexpr int MaxRecentTrackFiles = 15;
void AddRecentTrackFile(QStringList &files, const QString &path);

// Recent IPTC code pages, newest first, at most this many.
inline constexpr int MaxRecentIptcCodepages = 4;
void AddRecentIptcCodepage(QList<int> &codepages, int codepage);
// The entry, or the system ANSI code page outside the list.
[[nodiscard]] int GetRecentIptcCodepage(const QList<int> &codepages, int index);

// The largest favourite radius in metres that the map draws as a circle: the
// stored value in metric units; in imperial units the stored choice is a step
// in feet-and-miles terms (100 → 152, 1000 → 1609, 10000 → 16093,
// 100000 → 160934), any other value 15.
[[nodiscard]] int GetAutoCirclesMaxRadius(TLengthUnit unit, int stored);
// The radius circle of a favourite: green for one that assigns positions by
// itself, else blue.
[[nodiscard]] QColor GetFavoriteCircleColor(bool autoAssign);
// Track opacity in percent, 20..100.
[[nodiscard]] int ClampTrackOpacity(int percent);

// The 19 formats the file list offers, in their order (jpg, jpe, jpeg, tif,
// tiff, dng, cr2, crw, mrw, nef, nrw, orf, pef, arw, srf, sr2, rw2, raw, rwl).
[[nodiscard]] std::vector<TFileFormat> CreateSupportedFormats();
// Whether the extension (without dot, any letter case) is one of the formats:
// kind 0 any, 1 one that is not RAW, 2 a RAW one.
[[nodiscard]] bool IsFileFormat(const std::vector<TFileFormat> &formats, const QString &extension, int kind);
// The 12 save-option sets at their defaults, one per group in the order
// Jpeg, Tiff, RawDng, RawCanon, RawPentax, RawFuji, RawLeica, RawOlympus,
// RawMinolta, RawNikon, RawSony, RawPanasonic.
[[nodiscard]] std::vector<TFileFormatOptions> CreateFileFormatOptions();
