// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "imagedata/FileStamp.h"
#include "imagedata/ImageDataFields.h"
#include "imagedata/ImageDataItem.h"
#include "platform/DateTime.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>
#include <atomic>
#include <optional>
#include <bitset>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class TimageData;
class TImageDataLogItems;
class TFileFormatOptions;
struct TImageDataSaveRequest;

// The file-list item that owns a record: the record's file name falls back to
// its path, and it is the sender of the position-changed and destroying events.
class TImageDataListItem {
public:
    virtual ~TImageDataListItem() = default;
    [[nodiscard]] virtual QString GetPath() const = 0;
};

// The background reader a record is queued on. Lock order: a record's own
// lock may be held while calling these (never the other way round), so an
// implementation must not hold its queue lock while it takes a record's lock.
class TImageDataRefreshQueue {
public:
    virtual ~TImageDataRefreshQueue() = default;
    // Appends the record, or with priority puts (or moves) it to the front.
    virtual void Enqueue(TimageData *record, bool priority) = 0;
    virtual void Dequeue(TimageData *record) = 0;
};

// The read of an image file into a record (the native reader installs it).
// It runs with the record's lock held, on a cleared record, and answers
// whether the file could be read.
using TImageDataReadFunction = std::function<bool(TimageData &record)>;
void SetImageDataReadFunction(TImageDataReadFunction read);

// The IPTC code page given to new and cleared records (0: system ANSI).
extern std::atomic<int> GDefaultIptcCodePage;

// The record is owned by its list item (or by whoever made a stand-alone one);
// its refresh thread must keep a record it has taken from the queue alive
// until it is done with it, since the destructor's removal from the queue
// does not cover a record already taken.
// Where the user's edit interleaves with a read: the whole read runs under the
// record's recursive lock and every accessor (getters included) takes the
// same lock, so an edit happens before or after a read, never inside it.
// Value texts shown to the user use the system's decimal separator.
class TimageData {
public:
    using TEvent = std::function<void(TImageDataListItem *sender)>;
    using TDataReadEvent = std::function<void(TimageData *sender)>;

    TimageData(TImageDataListItem *listItem = nullptr, TImageDataRefreshQueue *refreshThread = nullptr);
    ~TimageData();
    TimageData(const TimageData &) = delete;
    TimageData &operator=(const TimageData &) = delete;

    // A unique number per record in this process, in creation order.
    [[nodiscard]] uint64_t GetSerialNumber() const { return FSerialNumber; }
    // Counts the completed reads of this record.
    [[nodiscard]] uint64_t GetReadSerial() const { return FReadSerial.load(); }
    [[nodiscard]] std::recursive_mutex &Lock() const { return FLock; }
    // The file-list item the record belongs to; null for a stand-alone record.
    [[nodiscard]] TImageDataListItem *GetListItem() const { return FListItem; }

    // --- Reading -----------------------------------------------------------
    // One read of the file (the refresh thread's hook): takes the lock for the
    // whole read, starts from the cleared state, runs the installed read and
    // marks the record read. With notify the data-read event fires at the end.
    bool Refresh(bool notify);
    // The same with the given read instead of the installed one.
    bool RefreshWith(const TImageDataReadFunction &read, bool notify);
    // Fires the data-read event.
    void DoDataRead();
    // Fires it unless the handler already had it for the latest read, as when
    // the handler was set after the read (the refresh thread calls this on the
    // UI thread).
    void DoPendingDataRead();
    [[nodiscard]] bool IsRead() const;
    void Clear();
    void Assign(const TimageData &other, bool keepDestinationOnDirection = true);
    void SetOnDataRead(TDataReadEvent handler);
    void SetOnPositionChanged(TEvent handler);
    void SetOnDestroying(TEvent handler);
    // One XMP packet (UTF-8, or UTF-16/32 by its byte order mark or layout)
    // into the values of a source: 3 for the packet embedded in the image, 4
    // for the sidecar and data templates. A packet that does not parse adds
    // nothing and answers false (XmpReader.cpp).
    bool ReadXmp(const QByteArray &packet, int source);
    // Fills a fresh record from a data template (an XMP file) as source 4 and
    // marks it read.
    void LoadFromXmpFile(const QString &fileName);
    // Of persons with the same name (ignoring case) and rectangle (within
    // 1e-4), the first stays (ImageDataRefresh.cpp).
    void RemoveDuplicatePersons();

