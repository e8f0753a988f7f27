// SPDX-License-Identifier: GPL-3.0-or-later
#include "imagedata/ImageDataItem.h"

#include "foundation/GeoCoordinate.h"
#include "foundation/Numbers.h"
#include "platform/DateTime.h"
#include "platform/DelphiFormat.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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
    thread_local TLast last;
    if (std::memcmp(&latitude, &last.Latitude, sizeof latitude) != 0
        || std::memcmp(&longitude, &last.Longitude, sizeof longitude) != 0) {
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
    return platform::FloatToStr(value.AsDouble(), platform::userFormatSettings());
}

double ImageDataVariantNumber(const TVariant &value) { return value.ToNumber().value_or(0); }

QStringList ImageDataSplitLines(const QString &text, Qt::SplitBehavior behavior)
{
    QString unified = text;
    unified.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    unified.replace(u'\r', u'\n');
    return unified.split(u'\n', behavior);
}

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

TImageDataItem::TImageDataItem(int fieldId)
    : FFieldId(uint8_t(fieldId)), FKind(GetFieldValueKind(fieldId))
{
}

void TImageDataItem::RemoveSource(int source)
{
    const uint8_t bit = uint8_t(1u << source);
    for (auto it = FValues.begin(); it != FValues.end(); ++it) {
        if (it->Sources & bit) {
            it->Sources &= uint8_t(~bit);
            if (it->Sources == 0)
                FValues.erase(it);
            return;
        }
    }
}

bool TImageDataItem::HoldsNothing(const TVariant &value) const
{
    if (FKind == TImageDataValueKind::Text || FKind == TImageDataValueKind::MultiLineText
        || FKind == TImageDataValueKind::LineList)
        return ImageDataVariantText(value).isEmpty();
    if (FKind == TImageDataValueKind::DateTime)
        return value.IsNull() || ImageDataVariantNumber(value) == 0;
    return false;
}

bool TImageDataItem::AddsNothing(int source, const TVariant &value) const
{
    if (source < 0 || source > 7)
        return true;
    if (HoldsNothing(value))
        return FValues.empty() && FCurrent.IsNull() && FRead.IsNull();
    const uint8_t bit = uint8_t(1u << source);
    return !IsChanged() && std::any_of(FValues.cbegin(), FValues.cend(), [&](const TImageDataValue &held) {
        return (held.Sources & bit) && held.Value == value && SameVariantValue(held.Value, value, 0);
    });
}

void TImageDataItem::AddValue(int source, const TVariant &value)
{
    if (source < 0 || source > 7)
        return;
    const bool changed = IsChanged();
    RemoveSource(source);
    if (!HoldsNothing(value)) {
        const uint8_t bit = uint8_t(1u << source);
        auto found = std::find_if(FValues.begin(), FValues.end(),
                                  [&](const TImageDataValue &v) { return v.Value == value; });
        if (found != FValues.end()) {
            found->Sources |= bit;
            if (!SameVariantValue(found->Value, value, 0))
                found->Value = value;
        } else {
            FValues.push_back({value, bit});
        }
    }
    // An item that the user has edited keeps its value while sources arrive.
    if (!changed)
        UpdateValue();
}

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
    if (FKind == TImageDataValueKind::LineList) {
        QStringList lines;
        for (const TImageDataValue &value : FValues) {
            for (const QString &line : ImageDataSplitLines(ImageDataVariantText(value.Value))) {
                if (ImageDataTrim(line).isEmpty())
                    continue;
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
        FCurrent = joined;
    } else {
        FCurrent = TVariant();
        bool found = false;
        for (int source : {srcSidecarXmp, srcXmp, srcIptc, srcExif}) {
            const uint8_t bit = uint8_t(1u << source);
            for (const TImageDataValue &value : FValues) {
                if ((value.Sources & bit) && IsValidForMerge(value.Value)) {
                    FCurrent = value.Value;
                    found = true;
                    break;
                }
            }
            if (found)
                break;
        }
        if (!found && !FValues.empty())
            FCurrent = FValues.front().Value;
    }
    FRead = FCurrent;
}

TVariant TImageDataItem::GetSourceValue(int source) const
{
    if (source >= 0 && source <= 7) {
        const uint8_t bit = uint8_t(1u << source);
        for (const TImageDataValue &value : FValues) {
            if (value.Sources & bit)
                return GetValueOrDefault(value.Value);
        }
    }
    return GetValueOrDefault(TVariant());
}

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

double TImageDataItem::ChangeTolerance() const { return FFieldId == fiAltitude ? 0.01 : 0.0; }

bool TImageDataItem::IsValueChanged() const
{
    // A value that is set stands for itself: no copies of the two sides
    // (read fields hold both).
    if (!FRead.IsNull() && !FCurrent.IsNull())
        return !SameVariantValue(FRead, FCurrent, ChangeTolerance());
    return !SameVariantValue(GetValueOrDefault(FRead), GetValueOrDefault(FCurrent), ChangeTolerance());
}

bool TImageDataItem::IsChangedFromSource(int source) const
{
    return !SameVariantValue(GetSourceValue(source), GetValueOrDefault(FCurrent), ChangeTolerance());
}

bool TImageDataItem::IsEmpty() const
{
    if (FCurrent.IsNull())
        return true;
    const QString text = ImageDataVariantText(FCurrent);
    if (text.isEmpty())
        return true;
    switch (FFieldId) {
    case fiCoordinates:
        return text == NotSetPositionText;
    case fiAltitude:
        return !IsAltitudeSet(ImageDataVariantNumber(FCurrent));
    case fiGpsDate:
    case fiTakenDate:
    case fiCreatedDate:
    case fiReleaseDate:
        return std::abs(ImageDataVariantNumber(FCurrent)) < platform::OneMillisecond;
    default:
        return false;
    }
}

TImageDataPerson::TImageDataPerson(const QString &name, double left, double top, double width, double height)
    : FName(name), FLeft(left), FTop(top), FWidth(width), FHeight(height)
{
}

TImageDataPerson TImageDataPerson::CreateFromFace(const TPicasaFace &face)
{
    TImageDataPerson person(QString(), face.Left, face.Top, face.Width, face.Height);
    person.FFace = face;
    return person;
}

QString TImageDataPerson::GetName() const
{
    if (FFace)
        return GPicasaContacts().GetContactName(FFace->ContactId);
    return FName;
}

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
    return orientation == 6 || orientation == 8 ? FHeight : FWidth;
}

double TImageDataPerson::GetHeight(int orientation) const
{
    return orientation == 6 || orientation == 8 ? FWidth : FHeight;
}
