// SPDX-License-Identifier: GPL-3.0-or-later
#include "geodata/GoogleMap.h"

#include "foundation/ConsoleRunner.h"
#include "foundation/GeoCoordinate.h"
#include "foundation/Strings.h"
#include "foundation/StringRoutines.h"
#include "foundation/Tokenizer.h"
#include "geodata/GpsTracks.h"
#include "platform/DelphiFormat.h"
#include "platform/InstallLayout.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

QString Format(const char *format, std::initializer_list<platform::FormatArg> args)
{
    return platform::DelphiFormat(QString::fromLatin1(format), args);
}

// Gives the bare JavaScript word, so a caller puts it into a call without quotes, unlike the text
// that comes from JsString.
QString Bool(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Element values: integers -1 and floats 1000 when they are not numbers.
int ToInteger(const QString &text, int fallback = -1)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? value : fallback;
}

double ToFloat(const QString &text)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok && std::isfinite(value) ? value : 1000;
}

// A position the page reports: a place on earth, else both parts 1000 (a
// half position, infinity or a number past the poles is none).
void ToPosition(const QString &latitudeText, const QString &longitudeText, double &latitude, double &longitude)
{
    // A null text, which is how an absent element shows up in an answer, gives 1000 without a
    // parse. The range test below then treats it like any other unusable part.
    latitude = latitudeText.isNull() ? 1000 : ToFloat(latitudeText);
    longitude = longitudeText.isNull() ? 1000 : ToFloat(longitudeText);
    // One bad half spoils the pair: latitude 48.1 with longitude 1000 fails the second test and
    // both are cleared. The limits themselves pass, so a pole or the 180 degree meridian is still
    // a position.
    if (std::abs(latitude) > 90 || std::abs(longitude) > 180) {
        ClearCoordinate(latitude);
        ClearCoordinate(longitude);
    }
}

// Cuts an argument off a command's rest: the text up to the first comma, and
// what follows it once the commas right after it are skipped.
QString CutArgument(QString &rest)
{
    // For "12,,5" the result is "12" and the rest becomes "5", so an empty argument in the middle
    // is swallowed. Without a comma the whole text is the argument and the rest ends up empty,
    // which later calls then return as an empty text.
    const qsizetype comma = rest.indexOf(u',');
    if (comma < 0) {
        QString all = rest;
        rest.clear();
        return all;
    }
    QString head = rest.left(comma);
    qsizetype next = comma;
    while (next < rest.size() && rest[next] == u',')
        ++next;
    rest = rest.mid(next);
    return head;
}

// ShowMapError fills the three marks between percent signs. The charset named in the head has to
// agree with the UTF-8 in which that method writes the file.
const char ErrorPageTemplate[] =
    "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
    "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">\r\n"
    "<html xmlns=\"http://www.w3.org/1999/xhtml\">\r\n"
    "<head>\r\n"
    "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" />\r\n"
    "<title></title>\r\n"
    "<style type=\"text/css\">\r\n"
    "<!--\r\n"
    "body,td,th {\r\n"
    "\tfont-family: Arial, Helvetica, sans-serif;\r\n"
    "}\r\n"
    "-->\r\n"
    "</style>\r\n"
    "</head>\r\n"
    "<body>\r\n"
    "<p align=\"center\">%MAP_CANT_BE_FOUND_MSG1%</p>\r\n"
    "<p align=\"center\"><strong>%MAP_PATH%</strong></p>\r\n"
    "<p align=\"center\">%MAP_CANT_BE_FOUND_MSG2%</p>\r\n"
    "</body>\r\n"
    "</html>\r\n";

// Does one replacement and does not look at the inserted text again, so a value that contains its
// own mark cannot loop. Without a match the text stays as it is.
void ReplaceFirst(QString &text, const QString &what, const QString &with)
{
    const qsizetype at = text.indexOf(what);
    if (at >= 0)
        text.replace(at, what.size(), with);
}

// The ids the poll reads, in one round trip; "status" only until "ok".
enum PollElement {
    peStatus,
    peDragLng,
    peDragLat,
    peZoom,
    peCurrentMarker,
    peCurrentMarkerLng,
    peCurrentMarkerLat,
    peCommand,
    pePovMarker,
    pePovMarkerLng,
    pePovMarkerLat,
    peCurrentWaypoint,
    peMapType,
    peMouseOver,
    peMouseOut,
    peWaypointAssign,
    peWaypointAddFavorite,
    peFavoriteAssign,
    peFavoriteAssignNearby,
    peSelectNearby,
    peFavoriteZoom,
    peFavoriteClicked,
    peFavoriteHintClosed,
    peFavoriteMoved,
    peFavoriteMovedLng,
    peFavoriteMovedLat,
    peFavoriteEdit,
    peChanged,
    peCenterLat,
    peCenterLng,
    // Has to stay last: as the number of entries above it, 30, it is the answer size that PollPage
    // insists on.
    peCount
};

// The order must match PollElement entry for entry, because PollPage indexes the answer with those
// values: "zoom" is the fourth id and is read back as v[peZoom], where peZoom is 3. A list of
// another length would make every tick end early, since the answer would no longer have peCount
// parts.
const QStringList &PollIds()
{
    static const QStringList ids = {
        QStringLiteral("status"),
        QStringLiteral("drag_mrk_lng"),
        QStringLiteral("drag_mrk_lat"),
        QStringLiteral("zoom"),
        QStringLiteral("current_marker"),
        QStringLiteral("current_marker_lng"),
        QStringLiteral("current_marker_lat"),
        QStringLiteral("command"),
        QStringLiteral("pov_marker"),
        QStringLiteral("pov_marker_lng"),
        QStringLiteral("pov_marker_lat"),
        QStringLiteral("current_waypoint"),
        QStringLiteral("map_type"),
        QStringLiteral("mouseover"),
        QStringLiteral("mouseout"),
        QStringLiteral("waypoint_assign_info"),
        QStringLiteral("waypoint_add_favorite_info"),
        QStringLiteral("favorite_assign_info"),
        QStringLiteral("favorite_assign_nearby_info"),
        QStringLiteral("select_nearby_images"),
        QStringLiteral("favorite_zoom_id"),
        QStringLiteral("favorite_clicked"),
        QStringLiteral("favorite_hint_closed_id"),
        QStringLiteral("favorite_moved_id"),
        QStringLiteral("favorite_moved_lng"),
        QStringLiteral("favorite_moved_lat"),
        QStringLiteral("favorite_edit_info"),
        QStringLiteral("changed"),
        QStringLiteral("position_lat"),
        QStringLiteral("position_lng"),
    };
    return ids;
}

} // namespace

