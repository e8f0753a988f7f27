// SPDX-License-Identifier: GPL-3.0-or-later
#include "imagedata/ExifToolArguments.h"

#include "foundation/GeoCoordinate.h"
#include "imagedata/FileFormat.h"
#include "imagedata/ImageData.h"
#include "imagedata/ImageDataWriteAccess.h"
#include "platform/DateTime.h"
#include "platform/DelphiFormat.h"
#include "platform/Rounding.h"

#include <cmath>

namespace {

// Compares an image's field values with what one target's stores hold and turns the differences
// into ExifTool assignments. BuildExifToolParams() makes a short-lived TBuilder, which settles the
// IPTC encoding and then goes through taken date, GPS, texts, lists, dates, rating and contact.
// Exif(), Iptc() and Xmp() hold the usual tests for whether a field may go into that tag group of
// that target. Values pass through Add() into the caller's TExifToolParams, where an empty value
// with "=" deletes the tag. The order of the steps is the order of the arguments, which counts
// where a tag is assigned more than once.
QString Fmt(const char *format, double value)
{
    return platform::DelphiFormat(QString::fromLatin1(format), {value});
}

// The patterns are Delphi's: "mm" is the month and "nn" the minutes. The invariant settings keep
// the user's locale out of the text.
QString DateText(const char *format, TDateTime value)
{
    return platform::FormatDateTime(QString::fromLatin1(format), value, platform::invariantFormatSettings());
}

// A null tag means that the field has no place in that store. The fiUrl row is read differently:
// TextFieldArgs() picks one of its two tags by target kind.
struct TTextField {
    int FieldId;
    const char *Xmp;
    const char *Iptc;
    const char *Exif;
};

// Text fields in writing order: XMP, then IPTC, then EXIF (the caption
// writes EXIF before IPTC).
constexpr TTextField TextFields[] = {
    {fiByline, "XMP:Creator", "IPTC:By-Line", nullptr},
    {fiBylineTitle, "XMP:AuthorsPosition", "IPTC:By-LineTitle", nullptr},
    {fiCountryCode, "XMP:CountryCode", "IPTC:Country-PrimaryLocationCode", nullptr},
    {fiCountry, "XMP:Country", "IPTC:Country-PrimaryLocationName", nullptr},
    {fiState, "XMP:State", "IPTC:Province-State", nullptr},
    {fiCity, "XMP:City", "IPTC:City", nullptr},
    {fiSublocation, "XMP:Location", "IPTC:Sub-Location", nullptr},
    {fiArtist, "XMP:Artist", nullptr, "EXIF:Artist"},
    {fiCaption, "XMP:Description", "IPTC:Caption-Abstract", "EXIF:ImageDescription"},
    {fiSpecialInstructions, "XMP:Instructions", "IPTC:SpecialInstructions", nullptr},
    {fiObjectName, "XMP:Title", "IPTC:ObjectName", nullptr},
    {fiHeadline, "XMP:Headline", "IPTC:Headline", nullptr},
    {fiCredit, "XMP:Credit", "IPTC:Credit", nullptr},
    {fiCopyright, "XMP:Rights", "IPTC:CopyrightNotice", "EXIF:Copyright"},
    {fiCaptionWriter, "XMP:CaptionWriter", "IPTC:Writer-Editor", nullptr},
    {fiSource, "XMP:Source", "IPTC:Source", nullptr},
    {fiUrl, "BaseUrl", "Photoshop:Url", nullptr},
    {fiCategory, "XMP:Category", "IPTC:Category", nullptr},
};

struct TContactField {
    int FieldId;
    const char *Xmp;
};

constexpr TContactField ContactFields[] = {
    {fiContactAddress, "XMP:CreatorAddress"},   {fiContactPostalCode, "XMP:CreatorPostalCode"},
    {fiContactCity, "XMP:CreatorCity"},         {fiContactRegion, "XMP:CreatorRegion"},
    {fiContactCountry, "XMP:CreatorCountry"},   {fiContactPhone, "XMP:CreatorWorkTelephone"},
    {fiContactEMail, "XMP:CreatorWorkEmail"},   {fiContactUrl, "XMP:CreatorWorkURL"},
};

// Lives for one build and one target. It keeps references to the argument list, the image and the
// options, so these must outlive it.
class TBuilder {
public:
    TBuilder(TExifToolParams &params, TimageData &image, TExifToolTargetKind kind, const TExifToolBuildOptions &o)
        : P(params), I(image), K(kind), O(o), W(o.WriteAllFields),
          XmpStore(kind == etkSidecar ? srcSidecarXmp : srcXmp), Flags(TImageDataWriteAccess::GetReadFlags(image))
    {
        // Without format options both flags stay false: IPTC is written in the code page and
        // existing IPTC is not converted.
        if (const TFileFormatOptions *f = o.FileFormatOptions) {
            const bool asUnicode = f->GetOption(foWriteIPTCCharactersAsUnicode);
            const bool asIs = f->GetOption(foWriteIPTCCharactersAsIs);
            // Existing UTF-8 stays UTF-8 under "as is"; the Unicode option decides where "as is"
            // is off or the file has no IPTC yet. With both options on, a file with code-page IPTC
            // keeps the code page, while a file without IPTC gets UTF-8.
            IptcUtf8 = (Flags.IptcIsUtf8 && asIs) || (asUnicode && (!asIs || !Flags.HasIptc));
            // True when the existing IPTC is not in the encoding chosen above, for example
            // code-page IPTC with only the Unicode option on. Iptc() then lets unchanged text
            // fields through as well, so that old and new encoding do not end up side by side.
            IptcRewrite = Flags.HasIptc && !asIs && ((Flags.IptcIsUtf8 && !asUnicode) || (!Flags.IptcIsUtf8 && asUnicode));
        }
    }

