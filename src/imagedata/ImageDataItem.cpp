// SPDX-License-Identifier: GPL-3.0-or-later
#include "imagedata/ImageDataItem.h"

#include "foundation/GeoCoordinate.h"
#include "foundation/Numbers.h"
#include "platform/DateTime.h"
#include "platform/DelphiFormat.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Keeps the values that several sources gave for one metadata field, along with their merge and
// any later change, and supplies the text helpers and face rectangles used with them. Values sit
// in FFirst and then in FRest->More, each with a bit mask of its sources. AddValue replaces what a
// source gave and lets UpdateValue choose the merge: either FMerged points at a stored value, or
// the item is "apart" and FRest holds its own Current and Read. SetValue also sets the item apart,
// keeping the earlier value so that IsValueChanged can compare.
QString CoordinatePairText(double latitude, double longitude)
{
    // Every read makes four of these, most of them for no position or for
    // the position the file before had: those are answered without the
    // formatting of two floats at 18 digits.
    if (latitude == NoCoordinate && longitude == NoCoordinate)
        return NotSetPositionText;
    struct TLast {
        double Latitude = NoCoordinate, Longitude = NoCoordinate;
        QString Text = NotSetPositionText;
    };
    // One remembered pair per thread, so no lock is needed. The initial members already agree with
    // each other: no position and its text.
    thread_local TLast last;
    // Compares the bytes, not the numbers: 0.0 and -0.0 count as different and are formatted anew,
    // and a NaN can match itself.
    if (std::memcmp(&latitude, &last.Latitude, sizeof latitude) != 0
        || std::memcmp(&longitude, &last.Longitude, sizeof longitude) != 0) {
        // The text is made before the pair is stored, so if formatting throws, the remembered pair
        // still belongs to the remembered text.
        last.Text = platform::DelphiFormat(QStringLiteral("%.8f %.8f"), {latitude, longitude});
        last.Latitude = latitude;
        last.Longitude = longitude;
    }
    return last.Text;
}

QString ImageDataVariantText(const TVariant &value)
{
    switch (value.GetKind()) {
    case TVariant::Kind::Null:
        return {};
    case TVariant::Kind::Text:
        return value.AsText();
    case TVariant::Kind::Integer:
        return QString::number(value.AsInteger());
    case TVariant::Kind::Double:
    case TVariant::Kind::DateTime:
        break;
    }
    // Doubles and dates both end here, so a date comes out as its plain number in the user's
    // number format, not as a calendar date.
    return platform::FloatToStr(value.AsDouble(), platform::userFormatSettings());
}

// A value without a number gives 0, so callers cannot tell it from a real zero and must test for
// null themselves where that matters.
double ImageDataVariantNumber(const TVariant &value) { return value.ToNumber().value_or(0); }

QStringList ImageDataSplitLines(const QString &text, Qt::SplitBehavior behavior)
{
    QString unified = text;
    // Pairs must go first: if single carriage returns were replaced before them, "a\r\nb" would
    // become three lines with an empty one in the middle.
    unified.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    unified.replace(u'\r', u'\n');
    return unified.split(u'\n', behavior);
}

// Strips spaces and control characters up to code 32 from both ends. Unlike QString::trimmed, it
// leaves wider Unicode spaces such as the no-break space in place.
QString ImageDataTrim(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin].unicode() <= ' ')
        ++begin;
    while (end > begin && text[end - 1].unicode() <= ' ')
        --end;
    return text.mid(begin, end - begin);
}

// Tells whether the lines are already in ascending order without regard to case, working on views
// so that no line is copied. "Ant\nbee" passes and "bee\nAnt" fails; "Ant\nant" passes unless
// strictly is set, which also rules out duplicates.
bool ImageDataIsSortedList(QStringView text, bool strictly)
{
    if (text.isEmpty() || text.front().unicode() <= ' ' || text.back().unicode() <= ' ')
        return false;
    // Every line after the first sorts behind it, so none is blank.
    QStringView previous;
    qsizetype start = 0;
    // Runs one step past the last character so that the final line, which has no break behind it,
    // is compared too.
    for (qsizetype at = 0; at <= text.size(); ++at) {
        if (at < text.size() && text[at] != u'\n' && text[at] != u'\r')
            continue;
        const QStringView line = text.sliced(start, at - start);
        if (start > 0) {
            const int order = previous.compare(line, Qt::CaseInsensitive);
            if (order > 0 || (strictly && order == 0))
                return false;
        }
        previous = line;
        // Steps over the second half of a "\r\n" pair, which would otherwise count as an empty
        // line and fail the order test.
        if (at + 1 < text.size() && text[at] == u'\r' && text[at + 1] == u'\n')
            ++at;
        start = at + 1;
    }
    return true;
}