QString JsString(const QString &text)
{
    QString out;
    out.reserve(text.size() + 2);
    out += u'"';
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text[i];
        const char16_t u = c.unicode();
        // A surrogate pair (an emoji, say) goes as it is, whole; a half of
        // one on its own as an escape, which any transport of the script
        // keeps (as raw text it would become a replacement character or
        // break the conversion).
        if (c.isHighSurrogate() && i + 1 < size && text[i + 1].isLowSurrogate()) {
            out += c;
            // The extra step moves past the low half; otherwise the next turn of the loop would
            // meet it alone and add it a second time as an escape.
            out += text[++i];
            continue;
        }
        switch (u) {
        case u'"': out += QStringLiteral("\\\""); break;
        case u'\\': out += QStringLiteral("\\\\"); break;
        case u'\n': out += QStringLiteral("\\n"); break;
        case u'\r': out += QStringLiteral("\\r"); break;
        case u'\t': out += QStringLiteral("\\t"); break;
        default:
            // "<", ">", "&" and "'" as escapes keep the literal harmless in an
            // HTML page or attribute; U+2028/9 end a line in older engines.
            if (u < 0x20 || u == u'<' || u == u'>' || u == u'&' || u == u'\'' || u == 0x2028 || u == 0x2029
                || c.isSurrogate())
                out += QStringLiteral("\\u%1").arg(uint(u), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    out += u'"';
    return out;
}

// The number after "tile" or "name" is the position in the list, and an empty entry is skipped
// without renumbering: a list of "a", "" and "c" gives tile0 and tile2. Values are percent-encoded
// before they go into the query, so that "&", "=" or "%" inside a tile address stays part of the
// value.
QString MakeMapPageAddress(const QString &page, const QStringList &tileUrls, const QString &labelsUrl,
                           const QString &geoNamesSearchUrl, const QStringList &typeNames)
{
    QUrlQuery query;
    const auto addList = [&query](const char *key, const QStringList &values) {
        // Entries beyond MapPageTypeCount are dropped, and a shorter list is fine.
        for (qsizetype i = 0; i < std::min<qsizetype>(values.size(), MapPageTypeCount); ++i)
            if (!values[i].isEmpty())
                query.addQueryItem(QLatin1String(key) + QString::number(i),
                                   QString::fromLatin1(QUrl::toPercentEncoding(values[i])));
    };
    addList("tile", tileUrls);
    addList("name", typeNames);
    if (!labelsUrl.isEmpty())
        query.addQueryItem(QStringLiteral("labels"), QString::fromLatin1(QUrl::toPercentEncoding(labelsUrl)));
    if (!geoNamesSearchUrl.isEmpty())
        query.addQueryItem(QStringLiteral("geonames"), QString::fromLatin1(QUrl::toPercentEncoding(geoNamesSearchUrl)));
    const QString text = query.toString(QUrl::FullyEncoded);
    // With nothing to pass on, the page is returned without a "?". LoadMap splits at the first "?"
    // to find the file, so the page given here should not have a query of its own.
    return text.isEmpty() ? page : page + u'?' + text;
}

// Nothing is loaded yet. LoadMap navigates, DocumentComplete sends the start-up calls and starts
// the poll, and PollPage then turns what the page writes into its elements into the On... events.
// Calls towards the page go through ExecScripts, either at once or by way of the queue. The
// position, zoom, type and label given here are used by DocumentComplete for the first showMap3.
TGoogleMap::TGoogleMap(TMapHost &host, double latitude, double longitude, int zoom, int mapType,
                       const QString &labelText)
    : FHost(host), FMarkerLatitude(latitude), FMarkerLongitude(longitude), FMapType(mapType), FZoom(zoom),
      FLabelText(labelText)
{
    FPollTimer.setInterval(500);
    QObject::connect(&FPollTimer, &QTimer::timeout, [this] { PollPage(); });
    // A single shot with interval 0 fires when control is back in the event loop, so calls queued
    // one after another leave together in one round trip.
    FFlushTimer.setSingleShot(true);
    FFlushTimer.setInterval(0);
    QObject::connect(&FFlushTimer, &QTimer::timeout, [this] { FlushQueuedScripts(); });
    FHost.OnDocumentComplete = [this](const QString &url) { DocumentComplete(url); };
    FHost.OnKey = [this](int &key, Qt::KeyboardModifiers modifiers) { return TranslateAccelerator(key, modifiers); };
    FHost.OnResize = [this] { MapPanelResize(); };
}

TGoogleMap::~TGoogleMap()
{
    // What is still queued belongs to a page that goes with the bridge.
    FFlushTimer.stop();
    FPollTimer.stop();
    // The host comes from outside and its callbacks capture this object, so they have to be taken
    // back before the object is gone.
    FHost.OnDocumentComplete = nullptr;
    FHost.OnKey = nullptr;
    FHost.OnResize = nullptr;
}

// ---------------------------------------------------------------------------
// Loading

void TGoogleMap::LoadMap(const QString &page)
{
    FScriptErrors.clear();
    // A new document has none of the old one's markers to remove.
    FQueued.clear();
    FPageSetting = page;
    // From here until DocumentComplete CanRun refuses every script, and with FPageOk down those
    // that need the page's "ok" wait for the poll to see it. An FPageError left by an earlier page
    // does no harm meanwhile, as DocumentComplete sets it anew.
    FLoaded = false;
    FPageOk = false;
    // ShowMapError takes this callback off for its own page, so a new attempt after an error has
    // to put it back.
    FHost.OnDocumentComplete = [this](const QString &url) { DocumentComplete(url); };

    // A page in the program's folder may carry a query (the tile addresses).
    const qsizetype queryAt = page.indexOf(u'?');
    const QString pagePath = queryAt < 0 ? page : page.left(queryAt);
    const QString folder = FProgramFolder.isEmpty() ? platform::programDataFolder(QCoreApplication::applicationDirPath()) : FProgramFolder;
    const QString local = QDir(folder).filePath(pagePath);
    // The file is looked up without the query, which is not part of its name. If there is no such
    // file, the setting goes to the host unchanged, as a web address would.
    if (!pagePath.isEmpty() && QFileInfo(local).isFile()) {
        QUrl url = QUrl::fromLocalFile(QFileInfo(local).absoluteFilePath());
        // The query is set separately because fromLocalFile takes a "?" as a character of the path
        // and would escape it.
        if (queryAt >= 0)
            url.setQuery(page.mid(queryAt + 1), QUrl::TolerantMode);
        FHost.Navigate(url.toString(QUrl::FullyEncoded));
    } else {
        FHost.Navigate(page);
    }
}

void TGoogleMap::DocumentComplete(const QString &url)
{
    // The end of loading for this script address is not that of the map page; it must neither set
    // FLoaded nor start the poll.
    if (url == QStringLiteral("javascript:false;"))
        return;
    FLoaded = true;
    const QStringList status = FHost.ReadElements({QStringLiteral("status")});
    // A document without a status element is no map page. An element that exists but is still
    // empty is accepted here, because "ok" or "error" is awaited later by PollPage.
    FPageError = status.size() != 1 || status[0].isNull();
    if (FPageError) {
        // Cleared before the event, so that its handler already finds no marker position.
        ClearCoordinate(FMarkerLatitude);
        ClearCoordinate(FMarkerLongitude);
        if (OnMapLoaded)
            OnMapLoaded(*this);
        ShowMapError();
    } else {
        const QSize size = FHost.ViewSize();
        // The page has not said "ok" yet, so these two calls pass false for needsOk; with true
        // they would be refused. The size goes before the call that shows the map.
        ExecScript(Format("setMapDimension(%d, %d)", {size.width(), size.height()}), false);
        ExecScript(Format("showMap3(2, %d, %.10f, %.10f, %d, %s)",
                          {FMapType, FMarkerLatitude, FMarkerLongitude, FZoom, JsString(FLabelText)}),
                   false);
        // This is the first of two calls for a page that works: FPageOk is still false, so a
        // handler's drawing calls that need it are refused here. PollPage raises the event again
        // once the page reports "ok", and handlers must cope with both.
        if (OnMapLoaded)
            OnMapLoaded(*this);
        if (OnMapDragMarkerMoved)
            OnMapDragMarkerMoved(*this);
    }
    // The poll starts last, after the start-up scripts and the handlers. On an error a timer still
    // running for an earlier page is stopped.
    if (FPageError)
        FPollTimer.stop();
    else
        FPollTimer.start();
}

void TGoogleMap::ShowMapError()
{
    if (FErrorPagePath.isEmpty()) {
        const QString folder = FErrorPageFolder.isEmpty() ? GetTempFolder() : FErrorPageFolder;
        const QString path = QDir(folder).filePath(QStringLiteral("MapError.html"));
        QString html = QString::fromLatin1(ErrorPageTemplate);
        ReplaceFirst(html, QStringLiteral("%MAP_CANT_BE_FOUND_MSG1%"), GetUiText(757).toHtmlEscaped());
        // The setting is shown as text: markup in it is never interpreted.
        ReplaceFirst(html, QStringLiteral("%MAP_PATH%"), FPageSetting.toHtmlEscaped());
        ReplaceFirst(html, QStringLiteral("%MAP_CANT_BE_FOUND_MSG2%"), GetUiText(758).toHtmlEscaped());
        // QSaveFile puts the file in place at commit, so the path is remembered only once the page
        // is completely written. If opening or committing fails, the path stays empty and the
        // method leaves the view as it is.
        QSaveFile file(path);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(html.toUtf8());
            if (file.commit())
                FErrorPagePath = path;
        }
        if (FErrorPagePath.isEmpty())
            return;
    }
    // Must come before the navigation: the error page has no status element, so DocumentComplete
    // would take it for another failure and call this method again, over and over.
    FHost.OnDocumentComplete = nullptr;
    FHost.Navigate(QUrl::fromLocalFile(FErrorPagePath).toString(QUrl::FullyEncoded));
}

// ---------------------------------------------------------------------------
// Scripts and elements

bool TGoogleMap::CanRun(bool needsOk) const
{
    // A page passes two stages: loaded with a status element, then reported "ok". With needsOk
    // false the first is enough, as the start-up calls and the poll's clearing calls need; a page
    // error refuses both.
    return FLoaded && !FPageError && (!needsOk || FPageOk);
}

bool TGoogleMap::ExecScript(const QString &script, bool needsOk)
{
    // One script gives one result even when the page may not run it, so front() has something to
    // return.
    return ExecScripts({script}, needsOk).front();
}

// Gives one result for each script handed in, in the same order, and false for those that failed
// or were not sent. Queued scripts that travel along have no place in the result; their errors
// show up in FScriptErrors alone.
std::vector<bool> TGoogleMap::ExecScripts(const QStringList &scripts, bool needsOk)
{
    std::vector<bool> results(size_t(scripts.size()), false);
    if (scripts.isEmpty() || !CanRun(needsOk))
        return results;
    // Queued calls go first, in the same round trip: the page sees every
    // call in the order it was made.
    QStringList all;
    // Asked with true whatever needsOk says, because queued calls were accepted on the condition
    // that the page is "ok". A start-up call sent earlier leaves the queue alone.
    if (CanRun(true)) {
        all.swap(FQueued);
        FFlushTimer.stop();
    }
    const qsizetype queued = all.size();
    all += scripts;
    // The host waits for the page's answer here, and timers or resizes can come in during that
    // wait. The raised depth makes PollPage and FlushQueuedScripts stand back until it is over.
    ++FScriptDepth;
    const QStringList errors = FHost.RunScripts(all);
    --FScriptDepth;
    // A flush that fell due during the wait returned without sending, and its timer fires only
    // once. So the outermost call starts it again for whatever has been queued meanwhile.
    if (FScriptDepth == 0 && !FQueued.isEmpty())
        FFlushTimer.start();
    for (qsizetype i = 0; i < all.size(); ++i) {
        // Null means success, and an empty text that is not null still counts as an error. If the
        // answer is shorter than the list, the scripts without an entry are treated as failed.
        const QString error = i < errors.size() ? errors[i] : QStringLiteral("no answer");
        // Results are shifted by the queued part: with two queued calls and three new ones, the
        // answer at index 2 belongs to results[0].
        if (i >= queued)
            results[size_t(i - queued)] = error.isNull();
        if (!error.isNull())
            FScriptErrors.append((error + QStringLiteral(": ") + all[i]).toUtf8());
    }
    return results;
}

void TGoogleMap::FlushQueuedScripts()
{
    FFlushTimer.stop();
    if (FQueued.isEmpty())
        return;
    // What was queued for a page that can no longer take it is dropped, not kept for the next one.
    if (!CanRun(true)) {
        FQueued.clear();
        return;
    }
    // Not from inside the wait of another script: the queue is sent when
    // that one has its answer.
    if (FScriptDepth > 0)
        return;
    // The queue is emptied before the call, because ExecScripts puts whatever is still in FQueued
    // in front of its argument and would send the same scripts twice.
    const QStringList scripts = std::exchange(FQueued, {});
    ExecScripts(scripts, true);
}

// The version is left empty when the page is not loaded, has an error or lacks the element. It
// does not wait for "ok", so it can be asked from the first OnMapLoaded.
void TGoogleMap::GetPageVersion(QByteArray &version)
{
    version.clear();
    if (!FLoaded || FPageError)
        return;
    const QStringList values = FHost.ReadElements({QStringLiteral("version")});
    if (values.size() == 1)
        version = values[0].toUtf8();
}

bool TGoogleMap::CheckPageVersion(QString &message)
{
    message.clear();
    QByteArray version;
    GetPageVersion(version);
    if (CompareVersionText("4", version) > 0) {
        message = QStringLiteral("Wrong Map File Version %1").arg(QString::fromUtf8(version));
        return false;
    }
    return true;
}

// Asks the page at once, in contrast to GetLastCenter, which gives what the poll kept. The two
// arguments are written only on success, so a caller may preset them with a default.
bool TGoogleMap::GetPosition(double &latitude, double &longitude)
{
    if (!FLoaded || FPageError)
        return false;
    const QStringList values = FHost.ReadElements({QStringLiteral("position_lng"), QStringLiteral("position_lat")});
    if (values.size() != 2)
        return false;
    double lat = 1000, lng = 1000;
    // The ids are asked for with the longitude first, hence the swapped indexes.
    ToPosition(values[1], values[0], lat, lng);
    if (!IsPositionSet(lat, lng))
        return false;
    latitude = lat;
    longitude = lng;
    return true;
}

// Needs no page, so it also works while the window closes. LoadMap does not reset the stored
// centre: that of an earlier page stays until a tick reads a new one.
bool TGoogleMap::GetLastCenter(double &latitude, double &longitude) const
{
    if (!IsPositionSet(FCenterLatitude, FCenterLongitude))
        return false;
    latitude = FCenterLatitude;
    longitude = FCenterLongitude;
    return true;
}

void TGoogleMap::SetProxy(const QString &host, int port, const QByteArray &password)
{
    // Without this test, storing unchanged settings would reload the page and lose everything
    // drawn on it.
    if (host == FProxyHost && port == FProxyPort && password == FProxyPassword)
        return;
    FProxyHost = host;
    FProxyPort = port;
    FProxyPassword = password;
    FHost.SetProxy(host, port, password);
    // A page already chosen is loaded again so that it is fetched with the new settings. Before
    // the first LoadMap there is nothing to reload.
    if (!FPageSetting.isEmpty())
        LoadMap(FPageSetting);
}

// Shift and Ctrl are compared as a pair and other modifiers are ignored: Ctrl+S is a window key
// and Ctrl+Shift+S is not, while F1 to F12 count with any modifier, so Shift+F5 does too.
bool IsMapWindowKey(int key, Qt::KeyboardModifiers modifiers)
{
    const Qt::KeyboardModifiers shift = modifiers & (Qt::ShiftModifier | Qt::ControlModifier);
    return shift == Qt::ControlModifier || (key >= Qt::Key_F1 && key <= Qt::Key_F12);
}

// The handler hears of every key, also those that are no window keys. The result does not depend
// on whether there is a handler; it rests on the key as it stands after that call.
bool TGoogleMap::TranslateAccelerator(int &key, Qt::KeyboardModifiers modifiers)
{
    const Qt::KeyboardModifiers shift = modifiers & (Qt::ShiftModifier | Qt::ControlModifier);
    if (OnMapShortCut)
        OnMapShortCut(*this, key, shift);
    return IsMapWindowKey(key, shift);
}

void TGoogleMap::MapPanelResize()
{
    // Called from inside the browser's resize, where no page call may wait
    // for its answer: the engine does not answer while its view is being
    // laid out. The size goes with the next script or once the program is
    // idle; of several resizes meanwhile only the last size is sent.
    const QSize size = FHost.ViewSize();
    // The second argument is the start of the queued calls this one replaces. It ends with the
    // bracket so that it cannot match a function whose name merely begins the same way.
    QueueScript(Format("setMapDimension(%d, %d)", {size.width(), size.height()}), QStringLiteral("setMapDimension("));
}

// ---------------------------------------------------------------------------
// The poll

void TGoogleMap::PollPage()
{
    // Handlers may run their own event loop or wait for a script, and the timer could then bring a
    // second tick into the first. The depth and FInTick keep that out.
    if (!FLoaded || FPageError || FScriptDepth > 0 || FInTick)
        return;
    FInTick = true;
    FPollTimer.stop();
    // Runs at each return below, so that an early end of the tick cannot leave the poll stopped or
    // FInTick set. The half second is thus counted from the end of a tick. As it touches the map
    // afterwards, no handler called from here may destroy the map.
    struct Restart {
        TGoogleMap &Map;
        ~Restart()
        {
            Map.FInTick = false;
            Map.FPollTimer.start();
        }
    } restart{*this};

    QStringList v = FHost.ReadElements(PollIds());
    // A partial answer cannot be matched to the ids, so the tick is given up and the next one
    // reads again.
    if (v.size() != peCount)
        return;
    double dragLatitude = 0, dragLongitude = 0;
    bool dragRead = false;
    // Looks at v as it is when called. Without both elements dragRead stays false, and neither the
    // POS_MARKER_ASSIGN command nor the check at the end of the tick then uses the zeros.
    const auto readDragMarker = [&] {
        if (v[peDragLng].isNull() || v[peDragLat].isNull())
            return;
        ToPosition(v[peDragLat], v[peDragLng], dragLatitude, dragLongitude);
        dragRead = IsPositionSet(dragLatitude, dragLongitude);
    };

    if (!FPageOk) {
        const QString status = v[peStatus];
        if (status == QStringLiteral("error")) {
            // The error flag and the missing position are set before the event, so the handler
            // finds the final state and its scripts are refused.
            FPageError = true;
            FMarkerLatitude = 1000;
            FMarkerLongitude = 1000;
            if (OnMapLoaded)
                OnMapLoaded(*this);
            ShowMapError();
            return;
        }
        if (status != QStringLiteral("ok"))
            return;
        FPageOk = true;
        // The drag marker is taken from the first reading; the second one below replaces v but not
        // this position.
        readDragMarker();
        if (OnMapLoaded)
            OnMapLoaded(*this);
        // The start-up work may have changed the page: the rest of the tick
        // reads it as it is now.
        if (!FLoaded || FPageError)
            return;
        const QStringList again = FHost.ReadElements(PollIds());
        // If the second answer is incomplete, the first one is used for the rest of the tick.
        if (again.size() == peCount)
            v = again;
    } else {
        readDragMarker();
    }

    const auto has = [&](int e) { return !v[e].isNull(); };
    // The centre is kept for the window to store at its close, when the
    // page may no longer be asked.
    {
        double lat = 1000, lng = 1000;
        ToPosition(v[peCenterLat], v[peCenterLng], lat, lng);
        // A tick without a usable centre leaves the last good one in place.
        if (IsPositionSet(lat, lng)) {
            FCenterLatitude = lat;
            FCenterLongitude = lng;
        }
    }
    // Tells the page that a report has been taken; otherwise the next tick would find it again and
    // raise the event twice. The steps below clear first and call the handler afterwards from the
    // copy in v, so that something new the page reports while the handler runs is not wiped out.
    const auto clear = [&](const char *function) { ExecScript(QString::fromLatin1(function), false); };
    // Serves the reports that consist of a favourite's id alone. A negative number or a text that
    // is no number means nothing to report and is not cleared. The handler gets 1000 for both
    // coordinates, as no position comes with it.
    const auto favoriteStep = [&](int e, const char *function, const TIdPositionEvent &event) {
        if (!has(e))
            return;
        const int id = ToInteger(v[e]);
        if (id < 0)
            return;
        clear(function);
        if (event)
            event(id, 1000, 1000);
    };

    if (has(peZoom)) {
        const int zoom = ToInteger(v[peZoom]);
        // The zoom is a lasting state and is not cleared after reading, so the comparison with
        // FZoom is what keeps the event from coming at every tick.
        if (zoom >= 0 && zoom != FZoom) {
            FZoom = zoom;
            if (OnMapZoomChanged)
                OnMapZoomChanged(*this);
        }
    }
    if (has(peCurrentMarker)) {
        const int id = ToInteger(v[peCurrentMarker]);
        if (id != -1) {
            double lat = 1000, lng = 1000;
            ToPosition(v[peCurrentMarkerLat], v[peCurrentMarkerLng], lat, lng);
            clear("clearSelectedMarkerInfo()");
            if (OnMapImageMarkerMoved)
                OnMapImageMarkerMoved(id, lat, lng);
        }
    }
    if (has(peCommand)) {
        const QString command = v[peCommand];
        // Emptied before the command is carried out, because a handler may take long and the page
        // may already write the next command.
        FHost.ClearElement(QStringLiteral("command"));
        if (!command.isEmpty())
            ProcessCommand(command, dragLatitude, dragLongitude, dragRead);
    }
    if (has(pePovMarker)) {
        const int id = ToInteger(v[pePovMarker]);
        if (id != -1) {
            double lat = 1000, lng = 1000;
            ToPosition(v[pePovMarkerLat], v[pePovMarkerLng], lat, lng);
            clear("clearPOVMarkerInfo()");
            if (OnMapViewPointMarkerMoved)
                OnMapViewPointMarkerMoved(id, lat, lng);
        }
    }
    if (has(peCurrentWaypoint) && !v[peCurrentWaypoint].isEmpty()) {
        clear("clearSelectedWaypointInfo()");
        clear("clearSelectedWaypointName()");
        if (OnMapWaypointClicked)
            OnMapWaypointClicked(v[peCurrentWaypoint], 0);
    }
    if (has(peMapType)) {
        const int mapType = ToInteger(v[peMapType]);
        if (mapType >= 0 && mapType <= 3) {
            FMapType = mapType;
            if (OnMapTypeChanged)
                OnMapTypeChanged(*this);
        }
    }
    // Here the handler is part of the condition, so without one the flag stays set on the page.
    // The same goes for the step below.
    if (has(peMouseOver) && v[peMouseOver] == QStringLiteral("1") && OnMapMouseOver) {
        clear("resetMouseOver()");
        OnMapMouseOver(*this);
    }
    if (has(peMouseOut) && v[peMouseOut] == QStringLiteral("1") && OnMapMouseOut) {
        clear("resetMouseOut()");
        OnMapMouseOut(*this);
    }
    if (has(peWaypointAssign) && !v[peWaypointAssign].isEmpty()) {
        clear("clearWaypointAssignInfo()");
        QString rest = v[peWaypointAssign], id;
        // The report is a waypoint id, a comma and a number: "w5,2" gives the id "w5" and field 2.
        // A missing or unreadable number counts as field 0.
        CutNextTokenW(rest, u',', id);
        const int field = ToInteger(rest, 0);
        if (OnMapAssignWaypoint)
            OnMapAssignWaypoint(id, field);
    }
    if (has(peWaypointAddFavorite) && !v[peWaypointAddFavorite].isEmpty()) {
        clear("clearWaypointAddFavoriteInfo()");
        if (OnMapWaypointToFavorite)
            OnMapWaypointToFavorite(v[peWaypointAddFavorite], 0);
    }
    favoriteStep(peFavoriteAssign, "clearFavoriteAssignInfo()", OnMapAssignFavorite);
    favoriteStep(peFavoriteAssignNearby, "clearFavoriteAssignInfo()", OnMapAssignFavoriteToNearbyImages);
    if (has(peSelectNearby)) {
        QString rest = v[peSelectNearby], first;
        CutNextTokenW(rest, u',', first);
        const int id = ToInteger(first);
        if (id >= 0) {
            clear("clearSelectNearbyImagesInfo()");
            // The second number becomes -1 if it cannot be read; the event is raised all the same.
            if (OnMapSelectNearbyImages)
                OnMapSelectNearbyImages(id, ToInteger(rest));
        }
    }
    favoriteStep(peFavoriteZoom, "clearFavoriteZoomInfo()", OnMapZoomFavorite);
    // Notes a click in this tick. If a closed hint is reported together with it, that report is
    // still cleared on the page but not passed on, so the handler for the click has the last word.
    bool favoriteClicked = false;
    if (has(peFavoriteClicked) && !v[peFavoriteClicked].isEmpty()) {
        clear("clearFavoriteClicked()");
        if (OnMapFavoriteClicked)
            OnMapFavoriteClicked(ToInteger(v[peFavoriteClicked]), 1000, 1000);
        favoriteClicked = true;
    }
    if (has(peFavoriteHintClosed)) {
        const int id = ToInteger(v[peFavoriteHintClosed]);
        if (id >= 0) {
            clear("clearFavoriteHintClosed()");
            if (!favoriteClicked && OnMapFavoriteHintClosed)
                OnMapFavoriteHintClosed(id, 1000, 1000);
        }
    }
    if (has(peFavoriteMoved)) {
        const int id = ToInteger(v[peFavoriteMoved]);
        if (id >= 0) {
            double lat = 1000, lng = 1000;
            ToPosition(v[peFavoriteMovedLat], v[peFavoriteMovedLng], lat, lng);
            clear("clearFavoriteMoved()");
            // A move uses the same event as a click. The handler can tell them apart by the
            // coordinates: a click carries 1000 twice, a move the new position, provided the page
            // gave a usable one.
            if (OnMapFavoriteClicked)
                OnMapFavoriteClicked(id, lat, lng);
        }
    }
    favoriteStep(peFavoriteEdit, "clearFavoriteEditInfo()", OnMapEditFavorite);
    if (has(peChanged) && v[peChanged] == QStringLiteral("1")) {
        FHost.ClearElement(QStringLiteral("changed"));
        if (OnMapChanged)
            OnMapChanged(*this);
    }
    // A page without the drag marker's elements has no position to report.
    if (dragRead && (dragLongitude != FMarkerLongitude || dragLatitude != FMarkerLatitude)) {
        FMarkerLongitude = dragLongitude;
        FMarkerLatitude = dragLatitude;
        if (OnMapDragMarkerMoved)
            OnMapDragMarkerMoved(*this);
    }
}

// The text is a name followed by its arguments, separated by commas. The name is compared in upper
// case, so its spelling in the page does not matter, and an unknown name is ignored.
void TGoogleMap::ProcessCommand(const QString &text, double dragLatitude, double dragLongitude, bool dragRead)
{
    QString rest = text;
    const QString name = CutArgument(rest).toUpper();
    if (name == QStringLiteral("POS_MARKER_ASSIGN")) {
        // Only a drag marker the page reported in this tick has a position to give.
        if (dragRead && IsPositionSet(dragLatitude, dragLongitude) && OnMapAssignPosition)
            OnMapAssignPosition(dragLatitude, dragLongitude);
    } else if (name == QStringLiteral("MAP_POS_ASSIGN") || name == QStringLiteral("MAP_RIGHT_CLICKED")) {
        const QString latitudeText = CutArgument(rest);
        double latitude = 1000, longitude = 1000;
        // The longitude is all that is left after the latitude: "MAP_POS_ASSIGN,48.1,11.5" gives
        // 48.1 and 11.5. A further argument would make that text no number, and the command would
        // be dropped.
        ToPosition(latitudeText, rest, latitude, longitude);
        if (!IsPositionSet(latitude, longitude))
            return;
        const TPositionEvent &event = name == QStringLiteral("MAP_POS_ASSIGN") ? OnMapAssignPosition : OnMapRightClicked;
        if (event)
            event(latitude, longitude);
    } else if (name == QStringLiteral("COPY_DATA")) {
        const int id = ToInteger(CutArgument(rest));
        const int mode = ToInteger(rest, 0);
        if (id >= 0 && OnMapCopyData)
            OnMapCopyData(id, mode);
    } else if (name == QStringLiteral("MARKER_RIGHT_CLICKED")) {
        const int id = ToInteger(rest);
        if (id >= 0 && OnMapMarkerRightClicked)
            OnMapMarkerRightClicked(id, 0);
    } else if (name == QStringLiteral("SELECT_NEARBY_IMAGES_BY_COORD")) {
        const QString latitudeText = CutArgument(rest);
        const QString longitudeText = CutArgument(rest);
        double latitude = 1000, longitude = 1000;
        ToPosition(latitudeText, longitudeText, latitude, longitude);
        // An unreadable radius reaches the handler as -1; only the position decides whether the
        // event is raised.
        const int radius = ToInteger(rest);
        if (IsPositionSet(latitude, longitude) && OnMapSelectNearbyImagesByCoord)
            OnMapSelectNearbyImagesByCoord(radius, latitude, longitude);
    } else if (name == QStringLiteral("SEARCH_FAILED")) {
        // Passed on uncut, so commas inside the text survive.
        if (OnMapSearchFailed)
            OnMapSearchFailed(rest);
    }
}

// ---------------------------------------------------------------------------
// Drawing calls

void TGoogleMap::SetCenter(double latitude, double longitude)
{
    ExecScript(Format("setCenter(%.10f, %.10f)", {latitude, longitude}), true);
}

void TGoogleMap::ZoomAllMarkers()
{
    ExecScript(QStringLiteral("zoomAllMarkers()"), true);
}

void TGoogleMap::ZoomRectangle(int maxZoom, double south, double west, double north, double east)
{
    ExecScript(Format("zoomRectangle2(%.10f, %.10f, %.10f, %.10f, %d)", {south, west, north, east, maxZoom}), true);
}

void TGoogleMap::SetMapType(int mapType)
{
    // Stored even if the page cannot take the call yet, because DocumentComplete hands FMapType to
    // the next page it starts.
    FMapType = mapType;
    ExecScript(Format("SetMapType(%d)", {mapType}), true);
}

void TGoogleMap::ShowCenterCross(bool on)
{
    ExecScript(QStringLiteral("showCenterCross(%1)").arg(Bool(on)), true);
}

void TGoogleMap::ShowOverviewMap(bool on)
{
    ExecScript(QStringLiteral("showOverviewMap(%1)").arg(Bool(on)), true);
}

void TGoogleMap::ShowInfo()
{
    ExecScript(QStringLiteral("showInfo()"), true);
}

// Clearing and adding go in one batch, in this order, so the new ids replace the old selection. An
// empty list just clears it.
void TGoogleMap::SetSelection(const std::vector<int> &markerIds)
{
    QStringList scripts{QStringLiteral("clearSelection()")};
    for (int id : markerIds)
        scripts << Format("addToSelection(%d)", {id});
    ExecScripts(scripts, true);
}

void TGoogleMap::ZoomSelection()
{
    ExecScript(QStringLiteral("zoomSelection()"), true);
}

// JsString escapes for the script only, and the page receives exactly the html given here. Plain
// text therefore has to be escaped as HTML before it comes in. The same holds for the other hint
// methods.
void TGoogleMap::ShowMarkerHint(int markerId, const QString &html)
{
    ExecScript(Format("showMarkerHint2(%d, %s)", {markerId, JsString(html)}), true);
}

void TGoogleMap::HideMarkerHint()
{
    ExecScript(QStringLiteral("hideMarkerHint()"), true);
}

void TGoogleMap::ShowMapHint(double latitude, double longitude, const QString &html)
{
    ExecScript(Format("showMapHint(%.10f, %.10f, %s)", {latitude, longitude, JsString(html)}), true);
}

// The caller decides about needsOk; with false the marker can be placed as soon as the document is
// loaded, before the page reports "ok".
void TGoogleMap::SetDragMarkerToPosition(bool flag, bool needsOk, double latitude, double longitude)
{
    ExecScript(Format("setDragMarkerToPosition(%.10f, %.10f, %s)", {latitude, longitude, Bool(flag)}), needsOk);
}

void TGoogleMap::GotoDragMarker()
{
    ExecScript(QStringLiteral("gotoDragMarker()"), true);
}

void TGoogleMap::SetDragMarkerVisible(bool on)
{
    ExecScript(QStringLiteral("setDragMarkerVisible(%1)").arg(Bool(on)), true);
}

void TGoogleMap::SetDragMarkerToLocation(const QString &place, bool flag)
{
    // Both texts go into one arg call, which fills the two marks in a single pass. With two calls
    // in a row, a "%2" inside the place name would be taken for the mark.
    ExecScript(QStringLiteral("setDragMarkerToLocation(%1, %2)").arg(JsString(place), Bool(flag)), true);
}

void TGoogleMap::ShowWaypointHint(const QString &waypointId, const QString &html)
{
    ExecScript(QStringLiteral("showWaypointHint2(%1, %2)").arg(JsString(waypointId), JsString(html)), true);
}

void TGoogleMap::ShowFavoriteHint(int favoriteId, const QString &html)
{
    ExecScript(Format("showFavoriteHint(%d, %s)", {favoriteId, JsString(html)}), true);
}

void TGoogleMap::ZoomFavorite(int favoriteId)
{
    ExecScript(Format("zoomFavorite(%d)", {favoriteId}), true);
}

void TGoogleMap::RemoveFavoriteCircles()
{
    ExecScript(QStringLiteral("removeFavoriteCircles()"), true);
}

void TGoogleMap::RemoveAllDirections()
{
    ExecScript(QStringLiteral("removeAllDirections()"), true);
}

namespace {

QString AddFavoriteScript(int favoriteId, const QString &name, double latitude, double longitude)
{
    // The page shows the name as HTML: character references, then a string literal.
    const QString html = QString::fromLatin1(EscapeUrlOrHtml(name, false, false));
    return Format("addFavorite(%d, %.10f, %.10f, %s)", {favoriteId, latitude, longitude, JsString(html)});
}

} // namespace

void TGoogleMap::AddFavorite(int favoriteId, const QString &name, double latitude, double longitude)
{
    ExecScript(AddFavoriteScript(favoriteId, name, latitude, longitude), true);
}

void TGoogleMap::ShowFavorites(const std::vector<TGpsTrackItem> *points)
{
    // Null and empty differ: null removes the favourites, while an empty list sends nothing and
    // leaves the page as it is. Points given here are added without removing earlier ones first.
    if (!points) {
        ExecScript(QStringLiteral("removeFavorites()"), true);
        return;
    }
    QStringList scripts;
    for (const TGpsTrackItem &point : *points)
        scripts << AddFavoriteScript(point.GetNumber(), point.Name, point.Latitude, point.Longitude);
    ExecScripts(scripts, true);
}

void TGoogleMap::AddFavoriteCircle(int favoriteId, uint32_t color, double latitude, double longitude, int radius)
{
    // The page expects the radius before the colour, the reverse of this method's order. The
    // radius is widened to a double to suit %f, and the colour goes as a plain number, not as the
    // "#" text that AddTrack builds.
    ExecScript(Format("addFavoriteCircle2(%d, %.10f, %.10f, %f, %d)",
                      {favoriteId, latitude, longitude, double(radius), int(color)}),
               true);
}

// ---------------------------------------------------------------------------
// Tracks

void TGoogleMap::AddTrack(TGpsTrack &track, const QString &text, int lineWidth, int opacity)
{
    QStringList scripts;
    // Such a track has no line: each point becomes a waypoint of its own, checked or not.
    // ShowTrack later shows or hides them by their check marks.
    if (track.DrawsAsWaypoints()) {
        for (const TGpsTrackItem &point : track.Points)
            scripts << Format("addWayPoint(%s, %.10f, %.10f, %s)",
                              {JsString(point.GetIdText()), point.Latitude, point.Longitude, JsString(point.Name)});
        for (const bool result : ExecScripts(scripts, true))
            track.SetOnMap(result);
        return;
    }
    const QString id = JsString(track.GetIdText());
    // For a line, unchecked points are left out here, so a change of check marks needs the track
    // to be added again. The points go first under the track's id, and the call for the line
    // follows them.
    for (const TGpsTrackItem &point : track.Points)
        if (point.IsChecked())
            scripts << Format("addTrackPoint(%s, %.10f, %.10f)", {id, point.Latitude, point.Longitude});
    // The lowest byte of the colour is red and the third is blue, the reverse of the page's
    // notation: 0x00563412 becomes "#123456".
    const uint32_t color = track.GetColor();
    const QString colorText =
        Format("#%.2x%.2x%.2x", {int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF)});
    // The opacity comes in as a percentage and goes out as a fraction, 50 as 0.5; it is not
    // limited to 0 to 100 here.
    scripts << Format("addTrackWithOpacity(%s, %s, %s, %d, %.8f)",
                      {id, JsString(colorText), JsString(text), lineWidth, opacity / 100.0});
    // The last result is that of the line itself, and the list has at least that call. A failed
    // point does not keep the track from counting as drawn.
    if (ExecScripts(scripts, true).back())
        track.SetOnMap(true);
}