    void Build()
    {
        // Such a build writes this one list and nothing else; the null IPTC tag keeps it in XMP.
        if (O.ForeignKeysOnly) {
            LineList(fiForeignKeys, "XMP:ForeignKeys", nullptr);
            return;
        }
        ExifTakenDate();
        // The taken date and its zone come before this test because they are what a CRW image
        // itself receives; the remaining steps are skipped for it.
        if (K == etkImage && I.IsCrw())
            return;
        XmpTakenDate();
        ExifGps();
        XmpGps();
        TextFieldArgs();
        LineList(fiSuppCategories, "XMP:SupplementalCategories", "IPTC:SupplementalCategories");
        LineList(fiKeywords, "XMP:Subject", "IPTC:Keywords");
        IptcDate(fiCreatedDate, "IPTC:DateCreated", "IPTC:TimeCreated", I.GetCreatedDateOffset());
        IptcDate(fiReleaseDate, "IPTC:ReleaseDate", "IPTC:ReleaseTime", I.GetReleaseDateOffset());
        if (Xmp(fiCreatedDate)) {
            // A date value of 10 or less counts as no date, as in IptcDate(), and clears the tag.
            const double created = Number(fiCreatedDate);
            Add(fiCreatedDate, "XMP:DateCreated",
                created > 10 ? LocalIso(created, I.GetCreatedDateOffset()) : QString(), true);
        }
        if (Xmp(fiRating)) {
            // 0 clears both tags. 3 gives the rating "3" and the percentage "50". A value outside
            // 0 to 5, such as -1, is written as the rating and leaves the percentage tag alone.
            const int rating = int(Number(fiRating));
            static const char *const Percent[] = {"1", "25", "50", "75", "99"};
            Add(fiRating, "xmp:rating", rating == 0 ? QString() : QString::number(rating), true);
            if (rating == 0)
                Add(fiRating, "xmp:ratingpercent", QString(), true);
            else if (rating >= 1 && rating <= 5)
                Add(fiRating, "xmp:ratingpercent", QString::fromLatin1(Percent[rating - 1]), true);
        }
        if (Iptc(fiSoftware))
            Add(fiSoftware, "IPTC:OriginatingProgram", Text(fiSoftware), IptcUtf8);
        // The address goes to two places: this IPTC tag and, in the loop below, its XMP tag.
        if (Iptc(fiContactAddress))
            Add(fiContactAddress, "IPTC:Contact", Text(fiContactAddress), IptcUtf8);
        for (const TContactField &field : ContactFields) {
            if (Xmp(field.FieldId))
                Add(field.FieldId, field.Xmp, Text(field.FieldId), true);
        }
    }

private:
    // Looks at one store at a time, so a field can be up to date in EXIF and still be due in XMP.
    [[nodiscard]] bool Changed(int fieldId, int source) const { return I.IsChangedFromSource(fieldId, source); }
    // Does not look at the target kind; a caller that must keep a field out of some targets tests
    // K itself.
    [[nodiscard]] bool Exif(int fieldId) const { return O.WriteExif && (W || Changed(fieldId, srcExif)); }
    // Text fields go to the image only; dates and line lists also to a THM.
    [[nodiscard]] bool Iptc(int fieldId, bool thmToo = false, bool rewrite = true) const
    {
        const bool kindOk = K == etkImage || (thmToo && K == etkThm);
        // IptcDate() passes rewrite as false: its digits are the same bytes in either encoding, so
        // a change of encoding alone is no reason to write them.
        return O.WriteEmbedded && kindOk && (W || (rewrite && IptcRewrite) || Changed(fieldId, srcIptc));
    }
    // The changed pointer replaces the comparison with the store where the caller has a rule of
    // its own, as XmpGps() has for the look-at position. With withoutXmpToo, unchanged fields also
    // pass when an image or THM has no XMP yet, so that the new packet starts out with them.
    [[nodiscard]] bool Xmp(int fieldId, bool withoutXmpToo = false, const bool *changed = nullptr) const
    {
        // Comes first, so that not even ExtraFields can bring out XMP when it is switched off.
        if (!O.WriteXmp)
            return false;
        if (K == etkSidecar && (W || (changed ? *changed : Changed(fieldId, srcSidecarXmp))))
            return true;
        if (O.WriteEmbedded && (K == etkImage || K == etkThm)
            && (W || (changed ? *changed : Changed(fieldId, srcXmp)) || (withoutXmpToo && O.TargetWithoutXmp)))
            return true;
        // ExtraFields forces a field whatever the target kind; for a template or a CRW target it
        // is the only way to a true result. The comparison with 64 must come first, because test()
        // throws beyond the size of the bitset.
        return fieldId < 64 && O.ExtraFields.test(size_t(fieldId));
    }

