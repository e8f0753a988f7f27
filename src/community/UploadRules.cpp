// SPDX-License-Identifier: GPL-3.0-or-later
#include "community/UploadRules.h"

#include "community/ImageCommunity.h"
#include "community/ImageCommunitySync.h"
#include "foundation/GeoCoordinate.h"
#include "foundation/HttpClient.h"
#include "foundation/StringRoutines.h"
#include "foundation/Strings.h"
#include "foundation/Strings2.h"
#include "platform/CodePage.h"
#include "platform/DelphiFormat.h"

#include <QFileInfo>
#include <QUrl>

#include <cmath>

// --- Privacy choices --------------------------------------------------------------

int WuroPrivacyFromItem(int item) { return item >= 0 && item <= 2 ? item : ipPrivate; }

// The way back from WuroPrivacyFromItem: levels 0 to 2 are their own item numbers, and anything
// else selects the fourth item.
int WuroItemFromPrivacy(int privacy) { return privacy >= 0 && privacy <= 2 ? privacy : 3; }

int MaveloPrivacyFromItem(int item) { return item == 0 ? ipPublic : ipPrivate; }

// This service has two choices only, so friends and family both show as item 1 and come back from
// MaveloPrivacyFromItem as ipPrivate.
int MaveloItemFromPrivacy(int privacy) { return privacy == ipPublic ? 0 : 1; }

// --- Control states ---------------------------------------------------------------

TUploadControlStates UploadControlStates(const TUploadControlInput &input)
{
    TUploadControlStates states;
    states.Account = !input.Busy;
    states.Link = !input.Busy;
    states.Close = !input.Busy;
    // Follows Running, not Busy, unlike the three states above. The next two build on it, so the
    // order of these assignments matters.
    states.Remember = !input.UserName.isEmpty() && !input.Password.isEmpty() && !input.Running;
    states.Settings = states.Remember;
    states.Description =
        states.Settings && (!input.DescriptionNeedsAlbum || !input.AlbumName.trimmed().isEmpty());
    return states;
}

// --- Questions before a run ---------------------------------------------------------

bool WuroAsksAlbumPrivacy(const TImageCommunityAlbum *album, int chosenPrivacy)
{
    // A lower level is more open, so the question comes only when the album is more open than the
    // choice: a public album (0) with photos against family (2) asks, a private one (3) does not.
    // An empty album never asks.
    return album && album->Privacy < chosenPrivacy && album->PhotoCount > 0;
}

bool MaveloAsksAlbumPrivacy(const TImageCommunityAlbum *album, int chosenPrivacy)
{
    // Here a difference in either direction asks, not only an album that is too open.
    return album && album->Privacy != chosenPrivacy && album->PhotoCount > 0;
}

// --- Errors -------------------------------------------------------------------------

namespace {

QString FileNameOnly(const QString &fileName) { return QFileInfo(fileName).fileName(); }

// Title and code come first, then the failed file's base name if there is one, then the text, with
// blank lines between them.
QString ServiceErrorMessage(int titleText, int code, const QString &text, const QString &failedFileName)
{
    if (!failedFileName.isEmpty())
        return platform::DelphiFormat(QStringLiteral("%s %d\r\n\r\n%s\r\n\r\n%s"),
                                      {GetUiText2(titleText), code, FileNameOnly(failedFileName), text});
    return platform::DelphiFormat(QStringLiteral("%s %d\r\n\r\n%s"), {GetUiText2(titleText), code, text});
}

QString UnknownErrorMessage(int unknownText, const QString &failedFileName)
{
    QString message = GetUiText2(unknownText);
    if (!failedFileName.isEmpty())
        message += QStringLiteral("\r\n\r\n") + FileNameOnly(failedFileName);
    return message;
}

} // namespace

