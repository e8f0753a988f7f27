// SPDX-License-Identifier: GPL-3.0-or-later
// The GPX and TCX reader on arbitrary bytes: the streaming structure scan,
// the batched point parse and the retry without "gpxx:".
#include "geodata/GpsTracks.h"
#include "geodata/GpxReader.h"

#include <QBuffer>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    TGpsTracks tracks;
    TGpsTrack *track = tracks.AppendTrack(std::make_unique<TGpsTrack>(&tracks, QStringLiteral("fuzz.gpx")));
    ReadGpxSource(*track, [&bytes]() -> std::unique_ptr<QIODevice> {
        auto buffer = std::make_unique<QBuffer>();
        buffer->setData(bytes);
        buffer->open(QIODevice::ReadOnly);
        return buffer;
    });
    for (int i = 0; i < tracks.GetCount(); ++i)
        tracks.GetTrack(i)->MergeDuplicatePoints();
    return 0;
}