// The id is kept in eight bits, so it must be a real field id; a template id such as 500 would be
// stored as 244.
TImageDataItem::TImageDataItem(int fieldId)
    : FFieldId(uint8_t(fieldId)), FKind(GetFieldValueKind(fieldId))
{
}

// FRest is a unique_ptr, so its content is cloned; the two items share no state afterwards.
TImageDataItem::TImageDataItem(const TImageDataItem &other)
    : FFieldId(other.FFieldId), FKind(other.FKind), FMerged(other.FMerged), FFirstSources(other.FFirstSources),
      FFirst(other.FFirst), FRest(other.FRest ? std::make_unique<TRest>(*other.FRest) : nullptr)
{
}

TImageDataItem &TImageDataItem::operator=(const TImageDataItem &other)
{
    // The full copy is made first and then moved in, so a failed allocation leaves this item as it
    // was. The line relies on move assignment; without it, it would call itself.
    if (this != &other)
        *this = TImageDataItem(other);
    return *this;
}

const TVariant &TImageDataItem::NullValue()
{
    // Static, so a reference to it stays valid for as long as the program needs it.
    static const TVariant null;
    return null;
}

TImageDataItem::TRest &TImageDataItem::Rest()
{
    // Created on first need: an item with a single value that is its own merge does without this
    // allocation.
    if (!FRest)
        FRest = std::make_unique<TRest>();
    return *FRest;
}

void TImageDataItem::TrimRest()
{
    // Drops the block once it holds neither further values nor a separate current value.
    // References into FRest are dead after this call.
    if (FRest && !FRest->Apart && FRest->More.empty())
        FRest.reset();
}

void TImageDataItem::AppendValue(const TVariant &value, uint8_t sources)
{
    // An empty source mask marks the first slot as free, so the mask passed in must have at least
    // one bit set.
    if (FFirstSources == 0) {
        FFirst = value;
        FFirstSources = sources;
        return;
    }
    Rest().More.push_back({value, sources});
}

void TImageDataItem::EraseValue(int index)
{
    // The value erased may have lost its last source already, which is what
    // marks the first one as not there.
    const int more = FRest ? int(FRest->More.size()) : 0;
    if (index < 0 || index > more)
        return;
    if (index == 0) {
        // Index 0 is FFirst and index n is More[n - 1]. Erasing the first value moves the next one
        // up, so the slot is free only when no value is left. FMerged is not adjusted here;
        // AddValue takes care of that by running UpdateValue afterwards, or by having set the item
        // apart.
        if (more > 0) {
            FFirst = std::move(FRest->More.front().Value);
            FFirstSources = FRest->More.front().Sources;
            FRest->More.erase(FRest->More.begin());
        } else {
            FFirst = TVariant();
            FFirstSources = 0;
        }
    } else {
        FRest->More.erase(FRest->More.begin() + (index - 1));
    }
    TrimRest();
}

void TImageDataItem::Detach()
{
    if (IsApart())
        return;
    // The current value is copied out before the state changes, because where Current() finds it
    // depends on whether the item is apart.
    TVariant current = Current();
    TRest &rest = Rest();
    rest.Current = std::move(current);
    rest.Apart = true;
    // Says that the read value equals Current, which saves a second copy until one of the two is
    // set.
    rest.ReadIsCurrent = true;
}

// The reverse of Detach: the separate current and read values are thrown away, edits included,
// while the values of the sources stay. FMerged then decides again, so UpdateValue sets it after
// each call.
void TImageDataItem::JoinValues()
{
    if (!FRest)
        return;
    FRest->Apart = false;
    FRest->ReadIsCurrent = true;
    FRest->Current = TVariant();
    FRest->Read = TVariant();
    TrimRest();
}

void TImageDataItem::SetValue(const TVariant &value)
{
    // The value may be one of this item's own.
    TVariant kept = value;
    Detach();
    // Only the first change moves the old value into Read. Starting from 5, setting 7 and then 9
    // leaves Read at 5 and Current at 9, so the comparison is still with what was read.
    if (FRest->ReadIsCurrent) {
        FRest->Read = std::move(FRest->Current);
        FRest->ReadIsCurrent = false;
    }
    FRest->Current = std::move(kept);
}