    [[nodiscard]] QString Text(int fieldId) const { return ImageDataVariantText(I.GetItemValue(fieldId)); }
    [[nodiscard]] double Number(int fieldId) const { return ImageDataVariantNumber(I.GetItemValue(fieldId)); }
    static QString Iso(TDateTime value, double offset) { return QString::fromLatin1(FormatIsoDateTime(value, offset)); }
    // A local time whose zone is unknown carries no designator: "Z" would
    // make it read back as UTC, a zone the image never had.
    static QString LocalIso(TDateTime value, double offset)
    {
        QString text = Iso(value, offset);
        if (!IsTimeZoneOffsetSet(offset) && text.endsWith(u'Z'))
            text.chop(1);
        return text;
    }

    // The operator comes last here so that plain assignments need not name it, while P.Add() takes
    // it before the value. With utf8 false the value is encoded in the list's code page, and
    // TExifToolParams::Finish() moves the argument into a second command.
    void Add(int fieldId, const char *tag, const QString &value, bool utf8, const char *op = "=")
    {
        P.Add(fieldId, tag, op, value, utf8);
    }

    // A sum in days: the date, the pending shift and the milliseconds, which are held apart from
    // the date. 500 ms add 500 / 86,400,000 of a day.
    [[nodiscard]] double TakenValue() const
    {
        return Number(fiTakenDate) + I.GetTakenDateShift()
               + TImageDataWriteAccess::GetTakenMilliseconds(I) / double(platform::MSecsPerDay);
    }

