// SPDX-License-Identifier: GPL-3.0-or-later
#include "community/ImageCommunitySync.h"

#include "community/ImageCommunity.h"
#include "foundation/GeoCoordinate.h"
#include "foundation/Md5.h"
#include "foundation/Strings2.h"
#include "imagedata/ImageData.h"
#include "imagedata/ImageDataFields.h"
#include "imagedata/ImageRoutines.h"
#include "platform/DelphiFormat.h"

#include <QFileInfo>

namespace {

// Eight decimals of a degree are about a millimetre on the ground. Unset coordinates also produce
// text, so whether a position exists has to be asked of IsPositionSet, not of this string.
QString PositionText(double latitude, double longitude)
{
    return platform::DelphiFormat(QStringLiteral("%.8f %.8f"), {latitude, longitude});
}

QString FieldText(TimageData &image, int fieldId) { return ImageDataVariantText(image.GetItemValue(fieldId)); }

// Delphi's ChangeFileExt(text, ""): the text up to its last "." that follows
// the last path separator.
QString WithoutExtension(const QString &text)
{
    // "IMG_1.jpg" gives "IMG_1". In "a.b/c" the dot at 1 lies before the separator at 3, so the
    // text stays whole. With neither present both are -1 and the text is returned unchanged.
    const qsizetype dot = text.lastIndexOf(u'.');
    const qsizetype separator = std::max(text.lastIndexOf(u'/'), text.lastIndexOf(u'\\'));
    return dot > separator ? text.left(dot) : text;
}

} // namespace

QString SyncActionText(int action)
{
    // The texts are numbered apart from the actions' order.
    static constexpr quint16 texts[] = {58, 59, 60, 61, 63, 62, 64};
    // The table is indexed by the action value, so a new action needs an entry and a higher bound
    // here. Action 4 takes text 63 and action 5 text 62; a value outside 0 to 6 gives an empty
    // string.
    return action >= 0 && action < 7 ? GetUiText2(texts[action]) : QString();
}

// --- Options ---------------------------------------------------------------------

TImageCommunitySyncOptions::TImageCommunitySyncOptions()
    : FItems{TImageCommunitySyncOption(true, caReplaceOnServer), TImageCommunitySyncOption(true, caReplaceOnServer),
             TImageCommunitySyncOption(true, caReplaceOnServer), TImageCommunitySyncOption(true, caReplaceOnServer),
             TImageCommunitySyncOption(true, caReplaceOnServer), TImageCommunitySyncOption(true, caReplaceOnServer),
             TImageCommunitySyncOption(true, caReplaceOnServer)}
{
}

// Only the low seven bits count, so 0x83 means field 3. Anything else beyond the fields gives
// null: -1 becomes 127. IsEnabled and Action turn that null into "disabled" and caSkip.
TImageCommunitySyncOption *TImageCommunitySyncOptions::Items(int field)
{
    const int index = field & 0x7F;
    return index < SyncFieldCount ? &FItems[size_t(index)] : nullptr;
}

const TImageCommunitySyncOption *TImageCommunitySyncOptions::Items(int field) const
{
    // The cast only shares the index check; the other overload changes nothing, and its result is
    // const again here.
    return const_cast<TImageCommunitySyncOptions *>(this)->Items(field);
}

void TImageCommunitySyncOptions::Assign(const TImageCommunitySyncOptions &other) { FItems = other.FItems; }

// --- Sync data -------------------------------------------------------------------

TImageCommunitySyncData::TImageCommunitySyncData(TImageCommunity &community, bool dataOnly,
                                                 const TImageCommunitySyncOptions &options,
                                                 const QString &categoriesText, int privacy)
    : FCommunity(community), FDataOnly(dataOnly), FPrivacy(privacy)
{
    // A copy, so later changes to the caller's options do not affect this run.
    Options.Assign(options);
    // Splitting an empty string would give a list with one empty category, hence the test. Entries
    // are not trimmed.
    if (!categoriesText.isEmpty())
        FCategories = categoriesText.split(u',');
}

TImageCommunitySyncData::~TImageCommunitySyncData() = default;

