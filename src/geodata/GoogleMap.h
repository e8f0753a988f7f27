// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The bridge between the program and the map page. The page cannot call the
// program: it writes what the user did into hidden elements, which the bridge
// polls every 500 ms and turns into events; everything shown on the map is a
// call of one of the page's functions. The browser itself sits behind
// TMapHost, so the bridge runs headless (a QWebEngineView in the window, a
// fake page in the tests).
//
// Every text handed to a page function travels as a JavaScript string literal
// (JsString), so a name holding quotes, backslashes, line breaks or
// "</script>" is shown and never run. Numbers in scripts use '.' whatever the
// locale.

#include <QByteArray>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

class TGpsTrack;
class TGpsTrackItem;

// What the bridge needs of a browser. All calls are made on the UI thread.
class TMapHost {
public:
    virtual ~TMapHost() = default;
    // An absolute file path or a web address.
    virtual void Navigate(const QString &target) = 0;
    // Runs the statements in order, each in its own try/catch, in one round
    // trip; the result holds for each statement a null text when it ran and
    // the exception's message when it raised. No document: every statement
    // fails.
    virtual QStringList RunScripts(const QStringList &statements) = 0;
    // The inner HTML of each element in one round trip; a null text for an
    // element the document does not have.
    virtual QStringList ReadElements(const QStringList &ids) = 0;
    // Empties an element's inner HTML.
    virtual void ClearElement(const QString &id) = 0;
    [[nodiscard]] virtual QSize ViewSize() const = 0;
    // Port 0: the host alone. The password answers the proxy's question
    // for credentials; it is never logged.
    virtual void SetProxy(const QString &host, int port, const QByteArray &password) = 0;

    // Bound by the bridge: a document has completed (its address); a key
    // before the page sees it (true: the page does not get it); a resize.
    std::function<void(const QString &url)> OnDocumentComplete;
    std::function<bool(int &key, Qt::KeyboardModifiers modifiers)> OnKey;
    std::function<void()> OnResize;
};

// A JavaScript string literal of the text: quotes, backslashes, control
// characters, "<", ">", "&", the line separators and surrogate halves on
// their own written as escapes, so it can sit in a script inside an HTML
// page; surrogate pairs stay whole.
[[nodiscard]] QString JsString(const QString &text);

// The map types the page knows: street map, satellite imagery, hybrid,
// terrain, OpenStreetMap, OSMarender.
inline constexpr int MapPageTypeCount = 6;

// The map page's address with what it needs from the settings in its query:
// the tile addresses of map types 0 to 5 ("tile0" ... "tile5"; an empty one
// is left out: the page has no layer for that type), the labels drawn over
// the imagery of the hybrid type ("labels"), the GeoNames search address
// ("geonames") that a typed place is looked up at, and the names the page's
// layer control gives the types ("name0" ... "name5").
[[nodiscard]] QString MakeMapPageAddress(const QString &page, const QStringList &tileUrls, const QString &labelsUrl,
                                         const QString &geoNamesSearchUrl, const QStringList &typeNames = {});

// Keys the map keeps from the page: Ctrl with a key (Shift not held), and F1 to F12.
[[nodiscard]] bool IsMapWindowKey(int key, Qt::KeyboardModifiers modifiers);

class TGoogleMap {
public:
    using TNotifyEvent = std::function<void(TGoogleMap &map)>;
    using TIdPositionEvent = std::function<void(int id, double latitude, double longitude)>;
    using TPositionEvent = std::function<void(double latitude, double longitude)>;
    using TWaypointEvent = std::function<void(const QString &waypointId, int value)>;
    using TIdValueEvent = std::function<void(int id, int value)>;
    using TRadiusPositionEvent = std::function<void(int radius, double latitude, double longitude)>;
    using TShortCutEvent = std::function<void(TGoogleMap &map, int &key, Qt::KeyboardModifiers modifiers)>;

    // Latitude and longitude are the first centre (1000, 1000 for none). The
    // host must outlive the bridge.
    TGoogleMap(TMapHost &host, double latitude, double longitude, int zoom, int mapType, const QString &labelText);
    ~TGoogleMap();
    TGoogleMap(const TGoogleMap &) = delete;
    TGoogleMap &operator=(const TGoogleMap &) = delete;