void TGoogleMap::ShowTrack(TGpsTrack &track)
{
    // Two different switches: waypoints follow the check mark of each point, a line follows the
    // track's Visible flag.
    if (track.DrawsAsWaypoints()) {
        QStringList scripts;
        for (const TGpsTrackItem &point : track.Points)
            scripts << QStringLiteral("showWaypoint(%1, %2)").arg(JsString(point.GetIdText()), Bool(point.IsChecked()));
        ExecScripts(scripts, true);
        return;
    }
    ExecScript(QStringLiteral("showTrack(%1, %2)").arg(JsString(track.GetIdText()), Bool(track.Visible)), true);
}

void TGoogleMap::ShowWaypoint(const TGpsTrackItem &point)
{
    ExecScript(QStringLiteral("showWaypoint(%1, %2)").arg(JsString(point.GetIdText()), Bool(point.IsChecked())), true);
}

void TGoogleMap::RemoveTrack(TGpsTrack &track)
{
    if (track.DrawsAsWaypoints()) {
        QStringList scripts;
        // The ids are put together from the track's id, a hyphen and the index from 0, so track
        // "5" with two points gives "5-0" and "5-1". They have to equal what GetIdText of the
        // points gave AddTrack.
        for (int i = 0; i < track.GetPointCount(); ++i)
            scripts << QStringLiteral("removeWaypoint(%1)").arg(JsString(track.GetIdText() + u'-' + QString::number(i)));
        ExecScripts(scripts, true);
        track.SetOnMap(false);
        return;
    }
    if (ExecScript(QStringLiteral("removeTrack(%1)").arg(JsString(track.GetIdText())), true))
        track.SetOnMap(false);
}

