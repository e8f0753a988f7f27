// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "imagedata/ImageData.h"

#include <algorithm>
#include <utility>
#include <vector>

// What the writing side (argument builder, undo history) reads and sets of a
// record beyond its public interface: the flags of the last read and the
// pending parts of the taken date. Each call takes the record's lock.
struct TImageDataWriteAccess {
    struct TReadFlags {
        bool HasXmp, HasSidecar, HasIptc, IptcIsUtf8;
    };
    [[nodiscard]] static TReadFlags GetReadFlags(const TimageData &image)
    {
        std::lock_guard guard(image.FLock);
        return {image.FHasXmp, image.FHasSidecar, image.FHasIptc, image.FIptcIsUtf8};
    }
    [[nodiscard]] static int GetTakenMilliseconds(const TimageData &image)
    {
        std::lock_guard guard(image.FLock);
        return image.FTakenMilliseconds;
    }
    // Unlike the record's setters, also takes the not-set offset (1000), and
    // derives nothing: the setters fill the GPS and created dates from the
    // taken date, which would overwrite the values being put back.
    static void SetDateOffsets(TimageData &image, double taken, double takenShift, double created, double released)
    {
        std::lock_guard guard(image.FLock);
        image.FTakenOffset = taken;
        image.FTakenShift = takenShift;
        image.FCreatedOffset = created;
        image.FReleaseOffset = released;
    }
    // The coordinates' text as recorded; the position itself is set by SetPosition.
    static void SetCoordinatesText(TimageData &image, const TVariant &text)
    {
        std::lock_guard guard(image.FLock);
        image.WritableItem(fiCoordinates).SetValue(text);
    }
    // The values and location keywords of fields 1 to Last, as GetItemValue
    // and GetLocationKeyword give them, taken under one lock: the undo
    // history records every field of every image a batch edit touches.
    // Keywords receives the set ones only, by field id.
    static void GetFieldValues(TimageData &image, int last, TVariant *values,
                               std::vector<std::pair<int, QString>> &keywords)
    {
        std::lock_guard guard(image.FLock);
        image.EnsureRead(TimageData::TDemand::Queue);
        keywords.clear();
        for (int id = 1; id <= last; ++id) {
            values[id] = image.Item(id).GetValue();
            if (QString keyword = image.GetLocationKeyword(id); !keyword.isEmpty())
                keywords.emplace_back(id, std::move(keyword));
        }
    }
    static void SetDeriveGpsDate(TimageData &image, bool on)
    {
        std::lock_guard guard(image.FLock);
        image.FDeriveGpsDate = on;
    }
};