    // Treats the date and its zone as two separate changes: the zone part below also runs when the
    // date itself stayed the same.
    void ExifTakenDate()
    {
        if (!(K == etkImage || K == etkThm || K == etkCrw) || !O.WriteExif)
            return;
        // A CRW target takes the date tag without a group name and gets neither the sub-second
        // argument nor the copies.
        const bool crw = K == etkCrw;
        if (W || Changed(fiTakenDate, srcExif)) {
            const double taken = TakenValue();
            const char *tag = crw ? "DateTimeOriginal" : "EXIF:DateTimeOriginal";
            // Without a date the sub-seconds go too, so that no fraction is left behind on its
            // own. CreateDate and ModifyDate are not touched here; they follow only a date that is
            // set.
            if (taken <= 0) {
                Add(fiTakenDate, tag, QString(), true);
                if (!crw)
                    Add(fiTakenDate, "EXIF:SubSecTime", QString(), true);
            } else {
                const QString text = Iso(taken, 1000);
                Add(fiTakenDate, tag, text, true);
                if (O.CopyTakenDateToAllExifDates && !crw) {
                    Add(fiTakenDate, "EXIF:CreateDate", text, true);
                    Add(fiTakenDate, "EXIF:ModifyDate", text, true);
                    // The copies take the taken date's zone along where the
                    // camera gave the dates zones of their own.
                    if (CameraOffsetKnown() && IsTimeZoneOffsetSet(I.GetTakenDateOffset())) {
                        const QString zone = QString::fromLatin1(FormatUtcOffset(true, I.GetTakenDateOffset()));
                        Add(fiTakenDate, "EXIF:OffsetTimeDigitized", zone, true);
                        Add(fiTakenDate, "EXIF:OffsetTime", zone, true);
                    }
                }
            }
        }
        const double offset = I.GetTakenDateOffset();
        if (offset != I.GetOriginalTakenDateOffset()) {
            QString value;
            // Offsets are fractions of a day and the tag takes whole hours: 5.5 hours give "5",
            // -3.5 hours give "-3". With the option off or the zone unknown the value stays empty,
            // which removes an older entry that would no longer match.
            if (O.WriteTimeZoneToExif && IsTimeZoneOffsetSet(offset))
                value = QString::number(int(platform::delphiTrunc(offset * 24)));
            Add(fiTakenDate, "EXIF:TimeZoneOffset", value, true);
            // The camera's own zone follows a new one rather than contradict
            // the XMP date; a file whose EXIF gave none is left without.
            if (CameraOffsetKnown() && !crw)
                Add(fiTakenDate, "EXIF:OffsetTimeOriginal",
                    IsTimeZoneOffsetSet(offset) ? QString::fromLatin1(FormatUtcOffset(true, offset)) : QString(), true);
        }
    }

    // Asks what the file's own EXIF said, not which zone the image has now.
    [[nodiscard]] bool CameraOffsetKnown() const { return IsTimeZoneOffsetSet(I.GetSourceTakenDateOffset(srcExif)); }

    void XmpTakenDate()
    {
        if (!Xmp(fiTakenDate))
            return;
        const double taken = TakenValue();
        // The date itself decides, not the sum: a shift on an image without a date must not
        // produce one.
        if (Number(fiTakenDate) <= 0) {
            Add(fiTakenDate, "XMP:DateTimeOriginal", QString(), true);
            return;
        }
        // The zone travels inside this text, whereas the EXIF date leaves it to tags of its own.
        const QString text = LocalIso(taken, I.GetTakenDateOffset());
        Add(fiTakenDate, "XMP:DateTimeOriginal", text, true);
        if (O.CopyTakenDateToAllExifDates) {
            Add(fiTakenDate, "XMP:DateTimeDigitized", text, true);
            Add(fiTakenDate, "XMP:ModifyDate", text, true);
        }
    }

    // Position 1 is the look-at point, position 0 the image's own. A change counts when such
    // points are to be saved, or when the image had one to begin with, so that an existing one can
    // still be moved or deleted with the option off. The comparison is with EXIF, also when
    // XmpGps() asks.
    [[nodiscard]] bool LookAtChanged() const
    {
        return Changed(fiGpsDestCoordinates, srcExif)
               && (O.SaveLookAtPosition || IsPositionSet(I.GetOriginalLatitude(1), I.GetOriginalLongitude(1)));
    }

    // 10 m/s are 36,000 metres per hour, giving "36.000000" in km/h or "22.369363" in mph. The
    // sign is dropped; SpeedArgs() writes the matching unit.
    [[nodiscard]] QString SpeedText(double metresPerSecond) const
    {
        const double perHour = std::fabs(metresPerSecond) * 3600;
        return Fmt("%.6f", O.ImperialLengthUnit ? perHour / 1609.344 : perHour / 1000);
    }

    // A direction alone does not count. The GPS date is written only when this is true and is
    // cleared otherwise.
    [[nodiscard]] bool HasGpsData() const
    {
        return IsPositionSet(I.GetLatitude(0), I.GetLongitude(0)) || I.HasAltitude() || I.HasSpeed();
    }

