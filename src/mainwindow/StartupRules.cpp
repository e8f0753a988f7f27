// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/StartupRules.h"

#include "foundation/StringRoutines.h"
#include "foundation/Strings.h"
#include "foundation/Translation.h"

#include <climits>

namespace {

// Turns start-up values into decisions, and leaves acting on them to the caller. A position counts
// as set inside the ranges ±90 and ±180, so the 1000 that TMapStart holds by default fails the
// test. The unknown-parameter text sorts words by length before wording the message, and the plan
// weighs the pending options against the folder now listed, a running job and an open modal
// dialog.
bool isSet(double latitude, double longitude)
{
    return latitude >= -90 && latitude <= 90 && longitude >= -180 && longitude <= 180;
}

} // namespace

TMapStart MapStartPosition(bool showLastPosition, double lastLatitude, double lastLongitude, int lastZoom,
                           std::optional<std::pair<double, double>> home)
{
    if (showLastPosition && isSet(lastLatitude, lastLongitude))
        return {lastLatitude, lastLongitude, lastZoom};
    if (home && isSet(home->first, home->second))
        return {home->first, home->second, 13};
    return {};
}

int ClampThumbnailSize(int size)
{
    return qBound(100, size, 300);
}

bool PathTooLong(const QByteArray &word)
{
    // The system opens no path of PATH_MAX bytes or more, nor one with a
    // name of more than NAME_MAX bytes in it.
    if (word.size() >= PATH_MAX)
        return true;
    // Sizes are in bytes, so a name of 130 two-byte UTF-8 letters (260 bytes) is too long at a
    // NAME_MAX of 255.
    for (const QByteArray &name : word.split('/'))
        if (name.size() > NAME_MAX)
            return true;
    return false;
}

QString UnknownParametersText(const TStartupOptions &options)
{
    if (options.GetUnknownParamCount() == 0)
        return {};
    QStringList words, tooLong;
    for (int i = 0; i < options.GetUnknownParamCount(); ++i) {
        const QByteArray word = options.GetUnknownParam(i);
        const QString text = QString::fromUtf8(word);
        if (!PathTooLong(word)) {
            words << text;
            continue;
        }
        // Its start and end are enough to know it again.
        constexpr qsizetype Head = 60, Tail = 40;
        // A text of 300 characters becomes 60 + 3 + 40 characters followed by " (300 characters)";
        // one of 100 or fewer stays whole.
        tooLong << (text.size() <= Head + Tail ? text : text.left(Head) + QStringLiteral("...") + text.right(Tail)) +
                       QStringLiteral(" (%1 characters)").arg(text.size());
    }
    QString message;
    if (!tooLong.isEmpty())
        message = GetText("These paths are too long to be opened (a path may have at most 4,095 bytes, each name "
                          "in it at most 255):") +
                  QStringLiteral("\r\n\r\n") + tooLong.join(QStringLiteral("\r\n"));
    if (words.isEmpty())
        return message;
    if (!message.isEmpty())
        message += QStringLiteral("\r\n\r\n");
    // One arg call fills all four places in a single pass, so a "%1" typed on the command line is
    // not replaced in its turn.
    return message + QStringLiteral("%1\r\n\r\n%2\r\n\r\n%3\r\n\r\n%4")
                         .arg(GetUiText(1022), words.join(QStringLiteral("\r\n")), GetUiText(1023),
                              TStartupOptions::GetUsageText());
}

TStartupOptionsPlan PlanStartupOptions(const TStartupOptions &options, bool working, bool modalDialogOpen,
                                       const QString &listedFolder)
{
    TStartupOptionsPlan plan;
    if (working) {
        plan.Skip = true;
        return plan;
    }
    if (!modalDialogOpen && !options.Folder.isEmpty()) {
        // "/a" and "/a/" count as the same folder. An autoplay folder is not compared at all.
        const bool here =
            !options.HasAutoPlayFolder()
            && AddTrailingSlashW(options.Folder).compare(AddTrailingSlashW(listedFolder), Qt::CaseInsensitive) == 0;
        if (!here) {
            if (options.Collection)
                plan.BuildCollection = true;
            else if (!options.HasAutoPlayFolder()) {
                // Only the navigation is planned; selection, map and editing wait until the folder
                // is listed.
                plan.BrowseTo = options.Folder;
                return plan;
            }
        }
    }
    // A collection build leaves out the map and the file selection, while the flags below still
    // pass.
    if (!plan.BuildCollection) {
        plan.ShowMap = options.MapNeeded || options.ShowPosition || options.ShowAllMarkers == 1;
        plan.SelectFiles = !modalDialogOpen && !options.Files.isEmpty();
    }
    plan.SelectAll = options.SelectAll;
    // At most one of these, in this order.
    plan.Edit = options.Edit;
    plan.Rename = !plan.Edit && options.Rename;
    plan.Upload = !plan.Edit && !plan.Rename && options.UploadMavelo;
    return plan;
}