// Maps service codes to consecutive UI texts: 100 and 101 to 21 and 22, 200 to 215 to 23 to 38. So
// 207 gives text 30, and a code outside both ranges gives 39.
QString WuroErrorText(int code, const QString &value)
{
    int text = 39;
    if (code == 100 || code == 101)
        text = 21 + (code - 100);
    else if (code >= 200 && code <= 215)
        text = 23 + (code - 200);
    const QString message = GetUiText2(text);
    // The value is put in only where the text has a place for it; other texts are returned
    // unformatted.
    return message.contains(QStringLiteral("%s")) ? platform::DelphiFormat(message, {value}) : message;
}

QString WuroLastErrorMessage(int code, const QString &value, const QString &failedFileName)
{
    // Code 0 carries no service error to name, so the general text is shown without a number.
    if (code == 0)
        return UnknownErrorMessage(39, failedFileName);
    return ServiceErrorMessage(20, code, WuroErrorText(code, value), failedFileName);
}

QString MaveloLastErrorMessage(int code, const QString &message, const QString &failedFileName)
{
    if (code == 0)
        return UnknownErrorMessage(143, failedFileName);
    // Code 100001 gets the program's own text 21, the one WuroErrorText uses for code 100; for
    // other codes the service's message is shown as it came.
    return ServiceErrorMessage(142, code, code == 100001 ? GetUiText2(21) : message, failedFileName);
}

// The first matching handler wins, so the two HTTP errors must stand before std::exception. They
// alone return true as the second value. The pointer must hold an exception, since rethrowing a
// null one is undefined.
TRunErrorMessage RunErrorMessage(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const EHttpConnectionError &e) {
        return {platform::DelphiFormat(GetUiText2(55), {QString::fromUtf8(e.what())}), true};
    } catch (const EHttpStatusError &e) {
        return {platform::DelphiFormat(GetUiText2(56), {QString::fromUtf8(e.what())}), true};
    } catch (const std::exception &e) {
        return {QString::fromUtf8(e.what()), false};
    } catch (...) {
        return {GetUiText2(39), false};
    }
}

// --- Summary --------------------------------------------------------------------------

QString UploadSummaryLines(const TUploadCounters &counters)
{
    // The order of this table is the order of the lines, which is why text 93 comes before 92.
    // Counters at zero are left out: 3 uploaded and 1 ignored give two lines, and all zeros an
    // empty text.
    const std::pair<int, int> lines[] = {{90, counters.Uploaded},
                                         {91, counters.Replaced},
                                         {93, counters.UpdatedOnServer},
                                         {92, counters.UpdatedLocally},
                                         {94, counters.Ignored}};
    QStringList text;
    for (const auto &[id, count] : lines)
        if (count > 0)
            text << GetUiText2(id) + GetUiText(909) + QStringLiteral(" %1").arg(count);
    return text.join(QStringLiteral("\r\n"));
}

// Any change on the server outranks local updates and ignored images. Only when all five counters
// are zero does the way the dialog was closed matter.
TUploadSummaryKind UploadSummaryKind(const TUploadCounters &counters, bool closedWithOk)
{
    if (counters.Uploaded > 0 || counters.Replaced > 0 || counters.UpdatedOnServer > 0)
        return TUploadSummaryKind::AskToVisit;
    if (counters.UpdatedLocally > 0 || counters.Ignored > 0)
        return TUploadSummaryKind::Information;
    return closedWithOk ? TUploadSummaryKind::NoActions : TUploadSummaryKind::Nothing;
}

// --- Pages of the services ---------------------------------------------------------