    // Read side: what the read (and tests) put into the record.
    void AddSourceValue(int fieldId, int source, const TVariant &value);
    void SetRawText(int fieldId, int source, const QByteArray &raw);
    void SetSourcePosition(int source, int point, double latitude, double longitude);
    void SetSourceDirectionRef(int source, uint8_t reference);
    void SetSourceOffsets(int source, double taken, double created, double released);
    void SetFileName(const QString &fileName);
    void SetFileFlags(bool hasXmp, bool hasSidecar, bool hasIptc, bool iptcIsUtf8);
    // XMP that is there but did not parse: the save must not write over it,
    // since every value it holds is unknown to the record.
    void SetXmpUnreadable(bool embedded, bool sidecar);
    [[nodiscard]] bool IsXmpUnreadable() const;
    [[nodiscard]] bool IsSidecarUnreadable() const;
    // A file whose metadata could not be read (it did not open, or its data
    // is damaged): the record knows none of its values, so it is never saved.
    void SetReadFailed(bool failed);
    [[nodiscard]] bool IsReadFailed() const;
    // The file the values were read from, as it was then, so that a save
    // never writes over whatever has taken its name or changed it since;
    // unknown when nothing was read.
    void SetReadFileStamp(const TFileStamp &stamp);
    [[nodiscard]] TFileStamp GetReadFileStamp() const;
    // For the program's own changes of the file's name or times: whether the
    // file is still the one read and as it was, and taking the file as it is
    // now for the one read (which a caller does only when it was as read
    // before its own change).
    [[nodiscard]] bool IsFileAsRead() const;
    void TakeFileAsRead();
    // The file was written by another program since it was read: reads it
    // again with the given read and puts the edits back on top, so that what
    // that program wrote stays wherever no edit replaces it. Answers false,
    // leaving the record as it was, when the edits cannot all be carried
    // over to the file as it is now.
    bool ReadAgainKeepingEdits(const TImageDataReadFunction &read);
    void SetCameraData(double cropFactor, double assumedFocalLength, int width, int height, bool portrait);
    void AddPerson(const TImageDataPerson &person);
    void SetTakenMilliseconds(int milliseconds);
    void SetExposureSeconds(double seconds);
    [[nodiscard]] TImageDataItem GetItem(int fieldId) const;

    // --- Field values --------------------------------------------------------
    [[nodiscard]] TVariant GetItemValue(int fieldId);
    [[nodiscard]] TVariant GetItemOriginalValue(int fieldId);
    [[nodiscard]] TVariant GetItemSourceValue(int fieldId, int source) const;
    // Throws TImageDataAssertion for Coordinates and for no field.
    void SetItemValue(int fieldId, const TVariant &value);
    [[nodiscard]] bool IsItemEmpty(int fieldId);
    [[nodiscard]] QString AdjustString(int fieldId, const QString &text) const;
    void AddToList(int fieldId, const QString &value);
    void RemoveFromList(int fieldId, const QString &value);
    void MergeLines(int fieldId, const QString &lines);

    // --- Change tests ----------------------------------------------------------
    [[nodiscard]] bool GetItemChanged(int fieldId) const;
    [[nodiscard]] bool IsChangedFromSource(int fieldId, int source) const;
    [[nodiscard]] bool IsChangedFromSourceForWrite(int fieldId, int source, bool check) const;
    [[nodiscard]] bool IsModified() const;
    // IsModified, or nothing when another thread holds the record (a worker
    // reading it): a walk over many records comes back to it afterwards
    // instead of waiting for that read in the middle.
    [[nodiscard]] std::optional<bool> TryIsModified() const;
    [[nodiscard]] bool IsAnyItemChanged() const;
    [[nodiscard]] bool IsAnyItemChangedExceptDates() const;

    // --- Position and GPS -----------------------------------------------------
    void SetPosition(bool deriveGpsDate, uint8_t directionRef, double latitude, double longitude, double direction,
                     double destLatitude, double destLongitude, bool keepDestinationOnDirection);
    // No position, destination, direction or altitude, and no GPS date to
    // derive at save time.
    void ClearPosition();
    [[nodiscard]] bool HasCoordinates(int point);
    [[nodiscard]] double GetLatitude(int point);
    [[nodiscard]] double GetLongitude(int point);
    [[nodiscard]] bool HasAltitude();
    [[nodiscard]] bool HasSpeed();
    [[nodiscard]] bool HasDirection();
    [[nodiscard]] double GetDirection();
    [[nodiscard]] uint8_t GetDirectionRef() const;
    [[nodiscard]] double GetOriginalLatitude(int point) const;
    [[nodiscard]] double GetOriginalLongitude(int point) const;
    [[nodiscard]] uint8_t GetOriginalDirectionRef() const;
    void InitGpsAndDateValues();
    void ClearGpsDataWithoutPosition();
    [[nodiscard]] bool IsDirectionAdded();
    [[nodiscard]] bool GetDeriveGpsDate() const;

