// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the sources of the metadata record share: value kinds, the first set
// time-zone offset of sources, and the slots of the raw 8-bit texts a read
// keeps for decoding.

#include "foundation/GeoCoordinate.h"
#include "imagedata/ImageData.h"

#include <array>
#include <initializer_list>

namespace imagedataparts {

inline bool IsTextKind(TImageDataValueKind kind)
{
    return kind == TImageDataValueKind::Text || kind == TImageDataValueKind::MultiLineText
           || kind == TImageDataValueKind::LineList;
}

inline bool IsNullVariant(const TVariant &value) { return value.IsNull(); }

// The first set offset of the sources in the order given; 1000 (not set)
// when none has one.
inline double FirstSetOffset(const std::array<double, ImageDataSourceCount> &offsets, std::initializer_list<int> sources)
{
    for (int source : sources) {
        if (IsTimeZoneOffsetSet(offsets[size_t(source)]))
            return offsets[size_t(source)];
    }
    return 1000;
}

struct TStoredTextSlot {
    int FieldId;
    int Source;
    bool Normalised;
};

// The raw 8-bit texts of a read, in the order they are decoded.
inline constexpr TStoredTextSlot StoredTextSlots[] = {
    {fiCaption, srcExif, false},       {fiCopyright, srcExif, false},      {fiCountry, srcIptc, false},
    {fiCountryCode, srcIptc, true},     {fiState, srcIptc, true},           {fiCity, srcIptc, true},
    {fiSublocation, srcIptc, true},     {fiCaption, srcIptc, true},         {fiHeadline, srcIptc, true},
    {fiObjectName, srcIptc, true},      {fiSpecialInstructions, srcIptc, true}, {fiByline, srcIptc, true},
    {fiBylineTitle, srcIptc, true},     {fiCaptionWriter, srcIptc, true},   {fiCopyright, srcIptc, true},
    {fiCredit, srcIptc, true},          {fiSource, srcIptc, true},          {fiCategory, srcIptc, true},
    {fiKeywords, srcIptc, true},        {fiSuppCategories, srcIptc, true},  {fiSoftware, srcIptc, false},
    {fiUrl, srcIptc, false},            {fiContactAddress, srcIptc, true},
};

} // namespace imagedataparts
