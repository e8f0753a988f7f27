// SPDX-License-Identifier: GPL-3.0-or-later
// The native metadata reader over arbitrary bytes. The first byte chooses
// the file name's extension (1: a CRW file, read as a CIFF heap); the rest is
// the file, written into a temporary folder and read from there as the
// program reads. Every read item is also converted, as the callers do.
#include "imagedata/reader/VuskImageDataGpsData.h"
#include "imagedata/reader/VuskImageDataIO.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const QString name = data[0] == 1 ? QStringLiteral("fuzz.crw") : QStringLiteral("fuzz.jpg");
    static const QTemporaryDir dir;
    const QString path = dir.filePath(name);
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char *>(data + 1), qint64(size - 1));
    }

    TVuskImageDataList list;
    list.AddAllTags();
    TVuskImageDataIO io;
    io.ReadFromFile(path, &list, true);
    for (int i = 0; i < list.GetCount(); ++i) {
        const TVuskImageDataItem *item = list.GetItem(i);
        (void)item->GetValueText();
        (void)item->GetDisplayText();
        for (int k = 0; k < item->GetValueCount() && k < 8; ++k)
            (void)item->GetArrayValue(k);
    }
    TVuskImageDataGpsData gps;
    gps.LoadFromList(list);

    // The lazy path: a few wanted entries, stopping early.
    TVuskImageDataList wanted;
    for (int index : {13, 230, 433, 72, 368})
        wanted.AddTag(index);
    TVuskImageDataIO lazy;
    lazy.ReadFromFile(path, &wanted, false);
    return 0;
}