    void ExifGps()
    {
        const bool lookAt = LookAtChanged();
        if (!O.WriteExif)
            return;
        const int gpsFields[] = {fiCoordinates, fiAltitude, fiGpsDate, fiSpeed, fiGpsDirection};
        // The look-at point is asked for separately, because its change counts only under the rule
        // of LookAtChanged().
        const bool any = W || lookAt
                         || std::any_of(std::begin(gpsFields), std::end(gpsFields),
                                        [&](int id) { return Changed(id, srcExif); });
        if (!any)
            return;
        const double lat = I.GetLatitude(0), lon = I.GetLongitude(0);
        if (Exif(fiCoordinates)) {
            // One flag governs the whole set, so clearing the position also removes datum, version
            // and satellites instead of leaving them without coordinates.
            const bool set = IsPositionSet(lat, lon);
            Add(fiCoordinates, "EXIF:GPSSatellites", set ? QStringLiteral("0") : QString(), true);
            Add(fiCoordinates, "EXIF:GPSLatitude", set ? Fmt("%.8f", lat) : QString(), true);
            Add(fiCoordinates, "EXIF:GPSLongitude", set ? Fmt("%.8f", lon) : QString(), true);
            // EXIF stores both coordinates unsigned, so the letter has to hold the hemisphere:
            // -33.5 gives "S", and 0 counts as "N" or "E".
            Add(fiCoordinates, "EXIF:GPSLatitudeRef", set ? QString(lat >= 0 ? "N" : "S") : QString(), true);
            Add(fiCoordinates, "EXIF:GPSLongitudeRef", set ? QString(lon >= 0 ? "E" : "W") : QString(), true);
            Add(fiCoordinates, "EXIF:GPSMapDatum", set ? QStringLiteral("WGS-84") : QString(), true);
            Add(fiCoordinates, "EXIF:GPSVersionID", set ? QStringLiteral("2.2.0.0") : QString(), true);
        }
        if (Exif(fiAltitude))
            AltitudeArgs("EXIF:GPSAltitude", "EXIF:GPSAltitudeRef");
        if (Exif(fiGpsDirection))
            DirectionArgs("EXIF:GPSImgDirection", "EXIF:GPSImgDirectionRef");
        // Exif(fiGpsDestCoordinates) would be too wide here: it would also pass a change that
        // LookAtChanged() holds back. WriteExif has been tested above.
        if (W || lookAt) {
            const double dLat = I.GetLatitude(1), dLon = I.GetLongitude(1);
            const bool set = IsPositionSet(dLat, dLon);
            Add(fiGpsDestCoordinates, "EXIF:GPSDestLatitude", set ? Fmt("%.8f", dLat) : QString(), true);
            Add(fiGpsDestCoordinates, "EXIF:GPSDestLongitude", set ? Fmt("%.8f", dLon) : QString(), true);
            Add(fiGpsDestCoordinates, "EXIF:GPSDestLatitudeRef", set ? QString(dLat >= 0 ? "N" : "S") : QString(), true);
            Add(fiGpsDestCoordinates, "EXIF:GPSDestLongitudeRef", set ? QString(dLon >= 0 ? "E" : "W") : QString(),
                true);
        }
        if (Exif(fiSpeed))
            SpeedArgs("EXIF:GPSSpeed", "EXIF:GPSSpeedRef");
        if (Exif(fiGpsDate)) {
            const double gpsDate = Number(fiGpsDate);
            // EXIF splits the moment into a date tag and a time tag, so both are set or cleared by
            // the same flag.
            const bool set = HasGpsData() && gpsDate != 0;
            Add(fiGpsDate, "EXIF:GPSDateStamp", set ? DateText("yyyy:mm:dd", gpsDate) : QString(), true);
            Add(fiGpsDate, "EXIF:GPSTimeStamp", set ? DateText("hh:nn:ss", gpsDate) : QString(), true);
        }
    }

    // The height is written without its sign and the reference tells the side: -12.5 becomes
    // "12.500000" with "Below Sea Level". 0 counts as above.
    void AltitudeArgs(const char *tag, const char *refTag)
    {
        const bool set = I.HasAltitude();
        const double altitude = Number(fiAltitude);
        Add(fiAltitude, tag, set ? Fmt("%.6f", std::fabs(altitude)) : QString(), true);
        Add(fiAltitude, refTag,
            set ? (altitude < 0 ? QStringLiteral("Below Sea Level") : QStringLiteral("Above Sea Level")) : QString(),
            true);
    }