// ---------------------------------------------------------------------------
// Markers, directions and the visible map

namespace {

// The sine of 180 degrees less half the angle equals that of half the angle, so a narrow view
// gives a long cone and a wide one a short cone. At 60 degrees in mode 0 this is the root of
// 100000 / 0.5, about 447. Modes outside 0 to 4, such as 5, use the default of 2000000. An angle
// of 0 would divide by almost nothing; the focal length limits in CalcViewCone prevent it.
double SizeFormulaLength(double angle, int sizeMode)
{
    double k = 2000000;
    switch (sizeMode) {
    case 0: k = 100000; break;
    case 1: k = 10000000; break;
    case 2: k = 500000000; break;
    case 3: k = 15000000000.0; break;
    case 4: k = 40000000000.0; break;
    default: break;
    }
    return std::sqrt(k / std::sin((180 - angle / 2) / 57.2957795129));
}

} // namespace

// The destination works both ways: a position that is set stays as it is, an unset one is filled
// with an estimated point ahead. If the position or direction is missing, the destination is left
// alone and the cone comes back in its default state, which callers recognise by its unset
// corners.
TGoogleMap::TViewCone TGoogleMap::CalcViewCone(double latitude, double longitude, double direction,
                                               double focalLength, bool portrait, double &destLatitude,
                                               double &destLongitude, int sizeMode, bool visibleEdge,
                                               bool useDestination)
{
    TViewCone cone;
    // Zero counts as unknown and is taken as 50. Any other value below 10, including a negative
    // one, becomes 10, which keeps the angle in landscape format to about 122 degrees.
    if (std::abs(focalLength) < 0.001)
        focalLength = 50;
    else if (focalLength < 10)
        focalLength = 10;
    if (!IsPositionSet(latitude, longitude) || !IsDirectionSet(direction))
        return cone;
    // The side of a 36 x 24 mm frame that lies across decides the angle, and 57.29... turns
    // radians into degrees. For 50 mm this gives about 39.6 degrees in landscape and 27 in
    // portrait format.
    cone.Angle = 2 * std::atan((portrait ? 24.0 : 36.0) / (2 * focalLength)) * 57.2957795129;
    const double sizeLength = SizeFormulaLength(cone.Angle, sizeMode);

    double length = 0;
    if (useDestination && IsPositionSet(destLatitude, destLongitude)) {
        length = GetDistanceInMeters(true, latitude, longitude, destLatitude, destLongitude);
        // A destination practically at the camera would shrink the cone to a point, so the length
        // by size mode is used.
        if (length < 1)
            length = sizeLength;
    } else {
        // Mode 5 fits the cone to the visible map. With visibleEdge it takes the longer of the two
        // side rays, but no more than the middle one; otherwise half the map's diagonal, up to
        // 1000 km.
        if (sizeMode == 5) {
            if (visibleEdge)
                length = std::min(std::max(GetVisibleDistance(latitude, longitude, direction - cone.Angle / 2),
                                           GetVisibleDistance(latitude, longitude, direction + cone.Angle / 2)),
                                  GetVisibleDistance(latitude, longitude, direction));
            else
                length = std::min(GetVisibleDiagonal() / 2, 1000000.0);
        }
        // Catches several cases at once: the other modes, whose length is still 0, and mode 5
        // without known bounds, where the helpers give -1000 or 0.
        if (length < 10)
            length = sizeLength;
    }
    cone.Length = length;
    // Comes after the length is settled, so the estimated point is not mistaken for a given
    // destination above.
    if (!IsPositionSet(destLatitude, destLongitude)) {
        // Without the visible map (-1000) the estimate would point backwards;
        // the cone's own length stands in.
        double distance = GetVisibleDistance(latitude, longitude, direction);
        if (distance < 0)
            distance = sizeLength;
        CalcDestinationPoint(destLatitude, destLongitude, latitude, longitude, distance, direction);
    }
    // The corners lie half the angle to either side: direction 90 with an angle of 39.6 gives the
    // bearings 70.2 and 109.8.
    CalcDestinationPoint(cone.LeftLatitude, cone.LeftLongitude, latitude, longitude, length, direction - cone.Angle / 2);
    CalcDestinationPoint(cone.RightLatitude, cone.RightLongitude, latitude, longitude, length,
                         direction + cone.Angle / 2);
    return cone;
}

