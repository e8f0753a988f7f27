// SPDX-License-Identifier: GPL-3.0-or-later
#include "imagedata/TextTemplates.h"

#include "foundation/FileRoutines.h"
#include "foundation/GeoCoordinate.h"
#include "foundation/StringRoutines.h"
#include "foundation/Tokenizer.h"
#include "imagedata/ImageData.h"
#include "imagedata/ImageDataFields.h"
#include "platform/CodePage.h"
#include "platform/DelphiFormat.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <algorithm>
#include <cmath>

using namespace platform;

namespace {

// Fills text templates from an image's metadata, plans batch renames with them, and copies
// template files back from a backup folder. ParseTextTemplate walks the template token by token,
// gathers a braced placeholder in a TPlaceholder and hands it at the closing brace to
// PlaceholderText, which picks the counter, coordinate, date or plain text form. ApplyTextTemplate
// and GetTextTemplateFieldIds are thin calls of it, the latter without an image. The images of one
// batch must share one counter pool, since a random counter removes its number from it.
// BuildRenameFileNames only plans the names; it renames nothing itself.
constexpr int MaxRangeLength = 99;

// Positions count from 1 and both ends are included; Last below First is an empty range. The
// default takes the first 99 characters, so a text placeholder without options is cut there too.
struct TRange {
    int First = 1;
    int Last = MaxRangeLength;
};

// Accepts plain digits only, without sign or spaces, and leaves value untouched when it returns
// false.
bool ReadWholeNumber(const QByteArray &text, int &value)
{
    // Nine digits at most, so the largest number, 999999999, still fits an int and toInt cannot
    // overflow.
    if (text.isEmpty() || text.size() > 9)
        return false;
    for (const char c : text)
        if (c < '0' || c > '9')
            return false;
    value = text.toInt();
    return true;
}

// The character range of an option text: "n" means 1..n, "a-b" a..b (a
// defaults to 1, b to the end); parts that are neither are passed over.
TRange ReadRange(QByteArray options)
{
    TRange range;
    bool found = false;
    // The first usable part wins; later parts are not looked at.
    while (!options.isEmpty() && !found) {
        QByteArray part;
        CutNextToken(options, ':', false, part);
        int n = 0;
        if (ReadWholeNumber(part, n) && n > 0) {
            range.Last = n;
            found = true;
        } else if (const qsizetype dash = part.indexOf('-'); dash >= 0) {
            int first = 1, last = 0;
            const QByteArray a = part.left(dash), b = part.mid(dash + 1);
            const bool firstOk = a.isEmpty() || ReadWholeNumber(a, first);
            // An open end such as "5-" gets a very large last position, which the length limit
            // below brings down to 103. Half of INT32_MAX leaves room for the + 1 there.
            const bool lastOk = b.isEmpty() ? (last = INT32_MAX / 2, true) : ReadWholeNumber(b, last);
            if (firstOk && lastOk) {
                // Cut subtracts 1 from First, so a start of 0 is raised: "0-5" reads as 1..5. A
                // reversed range such as "5-3" is kept and yields empty text.
                range.First = std::max(first, 1);
                range.Last = last;
                found = true;
            }
        }
    }
    // Limits the length, not the end position: "1-100" becomes 1..99, while "50-120" with its 71
    // characters stays as it is.
    if (range.Last - range.First + 1 >= MaxRangeLength + 1)
        range.Last = range.First + MaxRangeLength - 1;
    return range;
}

QString Cut(const QString &text, const TRange &range)
{
    if (range.Last < range.First)
        return {};
    return text.mid(range.First - 1, range.Last - range.First + 1);
}

// The name of the innermost folder only: "/a/b/c.jpg" gives "b".
QString FolderName(const QString &path)
{
    return QFileInfo(QFileInfo(path).path()).fileName();
}

// Cuts at the last dot, so "a.b.jpg" gives "a.b"; a name without a dot is returned whole.
QString BaseName(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot >= 0 ? name.left(dot) : name;
}

// One placeholder while it is being read. Key stays -1 until a name is recognised. Options holds
// the raw text after the first colon, later colons included, and is split only by the function
// that uses it.
struct TPlaceholder {
    int Key = -1;
    bool OptionStarted = false;
    QByteArray Options;
    bool Imperial = false;
};

// Options are "R" for a random number, then by position the start and the digit count. "1:4" with
// image index 0 gives "0001". Zero is not taken as a number here and does not use up a position.
QString CounterText(const TPlaceholder &p, int imageIndex, int imageCount, TIntegerArray &pool, int &drawn)
{
    bool random = false;
    int start = 1, digits = -1;
    int numbers = 0;
    QByteArray options = p.Options;
    while (!options.isEmpty()) {
        QByteArray part;
        CutNextToken(options, ':', false, part);
        int n = 0;
        if (SameText(part, "R")) {
            random = true;
        } else if (ReadWholeNumber(part, n) && n > 0) {
            if (numbers == 0)
                start = n;
            else if (numbers == 1)
                digits = std::min(n, 9);
            ++numbers;
        }
    }
    // Without a digit count the width is that of the highest number in the batch, start +
    // imageCount - 1. From 1, 9 images give log10(10) = 1 digit, and 10 images give log10(11),
    // rounded up to 2.
    if (digits < 0)
        digits = int(std::ceil(std::log10(double(start) + double(imageCount))));
    int value = imageIndex + start;
    if (random) {
        // Several random counters in one template show the same draw, each with its own start
        // added. The draw leaves the pool, so no other image of the batch gets it. With an empty
        // pool the sequential number stands.
        if (drawn >= 0) {
            value = drawn + start;
        } else if (!pool.isEmpty()) {
            const int at = int(QRandomGenerator::global()->bounded(uint32_t(pool.size())));
            drawn = pool.takeAt(at);
            value = drawn + start;
        }
    }
    // Pads with zeros but never shortens: a number wider than the requested digits is kept whole.
    return QString::number(value).rightJustified(std::max(digits, 0), u'0');
}

// Gives latitude and longitude joined by "; ", or one of them. Of several axis options the last
// one counts, so "lat:lng" gives the longitude alone. "s" switches to the formatted form, where
// the decimals play no part.
QString CoordinatesText(TimageData &image, const TPlaceholder &p)
{
    const int point = p.Key == fiGpsDestCoordinates ? 1 : 0;
    const double latitude = image.GetLatitude(point);
    const double longitude = image.GetLongitude(point);
    if (!IsPositionSet(latitude, longitude))
        return QStringLiteral("-");
    bool withLatitude = true, withLongitude = true, formatted = false;
    int decimals = 6;
    QByteArray options = p.Options;
    while (!options.isEmpty()) {
        QByteArray part;
        CutNextToken(options, ':', false, part);
        int n = 0;
        if (SameText(part, "lat") || SameText(part, "x")) {
            withLongitude = false;
            withLatitude = true;
        } else if (SameText(part, "lng") || SameText(part, "y")) {
            withLatitude = false;
            withLongitude = true;
        } else if (SameText(part, "s")) {
            // Zero is a valid count here, unlike in the range and counter options; anything above
            // 8 becomes 8.
            formatted = true;
        } else if (ReadWholeNumber(part, n)) {
            decimals = std::min(n, 8);
        }
    }
    const auto one = [&](bool isLatitude, double value) {
        if (formatted)
            return fromAnsi(isLatitude ? FormatLatitude(QString(), true, value) : FormatLongitude(QString(), true, value));
        return DelphiFormat(QStringLiteral("%.") + QString::number(decimals) + u'f', {value}, userFormatSettings());
    };
    QStringList parts;
    if (withLatitude)
        parts << one(true, latitude);
    if (withLongitude)
        parts << one(false, longitude);
    return parts.join(QStringLiteral("; "));
}

QString PlaceholderText(TimageData &image, const TPlaceholder &p, int imageIndex, int imageCount, TIntegerArray &pool,
                        int &drawn)
{
    switch (p.Key) {
    // These keys are answered before GetItemValue, because they are the template's own ids or the
    // unknown -1, not metadata fields.
    case -1: return QStringLiteral("???");
    case TemplateFieldFileName: return Cut(BaseName(image.GetFileName()), ReadRange(p.Options));
    case TemplateFieldFolder: return Cut(FolderName(image.GetFileName()), ReadRange(p.Options));
    case TemplateFieldCounter: return CounterText(p, imageIndex, imageCount, pool, drawn);
    default: break;
    }
    const TVariant value = image.GetItemValue(p.Key);
    // A field without a value leaves nothing in the text. The "-" of CoordinatesText therefore
    // appears only where a value is present but the position counts as unset.
    if (value.IsNull())
        return {};
    if (p.Key == fiCoordinates || p.Key == fiGpsDestCoordinates)
        return CoordinatesText(image, p);
    if (GetFieldValueKind(p.Key) == TImageDataValueKind::DateTime) {
        double when = value.IsNumeric() ? value.AsDouble() : 0;
        // The stored taken date lacks the shift and the milliseconds, so both are added here. A
        // zero date is left at zero, as a shift would make it look like a real one.
        if (p.Key == fiTakenDate && when != 0)
            when += image.GetTakenDateShift() + image.GetTakenMilliseconds() * OneMillisecond;
        // The whole option text is the date format, so colons inside it survive, as in "hh:nn".
        const QString format = p.Options.isEmpty() ? QStringLiteral("yyyy-mm-dd-hhnnss") : QString::fromUtf8(p.Options);
        return FormatDateTime(format, when, userFormatSettings());
    }
    bool imperial = p.Imperial;
    // "M" means opposite things in the two fields: imperial for speed, metric for altitude. The
    // option must match as a whole; otherwise the caller's default unit stays.
    if (p.Key == fiSpeed) {
        if (SameText(p.Options, "M"))
            imperial = true;
        else if (SameText(p.Options, "K"))
            imperial = false;
    } else if (p.Key == fiAltitude) {
        if (SameText(p.Options, "M"))
            imperial = false;
        else if (SameText(p.Options, "FT"))
            imperial = true;
    }
    // A unit option such as "FT" is neither a number nor a dashed range, so ReadRange falls back
    // to 1..99 and the text is not cut by it.
    return Cut(image.GetItemText(p.Key, srcCurrent, false, false, 0, imperial, QByteArray(), 0), ReadRange(p.Options));
}

} // namespace