    void DirectionArgs(const char *tag, const char *refTag)
    {
        const bool set = I.HasDirection();
        // As many digits as the altitude's: a direction read or typed with three
        // decimals keeps them.
        Add(fiGpsDirection, tag, set ? Fmt("%.6f", I.GetDirection()) : QString(), true);
        // Reference 1 means true north; any other value is written as magnetic.
        Add(fiGpsDirection, refTag, set ? QString(I.GetDirectionRef() == 1 ? "T" : "M") : QString(), true);
    }

    // The number and its unit depend on the same ImperialLengthUnit switch, here and in
    // SpeedText(). Changing one without the other would store a wrong speed.
    void SpeedArgs(const char *tag, const char *refTag)
    {
        const bool set = I.HasSpeed();
        Add(fiSpeed, tag, set ? SpeedText(Number(fiSpeed)) : QString(), true);
        Add(fiSpeed, refTag, set ? QString(O.ImperialLengthUnit ? "M" : "KM") : QString(), true);
    }

    void XmpGps()
    {
        if (Xmp(fiCoordinates)) {
            const double lat = I.GetLatitude(0), lon = I.GetLongitude(0);
            const bool set = IsPositionSet(lat, lon);
            // The sign carries the hemisphere, so no reference arguments follow as they do for
            // EXIF.
            Add(fiCoordinates, "XMP:GPSLatitude", set ? Fmt("%.8f", lat) : QString(), true);
            Add(fiCoordinates, "XMP:GPSLongitude", set ? Fmt("%.8f", lon) : QString(), true);
            Add(fiCoordinates, "XMP:GPSVersionID", set ? QStringLiteral("2.2.0.0") : QString(), true);
            Add(fiCoordinates, "XMP:GPSMapDatum", set ? QStringLiteral("WGS-84") : QString(), true);
        }
        const bool lookAt = LookAtChanged();
        // The look-at rule stands in for the store comparison; WriteAllFields and ExtraFields
        // still apply.
        if (Xmp(fiGpsDestCoordinates, false, &lookAt)) {
            const double dLat = I.GetLatitude(1), dLon = I.GetLongitude(1);
            const bool set = IsPositionSet(dLat, dLon);
            Add(fiGpsDestCoordinates, "XMP:GPSDestLatitude", set ? Fmt("%.8f", dLat) : QString(), true);
            Add(fiGpsDestCoordinates, "XMP:GPSDestLongitude", set ? Fmt("%.8f", dLon) : QString(), true);
        }
        if (Xmp(fiAltitude))
            AltitudeArgs("XMP:GPSAltitude", "XMP:GPSAltitudeRef");
        if (Xmp(fiGpsDirection))
            DirectionArgs("XMP:GPSImgDirection", "XMP:GPSImgDirectionRef");
        if (Xmp(fiSpeed))
            SpeedArgs("XMP:GPSSpeed", "XMP:GPSSpeedRef");
        const bool gpsDate = O.WriteXmp
                             && ((K == etkSidecar && (W || Changed(fiCoordinates, srcSidecarXmp)))
                                 || (O.WriteEmbedded && (K == etkImage || K == etkThm)
                                     && (W || Changed(fiGpsDate, srcXmp))));
        if (gpsDate) {
            const double date = Number(fiGpsDate);
            // Date and time share one tag in XMP, and as in EXIF they are cleared when there is no
            // GPS data to go with them.
            Add(fiGpsDate, "XMP:GPSDateTime", HasGpsData() && date != 0 ? Iso(date, 1000) : QString(), true);
        }
    }

    void TextFieldArgs()
    {
        for (const TTextField &field : TextFields) {
            const int id = field.FieldId;
            const QString value = Text(id);
            // A template gets the XMP tag; otherwise the Photoshop tag is used under the IPTC
            // rules, which admit only the image itself. The continue keeps this row from the
            // general tests below, where its XMP tag would also reach images and sidecars.
            if (id == fiUrl) {
                if (K == etkTemplate) {
                    if (Xmp(id, true))
                        Add(id, field.Xmp, value, true);
                } else if (Iptc(id)) {
                    Add(id, field.Iptc, value, IptcUtf8);
                }
                continue;
            }
            if (Xmp(id, true))
                Add(id, field.Xmp, value, true);
            // EXIF texts are meant for the image alone and are written in the code page, hence the
            // false in both Add() calls.
            const bool exif = field.Exif && K == etkImage && Exif(id);
            if (id == fiCaption && exif)
                Add(id, field.Exif, value, false);
            if (field.Iptc && Iptc(id))
                Add(id, field.Iptc, value, IptcUtf8);
            if (id != fiCaption && exif)
                Add(id, field.Exif, value, false);
        }
    }