// Binds this object to one image and finds its counterpart on the service; the other methods work
// on what is set here. Only a pointer to the image is kept, so it must outlive their use.
void TImageCommunitySyncData::Prepare(TimageData &image, const QString &fileName)
{
    FImage = &image;
    FFileName = fileName;
    // Zero in both means "not measured yet" to LoadSize, so the size of the previous file is
    // dropped.
    FWidth = FHeight = 0;
    FContentName = Md5DigestToHex(Md5OfFile(fileName)).toLatin1();
    // The MD5 digest of the file's content serves as the photo's name. The ids stored in the image
    // are tried only when that finds nothing; for TImageCommunityMavelo, whose GetPhotoByName
    // returns null, that is the only way to a match.
    FRemoteImage = FCommunity.GetPhotoByName(FContentName);
    FMergedKeywords.clear();
    if (!FRemoteImage) {
        QList<QByteArray> ids;
        FCommunity.GetStoredImageIds(image, ids);
        if (!ids.isEmpty())
            FRemoteImage = FCommunity.GetPhotosByIds(ids);
    }
    // Local keywords go in first and remote ones are added only if no entry matches apart from
    // case, so the local spelling wins: "Sea" here with "sea" and "Sun" there gives "Sea" and
    // "Sun".
    FMergedKeywords = ImageDataSplitLines(FieldText(image, fiKeywords), Qt::SkipEmptyParts);
    if (FRemoteImage)
        for (const QString &keyword : FRemoteImage->Keywords)
            if (!FMergedKeywords.contains(keyword, Qt::CaseInsensitive))
                FMergedKeywords << keyword;
    SortCaseInsensitive(FMergedKeywords);
}

QString TImageCommunitySyncData::LocalCaptionFallback() const
{
    // Only the last extension is cut: "trip.2.jpg" gives "trip.2".
    return QFileInfo(FImage->GetFileName()).completeBaseName();
}

// Gives either side's field as text in a common form, so that the sides can be compared and
// exchanged. A side without an image or photo gives an empty string.
QString TImageCommunitySyncData::GetValue(int side, int field) const
{
    if (side == ssLocal) {
        if (!FImage)
            return {};
        switch (field) {
        case sfImage:
            return QString::fromLatin1(FContentName);
        case sfPrivacy:
            return QString::number(FPrivacy);
        case sfPosition:
            return PositionText(FImage->GetLatitude(0), FImage->GetLongitude(0));
        // The service's caption corresponds to the image's headline, and its description to the
        // image's caption field. The file name stands in when there is no headline, so this is not
        // empty merely because the headline is.
        case sfCaption: {
            const QString headline = FieldText(*FImage, fiHeadline);
            return headline.isEmpty() ? LocalCaptionFallback() : headline;
        }
        case sfDescription:
            return FieldText(*FImage, fiCaption);
        case sfKeywords:
            return NormalizeLines(FieldText(*FImage, fiKeywords));
        case sfCategories:
            return JoinLines(FCategories);
        default:
            return {};
        }
    }
    if (!FRemoteImage)
        return {};
    switch (field) {
    case sfImage:
        return QString::fromLatin1(FRemoteImage->Name);
    case sfPrivacy:
        return QString::number(FRemoteImage->Privacy);
    case sfPosition:
        return PositionText(FRemoteImage->Latitude, FRemoteImage->Longitude);
    case sfCaption:
        return FRemoteImage->Caption;
    case sfDescription:
        return FRemoteImage->Description;
    case sfKeywords:
        return JoinLines(FRemoteImage->Keywords);
    case sfCategories:
        return JoinLines(FRemoteImage->Categories);
    default:
        return {};
    }
}

