// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "imagedata/ExifToolParams.h"

#include <bitset>

class TimageData;
class TFileFormatOptions;

// The file an argument list is made for; it decides which stores are
// compared with and which tag groups may be written.
enum TExifToolTargetKind : uint8_t {
    etkImage = 0,
    etkSidecar = 1,
    etkThm = 2,
    etkCrw = 3,
    etkTemplate = 4,
};

// The switches of one build. The defaults write nothing.
struct TExifToolBuildOptions {
    const TFileFormatOptions *FileFormatOptions = nullptr;
    bool WriteExif = false;
    bool WriteEmbedded = false; // IPTC and the XMP inside the file
    bool WriteXmp = false;
    bool CopyTakenDateToAllExifDates = false;
    bool WriteTimeZoneToExif = false;
    bool WriteAllFields = false;
    bool SaveLookAtPosition = false;
    std::bitset<64> ExtraFields;
    bool ForeignKeysOnly = false;
    bool ImperialLengthUnit = false;
    bool TargetWithoutXmp = false;
};

// Appends the arguments that write the record's changed fields (or every
// field) into one target. Decimal numbers always use ".".
void BuildExifToolParams(TExifToolParams &params, TimageData &image, TExifToolTargetKind kind,
                         const TExifToolBuildOptions &options);
