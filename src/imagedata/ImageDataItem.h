// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "imagedata/ImageDataFields.h"
#include "foundation/Variant.h"
#include "imagedata/PicasaContacts.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// The four places of an image file that can hold a field's value. 0 stands
// for the current (edited) value in per-source arrays.
enum TImageDataSource : uint8_t {
    srcCurrent = 0,
    srcExif = 1,
    srcIptc = 2,
    srcXmp = 3,
    srcSidecarXmp = 4,
};
inline constexpr int ImageDataSourceCount = 5;
// The text a record keeps for "no position".
inline const QString NotSetPositionText = QStringLiteral("1000.00000000 1000.00000000");

// The text a record keeps for a position: "%.8f %.8f" of its latitude and
// longitude (NotSetPositionText for none).
[[nodiscard]] QString CoordinatePairText(double latitude, double longitude);

// The text of a variant as the value texts show it: texts unchanged, numbers
// with the user's decimal separator, Null empty.
[[nodiscard]] QString ImageDataVariantText(const TVariant &value);
// Whether that text is empty, found without making it: only a null value
// and an empty text have none (a number always shows digits, or NAN or INF).
[[nodiscard]] inline bool ImageDataVariantTextIsEmpty(const TVariant &value)
{
    return value.IsNull() || (value.GetKind() == TVariant::Kind::Text && value.AsText().isEmpty());
}
// The number of a variant; 0 for Null and for a text that is no number.
[[nodiscard]] double ImageDataVariantNumber(const TVariant &value);
// The lines of a text split at CR LF, LF or CR; SkipEmptyParts leaves out the
// empty ones.
[[nodiscard]] QStringList ImageDataSplitLines(const QString &text, Qt::SplitBehavior behavior = Qt::KeepEmptyParts);
// Trim as Delphi does: every character up to the blank at both ends.
[[nodiscard]] QString ImageDataTrim(const QString &text);
// Whether a list's lines (parted by CR LF, CR or LF) are in case-insensitive
// order (strictly: no two alike but for case), with nothing blank at the
// text's ends: then they sort to themselves, none of them blank.
[[nodiscard]] bool ImageDataIsSortedList(QStringView text, bool strictly);

// One distinct value of a field and the sources that hold it (bit 1 << source).
struct TImageDataValue {
    TVariant Value;
    uint8_t Sources = 0;
};

// All values of one field: every distinct value found in the sources, the
// current value derived from them (or edited), and the value as read. Not
// thread-safe on its own: the owning record's lock guards it.
// A record holds a score of these per file, so an item keeps what most
// items hold in place and the rest apart: the first value found (nearly
// every field of a file holds one, in one source or in several that agree),
// and the current value as the value the merge chose; further values, an
// edited or a merged text, and a value as read that is no longer the
// current one share one heap block.
class TImageDataItem {
public:
    explicit TImageDataItem(int fieldId);
    TImageDataItem(const TImageDataItem &other);
    TImageDataItem(TImageDataItem &&other) noexcept = default;
    TImageDataItem &operator=(const TImageDataItem &other);
    TImageDataItem &operator=(TImageDataItem &&other) noexcept = default;
    ~TImageDataItem() = default;

    [[nodiscard]] int GetFieldId() const { return FFieldId; }
    [[nodiscard]] TImageDataValueKind GetKind() const { return FKind; }
    [[nodiscard]] int GetValueCount() const { return FFirstSources == 0 ? 0 : 1 + (FRest ? int(FRest->More.size()) : 0); }
    [[nodiscard]] TImageDataValue GetValueAt(int index) const { return {ValueAt(index), SourcesAt(index)}; }

    // Adds a value found in a source; an unedited item merges again.
    void AddValue(int source, const TVariant &value);
    // Whether AddValue would leave the item answering as it does: a value
    // that holds nothing for an item that holds nothing, or the value the
    // source holds already in an unedited item.
    [[nodiscard]] bool AddsNothing(int source, const TVariant &value) const;
    // The merge: line lists as the union of all sources, other fields as the
    // first valid value of sidecar XMP, embedded XMP, IPTC, EXIF.
    void UpdateValue();

    [[nodiscard]] TVariant GetValue() const { return GetValueOrDefault(Current()); }
    [[nodiscard]] TVariant GetOriginalValue() const { return GetValueOrDefault(Read()); }
    [[nodiscard]] TVariant GetSourceValue(int source) const;
    [[nodiscard]] TVariant GetValueOrDefault(const TVariant &value) const;
    // The current value as stored, without the kind's default. The reference
    // holds until the item changes.
    [[nodiscard]] const TVariant &GetStoredValue() const { return Current(); }

