// SPDX-License-Identifier: GPL-3.0-or-later
// The XMP reader over arbitrary bytes: as an embedded packet of a record that
// holds an EXIF taken date (the branch that relates the two dates), then as a
// sidecar of the same record.
#include "imagedata/ImageData.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray packet(reinterpret_cast<const char *>(data), qsizetype(size));
    TimageData record;
    record.AddSourceValue(fiTakenDate, srcExif, TVariant::FromDateTime(44000.5));
    record.ReadXmp(packet, srcXmp);
    record.ReadXmp(packet, srcSidecarXmp);
    record.RemoveDuplicatePersons();
    (void)record.GetItemText(fiPeople, srcCurrent, false, false, 0, false, {}, 0);
    return 0;
}
