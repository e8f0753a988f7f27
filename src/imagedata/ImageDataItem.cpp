// SPDX-License-Identifier: GPL-3.0-or-later
#include "imagedata/ImageDataItem.h"

#include "foundation/GeoCoordinate.h"
#include "foundation/Numbers.h"
#include "platform/DelphiFormat.h"

#include <algorithm>

namespace {

const QString NotSetPositionText = QStringLiteral("1000.00000000 1000.00000000");

bool IsTextVariant(const QVariant &v) { return v.typeId() == QMetaType::QString; }

bool IsNumberVariant(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Bool:
        return true;
    default:
        return false;
    }
}

// Text to number as Delphi's variant conversion does: the user's decimal
// separator, then '.'.
bool TextToNumber(const QString &text, double &result)
{
    const QString trimmed = text.trimmed();
    bool ok = false;
    const QChar separator = platform::userFormatSettings().decimalSeparator;
    QString normalised = trimmed;
    if (separator != u'.')
        normalised.replace(separator, u'.');
    result = normalised.toDouble(&ok);
    if (!ok)
        result = trimmed.toDouble(&ok);
    return ok;
}

QStringList SplitLines(const QString &text)
{
    QString unified = text;
    unified.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    unified.replace(u'\r', u'\n');
    return unified.split(u'\n');
}

} // namespace

QString ImageDataVariantText(const QVariant &value)
{
    if (value.isNull() || !value.isValid())
        return {};
    if (IsTextVariant(value))
        return value.toString();
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float)
        return platform::FloatToStr(value.toDouble(), platform::userFormatSettings());
    return value.toString();
}

bool ImageDataVariantEquals(const QVariant &a, const QVariant &b)
{
    const bool nullA = a.isNull() || !a.isValid();
    const bool nullB = b.isNull() || !b.isValid();
    if (nullA || nullB)
        return nullA && nullB;
    if (IsTextVariant(a) && IsTextVariant(b))
        return a.toString() == b.toString();
    if (IsNumberVariant(a) && IsNumberVariant(b))
        return a.toDouble() == b.toDouble();
    double number = 0;
    if (IsTextVariant(a) && IsNumberVariant(b))
        return TextToNumber(a.toString(), number) && number == b.toDouble();
    if (IsNumberVariant(a) && IsTextVariant(b))
        return TextToNumber(b.toString(), number) && number == a.toDouble();
    return a == b;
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

void TImageDataItem::Clear()
{
    FValues.clear();
    FCurrent = QVariant();
    FRead = QVariant();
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

void TImageDataItem::AddValue(int source, const QVariant &value)
{
    if (source < 0 || source > 7)
        return;
    const bool changed = IsChanged();
    RemoveSource(source);
    const bool isText = FKind == TImageDataValueKind::Text || FKind == TImageDataValueKind::MultiLineText
                        || FKind == TImageDataValueKind::LineList;
    bool holdsNothing = false;
    if (isText)
        holdsNothing = ImageDataVariantText(value).isEmpty();
    else if (FKind == TImageDataValueKind::DateTime)
        holdsNothing = value.isNull() || value.toDouble() == 0;
    if (!holdsNothing) {
        const uint8_t bit = uint8_t(1u << source);
        auto found = std::find_if(FValues.begin(), FValues.end(),
                                  [&](const TImageDataValue &v) { return ImageDataVariantEquals(v.Value, value); });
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

bool TImageDataItem::IsValidForMerge(const QVariant &value) const
{
    switch (FFieldId) {
    case fiAltitude:
        return IsAltitudeSet(value.toDouble());
    case fiSpeed:
        return IsSpeedSet(value.toDouble());
    case fiGpsDirection:
        return IsDirectionSet(value.toDouble());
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
            for (const QString &line : SplitLines(ImageDataVariantText(value.Value))) {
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
        FCurrent = QVariant();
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

QVariant TImageDataItem::GetSourceValue(int source) const
{
    if (source >= 0 && source <= 7) {
        const uint8_t bit = uint8_t(1u << source);
        for (const TImageDataValue &value : FValues) {
            if (value.Sources & bit)
                return GetValueOrDefault(value.Value);
        }
    }
    return GetValueOrDefault(QVariant());
}

QVariant TImageDataItem::GetValueOrDefault(const QVariant &value) const
{
    if (!value.isNull() && value.isValid())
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
            return QVariant();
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

bool TImageDataItem::IsChanged() const
{
    return !SameVariantValue(GetValueOrDefault(FRead), GetValueOrDefault(FCurrent), ChangeTolerance());
}

bool TImageDataItem::IsChangedFromSource(int source) const
{
    return !SameVariantValue(GetSourceValue(source), GetValueOrDefault(FCurrent), ChangeTolerance());
}

bool TImageDataItem::IsEmpty() const
{
    if (FCurrent.isNull() || !FCurrent.isValid())
        return true;
    const QString text = ImageDataVariantText(FCurrent);
    if (text.isEmpty())
        return true;
    switch (FFieldId) {
    case fiCoordinates:
        return text == NotSetPositionText;
    case fiAltitude:
        return !IsAltitudeSet(FCurrent.toDouble());
    case fiGpsDate:
    case fiTakenDate:
    case fiCreatedDate:
    case fiReleaseDate:
        return std::abs(FCurrent.toDouble()) < platform::OneMillisecond;
    default:
        return false;
    }
}

void TImageDataItem::Assign(const TImageDataItem &other)
{
    FFieldId = other.FFieldId;
    FKind = other.FKind;
    FValues = other.FValues;
    FCurrent = other.FCurrent;
    FRead = other.FRead;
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