void ParseTextTemplate(TimageData *image, const QString &textTemplate, int imageIndex, TIntegerArray &fieldIds,
                       bool imperialDefault, QString &result, TIntegerArray &counterPool, int imageCount)
{
    fieldIds.clear();
    result.clear();
    QByteArray rest = textTemplate.toUtf8();
    bool inside = false;
    TPlaceholder placeholder;
    // Starts anew with each call, so the number is shared within one template but not between
    // images.
    int drawn = -1; // the random counter drawn in this evaluation
    while (!rest.isEmpty()) {
        const QByteArray token = ReadExpressionToken(rest, true, true, true, true);
        // An empty token while text remains would keep the loop from ending.
        if (token.isEmpty())
            break;
        if (!inside) {
            if (token == "{") {
                inside = true;
                placeholder = TPlaceholder{};
                // Each opening brace starts from a fresh placeholder, so no key or options carry
                // over from the one before.
                placeholder.Imperial = imperialDefault;
            } else if (image) {
                result += QString::fromUtf8(token);
            }
            continue;
        }
        if (token == "}") {
            if (image)
                result += PlaceholderText(*image, placeholder, imageIndex, imageCount, counterPool, drawn);
            // The id is recorded only at the closing brace, with or without an image; an unclosed
            // placeholder therefore adds none.
            fieldIds.append(placeholder.Key);
            inside = false;
            continue;
        }
        // As long as no key is known, tokens are tried as the name. The three template names come
        // before the metadata keys, and a lookup result of 0 leaves the key at -1.
        if (placeholder.Key == -1) {
            const QByteArray word = token.trimmed();
            if (SameText(word, "filename"))
                placeholder.Key = TemplateFieldFileName;
            else if (SameText(word, "folder"))
                placeholder.Key = TemplateFieldFolder;
            else if (SameText(word, "counter"))
                placeholder.Key = TemplateFieldCounter;
            else if (!word.isEmpty())
                if (const int id = GetFieldIdByKey(word); id != 0)
                    placeholder.Key = id;
            continue;
        }
        // This test comes before the one for ":", so that only the first colon is a separator and
        // later ones become part of the options.
        if (placeholder.OptionStarted)
            placeholder.Options += token;
        else if (token == ":")
            placeholder.OptionStarted = true;
    }
    // Text after an unclosed "{" is dropped.
}