bool TImageCommunitySyncData::IsEmpty(int side, int field) const
{
    if (side == ssLocal ? !FImage : !FRemoteImage)
        return true;
    switch (field) {
    // As soon as the side exists these count as present; privacy 0 is a value like any other.
    case sfImage:
    case sfPrivacy:
        return false;
    case sfPosition:
        return side == ssLocal ? !IsPositionSet(FImage->GetLatitude(0), FImage->GetLongitude(0))
                               : !IsPositionSet(FRemoteImage->Latitude, FRemoteImage->Longitude);
    case sfCaption:
        // The file name that stands in for an empty headline is no value.
        if (side == ssLocal)
            return FieldText(*FImage, fiHeadline).isEmpty();
        [[fallthrough]];
    default:
        return GetValue(side, field).isEmpty();
    }
}

// A field is different only when both sides have a value. One empty side is a gap, not a conflict,
// and GetTargetValue fills it without looking at the action.
bool TImageCommunitySyncData::IsDifferent(int field) const
{
    if (IsEmpty(ssLocal, field) || IsEmpty(ssServer, field))
        return false;
    switch (field) {
    case sfImage:
        // Compares the digest of the local file with the remote photo's name. A run for data only
        // never reports the image as different.
        return !FDataOnly && QString::fromLatin1(FContentName).compare(QString::fromLatin1(FRemoteImage->Name),
                                                                       Qt::CaseInsensitive) != 0;
    case sfPrivacy:
        return FRemoteImage->Privacy != FPrivacy;
    case sfPosition:
        return !IsSamePosition(FImage->GetLatitude(0), FRemoteImage->Latitude, FImage->GetLongitude(0),
                               FRemoteImage->Longitude);
    case sfCaption:
        return FieldText(*FImage, fiHeadline) != FRemoteImage->Caption;
    case sfDescription:
        return FieldText(*FImage, fiCaption) != FRemoteImage->Description;
    case sfKeywords:
    case sfCategories:
        // Compared as joined text with regard to case, unlike the merge in Prepare, which ignores
        // it.
        return GetValue(ssLocal, field) != GetValue(ssServer, field);
    default:
        return false;
    }
}

bool TImageCommunitySyncData::IsEnabled(int field) const
{
    const TImageCommunitySyncOption *option = Options.Items(field);
    return option && option->Enabled;
}

int TImageCommunitySyncData::Action(int field) const
{
    const TImageCommunitySyncOption *option = Options.Items(field);
    return option ? option->Action : caSkip;
}

bool TImageCommunitySyncData::HasConflicts() const
{
    if (!FRemoteImage)
        return false;
    for (int field = 0; field < SyncFieldCount; ++field) {
        const TImageCommunitySyncOption *option = Options.Items(field);
        // Only enabled fields that are set to ask count, so a difference whose action is to be
        // applied silently is no conflict.
        if (option->Enabled && option->Ask && IsDifferent(field))
            return true;
    }
    return false;
}

// Without a remote photo the file has to go up whatever the action is. Not const, because
// comparing resolutions may measure the file first.
bool TImageCommunitySyncData::NeedsUpload()
{
    if (FDataOnly || !IsEnabled(sfImage))
        return false;
    if (!FRemoteImage || Action(sfImage) == caReplaceOnServer)
        return true;
    if (Action(sfImage) != caReplaceOnServerOnDifferentResolution)
        return false;
    // A local 4000 x 3000 against a remote 1600 x 1200 is uploaded; with equal sizes nothing is,
    // even if the content differs. A file that could not be measured counts as -1 x -1 and so
    // differs from any real size.
    return GetWidth() != FRemoteImage->Width || GetHeight() != FRemoteImage->Height;
}