namespace {

QString MarkerScript(int markerId, double latitude, double longitude, const TGoogleMap::TViewCone &cone)
{
    return Format("addMarker3(%.10f, %.10f, %d, %.10f, %.10f, %.10f, %.10f)",
                  {latitude, longitude, markerId, cone.LeftLatitude, cone.LeftLongitude, cone.RightLatitude,
                   cone.RightLongitude});
}

} // namespace

void TGoogleMap::AddMarker(int markerId, bool showDirection, double latitude, double longitude, double direction,
                           double focalLength, bool portrait, double destLatitude, double destLongitude,
                           int sizeMode, bool useDestination)
{
    // The destination came in by value, so an estimate filled in by CalcViewCone stays in this
    // method. Without a direction the default cone is sent.
    const TViewCone cone = showDirection ? CalcViewCone(latitude, longitude, direction, focalLength, portrait,
                                                        destLatitude, destLongitude, sizeMode, false, useDestination)
                                         : TViewCone();
    ExecScript(MarkerScript(markerId, latitude, longitude, cone), true);
}

// A marker is taken away by sending its id with no position. The call is queued, so that removing
// many markers costs one round trip, and the empty second argument leaves earlier queued calls
// alone.
void TGoogleMap::RemoveMarkerLater(int markerId)
{
    QueueScript(MarkerScript(markerId, NoCoordinate, NoCoordinate, TViewCone()), {});
}