// The count comes before the index here, while ParseTextTemplate takes them far apart and the
// index first. Both are int, so the compiler does not notice a swap.
QString ApplyTextTemplate(TimageData &image, const QString &textTemplate, TIntegerArray &counterPool,
                          bool imperialDefault, int imageCount, int imageIndex)
{
    TIntegerArray ids;
    QString result;
    ParseTextTemplate(&image, textTemplate, imageIndex, ids, imperialDefault, result, counterPool, imageCount);
    return result;
}

void GetTextTemplateFieldIds(const QString &textTemplate, TIntegerArray &fieldIds)
{
    QString result;
    TIntegerArray pool;
    // With a null image no text is built and no counter drawn, so the index, count and pool passed
    // here have no effect.
    ParseTextTemplate(nullptr, textTemplate, 0, fieldIds, false, result, pool, 0);
}

bool TextTemplateUsesImageData(const QString &textTemplate)
{
    TIntegerArray ids;
    GetTextTemplateFieldIds(textTemplate, ids);
    // An unknown placeholder (-1) counts as image data as well; a template of literal text alone
    // does not.
    return std::any_of(ids.begin(), ids.end(), [](int id) {
        return id != TemplateFieldFileName && id != TemplateFieldCounter && id != TemplateFieldFolder;
    });
}

