// SPDX-License-Identifier: GPL-3.0-or-later
// The dBASE reader over one table file: a damaged header, field list or
// record must end as the reader's error text, never as a crash or an
// out-of-bounds read.
#include "geodata/GpsTracks.h"
#include "geodata/TrackReaders.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("fixes.dbf"));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(reinterpret_cast<const char *>(data), static_cast<qint64>(size));
    }
    TGpsTracks tracks;
    TGpsTrack *track = tracks.AppendTrack(std::make_unique<TGpsTrack>(&tracks, path));
    LoadFromDbfFile(*track, path);
    return 0;
}