bool IsWebAddress(const QString &address)
{
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // Strict parsing alone would accept a relative address; the scheme and host tests reject one
    // without "http" or "https", or without a host.
    return url.isValid() && (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

QString WuroPageAfterRun(const QString &webUrl, const QByteArray &albumId)
{
    const QString base = AddTrailingSlashW(webUrl);
    // Ids of length 0 or 1 lead to the general page, which covers both forms of "no album", the
    // empty id and the single byte 0.
    if (albumId.size() > 1)
        return base + QStringLiteral("photo/album/albums.php?album_id=") + QString::fromLatin1(EncodeQueryValue(albumId));
    return base + QStringLiteral("user/my_page/my_photos_edit.php");
}

// --- Progress -------------------------------------------------------------------------

QString PercentText(qint64 position, qint64 maximum)
{
    // Clamped to the range first and then rounded down, so 999 of 1000 is 99% and 100% appears
    // only at the very end. A maximum of 0 gives 0% instead of a division by zero.
    const qint64 percent = maximum > 0 ? std::clamp<qint64>(position, 0, maximum) * 100 / maximum : 0;
    return QStringLiteral("%1%").arg(percent);
}

QString FileBarCaption(bool cancelled, const QString &name, qint64 position, qint64 maximum)
{
    if (cancelled)
        return GetUiText2(97);
    const QString percent = PercentText(position, maximum);
    // Below one percent only the name is shown, as PercentText has rounded down to "0%".
    return percent == u"0%" ? name : name + QStringLiteral(" (") + percent + u')';
}

// index counts from 0 and is shown from 1: index 2 of 10 reads "3/10".
QString AllFilesBarCaption(int index, int count, qint64 position, qint64 maximum)
{
    const QString percent = PercentText(position, maximum);
    if (percent == u"0%")
        return platform::DelphiFormat(QStringLiteral("%s %d/%d"), {GetUiText2(53), index + 1, count});
    return platform::DelphiFormat(QStringLiteral("%s %d/%d (%s)"), {GetUiText2(53), index + 1, count, percent});
}

QString ApplicationTitleAt(const QString &title, qint64 position, qint64 maximum)
{
    if (position <= 0 || maximum <= 0)
        return title;
    // Rounds to the nearest percent, unlike PercentText: 996 of 1000 already reads 100%.
    const auto percent = qint64(std::nearbyint(100.0 / double(maximum) * double(position)));
    return platform::DelphiFormat(QStringLiteral("%s %d%%"), {title, percent});
}

// Every file is worth ten steps, whatever its size: halfway through the file at index 2 gives 5 +
// 20 = 25. An unknown byte count stays at the file's first step.
int WuroAllFilesPosition(int index, qint64 position, qint64 byteCount)
{
    const double step = byteCount > 0 ? 10.0 * double(position) / double(byteCount) : 0;
    return int(std::nearbyint(step)) + 10 * index;
}

// An index past the end adds up all the sizes, so AtDone of the last image equals Maximum.
qint64 TMaveloProgress::SizesBefore(int index) const
{
    qint64 sum = 0;
    for (int i = 0; i < index && i < int(FSizes.size()); ++i)
        sum += FSizes[size_t(i)];
    return sum;
}

// Bytes are added up before the division by 1024, so remainders are not lost per file: sizes 1000,
// 1000 and 1100 give 3, where dividing each first would give 1.
int TMaveloProgress::Maximum() const { return int(SizesBefore(int(FSizes.size())) / 1024); }

int TMaveloProgress::AtWork(int index, qint64 position) const
{
    // The body of a converted copy may be larger than the image's file: the
    // bar never passes the image's end.
    const qint64 before = SizesBefore(index);
    // With sizes 1000 and 1000, position 1200 of the second image is held at 2000 bytes, which
    // gives 1.
    return int(std::min(before + position, SizesBefore(index + 1)) / 1024);
}

int TMaveloProgress::AtDone(int index) const { return int(SizesBefore(index + 1) / 1024); }

// --- Album choice ----------------------------------------------------------------------

QString AlbumEntryText(const TImageCommunityAlbum &album)
{
    return platform::DelphiFormat(QStringLiteral("%s (%d)"), {album.Name, album.PhotoCount});
}

// --- Categories ------------------------------------------------------------------------

QString CategoriesText(const QStringList &checkedCaptions) { return checkedCaptions.join(u','); }

// --- The conflict dialog ---------------------------------------------------------------

QString JoinLinesWithCommas(const QString &lines)
{
    QString text = lines;
    // CR LF pairs go first; replacing the line feeds alone would leave the carriage returns in the
    // text.
    text.replace(QStringLiteral("\r\n"), QStringLiteral(", ")).replace(u'\n', QStringLiteral(", "));
    // A closing line break has become a comma as well, so "a", "b" with a break after each gives
    // "a, b".
    if (text.endsWith(QStringLiteral(", ")))
        text.chop(2);
    return text;
}

bool ContainsLine(const QStringList &lines, const QString &line) { return lines.contains(line, Qt::CaseInsensitive); }

// Both groups keep their order: Sea, Sun, Sky against a list holding "sun" gives Sea, Sky, Sun,
// since case is ignored.
QStringList MissingLinesFirst(const QStringList &lines, const QStringList &other)
{
    QStringList missing, present;
    for (const QString &line : lines)
        (ContainsLine(other, line) ? present : missing) << line;
    return missing + present;
}

// A row needs an enabled field that asks and whose sides differ. A field without an option, from 7
// on, has no row.
bool ConflictRowShown(const TImageCommunitySyncData &data, int field)
{
    const TImageCommunitySyncOption *option = data.Options.Items(field);
    return option && option->Enabled && option->Ask && data.IsDifferent(field);
}

// Merging is offered for keywords only, and image, privacy and categories have no action that
// writes locally. The default covers position, caption and description.
QList<int> ConflictActions(int field)
{
    switch (field) {
    case sfImage:
        return {caSkip, caReplaceOnServer, caReplaceOnServerOnDifferentResolution};
    case sfPrivacy:
    case sfCategories:
        return {caSkip, caReplaceOnServer};
    case sfKeywords:
        return {caSkip, caReplaceOnServer, caReplaceLocally, caMergeBoth, caMergeOnServer, caMergeLocally};
    default:
        return {caSkip, caReplaceOnServer, caReplaceLocally};
    }
}

bool ConflictActionsWrapped(int field) { return field == sfImage || field == sfKeywords || field == sfCategories; }

// The side shows where the action writes, left for the local record and right for the service;
// merging both has an icon number of its own.
TActionIcon ConflictActionIcon(int action)
{
    switch (action) {
    case caReplaceLocally:
    case caMergeLocally:
        return {TActionIconSide::Left, 1};
    case caMergeBoth:
        return {TActionIconSide::Right, 2};
    case caReplaceOnServer:
    case caMergeOnServer:
    case caReplaceOnServerOnDifferentResolution:
        return {TActionIconSide::Right, 0};
    default:
        return {};
    }
}

// A line must stay narrower than maxWidth, not merely reach it. A single word that is too wide
// gets its own line uncut. Counting characters with a limit of 8, "one two three" gives "one two"
// and "three".
QStringList WrapWords(const QString &text, int maxWidth, const std::function<int(const QString &)> &width)
{
    QStringList lines;
    QString line;
    for (const QString &word : text.split(u' ', Qt::SkipEmptyParts)) {
        const QString longer = line.isEmpty() ? word : line + u' ' + word;
        if (line.isEmpty() || width(longer) < maxWidth) {
            line = longer;
        } else {
            lines << line;
            line = word;
        }
    }
    if (!line.isEmpty())
        lines << line;
    return lines;
}

QString ConflictPositionText(double latitude, double longitude, bool formatted, const QString &languageCode,
                             bool secondsMode)
{
    if (!IsPositionSet(latitude, longitude))
        return {};
    if (formatted)
        return platform::fromAnsi(FormatLatitude(languageCode, secondsMode, latitude)) + QStringLiteral("; ")
               + platform::fromAnsi(FormatLongitude(languageCode, secondsMode, longitude));
    // The semicolon keeps the two numbers apart where the user's decimal separator is a comma, as
    // in "48,50000000; 9,25000000".
    return platform::DelphiFormat(QStringLiteral("%.8f; %.8f"), {latitude, longitude}, platform::userFormatSettings());
}

void AcceptConflictChoices(TImageCommunitySyncOptions &options, const QList<TConflictChoice> &choices, bool forAll)
{
    for (const TConflictChoice &choice : choices)
        if (TImageCommunitySyncOption *option = options.Items(choice.Field)) {
            option->Action = choice.Action;
            // A choice for all stops the question, so ConflictRowShown hides the field from then
            // on and the stored action applies; otherwise the field goes on asking.
            option->Ask = !forAll;
        }
}
