// SPDX-License-Identifier: GPL-3.0-or-later
// The small readers of the metadata record's outside files: the camera
// crop-factor table, face entries of the organiser's folder files and its
// contacts file. The first byte picks the reader; the rest is the content.
#include "imagedata/CameraCropFactors.h"
#include "imagedata/PicasaContacts.h"

#include <QList>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray text(reinterpret_cast<const char *>(data) + 1, static_cast<qsizetype>(size - 1));
    switch (data[0] % 3) {
    case 0: {
        TVuskCameraCropFactors factors;
        factors.LoadFromText(text);
        TVuskCameraCropFactorData entry;
        for (int i = 0; factors.GetFactor(i, entry); ++i) {
            if (entry.Factor < 0)
                std::abort();
        }
        break;
    }
    case 1:
        for (const QByteArray &entry : text.split(';'))
            (void)ParsePicasaFace(entry);
        break;
    default: {
        TPicasaContacts contacts;
        contacts.LoadContactsFromData(text);
        (void)contacts.GetContactName("id");
        break;
    }
    }
    return 0;
}
