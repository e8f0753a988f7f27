// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/SettingsRules.h"

#include "platform/CodePage.h"

#include <algorithm>

// Holds rules on plain lists and values, without state of its own: each function works on what it
// is handed, and the list functions change the caller's list in place. The folder favourite
// functions all pass their path through NormalizeFolderPath, so "/p/a/" and "/p/a" are one entry
// whether added, removed or looked up.
QString NormalizeFolderPath(const QString &path)
{
    QString result = path;
    // The size test keeps the root: "/p/a//" becomes "/p/a", while "//" stops at "/". An empty
    // path stays empty.
    while (result.size() > 1 && result.endsWith(QLatin1Char('/')))
        result.chop(1);
    return result;
}

void AddFolderFavorite(QStringList &favorites, const QString &path)
{
    const QString folder = NormalizeFolderPath(path);
    favorites.removeAll(folder);
    favorites << folder;
    // Names sort without regard to case, and letter case decides only between names otherwise
    // equal. That gives one fixed order: "/b", "/A", "/B" become "/A", "/B", "/b".
    std::stable_sort(favorites.begin(), favorites.end(), [](const QString &a, const QString &b) {
        const int order = a.compare(b, Qt::CaseInsensitive);
        return order != 0 ? order < 0 : a < b;
    });
}

void RemoveFolderFavorite(QStringList &favorites, const QString &path)
{
    // Removing one is enough, since AddFolderFavorite leaves no repeats.
    favorites.removeOne(NormalizeFolderPath(path));
}

bool IsFolderFavorite(const QStringList &favorites, const QString &path)
{
    return favorites.contains(NormalizeFolderPath(path));
}

QString GetListEntry(const QStringList &list, int index)
{
    return index >= 0 && index < list.size() ? list[index] : QString();
}

void AddRecentTrackFile(QStringList &files, const QString &path)
{
    // The path is taken out before the list is trimmed, so opening a file already in a full list
    // drops no other: 15 become 14, then 15 again. A new path in a full list pushes out the
    // oldest.
    files.removeOne(path);
    while (files.size() >= MaxRecentTrackFiles)
        files.removeLast();
    files.prepend(path);
}

void AddRecentIptcCodepage(QList<int> &codepages, int codepage)
{
    codepages.removeOne(codepage);
    codepages.prepend(codepage);
    while (codepages.size() > MaxRecentIptcCodepages)
        codepages.removeLast();
}

int GetRecentIptcCodepage(const QList<int> &codepages, int index)
{
    return index >= 0 && index < codepages.size() ? codepages[index] : platform::systemAnsiCodePage();
}

int GetAutoCirclesMaxRadius(TLengthUnit unit, int stored)
{
    if (unit == luMetric)
        return stored;
    // Only the exact steps match, with no interpolation: 1000 gives 1609, but 999 falls to the
    // default of 15.
    switch (stored) {
    case 100: return 152;
    case 1000: return 1609;
    case 10000: return 16093;
    case 100000: return 160934;
    default: return 15;
    }
}

QColor GetFavoriteCircleColor(bool autoAssign)
{
    return autoAssign ? QColor(128, 255, 0) : QColor(0, 128, 255);
}

int ClampTrackOpacity(int percent)
{
    return std::clamp(percent, 20, 100);
}

std::vector<TFileFormat> CreateSupportedFormats()
{
    std::vector<TFileFormat> formats;
    for (const char *extension : {"jpg", "jpe", "jpeg", "tif", "tiff", "dng", "cr2", "crw", "mrw", "nef", "nrw",
                                  "orf", "pef", "arw", "srf", "sr2", "rw2", "raw", "rwl"})
        formats.emplace_back(QByteArray(extension));
    return formats;
}

bool IsFileFormat(const std::vector<TFileFormat> &formats, const QString &extension, int kind)
{
    const QByteArray wanted = extension.toLower().toUtf8();
    // The first format with this extension decides. A kind other than 0, 1 or 2 gives false even
    // when the extension is found.
    for (const TFileFormat &format : formats)
        if (format.GetExtension() == wanted)
            return kind == 0 || (kind == 1 && !format.IsRaw()) || (kind == 2 && format.IsRaw());
    return false;
}

std::vector<TFileFormatOptions> CreateFileFormatOptions()
{
    std::vector<TFileFormatOptions> options;
    for (const char *group : {"Jpeg", "Tiff", "RawDng", "RawCanon", "RawPentax", "RawFuji", "RawLeica", "RawOlympus",
                              "RawMinolta", "RawNikon", "RawSony", "RawPanasonic"})
        options.emplace_back(GetFileFormatGroupByKey(group));
    return options;
}