void TImageDataItem::SetOriginalValue(const TVariant &value)
{
    // Compared by address: passing the item's own current value means "accept it as the original".
    // An item that is not apart has one value for both, so nothing is left to do.
    if (&value == &Current()) {
        if (IsApart()) {
            FRest->Read = TVariant();
            FRest->ReadIsCurrent = true;
        }
        return;
    }
    // Copied before Detach, since the reference may point into this item.
    TVariant kept = value;
    Detach();
    FRest->Read = std::move(kept);
    FRest->ReadIsCurrent = false;
}

// The source must be 0..7, as the callers check. A source has its bit in at most one value,
// because AddValue removes it before adding, so the search may stop at the first hit. It has to
// stop after an erase anyway, since the reference to the mask is then stale.
void TImageDataItem::RemoveSource(int source)
{
    const uint8_t bit = uint8_t(1u << source);
    for (int i = 0; i < GetValueCount(); ++i) {
        uint8_t &sources = SourcesAt(i);
        if (sources & bit) {
            sources &= uint8_t(~bit);
            if (sources == 0)
                EraseValue(i);
            return;
        }
    }
}

bool TImageDataItem::HasSource(int source) const
{
    const uint8_t bit = uint8_t(1u << source);
    for (int i = 0; i < GetValueCount(); ++i)
        if (SourcesAt(i) & bit)
            return true;
    return false;
}

// Empty text, and a null or zero date, count as nothing given. For a number the answer is false
// even at zero, so a rating of 0 is stored like other values.
bool TImageDataItem::HoldsNothing(const TVariant &value) const
{
    if (FKind == TImageDataValueKind::Text || FKind == TImageDataValueKind::MultiLineText
        || FKind == TImageDataValueKind::LineList)
        return ImageDataVariantTextIsEmpty(value);
    if (FKind == TImageDataValueKind::DateTime)
        return value.IsNull() || ImageDataVariantNumber(value) == 0;
    return false;
}

// Lets a caller find out beforehand that AddValue would leave the item as it is. It answers false
// when unsure, as for an edited item; that costs a needless call but loses no value.
bool TImageDataItem::AddsNothing(int source, const TVariant &value) const
{
    if (source < 0 || source > 7)
        return true;
    if (HoldsNothing(value))
        return FFirstSources == 0 && Current().IsNull() && Read().IsNull();
    if (IsChanged())
        return false;
    const uint8_t bit = uint8_t(1u << source);
    for (int i = 0; i < GetValueCount(); ++i) {
        // Both comparisons are needed: AddValue overwrites a stored value that is equal by == but
        // not the same by SameVariantValue, and that would be a change.
        if ((SourcesAt(i) & bit) && ValueAt(i) == value && SameVariantValue(ValueAt(i), value, 0))
            return true;
    }
    return false;
}

void TImageDataItem::AddValue(int source, const TVariant &added)
{
    if (source < 0 || source > 7)
        return;
    // Nothing from a source that gave nothing before leaves the item as it
    // is: its values are those its merge was made of (an item apart from
    // them, and a list never merged, are worked out again below).
    if (!IsApart() && (FKind != TImageDataValueKind::LineList || GetValueCount() > 0) && HoldsNothing(added)
        && !HasSource(source))
        return;
    // The value may be one of this item's own, which the removal below moves.
    const TVariant value = added;
    // Must be asked before RemoveSource, which can move or erase the value that the answer depends
    // on.
    const bool changed = IsChanged();
    // An item that the user has edited keeps its value while sources arrive.
    if (changed)
        Detach();
    // Taking the old value away first keeps the rule that a source stands behind at most one
    // value.
    RemoveSource(source);
    if (!HoldsNothing(value)) {
        const uint8_t bit = uint8_t(1u << source);
        int found = -1;
        for (int i = 0; i < GetValueCount() && found < 0; ++i) {
            if (ValueAt(i) == value)
                found = i;
        }
        if (found >= 0) {
            // Equal values are stored once with their masks joined: sources 1 and 2 giving the
            // same text share one entry with mask 2 | 4 = 6.
            SourcesAt(found) |= bit;
            // Equal but not identical: the newest form replaces the stored one, for the other
            // sources of this entry as well.
            if (!SameVariantValue(ValueAt(found), value, 0))
                ValueAt(found) = value;
        } else {
            AppendValue(value, bit);
        }
    }
    // UpdateValue would join the values again and so discard the edit.
    if (!changed)
        UpdateValue();
}

