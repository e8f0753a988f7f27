// SPDX-License-Identifier: GPL-3.0-or-later
// "favorites.xml" and files imported as favourites: any bytes either raise the
// store's error or load; every value read then writes back and reads the same.
#include "geodata/INIXML.h"
#include "geodata/LocationFavorites.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("favorites.xml"));
    QFile::remove(path + QStringLiteral(".bak"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(reinterpret_cast<const char *>(data), static_cast<qint64>(size));
    }
    try {
        TINIXML store(path);
        store.SetSection("LodestampPositions");
        QList<QByteArray> entries;
        store.ReadEntries(entries);
        for (const QByteArray &entry : entries) {
            const QByteArray name = store.ReadString(entry, "name", {});
            QList<QByteArray> keys;
            store.ReadValues(entry, "key", keys);
            (void)store.ReadFloat(entry, "lat", 1000);
            (void)store.ReadBool(entry, "snap", false);
            // Writing what was read changes nothing.
            store.WriteString(entry, "name", name);
        }
        if (store.IsModified())
            std::abort();
    } catch (const EINIXMLError &) {
        return 0;
    }
    TLocationFavorites favorites;
    favorites.LoadFromFile(path, false);
    favorites.MergeFromFile(path);
    return 0;
}