    // --- Dates -------------------------------------------------------------------
    [[nodiscard]] bool HasTakenDate();
    [[nodiscard]] double GetTakenDateOffset() const;
    [[nodiscard]] double GetCreatedDateOffset() const;
    [[nodiscard]] double GetReleaseDateOffset() const;
    [[nodiscard]] double GetTakenDateShift() const;
    [[nodiscard]] double GetOriginalTakenDateOffset() const;
    [[nodiscard]] double GetOriginalCreatedDateOffset() const;
    [[nodiscard]] double GetOriginalReleaseDateOffset() const;
    // The taken date's offset as one source (srcExif .. srcSidecarXmp) gave it.
    [[nodiscard]] double GetSourceTakenDateOffset(int source) const;
    void SetTakenDateOffset(double offset);
    void SetCreatedDateOffset(double offset);
    void SetReleaseDateOffset(double offset);
    void SetTakenDateShift(double difference);
    void SetCreatedDateFromTakenDate(bool on);
    [[nodiscard]] bool IsCreatedDateFollowingTakenDate() const;
    [[nodiscard]] bool HasTakenDateTimeZone();
    [[nodiscard]] bool HasCreatedDateTimeZone();
    [[nodiscard]] bool HasReleaseDateTimeZone();
    void SetTimeZonesFromGpsDate();
    void SetGpsDateFromTakenDate();
    // Sets the file's modification time to the taken date; the time read back
    // becomes the file date as read (not as an edit).
    void SetFileDateFromTakenDate();
    [[nodiscard]] QByteArray GetDateTimeZoneText(int fieldId) const;

    // --- Other look-ups --------------------------------------------------------
    [[nodiscard]] QString GetFileName() const;
    [[nodiscard]] bool IsCrw() const;
    [[nodiscard]] bool HasThmFile() const;
    [[nodiscard]] bool CanProcess() const { return true; }
    [[nodiscard]] bool HasLocationInfo();
    [[nodiscard]] bool HasWuroImageIds();
    [[nodiscard]] bool HasMaveloImageIds();
    [[nodiscard]] double GetFocalLength();
    [[nodiscard]] int GetFocalLength35mm();
    [[nodiscard]] double GetCropFactor();
    [[nodiscard]] bool HasAssumedFocalLength() const;
    [[nodiscard]] bool IsCropFactorMissing() const;
    [[nodiscard]] bool IsFocalLength35mmComputed() const;
    [[nodiscard]] int GetPersonCount() const;
    [[nodiscard]] std::optional<TImageDataPerson> GetPerson(int index) const;
    [[nodiscard]] QString GetPeopleAt(double x, double y, int orientation) const;
    [[nodiscard]] bool HasSameData(const TimageData &other) const;
    [[nodiscard]] int GetTakenMilliseconds() const;
    [[nodiscard]] double GetExposureSeconds() const;
    [[nodiscard]] int GetImageWidth() const;
    [[nodiscard]] int GetImageHeight() const;
    [[nodiscard]] bool IsPortrait() const;
    [[nodiscard]] bool HasXmp() const;
    [[nodiscard]] bool HasSidecar() const;
    [[nodiscard]] bool HasIptc() const;
    [[nodiscard]] bool IsIptcUtf8() const;
    void CopyCategoryFrom(TimageData &other, TImageDataFieldCategory category, bool mergeLists);

    struct TCopyOptions {
        bool MergeKeywords = false;
        bool MergeSuppCategories = false;
        bool TakenOffsetOnly = false;
        bool CreatedOffsetOnly = false;
        bool ReleaseOffsetOnly = false;
        // A copied position brings the target its own geo-tag keywords.
        bool AddGeoTagKeywords = false;
        // The location fields whose values the targets keep among their keywords.
        std::bitset<64> LocationKeywordFields;
    };
    // Copies the current values of the fields, in the given order, to every
    // target but this record.
    void CopyValuesToImages(const std::vector<TimageData *> &targets, const std::vector<int> &fieldIds,
                            const TCopyOptions &options);
    void CopyValuesToImage(TimageData &target, const std::vector<int> &fieldIds, const TCopyOptions &options);

    // --- Value texts --------------------------------------------------------------
    [[nodiscard]] QString GetItemText(int fieldId, int source, bool withUnits, bool formattedCoordinates,
                                      uint8_t coordinateOption, bool imperial, const QByteArray &coordinateFormat,
                                      int maxLength);