void TGoogleMap::QueueScript(const QString &script, const QString &replaces)
{
    // A call made while the page is not ready is dropped, not saved up for later.
    if (!CanRun(true))
        return;
    // The newer call goes to the end of the queue and does not take the place of the old one, so
    // it keeps its order relative to the other calls.
    if (!replaces.isEmpty())
        FQueued.removeIf([&replaces](const QString &queued) { return queued.startsWith(replaces); });
    FQueued << script;
    FFlushTimer.start();
}

void TGoogleMap::AddDirection(int markerId, bool portrait, double latitude, double longitude, double direction,
                              double focalLength, double destLatitude, double destLongitude, int sizeMode,
                              bool useDestination)
{
    const TViewCone cone = CalcViewCone(latitude, longitude, direction, focalLength, portrait, destLatitude,
                                        destLongitude, sizeMode, false, useDestination);
    // Unset corners mean that the position or direction is missing. A direction drawn earlier for
    // this marker is then removed instead of staying behind.
    if (IsPositionSet(cone.LeftLatitude, cone.LeftLongitude))
        ExecScript(Format("addDirection(%d, %.10f, %.10f, %.10f, %.10f, %.10f, %.10f)",
                          {markerId, latitude, longitude, cone.LeftLatitude, cone.LeftLongitude, cone.RightLatitude,
                           cone.RightLongitude}),
                   true);
    else
        ExecScript(Format("removeDirection(%d)", {markerId}), true);
}