    // The program's folder, where a page setting naming a file is looked up;
    // the running program's folder unless set.
    void SetProgramFolder(const QString &folder) { FProgramFolder = folder; }
    // Where "MapError.html" goes; GetTempFolder() unless set.
    void SetErrorPageFolder(const QString &folder) { FErrorPageFolder = folder; }

    void LoadMap(const QString &page);
    bool ExecScript(const QString &script, bool needsOk);
    // The statements in one round trip; the result per statement.
    std::vector<bool> ExecScripts(const QStringList &scripts, bool needsOk);
    [[nodiscard]] bool CheckPageVersion(QString &message);
    void GetPageVersion(QByteArray &version);
    [[nodiscard]] bool GetPosition(double &latitude, double &longitude);
    void SetProxy(const QString &host, int port, const QByteArray &password);

    // The poll timer's tick.
    void PollPage();

    // Host handlers (bound by the constructor).
    void DocumentComplete(const QString &url);
    bool TranslateAccelerator(int &key, Qt::KeyboardModifiers modifiers);
    void MapPanelResize();

    // --- Drawing calls ---------------------------------------------------------
    void SetCenter(double latitude, double longitude);
    void ZoomAllMarkers();
    void ZoomRectangle(int maxZoom, double south, double west, double north, double east);
    void SetMapType(int mapType);
    void ShowCenterCross(bool on);
    void ShowOverviewMap(bool on);
    void ShowInfo();
    // The page's selection becomes exactly these markers, in one round trip
    // (the page's clearSelection and addToSelection).
    void SetSelection(const std::vector<int> &markerIds);
    void ZoomSelection();
    void ShowMarkerHint(int markerId, const QString &html);
    void HideMarkerHint();
    void ShowMapHint(double latitude, double longitude, const QString &html);
    void SetDragMarkerToPosition(bool flag, bool needsOk, double latitude, double longitude);
    void GotoDragMarker();
    void SetDragMarkerVisible(bool on);
    void SetDragMarkerToLocation(const QString &place, bool flag);
    void ShowWaypointHint(const QString &waypointId, const QString &html);
    void ShowFavoriteHint(int favoriteId, const QString &html);
    void ZoomFavorite(int favoriteId);
    void RemoveFavoriteCircles();
    void RemoveAllDirections();

    void AddFavorite(int favoriteId, const QString &name, double latitude, double longitude);
    // Null: removes all favourites.
    void ShowFavorites(const std::vector<TGpsTrackItem> *points);
    // colour: a Windows colour value (red in the low byte).
    void AddFavoriteCircle(int favoriteId, uint32_t color, double latitude, double longitude, int radius);

    void AddTrack(TGpsTrack &track, const QString &text, int lineWidth, int opacity);
    void ShowTrack(TGpsTrack &track);
    void ShowWaypoint(const TGpsTrackItem &point);
    void RemoveTrack(TGpsTrack &track);

    void AddMarker(int markerId, bool showDirection, double latitude, double longitude, double direction,
                   double focalLength, bool portrait, double destLatitude, double destLongitude, int sizeMode,
                   bool useDestination);
    // Takes an image marker off the page without waiting for it: the call
    // goes with the next script, or runs once the program is idle. Safe while
    // a list or the window is being torn down, when no event may be served.
    void RemoveMarkerLater(int markerId);
    // Whether calls wait to be sent (tests, and the idle flush).
    [[nodiscard]] bool HasQueuedScripts() const { return !FQueued.isEmpty(); }
    void FlushQueuedScripts();
    void AddDirection(int markerId, bool portrait, double latitude, double longitude, double direction,
                      double focalLength, double destLatitude, double destLongitude, int sizeMode,
                      bool useDestination);
    void ShowFocusMarker(int markerId, bool pan, double latitude, double longitude, double direction,
                         double focalLength, bool portrait, double destLatitude, double destLongitude,
                         bool directionOnly);
    void ShowPlainFocusMarker(int markerId, bool pan, double latitude, double longitude);
    void ShowPovMarker(int markerId, double latitude, double longitude, double direction);

    // The view cone of an image direction: the edges are 1000 when there is
    // none; a destination that is not set is estimated along the direction.
    struct TViewCone {
        double LeftLatitude = 1000, LeftLongitude = 1000;
        double RightLatitude = 1000, RightLongitude = 1000;
        double Angle = 0;
        double Length = 0;
    };
    TViewCone CalcViewCone(double latitude, double longitude, double direction, double focalLength, bool portrait,
                           double &destLatitude, double &destLongitude, int sizeMode, bool visibleEdge,
                           bool useDestination);

