// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "imagedata/ImageData.h"

#include <atomic>
#include <cstdint>

// One read of an image file into a cleared record (the record's Refresh runs
// it under the record's lock): EXIF and file properties as source 1, IPTC as
// source 2, the embedded XMP packet as source 3, the sidecar "<name>.xmp" as
// source 4, Picasa faces. A file that cannot be read, or is damaged, leaves
// what was found; the record is then marked read all the same. Always true.
bool ReadImageDataFile(TimageData &record);
// Makes ReadImageDataFile the read of every record's Refresh.
void InstallImageDataReader();

// The sidecar of an image: "<name>.xmp" beside it, found whatever the case of
// its extension; empty when there is none.
[[nodiscard]] QString FindXmpSidecar(const QString &imageFileName);

// While one lives, FindXmpSidecar gives for its image, on the thread that made
// it, the sidecar it was made with: a caller that has just looked the sidecar
// up and stamped it has the read take that very file, without asking the file
// system again.
class TFoundXmpSidecar {
public:
    TFoundXmpSidecar(const QString &imageFileName, const QString &sidecar);
    ~TFoundXmpSidecar();
    TFoundXmpSidecar(const TFoundXmpSidecar &) = delete;
    TFoundXmpSidecar &operator=(const TFoundXmpSidecar &) = delete;

    // The sidecar given for the image on this thread, if any.
    [[nodiscard]] static const QString *For(const QString &imageFileName);

private:
    QString FImage;
    QString FSidecar;
    const TFoundXmpSidecar *FOuter;
};

// Process-wide read statistics: completed reads and their total time (the
// main window shows and resets them). Every worker adds to them after each
// file, so they have a cache line to themselves: beside values the workers
// only read, each addition made those miss on every other core.
struct alignas(64) TImageDataReadTally {
    std::atomic<int64_t> Count{0};
    std::atomic<int64_t> Nanoseconds{0};
    void Reset()
    {
        Count.store(0);
        Nanoseconds.store(0);
    }
};
extern TImageDataReadTally GImageDataReads;