// Keeps values that merely say "not set" from winning the merge, so that a source of lower rank
// with a real altitude, speed, direction or position can supply it.
bool TImageDataItem::IsValidForMerge(const TVariant &value) const
{
    switch (FFieldId) {
    case fiAltitude:
        return IsAltitudeSet(ImageDataVariantNumber(value));
    case fiSpeed:
        return IsSpeedSet(ImageDataVariantNumber(value));
    case fiGpsDirection:
        return IsDirectionSet(ImageDataVariantNumber(value));
    case fiCoordinates:
        return ImageDataVariantText(value) != NotSetPositionText;
    default:
        return true;
    }
}

void TImageDataItem::UpdateValue()
{
    // Lists are united over all sources, while the other kinds take the value of one source.
    if (FKind == TImageDataValueKind::LineList) {
        // One source's list in the kept form is its own merge, as the
        // merge below would find.
        if (GetValueCount() == 1 && FFirst.GetKind() == TVariant::Kind::Text
            && !FFirst.AsText().contains(u'\r') && ImageDataIsSortedList(FFirst.AsText(), true)) {
            JoinValues();
            FMerged = 0;
            return;
        }
        QStringList lines;
        for (int i = 0; i < GetValueCount(); ++i) {
            for (const QString &line : ImageDataSplitLines(ImageDataVariantText(ValueAt(i)))) {
                if (ImageDataTrim(line).isEmpty())
                    continue;
                // The first spelling met is kept: "bee\nAnt" followed by "ANT\ncat" gives
                // "Ant\nbee\ncat".
                const bool present = std::any_of(lines.cbegin(), lines.cend(), [&](const QString &l) {
                    return l.compare(line, Qt::CaseInsensitive) == 0;
                });
                if (!present)
                    lines.append(line);
            }
        }
        std::stable_sort(lines.begin(), lines.end(),
                         [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
        QString joined = ImageDataTrim(lines.join(u'\n'));
        joined.replace(u'\r', u'\n');
        // Files of a folder share their keywords: one source's list that is
        // already in that form is kept once, not once more as the merge.
        JoinValues();
        if (GetValueCount() == 1 && FFirst.GetKind() == TVariant::Kind::Text && FFirst.AsText() == joined) {
            FMerged = 0;
        } else {
            TRest &rest = Rest();
            // A merge that equals no stored value needs its own place, so an item can be apart
            // without the user having edited it.
            rest.Current = std::move(joined);
            rest.Apart = true;
        }
        return;
    }
    JoinValues();
    FMerged = -1;
    // The order is the ranking: sidecar first, then embedded XMP, IPTC and EXIF. A source whose
    // value is not valid for the merge is passed over and the next one is tried.
    for (int source : {srcSidecarXmp, srcXmp, srcIptc, srcExif}) {
        const uint8_t bit = uint8_t(1u << source);
        for (int i = 0; i < GetValueCount(); ++i) {
            if ((SourcesAt(i) & bit) && IsValidForMerge(ValueAt(i))) {
                FMerged = int8_t(i);
                return;
            }
        }
    }
    // With no valid value from these four sources, the first stored one is shown all the same; -1
    // remains only when there is none.
    if (GetValueCount() > 0)
        FMerged = 0;
}

TVariant TImageDataItem::GetSourceValue(int source) const
{
    if (source >= 0 && source <= 7) {
        const uint8_t bit = uint8_t(1u << source);
        for (int i = 0; i < GetValueCount(); ++i) {
            if (SourcesAt(i) & bit)
                return GetValueOrDefault(ValueAt(i));
        }
    }
    // A source that gave nothing, or a number outside 0..7, yields the field's default instead of
    // an error.
    return GetValueOrDefault(TVariant());
}

// Replaces null by a value of the field's kind, so that "missing" and "explicitly at the default"
// compare as equal.
TVariant TImageDataItem::GetValueOrDefault(const TVariant &value) const
{
    if (!value.IsNull())
        return value;
    switch (FKind) {
    case TImageDataValueKind::Text:
    case TImageDataValueKind::MultiLineText:
    case TImageDataValueKind::LineList:
        return QString();
    case TImageDataValueKind::DateTime:
        return 0.0;
    case TImageDataValueKind::Number:
        switch (FFieldId) {
        case fiFocalLength:
        case fiFocalLength35mm:
        case fiAperture:
        case fiISO:
            // These stay null, because a 0 here would read like a measured value.
            return TVariant();
        case fiAltitude:
            return -10000.0;
        case fiGpsDirection:
            return 1000.0;
        case fiSpeed:
            return -1.0;
        default:
            return 0.0;
        }
    case TImageDataValueKind::None:
        break;
    }
    return value;
}

// Altitude alone is compared with some slack, so tiny differences in the fraction do not mark the
// field as changed.
double TImageDataItem::ChangeTolerance() const { return FFieldId == fiAltitude ? 0.01 : 0.0; }

bool TImageDataItem::IsValueChanged() const
{
    // A value that is set stands for itself: no copies of the two sides
    // (read fields hold both).
    const TVariant &read = Read();
    const TVariant &current = Current();
    // The defaults matter only if a side is null: a null date read and a current 0.0 are then no
    // change.
    if (!read.IsNull() && !current.IsNull())
        return !SameVariantValue(read, current, ChangeTolerance());
    return !SameVariantValue(GetValueOrDefault(read), GetValueOrDefault(current), ChangeTolerance());
}

// Compares the current value with what one source holds, not with the value first read, so it can
// be true for an item that nobody edited but whose sources disagree.
bool TImageDataItem::IsChangedFromSource(int source) const
{
    return !SameVariantValue(GetSourceValue(source), GetValueOrDefault(Current()), ChangeTolerance());
}

bool TImageDataItem::IsEmpty() const
{
    if (Current().IsNull())
        return true;
    const QString text = ImageDataVariantText(Current());
    if (text.isEmpty())
        return true;
    switch (FFieldId) {
    case fiCoordinates:
        return text == NotSetPositionText;
    case fiAltitude:
        return !IsAltitudeSet(ImageDataVariantNumber(Current()));
    case fiGpsDate:
    case fiTakenDate:
    case fiCreatedDate:
    case fiReleaseDate:
        // Dates are compared with a margin of one millisecond around zero, so a rounding remainder
        // still counts as no date.
        return std::abs(ImageDataVariantNumber(Current())) < platform::OneMillisecond;
    default:
        // Other fields are filled as soon as they have text, so a rating of 0 is not empty.
        return false;
    }
}

TImageDataPerson::TImageDataPerson(const QString &name, double left, double top, double width, double height)
    : FName(name), FLeft(left), FTop(top), FWidth(width), FHeight(height)
{
}

// The name stays empty here because GetName finds it through the face's contact id.
TImageDataPerson TImageDataPerson::CreateFromFace(const TPicasaFace &face)
{
    TImageDataPerson person(QString(), face.Left, face.Top, face.Width, face.Height);
    person.FFace = face;
    return person;
}

QString TImageDataPerson::GetName() const
{
    // Looked up on each call and not stored, so the result follows the contact list.
    if (FFace)
        return GPicasaContacts().GetContactName(FFace->ContactId);
    return FName;
}

// The rectangle is stored as fractions of the unrotated image; orientations 6 and 8 are the
// quarter turns that swap the axes. With left 0.1, top 0.2, width 0.3 and height 0.4, orientation
// 6 gives left 1 - 0.6 = 0.4 and orientation 8 gives 0.2.
double TImageDataPerson::GetLeft(int orientation) const
{
    switch (orientation) {
    case 6:
        return 1 - (FTop + FHeight);
    case 8:
        return FTop;
    default:
        return FLeft;
    }
}

// For the same rectangle, orientation 6 gives top 0.1 and orientation 8 gives 1 - (0.1 + 0.3) =
// 0.6. Pass the same orientation to all four getters, or the parts will not form one rectangle.
double TImageDataPerson::GetTop(int orientation) const
{
    switch (orientation) {
    case 6:
        return FLeft;
    case 8:
        return 1 - (FLeft + FWidth);
    default:
        return FTop;
    }
}

double TImageDataPerson::GetWidth(int orientation) const
{
    // A quarter turn exchanges the sides: the example's width becomes 0.4 and its height 0.3.
    return orientation == 6 || orientation == 8 ? FHeight : FWidth;
}

double TImageDataPerson::GetHeight(int orientation) const
{
    return orientation == 6 || orientation == 8 ? FWidth : FHeight;
}