    void SetValue(const TVariant &value);
    void ClearValue() { SetValue(TVariant()); }
    // Makes the given value count as read (GetStoredValue(): unchanged).
    void SetOriginalValue(const TVariant &value);

    // Most fields of a record hold nothing, read or not: both sides are then
    // the same default. The list asks this of every field of every record
    // while a folder loads, so that answer is inline.
    // An item whose value as read is its current one is unchanged, without
    // comparing the value with itself.
    [[nodiscard]] bool IsChanged() const
    {
        if (!IsApart() || FRest->ReadIsCurrent)
            return false;
        return (Read().IsNull() && Current().IsNull()) ? false : IsValueChanged();
    }
    [[nodiscard]] bool IsChangedFromSource(int source) const;
    [[nodiscard]] bool IsEmpty() const;

private:
    // What few items hold: the values after the first; the current value
    // where it is not one of the values (Apart), and the value as read where
    // it is not the current one.
    struct TRest {
        std::vector<TImageDataValue> More;
        bool Apart = false;
        bool ReadIsCurrent = true;
        TVariant Current;
        TVariant Read;
    };

    [[nodiscard]] const TVariant &ValueAt(int index) const
    {
        return index == 0 ? FFirst : FRest->More.at(size_t(index - 1)).Value;
    }
    [[nodiscard]] TVariant &ValueAt(int index) { return index == 0 ? FFirst : FRest->More.at(size_t(index - 1)).Value; }
    [[nodiscard]] uint8_t SourcesAt(int index) const
    {
        return index == 0 ? FFirstSources : FRest->More.at(size_t(index - 1)).Sources;
    }
    [[nodiscard]] uint8_t &SourcesAt(int index)
    {
        return index == 0 ? FFirstSources : FRest->More.at(size_t(index - 1)).Sources;
    }
    [[nodiscard]] bool IsApart() const { return FRest && FRest->Apart; }
    [[nodiscard]] TRest &Rest();
    // Lets the heap block go once it holds nothing.
    void TrimRest();
    // Appends a value held by the given sources (not 0).
    void AppendValue(const TVariant &value, uint8_t sources);
    void EraseValue(int index);
    [[nodiscard]] static const TVariant &NullValue();
    [[nodiscard]] const TVariant &Current() const
    {
        return IsApart() ? FRest->Current : FMerged >= 0 ? ValueAt(FMerged) : NullValue();
    }
    [[nodiscard]] const TVariant &Read() const
    {
        return IsApart() && !FRest->ReadIsCurrent ? FRest->Read : Current();
    }
    // Keeps the current value apart from the values, which are about to
    // change without a merge.
    void Detach();
    // The current value is the merge's choice again, and the value as read.
    void JoinValues();
    [[nodiscard]] bool IsValueChanged() const;
    [[nodiscard]] bool HoldsNothing(const TVariant &value) const;
    void RemoveSource(int source);
    [[nodiscard]] bool HasSource(int source) const;
    [[nodiscard]] bool IsValidForMerge(const TVariant &value) const;
    [[nodiscard]] double ChangeTolerance() const;

    uint8_t FFieldId;
    TImageDataValueKind FKind;
    // The value the current one is (-1: Null) while it is not apart.
    int8_t FMerged = -1;
    // The sources of the first value; 0 while the item holds no value.
    uint8_t FFirstSources = 0;
    TVariant FFirst;
    std::unique_ptr<TRest> FRest;
};

// One person region: a named rectangle in fractions of the image's stored
// (unrotated) size. A region from a face file keeps a copy of the face, so it
// stays valid when the face list is reloaded, and asks the contacts for the
// name at every call.
class TImageDataPerson {
public:
    TImageDataPerson(const QString &name, double left, double top, double width, double height);
    [[nodiscard]] static TImageDataPerson CreateFromFace(const TPicasaFace &face);

    [[nodiscard]] QString GetName() const;
    // The rectangle in the displayed image for an EXIF orientation.
    [[nodiscard]] double GetLeft(int orientation) const;
    [[nodiscard]] double GetTop(int orientation) const;
    [[nodiscard]] double GetWidth(int orientation) const;
    [[nodiscard]] double GetHeight(int orientation) const;
    [[nodiscard]] const std::optional<TPicasaFace> &GetFace() const { return FFace; }

private:
    std::optional<TPicasaFace> FFace;
    QString FName;
    double FLeft, FTop, FWidth, FHeight;
};