void TGoogleMap::ShowFocusMarker(int markerId, bool pan, double latitude, double longitude, double direction,
                                 double focalLength, bool portrait, double destLatitude, double destLongitude,
                                 bool directionOnly)
{
    // Pans only if the marker or its destination is outside the view or close to the edge.
    // IsPositionVisible says true for an unset position, so a missing destination alone does not
    // move the map.
    const bool panEffective = pan && (!IsPositionVisible(latitude, longitude, 0.025)
                                      || !IsPositionVisible(destLatitude, destLongitude, 0.01));
    // Must be asked before CalcViewCone, which fills in a missing destination; afterwards the page
    // could not be told that the point is an estimate.
    const QString estimate = Bool(!IsPositionSet(destLatitude, destLongitude));
    // The map is moved first because the cone is measured against the visible bounds in mode 5.
    if (panEffective && !directionOnly && IsPositionSet(latitude, longitude))
        SetCenter(latitude, longitude);
    const TViewCone cone = CalcViewCone(latitude, longitude, direction, focalLength, portrait, destLatitude,
                                        destLongitude, 5, true, false);
    // CalcViewCone leaves a given destination untouched in this case, so it is cleared here to
    // keep the page from getting a destination without a direction.
    if (!IsDirectionSet(direction) || !IsPositionSet(latitude, longitude)) {
        destLatitude = 1000;
        destLongitude = 1000;
    }
    // While only the direction changes and the map stays put, the page gets the corners alone. If
    // the map has to move, the full call below is needed, as it carries the pan flag.
    if (!panEffective && directionOnly) {
        ExecScript(Format("updateFocusMarkerDirection(%d, %.8f, %.8f, %.8f, %.8f)",
                          {markerId, cone.LeftLatitude, cone.LeftLongitude, cone.RightLatitude, cone.RightLongitude}),
                   true);
        return;
    }
    ExecScript(Format("showFocusMarker(%.10f, %.10f, %d, %s, %.10f, %.10f, %.10f, %.10f, %.10f, %.10f, %s)",
                      {latitude, longitude, markerId, Bool(panEffective), destLatitude, destLongitude,
                       cone.LeftLatitude, cone.LeftLongitude, cone.RightLatitude, cone.RightLongitude, estimate}),
               true);
}