void BuildRenameFileNames(const std::vector<TimageData *> &images, QStringList &temporaryNames, QStringList &newNames,
                          bool imperialDefault, const QString &textTemplate)
{
    temporaryNames.clear();
    newNames.clear();
    const int count = int(images.size());
    // Holds 0 to count - 1, one number per image, to which the counter adds its start.
    TIntegerArray pool = MakeRandomPermutation(0, count - 1);
    QStringList currentNames;
    for (TimageData *image : images)
        currentNames << image->GetFileName();
    // Names that differ only in case count as the same file throughout the planning.
    const auto sameName = [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) == 0; };
    // Looks only at the first "before" entries, which lets the callers ask about earlier images
    // alone.
    const auto inList = [&](const QStringList &list, int before, const QString &name) {
        for (int j = 0; j < std::min<int>(before, int(list.size())); ++j)
            if (sameName(list[j], name))
                return true;
        return false;
    };
    // Keeps the trailing slash, so that folder, name and extension can simply be joined; a path
    // without a slash gives an empty folder.
    const auto folderOf = [](const QString &path) {
        const qsizetype slash = path.lastIndexOf(u'/');
        return path.left(slash + 1);
    };
    const auto extensionOf = [](const QString &path) {
        const QString name = QFileInfo(path).fileName();
        const qsizetype dot = name.lastIndexOf(u'.');
        return dot >= 0 ? name.mid(dot) : QString();
    };

    for (int i = 0; i < count; ++i) {
        const QString current = currentNames[i];
        const QString folder = folderOf(current);
        const QString extension = extensionOf(current);
        QString name = MakeSafeFileName(ApplyTextTemplate(*images[size_t(i)], textTemplate, pool, imperialDefault, count, i));
        // A file on disk blocks a name unless it belongs to the batch, since those files move away
        // or keep their own name. A name already given to an earlier image blocks it in any case.
        const auto taken = [&](const QString &candidate) {
            return (QFileInfo::exists(candidate) && !inList(currentNames, count, candidate)) ||
                   inList(newNames, i, candidate);
        };
        if (taken(folder + name + extension)) {
            // The suffix starts at 2: if "IMG.jpg" is taken, "IMG_2.jpg" is tried next, then
            // "IMG_3.jpg".
            for (int n = 2;; ++n) {
                const QString candidate = DelphiFormat(QStringLiteral("%s%s_%d%s"), {folder, name, n, extension});
                if (!taken(candidate)) {
                    name = DelphiFormat(QStringLiteral("%s_%d"), {name, n});
                    break;
                }
            }
        }
        newNames << folder + name + extension;
        // Keeps this list as long as newNames, so that the loop below can set entries by index.
        temporaryNames << QString();
    }

    // An image whose present name an earlier image is to get must step aside
    // first; the earlier images are renamed before it.
    for (int i = count - 1; i >= 1; --i) {
        const QString current = currentNames[i];
        if (!inList(newNames, i, current))
            continue;
        const QString folder = folderOf(current);
        const QString base = BaseName(current);
        const QString extension = extensionOf(current);
        for (int n = 2;; ++n) {
            const QString candidate = DelphiFormat(QStringLiteral("%s%s_%d%s"), {folder, base, n, extension});
            // The temporary name must also avoid the new names of earlier images, which are put in
            // place while this image still waits under it.
            if (!inList(newNames, i, candidate) && !QFileInfo::exists(candidate)) {
                temporaryNames[i] = candidate;
                break;
            }
        }
    }
}

void RestoreTemplateFiles(const QString &backupFolder, const QString &templatesFolder, const TTemplateComparer &sameData)
{
    const QString backup = AddTrailingSlashW(backupFolder);
    const QString templates = AddTrailingSlashW(templatesFolder);
    // With both folders the same there is nothing to restore.
    if (backup == templates)
        return;
    // Without a comparer both files are read whole. If either cannot be opened they count as
    // different, and the backup is then copied under a numbered name.
    const auto sameFiles = [&](const QString &a, const QString &b) {
        if (sameData)
            return sameData(a, b);
        QFile fa(a), fb(b);
        return fa.open(QIODevice::ReadOnly) && fb.open(QIODevice::ReadOnly) && fa.readAll() == fb.readAll();
    };
    QStringList files;
    FindFilesW(files, backup, QStringLiteral("*.xmp"));
    for (const QString &found : files) {
        // Handles search results given as full paths as well as bare names relative to the backup
        // folder.
        const QString source = QFileInfo(found).isAbsolute() ? found : backup + found;
        QString target = templates + QFileInfo(source).fileName();
        if (QFileInfo::exists(target)) {
            if (sameFiles(source, target))
                continue;
            const QString stem = templates + BaseName(target);
            for (int n = 1;; ++n) {
                const QString candidate = DelphiFormat(QStringLiteral("%s_%d.xmp"), {stem, n});
                if (!QFileInfo::exists(candidate)) {
                    target = candidate;
                    break;
                }
            }
        }
        QFile::copy(source, target); // never overwrites; a failure is silent
    }
}