// Tells what the given side should hold after the run. A disabled field keeps its own value, a
// conflict follows the action, and a gap is filled from the other side. With "Beach" here, "Sea"
// there and caReplaceOnServer, both sides end up as "Beach".
QString TImageCommunitySyncData::GetTargetValue(int side, int field) const
{
    const QString value = GetValue(side, field);
    if (!IsEnabled(field))
        return value;
    const int action = Action(field);
    if (IsDifferent(field)) {
        switch (field) {
        case sfPrivacy:
        case sfPosition:
        case sfCaption:
        case sfDescription:
            if (side == ssServer && action == caReplaceOnServer)
                return GetValue(ssLocal, field);
            if (side == ssLocal && action == caReplaceLocally)
                return GetValue(ssServer, field);
            return value;
        case sfKeywords:
            if (side == ssServer) {
                if (action == caReplaceOnServer)
                    return GetValue(ssLocal, field);
                if (action == caMergeBoth || action == caMergeOnServer)
                    return JoinLines(FMergedKeywords);
            } else {
                if (action == caReplaceLocally)
                    return GetValue(ssServer, field);
                if (action == caMergeBoth || action == caMergeLocally)
                    return JoinLines(FMergedKeywords);
            }
            return value;
        case sfCategories:
            // Local categories come from the text given to the constructor, not from the image,
            // and ApplyToImage does not write any back.
            if (side == ssLocal)
                return {};
            return action == caReplaceOnServer ? GetValue(ssLocal, field) : value;
        default:
            return value;
        }
    }
    if (side == ssServer && IsEmpty(ssServer, field))
        return GetValue(ssLocal, field);
    if (side == ssLocal && IsEmpty(ssLocal, field)) {
        // A remote caption that is only the file's name is not taken over.
        if (field == sfCaption
            && WithoutExtension(GetValue(ssServer, field)).compare(LocalCaptionFallback(), Qt::CaseInsensitive) == 0)
            return value;
        return GetValue(ssServer, field);
    }
    return value;
}

// Writes the local targets into the image and tells whether any field really changed. Privacy,
// categories and the picture itself are not touched.
bool TImageCommunitySyncData::ApplyToImage()
{
    if (!FImage)
        return false;
    TimageData &image = *FImage;
    bool changed = false;
    if (IsEnabled(sfPosition)) {
        const QString target = GetTargetValue(ssLocal, sfPosition);
        double latitude = NoCoordinate, longitude = NoCoordinate;
        ReplyPosition(target, latitude, longitude);
        // The old position has to be read before SetPosition replaces it, or the comparison below
        // would never find a change. The direction and the second coordinate pair are passed back
        // as they are.
        const double oldLatitude = image.GetLatitude(0), oldLongitude = image.GetLongitude(0);
        image.SetPosition(false, image.GetDirectionRef(), latitude, longitude, image.GetDirection(),
                          image.GetLatitude(1), image.GetLongitude(1), true);
        // This assigns instead of adding to the flag, so the position must stay ahead of the text
        // fields, whose changes it would otherwise erase.
        changed = !IsSamePosition(latitude, oldLatitude, longitude, oldLongitude);
    }
    const auto setText = [&](int fieldId, const QString &text) {
        const QString before = FieldText(image, fieldId);
        image.SetItemValue(fieldId, text);
        // Compares what the image gives back, not the text passed in, so a value that reads the
        // same after storing is not reported as a change.
        if (FieldText(image, fieldId) != before)
            changed = true;
    };
    if (IsEnabled(sfCaption)) {
        const QString target = GetTargetValue(ssLocal, sfCaption);
        if (target != LocalCaptionFallback())
            setText(fiHeadline, target);
    }
    if (IsEnabled(sfDescription))
        setText(fiCaption, GetTargetValue(ssLocal, sfDescription));
    if (IsEnabled(sfKeywords))
        setText(fiKeywords, GetTargetValue(ssLocal, sfKeywords));
    return changed;
}

// Measures the file on first use and keeps the result until the next Prepare. 0 x 0 means not
// measured and -1 x -1 means it failed, so an unreadable file is not opened again on every call.
void TImageCommunitySyncData::LoadSize()
{
    if (FWidth != 0 || FHeight != 0)
        return;
    try {
        GetImageDimensions(FFileName, FWidth, FHeight);
    } catch (const std::exception &) {
        FWidth = FHeight = -1;
    }
    // Covers a reader that returns without an exception but leaves both sizes at zero, which would
    // otherwise look like "not measured".
    if (FWidth == 0 && FHeight == 0)
        FWidth = FHeight = -1;
}

int TImageCommunitySyncData::GetWidth()
{
    LoadSize();
    return FWidth;
}

int TImageCommunitySyncData::GetHeight()
{
    LoadSize();
    return FHeight;
}