    // Writes a list either as removals and additions against the stored one or as a whole,
    // whichever takes fewer arguments. Empty lines are dropped before anything is compared.
    void ListArgs(int fieldId, const char *tag, bool utf8, int store, bool rewrite)
    {
        const QStringList current = ImageDataSplitLines(Text(fieldId), Qt::SkipEmptyParts);
        // A template is neither compared nor cleared, so an empty list adds no argument at all.
        if (K == etkTemplate) {
            for (const QString &line : current)
                Add(fieldId, tag, line, utf8);
            return;
        }
        if (current.isEmpty()) {
            Add(fieldId, tag, QString(), utf8);
            return;
        }
        // The empty assignment clears the list before the lines are added, so no old entry stays,
        // in particular none in the former encoding.
        if (W || rewrite) {
            Add(fieldId, tag, QString(), utf8);
            for (const QString &line : current)
                Add(fieldId, tag, line, utf8);
            return;
        }
        const QStringList stored =
            ImageDataSplitLines(ImageDataVariantText(I.GetItemSourceValue(fieldId, store)), Qt::SkipEmptyParts);
        QStringList removed, added;
        for (const QString &line : stored) {
            if (!current.contains(line))
                removed << line;
        }
        for (const QString &line : current) {
            if (!stored.contains(line))
                added << line;
        }
        // Stored a, b, c, d and now a, b, c, e: two changes against four lines, so "-=d" and "+=e"
        // are written. Stored a, b and now a, c: two against two, so the whole list is written.
        if (removed.size() + added.size() < current.size()) {
            for (const QString &line : removed)
                Add(fieldId, tag, line, utf8, "-=");
            for (const QString &line : added)
                Add(fieldId, tag, line, utf8, "+=");
        } else {
            // ExifTool replaces the list with the first assignment and adds
            // the later ones.
            for (const QString &line : current)
                Add(fieldId, tag, line, utf8);
        }
    }

    // Each tag is compared with the list of its own store, since XMP and IPTC may hold different
    // entries. XMP is written as UTF-8 and never needs the rewrite.
    void LineList(int fieldId, const char *xmpTag, const char *iptcTag)
    {
        if (Xmp(fieldId))
            ListArgs(fieldId, xmpTag, true, XmpStore, false);
        if (iptcTag && Iptc(fieldId, true))
            ListArgs(fieldId, iptcTag, IptcUtf8, srcIptc, IptcRewrite);
    }

    void IptcDate(int fieldId, const char *dateTag, const char *timeTag, double offset)
    {
        if (!Iptc(fieldId, true, false))
            return;
        const double date = Number(fieldId);
        if (date > 10) {
            // An unknown zone is written as "+0000", because the time text has an offset in every
            // case.
            if (!IsTimeZoneOffsetSet(offset))
                offset = 0;
            // 14:30 with an offset of -0.25 day gives "143000-0600". The sign is added by hand
            // because the offset is formatted as a time of day, which has none.
            const QString time = DateText("hhnnss", date) + (offset >= 0 ? u'+' : u'-')
                                 + DateText("hhnn", std::fabs(offset));
            Add(fieldId, dateTag, DateText("yyyymmdd", date), false);
            Add(fieldId, timeTag, time, false);
        } else {
            Add(fieldId, dateTag, QString(), false);
            Add(fieldId, timeTag, QString(), false);
        }
    }

    TExifToolParams &P;
    TimageData &I;
    const TExifToolTargetKind K;
    const TExifToolBuildOptions &O;
    const bool W;
    // The store XMP lists are compared with: the sidecar's for a sidecar, the embedded one for
    // other targets.
    const int XmpStore;
    const TImageDataWriteAccess::TReadFlags Flags;
    bool IptcUtf8 = false;
    // Existing IPTC has to be converted; lists are then written in full instead of as differences.
    bool IptcRewrite = false;
};

} // namespace

void BuildExifToolParams(TExifToolParams &params, TimageData &image, TExifToolTargetKind kind,
                         const TExifToolBuildOptions &options)
{
    // The builder ends with this statement, so its references cannot outlive the arguments. What
    // params already holds stays in front.
    TBuilder(params, image, kind, options).Build();
}
