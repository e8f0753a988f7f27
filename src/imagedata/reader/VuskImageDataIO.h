// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "imagedata/FileStamp.h"
#include "imagedata/reader/ByteCursor.h"
#include "imagedata/reader/VuskImageDataList.h"
#include "imagedata/reader/VuskImagePixelSize.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <ctime>
#include <vector>

// The native metadata reader: fills the wanted entries of a
// TVuskImageDataList from a JPEG, TIFF or RAW file (EXIF, TIFF, GPS, maker
// notes, IPTC, Photoshop resources, the JPEG XMP packet). It only reads. One
// object serves one read; the file (or of a JPEG, on request, only its
// segments before the picture data) is mapped or read during the read and
// released at its end. Outside bytes are reached only through a TByteCursor:
// a damaged or hostile file ends its read with what was found, never with a
// crash, a hang or an allocation beyond the file's size.
//
//   TVuskImageDataList list;            // the entries wanted
//   list.AddTags(TVuskImageDataList::GpsTags());
//   list.AddTag(230);
//   TVuskImageDataIO().ReadFromFile(path, &list, false);
//   if (const TVuskImageDataItem *taken = list.FindItem(230)) ... taken->GetValue()
//   TVuskImageDataGpsData gps;  gps.LoadFromList(list);
// The entries a read adds to a list that asks for IPTC datasets (the
// segments that carry them) and for the 35 mm focal length (the values it is
// worked out from). A caller that reads many files may ask for them with its
// own, so the list is sorted once.
inline constexpr int IptcCarrierTags[] = {246, 247, 222};
inline constexpr int FocalLengthSourceTags[] = {21, 22, 251, 252, 61, 14, 53, 59, 60};

class TVuskImageDataIO {
public:
    // True when the read ran to its end; false without a list, with an empty
    // list outside read-all mode, and on any failure (what was found until
    // then stays in the list).
    //
    // UpToImageData reads of a JPEG only the segments before its image data
    // (a few KB of its megabytes). A read that would have looked further
    // ends false with NeedsWholeFile(); the list is then left as far as it
    // got, and the caller reads again into a fresh list from the whole file.
    enum class TReadExtent { WholeFile, UpToImageData };
    bool ReadFromFile(const QString &fileName, TVuskImageDataList *list, bool readAll,
                      TReadExtent extent = TReadExtent::WholeFile);
    [[nodiscard]] bool NeedsWholeFile() const { return FNeedsWholeFile; }
    // The bytes of files that the reads on the calling thread have read or
    // mapped so far.
    [[nodiscard]] static int64_t BytesTakenOnThisThread();
    // Frees the bytes this thread keeps between its JPEG reads (a worker
    // with nothing more to read calls it).
    static void ReleaseThreadBytes();
    // How many bytes this thread keeps so.
    [[nodiscard]] static qsizetype ThreadBytesKept();
    // Embedded previews; false leaves the target as far as it was written.
    static bool ReadMrwPreview(QIODevice &target, const QString &fileName);
    static bool ReadOrfPreview(QIODevice &target, const QString &fileName, int &orientation);
    // The EXIF thumbnail (IFD1's JPEG) with the image's EXIF orientation (0
    // when none); the target is left at its start.
    static bool ReadExifThumbnail(QIODevice &target, const QString &fileName, int &orientation);
    // Orientation of a CRW file, -1 when not found.
    [[nodiscard]] static int GetCrwOrientation(const QString &fileName);
    // EXIF orientation 1..8, 0 when none was found.
    [[nodiscard]] static int ReadImageOrientation(const QString &fileName);

    // Sub-parsers, public for the preview functions and for tests.
    void ReadMakerNote(const QByteArray &bytes, int64_t minusOffset);
    bool ReadMakerNoteIfd(int64_t ifdStart, int64_t baseAdjust, bool intel);
    void ReadIptc();
    void ParseIptcRecords(const QByteArray &bytes);

    // The file a read from a file looked at, as it was when opened.
    using TFileStatus = TFileStamp;
    // Nothing after an early end (no list) or when the file is not there.
    [[nodiscard]] const std::optional<TFileStatus> &FileStatus() const { return FFileStatus; }

private:
    struct TSegment {
        uint16_t Marker;
        int64_t Position;
        int64_t Length; // including the marker
    };

    bool readMapped(const QString &fileName, bool isCrw);
    [[nodiscard]] bool complete() const;
    // Takes bytes from the copy budget; throws TByteRangeError when it is spent.
    void spend(int64_t bytes);
    [[nodiscard]] int64_t jpegWalkStart(int64_t start) const;
    [[nodiscard]] std::vector<TSegment> ScanJpegSegments() const;
    // Walks the segments of a JPEG starting at start (marker, segment start,
    // length field) until onSegment answers true; false when no JPEG is there.
    bool walkJpegSegments(int64_t start, const std::function<bool(uint16_t, int64_t, int64_t)> &onSegment) const;
    int64_t locateTiffHeader(int64_t start);
    void readExif();
    void readIfd(int64_t position, uint8_t ifdNumber);
    void readEntry(int64_t entry, uint8_t ifdNumber);
    void readEmbeddedJpeg(int64_t position);
    void computeCropFactor();
    void readCiff();
    void walkResourceBlocks(const TByteCursor &data, int64_t start);
    void readPixelSize(bool isCrw);
    // The size of a RAW or TIFF file's full-resolution image, worked out
    // once per read (the pixel size and the crop factor both need it).
    const TVuskPixelSizeResult &fullImageSize(bool isCrw);
    void readXmpPacket();

    TByteCursor FData;
    TVuskImageDataList *FList = nullptr;
    int FFound = 0;
    bool FReadAll = false;
    int64_t FThumbnailOffset = 0;
    int64_t FThumbnailLength = 0;
    std::set<uint8_t> FReadIfds;
    // IFD positions read during this read; never cleared, so that no chain of
    // offsets (including one through an embedded JPEG) can loop.
    std::set<int64_t> FVisitedIfdPositions;
    bool FEmbeddedJpegRead = false;
    QByteArray FMakerNote;
    int64_t FCopyBudget = 0;
    int FCustomMakerNoteItems = 0;
    QString FFileName;
    std::optional<TVuskPixelSizeResult> FFullImageSize;
    std::optional<TFileStatus> FFileStatus;
    bool FNeedsWholeFile = false;
};