void TGoogleMap::ShowPlainFocusMarker(int markerId, bool pan, double latitude, double longitude)
{
    // The value 1000 stands for no direction and no destination, so no cone is computed and the
    // focal length of 0 has no effect.
    ShowFocusMarker(markerId, pan, latitude, longitude, 1000, 0, false, 1000, 1000, false);
}

void TGoogleMap::ShowPovMarker(int markerId, double latitude, double longitude, double direction)
{
    if (IsPositionSet(latitude, longitude) && IsDirectionSet(direction)) {
        double pointLatitude = 1000, pointLongitude = 1000;
        // The marker is placed 200 m from the position in the given direction, not on the position
        // itself.
        CalcDestinationPoint(pointLatitude, pointLongitude, latitude, longitude, 200, direction);
        ExecScript(Format("showPOVMarker(%.10f, %.10f, %d)", {pointLatitude, pointLongitude, markerId}), true);
    } else {
        ExecScript(QStringLiteral("showPOVMarker(1000, 1000)"), true);
    }
}

// Needs the page's "ok", not just a loaded document. The four results are written only on success,
// and a bound that is no number makes the whole call fail.
bool TGoogleMap::GetBounds(double margin, double &south, double &west, double &north, double &east)
{
    if (!FPageOk)
        return false;
    const QStringList values = FHost.ReadElements({QStringLiteral("bounds_south_lat"), QStringLiteral("bounds_west_lng"),
                                                   QStringLiteral("bounds_north_lat"), QStringLiteral("bounds_east_lng")});
    if (values.size() != 4)
        return false;
    const auto bound = [&](int i) { return values[i].isNull() ? 0.0 : ToFloat(values[i]); };
    double s = bound(0), w = bound(1), n = bound(2), e = bound(3);
    if (!IsPositionSet(s, w) || !IsPositionSet(n, e))
        return false;
    // The margin is the share cut off on each side: 0.025 of a view 10 degrees wide takes 0.25
    // from both edges and leaves 9.5. Up to 0.001 it counts as none.
    if (margin - 0 > 0.001) {
        const double height = n - s, width = e - w;
        s += margin * height;
        n -= margin * height;
        w += margin * width;
        e -= margin * width;
    }
    south = s;
    west = w;
    north = n;
    east = e;
    return true;
}

// An unset position counts as visible because there is nothing to bring into view. Unknown bounds
// count as not visible, so ShowFocusMarker then pans to be on the sure side.
bool TGoogleMap::IsPositionVisible(double latitude, double longitude, double margin)
{
    if (!IsPositionSet(latitude, longitude))
        return true;
    double south = 0, west = 0, north = 0, east = 0;
    if (!GetBounds(margin, south, west, north, east))
        return false;
    return south < latitude && latitude < north && west < longitude && longitude < east;
}

// Searches from 500 km inwards, one percent at a time, and stops at the first point inside the
// view. The steps shrink with the distance, 5 km at the start and 10 m at 1 km, so some 900 turns
// at most reach the lower limit of 50. The bounds are read once before the loop, as each reading
// asks the page. Without bounds the result is -1000, which callers have to test for.
double TGoogleMap::GetVisibleDistance(double latitude, double longitude, double bearing)
{
    double south = 0, west = 0, north = 0, east = 0;
    if (!GetBounds(0.025, south, west, north, east))
        return -1000;
    double distance = 500000;
    while (distance > 50) {
        double pointLatitude = 1000, pointLongitude = 1000;
        CalcDestinationPoint(pointLatitude, pointLongitude, latitude, longitude, distance, bearing);
        if (south < pointLatitude && pointLatitude < north && west < pointLongitude && pointLongitude < east)
            break;
        distance -= distance / 100;
    }
    return distance < 50 ? 50 : distance;
}

// Measures the whole view without a margin. The 0 for unknown bounds makes CalcViewCone fall back
// to the length by size mode.
double TGoogleMap::GetVisibleDiagonal()
{
    double south = 0, west = 0, north = 0, east = 0;
    if (!GetBounds(0, south, west, north, east))
        return 0;
    return GetDistanceInMeters(true, south, west, north, east);
}