    // --- IPTC code pages and save targets -------------------------------------------
    void SetIptcCodePage(int codePage);
    [[nodiscard]] int GetIptcCodePage() const;
    [[nodiscard]] QString ConvertIptcString(const QByteArray &raw) const;
    void DecodeStoredTexts();
    [[nodiscard]] QString GetIptcPreview(int trialCodePage);
    void SetSaveOptions(uint16_t options);
    [[nodiscard]] uint16_t GetSaveOptions() const;
    [[nodiscard]] bool WritesIptcUtf8() const;
    [[nodiscard]] bool WritesXmp() const;
    [[nodiscard]] bool WritesSidecar() const;
    [[nodiscard]] bool WritesIptc() const;
    [[nodiscard]] bool WritesExif() const;
    [[nodiscard]] bool HasStoredTextsOutsideCodePage() const;
    void ClearStoredTexts();

    // --- Writing through ExifTool, templates, foreign keys, keywords ------------
    // (ImageDataSave.cpp, TagCopy.cpp)
    [[nodiscard]] bool Save(const TImageDataSaveRequest &request, TImageDataLogItems &log);
    bool CreateThmFile(const QString &exifToolPath);
    [[nodiscard]] bool GetSaveError() const;
    [[nodiscard]] bool GetSaveWarning() const;
    bool SaveAsTemplate(const QString &templateFileName, const QByteArray &exifToolPath, QByteArray &message,
                        const std::bitset<64> &fields);
    void CopyMetadataFromFile(const QString &target, const QString &exifToolPath, bool resetOrientation,
                              TImageDataLogItems *log);
    void SetWuroImageId(const QByteArray &photoId, const QByteArray &user);
    void SetMaveloImageId(const QByteArray &photoId, const QByteArray &user);
    void DeleteWuroImageId(const QByteArray &user);
    void DeleteMaveloImageId(const QByteArray &user);
    void GetWuroImageIds(const QByteArray &user, QList<QByteArray> &ids);
    void GetMaveloImageIds(const QByteArray &user, QList<QByteArray> &ids);
    bool SaveForeignKeys(const QByteArray &exifToolPath, const TFileFormatOptions *options, TImageDataLogItems &log);
    void AddGeoTagKeywords();
    void RemoveGeoTagKeywords();
    void UpdateLocationKeywords(const std::bitset<64> &fields);
    void SetPositionFromGeoTagKeywords();
    [[nodiscard]] QString GetLocationKeyword(int fieldId) const;
    void SetLocationKeyword(int fieldId, const QString &keyword);
    // The writing side reaches the record's read flags and pending values.
    friend struct TImageDataWriteAccess;

    // The time-zone database id of the taken date's offset, as a web look-up
    // or the editor's zone box chose it; empty when unknown. Only the UI
    // thread touches it (it is neither read from nor written to files).
    QString TimeZoneId;

private:
    // Persons, hierarchical keywords and the users of the community
    // services: few files have any, so they are made on the first one.
    struct TRareParts {
        QStringList HierarchicalKeywords;
        std::vector<TImageDataPerson> Persons;
        QStringList WuroUsers, MaveloUsers;
    };
    // What one source (srcExif .. srcSidecarXmp) gave of the position and the
    // date offsets: an entry only for a source that gave something, so a
    // record without GPS or zones keeps none.
    struct TSourcePlace {
        std::array<double, 2> Latitude{1000, 1000}, Longitude{1000, 1000};
        double TakenOffset = 1000, CreatedOffset = 1000, ReleaseOffset = 1000;
        uint8_t Source = 0;
        uint8_t DirectionRef = 0;
    };
    enum class TDemand { Queue, Read };
    // Read-on-demand: true when the record is read; an unread record is queued
    // with priority (Queue, when it has a refresh thread) or read at once.
    bool EnsureRead(TDemand demand);
    // A field's item: the record's own when the field holds something, else
    // the field's empty item. WritableItem makes the record's own first.
    [[nodiscard]] const TImageDataItem &Item(int fieldId) const;
    [[nodiscard]] TImageDataItem &WritableItem(int fieldId);
    [[nodiscard]] TImageDataItem *FindItem(int fieldId);
    // A value found in a source; a value that holds nothing makes no item.
    void AddItemValue(int fieldId, int source, const TVariant &value);
    // The current value; a field keeps its cleared item while it is set to
    // the value that item holds.
    void SetStoredValue(int fieldId, const TVariant &value);
    // The 8-bit text a source held for a field as read; empty for none.
    [[nodiscard]] QByteArray RawTextUnlocked(int fieldId, int source) const;
    [[nodiscard]] QString LocationKeywordUnlocked(int fieldId) const;
    void SetLocationKeywordUnlocked(int fieldId, const QString &keyword);
    [[nodiscard]] double CurrentDirection() const;
    [[nodiscard]] bool IsChangedUnlocked(int fieldId) const;
    // The edits of a record as ReadAgainKeepingEdits carries them over.
    struct TEdits;
    void TakeEditsUnlocked(TEdits &edits) const;
    void PutEditsUnlocked(const TEdits &edits);
    [[nodiscard]] bool HoldsEditsUnlocked(const TEdits &edits) const;
    [[nodiscard]] bool IsCameraFocalLengthKnownToTable() const;
    // A source's entry, or the entry of a source that gave nothing (throws
    // std::out_of_range for no source); WritableSourcePlace makes it.
    [[nodiscard]] const TSourcePlace &SourcePlace(int source) const;
    [[nodiscard]] TSourcePlace &WritableSourcePlace(int source);
    // Sets one member of a source's entry; the value a source that gave
    // nothing holds makes no entry.
    template <typename T> void SetSourcePart(int source, T TSourcePlace::*member, T value);
    void SetSourcePositionUnlocked(int source, int point, double latitude, double longitude);
    // One offset of every source, in source order.
    [[nodiscard]] std::array<double, ImageDataSourceCount> SourceOffsets(double TSourcePlace::*member) const;
    [[nodiscard]] TRareParts &Rare();
    void SetItemValueUnlocked(int fieldId, const TVariant &value);
    [[nodiscard]] QString ItemTextUnlocked(int fieldId, int source, bool withUnits, bool formattedCoordinates,
                                          uint8_t coordinateOption, bool imperial, const QByteArray &coordinateFormat,
                                          int maxLength);