    [[nodiscard]] bool GetBounds(double margin, double &south, double &west, double &north, double &east);
    [[nodiscard]] bool IsPositionVisible(double latitude, double longitude, double margin);
    [[nodiscard]] double GetVisibleDistance(double latitude, double longitude, double bearing);
    [[nodiscard]] double GetVisibleDiagonal();

    // --- State read by the owner --------------------------------------------
    [[nodiscard]] bool IsPageOk() const { return FPageOk; }
    [[nodiscard]] bool IsPageError() const { return FPageError; }
    [[nodiscard]] bool IsLoaded() const { return FLoaded; }
    [[nodiscard]] int GetMapType() const { return FMapType; }
    [[nodiscard]] int GetZoom() const { return FZoom; }
    [[nodiscard]] double GetMarkerLatitude() const { return FMarkerLatitude; }
    [[nodiscard]] double GetMarkerLongitude() const { return FMarkerLongitude; }
    // The map's centre as the last poll read it; false before the page
    // reported one.
    [[nodiscard]] bool GetLastCenter(double &latitude, double &longitude) const;
    [[nodiscard]] const QList<QByteArray> &GetScriptErrors() const { return FScriptErrors; }
    [[nodiscard]] const QString &GetErrorPagePath() const { return FErrorPagePath; }
    [[nodiscard]] bool IsPollTimerActive() const { return FPollTimer.isActive(); }

    // --- Events (one handler each; an empty one is not raised) ---------------
    TNotifyEvent OnMapLoaded;
    TNotifyEvent OnMapDragMarkerMoved;
    TWaypointEvent OnMapAssignWaypoint;
    TWaypointEvent OnMapWaypointClicked;
    TWaypointEvent OnMapWaypointToFavorite;
    TIdPositionEvent OnMapAssignFavorite;
    TIdPositionEvent OnMapAssignFavoriteToNearbyImages;
    TIdPositionEvent OnMapZoomFavorite;
    TIdPositionEvent OnMapEditFavorite;
    TIdPositionEvent OnMapFavoriteClicked;
    TPositionEvent OnMapRightClicked;
    TIdPositionEvent OnMapFavoriteHintClosed;
    TPositionEvent OnMapAssignPosition;
    TNotifyEvent OnMapZoomChanged;
    TNotifyEvent OnMapTypeChanged;
    TNotifyEvent OnMapMouseOver;
    TNotifyEvent OnMapMouseOut;
    TIdPositionEvent OnMapImageMarkerMoved;
    TIdValueEvent OnMapMarkerRightClicked;
    TIdPositionEvent OnMapViewPointMarkerMoved;
    TIdValueEvent OnMapSelectNearbyImages;
    TRadiusPositionEvent OnMapSelectNearbyImagesByCoord;
    TIdValueEvent OnMapCopyData;
    // A place search could not reach its service ("offline") or the page has
    // none ("unavailable").
    std::function<void(const QString &reason)> OnMapSearchFailed;
    TShortCutEvent OnMapShortCut;
    TNotifyEvent OnMapChanged;

private:
    void ShowMapError();
    void ProcessCommand(const QString &text, double dragLatitude, double dragLongitude, bool dragRead);
    [[nodiscard]] bool CanRun(bool needsOk) const;
    // Sends the script with the next one, or once the program is idle; an
    // earlier queued script starting with the given text is dropped.
    void QueueScript(const QString &script, const QString &replaces);

    QList<QByteArray> FScriptErrors;
    QString FProxyHost = QStringLiteral("-");
    int FProxyPort = -1;
    QByteArray FProxyPassword;
    TMapHost &FHost;
    QString FPageSetting;
    bool FLoaded = false;
    bool FPageOk = false;
    bool FPageError = false;
    double FMarkerLatitude;
    double FMarkerLongitude;
    double FCenterLatitude = 1000;
    double FCenterLongitude = 1000;
    int FMapType;
    int FZoom;
    QTimer FPollTimer;
    QString FLabelText;
    QString FErrorPagePath;
    QString FProgramFolder;
    QString FErrorPageFolder;
    // Calls queued by RemoveMarkerLater and resizes, and the timer that sends
    // them when idle.
    QStringList FQueued;
    QTimer FFlushTimer;
    // A script waits for its answer in a local event loop; a tick meanwhile does nothing.
    int FScriptDepth = 0;
    bool FInTick = false;
};