    // A record per listed file: the members are grouped by size, so that
    // the small ones fill no gaps between the large ones.
    mutable std::recursive_mutex FLock;
    const uint64_t FSerialNumber;
    std::atomic<uint64_t> FReadSerial{0};
    // The read whose data-read event the handler has had.
    uint64_t FDataReadDelivered = 0;
    TImageDataListItem *FListItem;
    TImageDataRefreshQueue *FRefreshThread;

    double FCropFactor = 0;
    double FAssumedFocalLength = 0;
    std::unique_ptr<TRareParts> FRare;
    double FCreatedBeforeLink = 0, FCreatedOffsetBeforeLink = 1000;
    TFileStamp FReadStamp;
    QString FFileName;
    std::array<double, 2> FLatitude{1000, 1000}, FLongitude{1000, 1000};
    double FExposureSeconds = 0;
    std::vector<TSourcePlace> FSourcePlaces;
    double FTakenOffset = 1000, FCreatedOffset = 1000, FReleaseOffset = 1000;
    double FTakenShift = 0;
    // Most records hold a few fields of the 58, and few hold keywords or raw
    // texts: only what is set takes memory. The items are in field order,
    // one for each bit of the mask (bit = field id), side by side in one
    // block that a read leaves at its size. A new item moves the others:
    // no reference to an item is kept across the making of another.
    uint64_t FItemMask = 0;
    std::vector<TImageDataItem> FItems;
    std::vector<std::pair<uint8_t, QString>> FLocationKeywords;
    // The 8-bit texts kept for decoding them again in another code page.
    struct TRawText {
        uint8_t FieldId;
        uint8_t Source;
        QByteArray Bytes;
    };
    std::vector<TRawText> FRawTexts;
    TEvent FOnPositionChanged;
    TDataReadEvent FOnDataRead;
    TEvent FOnDestroying;

    int32_t FImageWidth = 0;
    int32_t FImageHeight = 0;
    int32_t FIptcCodePage = 0;
    int32_t FTakenMilliseconds = 0;
    uint16_t FSaveOptions = 0;
    uint8_t FDirectionRef = 0;
    bool FDestroying = false;
    // Written under FLock; read without it by IsRead, which the list asks of
    // every record while workers hold the locks of the records they read.
    std::atomic<bool> FIsRead{false};
    bool FPortrait = false;
    bool FWriteIptcUtf8 = false, FWriteXmp = false, FWriteSidecar = false, FWriteIptc = false, FWriteExif = false;
    bool FDeriveGpsDate = false;
    bool FCreatedLinkUsed = false;
    bool FCreatedFollowsTaken = false;
    bool FIptcIsUtf8 = false, FHasXmp = false, FHasSidecar = false, FHasIptc = false;
    bool FXmpUnreadable = false, FSidecarUnreadable = false, FReadFailed = false;
    bool FSaveError = false, FSaveWarning = false;
};
